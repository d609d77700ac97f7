// The program's options and one run's record, each with one owner.
//
// Options are decided once by start-up (app/startup.cpp with the command
// line's parser) before anything is unzipped, and nothing writes them
// afterwards.  CurrentRun belongs to one ExtractionRun: its caller puts the
// run's own choices in (ResetRunState, then OverwriteFiles and Password),
// and the run counts into it.  Facts about the entry being extracted live in
// Entry (entry.h); facts about windows live in the user interface.  All live
// on the program's one thread.
#pragma once

#include "../container/format.h"

// What an unattended run does (the first switch, cmdline.h).
enum : u8 {
  COMMAND_UNZIP = 0,    // unzip, then start the program (the default, and SILENT)
  COMMAND_EXTRACT = 1,  // unzip only
  COMMAND_LIST = 2,     // list the entries, write nothing
  COMMAND_TEST = 3,     // check every entry's CRC-32, write nothing
};

struct ProgramOptions {
  bool AutoMode;         // unzip at once and close the dialog when done
  bool SilentMode;       // unattended: no window, no box; messages to the console
  u8 Command;            // COMMAND_ above
  const char* ProgramArguments;  // the words after "--", for the program; null when none
  bool OverwriteFiles;   // the dialog's first answer to "replace existing files?"
};
extern ProgramOptions Options;

// What the run learns of the payload as it reads it, for the check before
// anything lands (walker.h).
struct PayloadCheck {
  u32 Hashing;          // SFXF_PAYLOAD_CRC applies: every byte read goes into Crc
  u32 Crc;              // the CRC-32 register over the archive's bytes read so far
  u32 HeaderSum;        // the local headers' facts less the central records' (CRC-32s, summed)
  u32 LocalRecords;     // local headers met
  u32 CentralRecords;   // central records met
};

struct RunState {
  // Given by the run's caller.
  bool OverwriteFiles;   // replace existing files without asking
  const char* Password;  // the typed password, null when none; at most kMaxPasswordLength characters
  // Kept by the run.
  bool RunInProgress;    // an ExtractionRun is running
  u32 FilesUnzipped;     // file entries written in the run
  u64 BytesWritten;      // output bytes of whole chunks written in the run
  u64 LastMeterBytes;    // BytesWritten at the last Meter update
  i32 OverwriteForAll;   // IDC_YES_TO_ALL or IDC_NO_TO_ALL once answered in the run; 0 before
  PayloadCheck Check;    // empty at the start of each run
};
extern RunState CurrentRun;

// Clears the run's record; the caller of a run does, before giving it its choices.
void ResetRunState();
// Puts every record of the stub's portable part back to its state at
// process start: options, run, entry, streams, container, spanned set,
// listing, landing list.  Tests and fuzz targets begin with it.  Never unwinds.
void ResetStubState();
