// Error reports that end a run (or start-up) and the write check.
#include "abort.h"

#include "../container/container.h"
#include "../container/messages.h"
#include "../platform/ui_seam.h"
#include "entry.h"
#include "run.h"

AbortState Abort;

// Keeps the code for the landing to read, then jumps to the armed target; a target must be armed
// with ARM_UNWIND_TARGET before any call that can reach here.
void UnzipAbort(i32 code) {
  Abort.Code = code;
  __builtin_longjmp(Abort.Target.frame, 1);
}

void ShowErrorAndAbort(const char* text) {
  UiMessageBox(text, kCaption, MB_OK | MB_ICONHAND);
  UnzipAbort(ABORT_FAILED);
}

void ReportHeaderCorrupt() { ShowErrorAndAbort(kHeaderCorruptText); }

void ReportReadError(i32 code) {
  char* buffer = Container.MessageBuffer;
  u32 n = FormatText(buffer, kMessageBufferSize, MessageText(MSG_READ_ERROR), Container.ArchivePath);
  // The code is appended after the message, at offset n, in the room the message left.
  FormatText(buffer + n, kMessageBufferSize - n, " <%d>", code);
  ShowErrorAndAbort(buffer);
}

void CheckWrite(i32 result, i32 expected) {
  // A short write fails like an error result.
  if (result == -1 || result != expected) {
    FormatText(Container.MessageBuffer, kMessageBufferSize, MessageText(MSG_WRITE_ERROR),
               Entry.CurrentFileName);
    ShowErrorAndAbort(Container.MessageBuffer);
  }
  // An abort requested while writing also ends the run as a failure.
  if (PollForAbort()) UnzipAbort(ABORT_FAILED);
}
