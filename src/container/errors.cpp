// The error reports about the archive file.
#include "errors.h"

#include "../platform/ui_codes.h"
#include "../platform/ui_seam.h"
#include "container.h"
#include "messages.h"

void ShowErrorBox(const char* text) { UiMessageBox(text, MessageText(MSG_CAPTION), MB_OK | MB_ICONHAND); }

void ShowErrorAndAbort(const char* text) {
  ShowErrorBox(text);
  UnzipAbort(ABORT_FAILED);
}

void ReportHeaderCorrupt() { ShowErrorAndAbort(MessageText(MSG_HEADER_CORRUPT)); }

void ReportReadError(i32 code) {
  char text[kMessageBufferSize];
  u32 n = FormatText(text, sizeof text, MessageText(MSG_READ_ERROR), Container.ArchivePath);
  FormatText(text + n, sizeof text - n, " <%d>", code);
  ShowErrorAndAbort(text);
}

void FailWithText(u32 id, const char* text) {
  // A long text (a path) is cut at a character boundary so that the whole
  // sentence still fits.
  u32 fixed = StrLen(FormatBoxText(MessageText(id), ""));
  char cut[kMessageBufferSize];
  CopyWholeCharacters(cut, fixed < kMessageBufferSize ? kMessageBufferSize - fixed : 1, text);
  ShowErrorAndAbort(FormatBoxText(MessageText(id), cut));
}
