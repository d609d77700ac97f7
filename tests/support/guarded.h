// Runs code under an armed unwind target, as start-up and each run do, and
// answers 0 when it returned or the code of the UnzipAbort that ended it.
#pragma once

#include "rt/abort.h"

template <class F>
__attribute__((noinline)) i32 RunGuarded(F&& body) {
  UnwindTarget saved = Abort.Target;
  if (ARM_UNWIND_TARGET()) {
    Abort.Target = saved;
    return Abort.Code;
  }
  body();
  Abort.Target = saved;
  return 0;
}
