// Start-up: the checks and the program's options, decided once between the
// process entry and the unzip.  Portable: the Win32 entry
// (src/ui/startup_win32.cpp) makes the system's preparations and then calls
// RunStartup; native tests call it directly.
#pragma once

#include "../rt/rt.h"
#include "unzip.h"

// True when a GetVersion value names Windows 95, NT 4 or later.
bool IsVersion4OrLater(u32 version);
// Opens and checks the program's own file, honours "-info", the system
// version, the completion marker and the start-up message, decides the
// Options (flags and switches), unzips (UnzipAndRun) and releases the
// archive and the message table.  version is the GetVersion value.
// Returns the exit code; never unwinds (it arms the program's unwind
// target).
i32 RunStartup(char* commandTail, u32 version);
