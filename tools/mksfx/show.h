// Printing the settings of a finished self-extractor (--show).
#pragma once

#include <string>

#include "common.h"

namespace mksfx {

// Prints the record's fields (flags by name), the results of the stub's own
// start-up checks and the text block; throws BuildError when the file holds
// no settings record.
void ShowSelfExtractor(const std::string& path);

// The names of the set SFXF_ bits, unknown bits in hexadecimal.
std::string FlagNames(u32 flags);

}  // namespace mksfx
