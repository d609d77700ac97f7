// Flags and counters shared by the start-up code, the extraction and the
// dialogs, in two groups by owner: what the program owns (choices made at
// start-up and in the dialogs, kept for the process) and what one
// ExtractionRun owns (its counters, cleared before each run).  All live on
// the program's one thread.
#pragma once

#include "../container/format.h"

// What an unattended run does (the first switch, cmdline.h).
enum : u8 {
  COMMAND_UNZIP = 0,    // unzip, then start the program (the default, and SILENT)
  COMMAND_EXTRACT = 1,  // unzip only
  COMMAND_LIST = 2,     // list the entries, write nothing
  COMMAND_TEST = 3,     // check every entry's CRC-32, write nothing
};

struct SfxState {
  bool AutoMode;         // unzip at once and close the dialog when done
  bool SilentMode;       // unattended: no window, no box; messages to the console
  u8 Command;            // COMMAND_ above
  const char* ProgramArguments;  // the words after "--", for the program; null when none
  bool OverwriteFiles;   // replace existing files without asking
  bool PasswordNeeded;   // SFXF_PASSWORD at start-up, then each entry's encryption bit
  const char* ArchivePassword;  // null until typed; at most kMaxPasswordLength characters
  bool MeterShown;       // the Meter stands in place of the status line
  // The process exit code (app/startup.h): 0 after a finished run or none,
  // 1 after a run the user cancelled (or a declined start-up message), 2
  // after a failure.
  i32 ExitCode;
  bool UnzipDone;        // a run has finished without an abort
};
extern SfxState Sfx;

struct RunState {
  bool RunInProgress;    // an ExtractionRun is running
  u32 FilesUnzipped;     // file entries written in the run
  u64 BytesWritten;      // output bytes of whole chunks written in the run
  u64 LastMeterBytes;    // BytesWritten at the last Meter update
};
extern RunState CurrentRun;

// Clears the run's counters; the Unzip command calls it before each run.
void ResetRunState();
// Puts the program's flags back to their state at process start (tests).
void ResetProgramState();
