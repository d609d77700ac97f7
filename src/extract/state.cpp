// The shared flags and counters.
#include "state.h"

SfxState Sfx;
