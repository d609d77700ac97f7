// One extraction of the whole archive, with its own unwind target.
#pragma once

#include "../rt/rt.h"

// 0 when the archive was processed, ABORT_CANCELLED or ABORT_FAILED.
i32 ExtractionRun();
bool PollForAbort();
