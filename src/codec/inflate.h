// The DEFLATE decoder (RFC 1951, raw streams).
#pragma once

#include "../rt/rt.h"

enum : i32 { INFLATE_OK = 0, INFLATE_BAD_DATA = 1, INFLATE_BAD_CODES = 2, INFLATE_NO_MEMORY = 3 };

const u32 kWindowSize = 32768;
const u32 kWindowAlloc = 32776;

extern u8 Window[kWindowAlloc];

// Decodes one stream from NextByte into FlushWindow.
i32 Inflate();
