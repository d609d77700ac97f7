// The unzip step that the main dialog and the unattended run share, and the
// process exit codes it leads to.  Portable.
#pragma once

#include "../rt/rt.h"

// The process exit codes.  EXIT_LEFT_OVER: the program started after
// unzipping ended with 0, but its temporary folder could not be removed
// completely.  Otherwise a started program's own exit code is the result.
enum : i32 { EXIT_DONE = 0, EXIT_CANCELLED = 1, EXIT_FAILED = 2, EXIT_LEFT_OVER = 3 };

// The exit code of a run or start-up that an UnzipAbort with abortCode ended:
// EXIT_CANCELLED for ABORT_CANCELLED, EXIT_FAILED for anything else.
i32 ExitCodeForAbort(i32 abortCode);

// Unzips the whole archive into UnzipToFolder once (one ExtractionRun, with
// a fresh CurrentRun): existing files are replaced without asking when
// overwrite is set, and encrypted entries are tried with password (null
// when none was typed).  Answers EXIT_DONE when every entry was processed,
// else the exit code of the abort that ended the run.  Never unwinds.
i32 UnzipArchive(bool overwrite, const char* password);
