// Reports that end a run or start-up: an error box, then an UnzipAbort with
// ABORT_FAILED.  Every one of them unwinds but ShowErrorBox.
#pragma once

#include "../rt/abort.h"

// An error box with text and the standard caption; never unwinds.
void ShowErrorBox(const char* text);
// An error box with text and the standard caption, then UnzipAbort(ABORT_FAILED).
[[noreturn]] void ShowErrorAndAbort(const char* text);
// Catalogue message id with one text (cut so that the sentence fits),
// through ShowErrorAndAbort.
[[noreturn]] void FailWithText(u32 id, const char* text);
// The fixed "header corrupt" text through ShowErrorAndAbort.
[[noreturn]] void ReportHeaderCorrupt();
// The read that failed, shown as the code of message 36.
enum : i32 {
  kReadErrorName = 1,                  // an entry name
  kReadErrorData = 2,                  // an entry's data
  kReadErrorLocalNextVolume = 3,       // a local header read again from the next volume
  kReadErrorLocal = 4,                 // a local header or its extra field
  kReadErrorCentral = 6,               // a central record
  kReadErrorEnd = 7,                   // the end record or a ZIP64 end record
  kReadErrorSignatureNextVolume = 8,   // a record signature read again from the next volume
  kReadErrorSignature = 9,             // a record signature
  kReadErrorEncryptionHeader = 14,     // an entry's encryption header
};
// Message 36 with ArchivePath and " <code>" through ShowErrorAndAbort.
[[noreturn]] void ReportReadError(i32 code);
