// The jump to the armed unwind target.
#include "abort.h"

AbortState Abort;

void UnzipAbort(i32 code) {
  Abort.Code = code;
  __builtin_longjmp(Abort.Target.frame, 1);
}
