// Entries that would be one file on Windows.
#pragma once

#include "zip_entry.h"

namespace mksfx {

// Refuses the source when two of its entries name the same file or folder
// on Windows: the same name, or names that differ only in the case of
// letters (compared as Windows' file systems compare them, FoldEntryName),
// or in doubled separators or "." components.  On Windows the later entry
// would silently replace the earlier one.  The message names both entries.
void RefuseNameClashes(const EntrySource& source);

}  // namespace mksfx
