// The command line: the tail after the program name, the "-info" word, the
// AUTO / NOAUTO switch and the unattended ones (SILENT, EXTRACT, LIST, TEST),
// and the words after "--".  None of these unwinds.
#pragma once

#include "../rt/rt.h"

// The CommandTail of a whole command line (program name removed).
char* CommandTailOf(char* commandLine);
// True when "-info" (exact case) stands in the tail as a word of its own.
bool HasInfoSwitch(const char* tail);
// The first switch when it is an unattended word (any case): 1 SILENT,
// 2 EXTRACT, 3 LIST, 4 TEST (1 + the COMMAND_ value), else 0.  The tail is
// not changed.
u32 UnattendedSwitch(const char* tail);
// Finds a word "--" outside double quotes: the tail is cut before it and the
// words after it (blanks before them skipped) are answered, for the program
// started after unzipping.  Null when there is no such word.
char* SplitProgramArguments(char* tail);
// Reads the first switch; may change Options.AutoMode, Options.SilentMode,
// Options.Command and Container.UnzipToFolder.
void ParseCommandLine(char* tail);
