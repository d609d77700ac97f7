// The archive walker: reads the payload's ZIP records front to back.
#pragma once

#include "../rt/rt.h"

// Reads the archive from the ArchiveFile's position to its end record (or
// the first central record of a spanned set), handling each local entry as
// it meets it.  May unwind (every failure, Cancel at a prompt).
void WalkArchive();
