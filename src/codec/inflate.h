// The DEFLATE decoder (RFC 1951, raw streams).
//
// Inflate pulls bytes through NextByte and hands its 32 KiB window to
// FlushWindow; it knows nothing of files, CRCs or memory destinations.  See
// inflate.cpp for the design.
#pragma once

#include "../rt/rt.h"

// Results.  INFLATE_OVERFLOW comes only from InflateToMemory (streams.h).
enum : i32 {
  INFLATE_OK = 0,
  INFLATE_BAD_DATA = 1,
  INFLATE_BAD_CODES = 2,
  INFLATE_OVERFLOW = 3,
};

const u32 kWindowSize = 32768;
const u32 kWindowAlloc = 32776;   // the window and 8 bytes of slack

extern u8 Window[kWindowAlloc];

// First-level lookup widths asked for in dynamic blocks, in fixed blocks and
// for the code-length code.
const i32 LITERAL_LOOKUP_BITS = 9;
const i32 DISTANCE_LOOKUP_BITS = 6;
const i32 kFixedLiteralBits = 7;
const i32 kFixedDistanceBits = 5;
const i32 kCodeLengthBits = 7;

// Room for the decoding tables, in entries: the most that BuildHuffTable
// needs for any complete code at the widths above, first level and every
// sub-table together, so that no block ever allocates.  A literal/length
// code (286 symbols) at 9 bits needs at most 852 entries; a distance code
// (30 symbols) at 6 bits at most 154.  tests/codec/test_table_bounds.cpp
// finds both by searching every complete code (and fails if these change).
// The fixed block's literal/length table (392 entries at 7 bits) and the
// code-length table (at most 2^7) use the literal/length room, the fixed
// distance table (32 entries) the distance room.
const u32 kLiteralTableEntries = 852;
const u32 kDistanceTableEntries = 154;

// Fill bytes (bytes Need ORs in after NextByte reported the end of the data)
// that one stream may take before decoding stops with INFLATE_BAD_DATA.  A
// well-formed stream needs at most two for the look-ahead of its last code.
const u32 kMaxFillBytes = 4;

// The Inflater's bit state.  Inflate resets all but the Window (and ByteCell,
// which keeps the last byte NextByte delivered).
struct InflaterState {
  u32 BitBuffer;   // unused input bits, the next one in bit 0
  u16 BitCount;    // valid bits in BitBuffer (at most 31 after a 32-bit top-up)
  u16 WindowPos;   // next write position in Window, 0 to 32767 between symbols
  u16 ByteCell;    // the cell NextByte fills
  u32 FillBytes;   // fill bytes taken in the current stream
};
extern InflaterState Inflater;

// One entry of a decoding table.  op: 0 to 13 a length or distance base with
// that many extra bits, 15 end of block, 16 a literal (or a plain symbol), 17
// to 32 a link to a table of op - 16 index bits, 99 an invalid code.
enum : u8 { HUFF_END_OF_BLOCK = 15, HUFF_LITERAL = 16, HUFF_LINK_BASE = 16, HUFF_INVALID = 99 };

struct HuffEntry {
  u8 op;
  u8 bits;   // bits this entry consumes (for a link: the width of its table)
  union {
    u16 value;        // literal, plain symbol, length or distance base
    HuffEntry* next;  // link: the next table; in front of an array: the chain
  };
};

// Builds the decoding table of a canonical code set into table, which holds
// capacity entries: the first level at its start, the sub-tables behind it.
// lengths has n entries; symbols below s are plain (below 256 literals, from
// 256 end of block), the others index base and extra (an extra of
// HUFF_INVALID makes the symbol an invalid code).  *m is the wanted
// first-level width on input and the width used on return.
// INFLATE_OK: complete (or a single one-bit code, whose unused pattern is
// an invalid code); INFLATE_BAD_DATA: incomplete; INFLATE_BAD_CODES:
// over-subscribed, or more than capacity entries needed.  A set with every
// length 0 gives one invalid entry, m = 0, INFLATE_OK.  Only INFLATE_OK
// leaves a table to decode with.  Never unwinds.
i32 BuildHuffTable(const u16* lengths, u32 n, u32 s, const u16* base, const u16* extra, HuffEntry* table,
                   u32 capacity, i32* m);

// Decodes one stream from NextByte into FlushWindow and returns an INFLATE_
// result.  May unwind, through the stream seam only; an abandoned stream
// leaves nothing to release.
i32 Inflate();
