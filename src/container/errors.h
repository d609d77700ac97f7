// Reports that end a run or start-up: an error box, then an UnzipAbort with
// ABORT_FAILED.  Every one of them unwinds.
#pragma once

#include "../rt/abort.h"

// An error box with text and the standard caption, then UnzipAbort(ABORT_FAILED).
[[noreturn]] void ShowErrorAndAbort(const char* text);
// Catalogue message id with one text formatted into the MessageBuffer,
// through ShowErrorAndAbort.
[[noreturn]] void FailWithText(u32 id, const char* text);
// The fixed "header corrupt" text through ShowErrorAndAbort.
[[noreturn]] void ReportHeaderCorrupt();
// Message 36 with ArchivePath and " <code>" through ShowErrorAndAbort.
[[noreturn]] void ReportReadError(i32 code);
