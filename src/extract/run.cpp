// PLACEHOLDER: to be implemented.
#include "run.h"
i32 ExtractionRun() { return 0; }
bool PollForAbort() { return false; }
