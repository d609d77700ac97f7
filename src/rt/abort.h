// The non-local exit of a failed run or start-up.
//
// There are no C++ exceptions in the stub.  An UnzipAbort jumps back to the
// one armed unwind target with __builtin_longjmp.  Rule that keeps this
// safe: no object with a non-trivial destructor lives on the stack between
// an armed target and a call that may abort.  State that must be cleaned up
// after an abort (the open output file with its temporary name, an LZMA
// entry's memory) is module state that the landing code releases.
//
// This is the bottom of the abort model: it knows nothing of messages.  The
// reports that show a box first live with the owners of the texts they name
// (container/errors.h for the archive, extract/entry.h for the output).
#pragma once

#include "rt.h"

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

// Jumps to the armed target with code (ABORT_CANCELLED or ABORT_FAILED).  Unwinds.
[[noreturn]] void UnzipAbort(i32 code);
