// Progress of a long build on the terminal: the entry being packed, the
// bytes done of its size and the rate, on one line of standard error that
// is redrawn at most four times a second.  Nothing is shown when standard
// error is not a terminal, and nothing during the first second of a build,
// so quick builds and logs look exactly as without it.
#pragma once

#include <string>

#include "common.h"

namespace mksfx {
namespace progress {

// A new entry of size bytes (what Advance counts toward) begins.
void StartEntry(const std::string& name, u64 size);
void Advance(u64 bytes);
// Clears the line, if one was drawn.
void Finish();

}  // namespace progress
}  // namespace mksfx
