// The command line: the tail after the program name, the "-info" word and
// the AUTO / SILENT / NOAUTO switch.  None of these unwinds.
#pragma once

#include "../rt/rt.h"

// The CommandTail of a whole command line (program name removed).
char* CommandTailOf(char* commandLine);
// True when "-info" (exact case) stands in the tail as a word of its own.
bool HasInfoSwitch(const char* tail);
// True when the first switch is SILENT (any case); the tail is not changed.
bool HasSilentSwitch(const char* tail);
// Reads the first switch; may change Sfx.AutoMode, Sfx.SilentMode and
// Container.UnzipToFolder.
void ParseCommandLine(char* tail);
