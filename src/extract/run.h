// One extraction of the whole archive, with its own unwind target.
#pragma once

#include "../rt/rt.h"

// Runs one extraction: 0 when the archive was processed, else the code of
// the UnzipAbort that ended it (ABORT_CANCELLED or ABORT_FAILED).  Never
// unwinds: its own target catches every abort inside it.
i32 ExtractionRun();
// Lets the user interface run; true when the user asked to abort.  Never unwinds.
bool PollForAbort();
