// The unzip step; see unzip.h.
#include "unzip.h"

#include "../extract/run.h"
#include "../extract/state.h"
#include "../rt/abort.h"

i32 ExitCodeForAbort(i32 abortCode) { return abortCode == ABORT_CANCELLED ? EXIT_CANCELLED : EXIT_FAILED; }

i32 UnzipArchive(bool overwrite, const char* password) {
  // The run state is reset before overwrite and password are set, so the reset cannot clear them
  // for this run.
  ResetRunState();
  CurrentRun.OverwriteFiles = overwrite;
  CurrentRun.Password = password;
  i32 result = ExtractionRun();
  // A result of 0 gives EXIT_DONE; an abort code goes through ExitCodeForAbort, so ABORT_CANCELLED
  // gives 1 and any other code gives 2.
  return result == 0 ? EXIT_DONE : ExitCodeForAbort(result);
}
