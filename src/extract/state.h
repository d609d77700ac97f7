// Flags and counters shared by the start-up code, the extraction and the
// dialogs.  All live for the whole process on its one thread.
#pragma once

#include "../rt/rt.h"

const u32 kMaxPasswordLength = 254;

struct SfxState {
  u32 AutoMode;          // unzip at once and close the dialog when done
  u32 SilentMode;        // unattended: no window, no box; messages to the console
  u32 OverwriteFiles;    // replace existing files without asking
  u32 PasswordNeeded;    // SFXF_PASSWORD at start-up, then each entry's encryption bit
  const char* ArchivePassword;  // null until typed; at most 254 characters
  u32 MeterShown;        // the Meter stands in place of the status line
  u32 RunInProgress;     // an ExtractionRun is running
  u32 FilesUnzipped;     // file entries written in the current run
  u64 BytesWritten;      // output bytes flushed in the current run
  u64 LastMeterBytes;    // BytesWritten at the last Meter update
  // The process exit code: 0 after a finished run or none, 1 after a run the
  // user cancelled (or a declined start-up message), 2 after a failure.
  i32 ExitCode;
  u32 UnzipDone;         // a run has finished without an abort
};
extern SfxState Sfx;
