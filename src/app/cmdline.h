// The command line: the tail after the program name, the "-info" scan and
// the AUTO / NOAUTO switch.
#pragma once

#include "../rt/rt.h"

// The CommandTail of a whole command line (program name removed).
char* CommandTailOf(char* commandLine);
// True when "-info" (exact case) starts at any position of the tail.
bool HasInfoSwitch(const char* tail);
// Reads the first switch; may change Sfx.AutoMode and Container.UnzipToFolder.
void ParseCommandLine(char* tail);
