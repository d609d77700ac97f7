// The shared flags and counters.
#include "state.h"

SfxState Sfx;
RunState CurrentRun;

void ResetRunState() { CurrentRun = RunState(); }

void ResetProgramState() { Sfx = SfxState(); }
