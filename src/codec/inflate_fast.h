// The Inflater's fast decoding loop for 64-bit builds (inflate_fast.cpp),
// as InflateCodes in inflate.cpp calls it.
#pragma once

#include "inflate.h"

// AMBREL_CODEC_NARROW builds the 32-bit code on a 64-bit host, so that the
// native tests also run the decoding loop the i686 stub ships with.
#if defined(__x86_64__) && !defined(AMBREL_CODEC_NARROW)
#define INFLATE_WIDE 1
#else
#define INFLATE_WIDE 0
#endif

#if INFLATE_WIDE
// The decoding loop's local state, handed to the fast loop and back: the
// bit buffer and its count, the window position, the input pointer and the
// bytes left in the current chunk.
struct FastState {
  u64 bb;
  u32 bc;
  u32 wp;
  const u8* in;
  i32 avail;
};

// Why InflateFast stopped.
enum : i32 {
  FAST_HANDS_ON = 0,      // the next symbol is for the generic loop
  FAST_END_OF_BLOCK = 1,  // the end-of-block code was taken
  FAST_BAD_CODE = 2,      // an invalid distance code
};

// Packs the first levels of a block's tables (widths bl and bd) for
// InflateFast; called once per block.  Never unwinds.
void PrepareFastTables(const HuffEntry* tl, u32 bl, const HuffEntry* td, u32 bd);
// Decodes while at least 8 bytes are left in the chunk and a whole match
// fits before the end of the Window; leaves every refill, flush, long
// literal/length code and invalid literal/length code to the generic loop.
// td and bd: the block's distance table.  Never unwinds.
i32 InflateFast(FastState* state, const HuffEntry* td, u32 bd);
#endif
