// The error reports about the archive file.
#include "errors.h"

#include "../platform/ui_codes.h"
#include "../platform/ui_seam.h"
#include "container.h"
#include "messages.h"

void ShowErrorAndAbort(const char* text) {
  UiMessageBox(text, kCaption, MB_OK | MB_ICONHAND);
  UnzipAbort(ABORT_FAILED);
}

void ReportHeaderCorrupt() { ShowErrorAndAbort(kHeaderCorruptText); }

void ReportReadError(i32 code) {
  char* buffer = Container.MessageBuffer;
  u32 n = FormatText(buffer, kMessageBufferSize, MessageText(MSG_READ_ERROR), Container.ArchivePath);
  FormatText(buffer + n, kMessageBufferSize - n, " <%d>", code);
  ShowErrorAndAbort(buffer);
}

void FailWithText(u32 id, const char* text) {
  FormatText(Container.MessageBuffer, kMessageBufferSize, MessageText(id), text);
  ShowErrorAndAbort(Container.MessageBuffer);
}
