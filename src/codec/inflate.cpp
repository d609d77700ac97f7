// PLACEHOLDER: to be implemented.
#include "inflate.h"
u8 Window[kWindowAlloc];
i32 Inflate() { return INFLATE_BAD_DATA; }
