// The non-local exit of a failed run or start-up.
//
// There are no C++ exceptions in the stub.  An UnzipAbort jumps back to the
// one armed unwind target with __builtin_longjmp.  Rule that keeps this
// safe: no object with a non-trivial destructor lives on the stack between
// an armed target and a call that may abort.  State that must be cleaned up
// after an abort (the open output file) is module state that the landing
// code closes.
#pragma once

#include "../rt/rt.h"

enum : i32 { ABORT_CANCELLED = 1, ABORT_FAILED = 2 };

struct UnwindTarget {
  void* frame[5];   // what __builtin_setjmp keeps
};

struct AbortState {
  UnwindTarget Target;   // the one target in force
  i32 Code;              // code of the last UnzipAbort
};
extern AbortState Abort;

// Arms the target in the calling function: evaluates to 0 on the first pass
// and to non-zero when an UnzipAbort lands here (Abort.Code holds the code).
#define ARM_UNWIND_TARGET() __builtin_setjmp(Abort.Target.frame)

[[noreturn]] void UnzipAbort(i32 code);
// An error box with the standard caption, then UnzipAbort(ABORT_FAILED).
[[noreturn]] void ShowErrorAndAbort(const char* text);
[[noreturn]] void ReportHeaderCorrupt();
// Message 36 with ArchivePath and " <code>".
[[noreturn]] void ReportReadError(i32 code);
// Checks a write of output data (message 35), then polls for an abort.
void CheckWrite(i32 result, i32 expected);
