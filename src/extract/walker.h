// The archive walker: reads the payload's ZIP records front to back.
#pragma once

#include "../rt/rt.h"

// Reads the archive from the ArchiveFile's position to its end record (or
// the first central record of a spanned set), handling each local entry as
// it meets it.  May unwind (every failure, Cancel at a prompt).
void WalkArchive();
// Applies the entry-name rules to Entry.RawName (nameLength bytes as
// read), as UTF-8 when utf8 is set, and sets up the paths for a UTF-8
// name.  May unwind (messages 40 and 41).
void ApplyNameRules(u32 nameLength, bool utf8);
