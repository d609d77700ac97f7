// Start-up: the checks and choices between the process entry and the main
// dialog, and the program's exit codes.  Portable: the Win32 entry
// (src/ui/startup_win32.cpp) makes the system's preparations and then calls
// RunStartup; native tests call it directly.
#pragma once

#include "../rt/rt.h"

// The process exit codes.  EXIT_LEFT_OVER: the program started after
// unzipping ended with 0, but its temporary folder could not be removed
// completely.  Otherwise a started program's own exit code is the result.
enum : i32 { EXIT_DONE = 0, EXIT_CANCELLED = 1, EXIT_FAILED = 2, EXIT_LEFT_OVER = 3 };

// The exit code of a run or start-up that an UnzipAbort with abortCode ended:
// EXIT_CANCELLED for ABORT_CANCELLED, EXIT_FAILED for anything else.
i32 ExitCodeForAbort(i32 abortCode);
// True when a GetVersion value names Windows 95, NT 4 or later.
bool IsVersion4OrLater(u32 version);
// Opens and checks the program's own file, honours "-info", the system
// version, the completion marker and the start-up message, reads the
// switches, unzips (UnzipAndRun) and releases the archive and the message
// table.  version is the GetVersion value.  Returns the exit code; never
// unwinds (it arms the program's unwind target).
i32 RunStartup(char* commandTail, u32 version);

// The system's part, defined by the Win32 start-up (native tests define
// their own): the unzip with or without the dialog and the program started
// after it; returns the exit code.  May unwind.
i32 UnzipAndRun();
