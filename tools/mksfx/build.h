// Building a self-extractor from parsed options.
#pragma once

#include "options.h"

namespace mksfx {

// Builds the file (or spanned set) that the options describe; throws
// BuildError, leaving no output behind, when anything is refused or fails.
void Build(const Options& options);

}  // namespace mksfx
