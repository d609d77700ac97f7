// The Inflater: a raw DEFLATE decoder (RFC 1951) over the InputStream and the
// OutputSink.
//
// Design.  Decoded bytes go into a 32 KiB Window that is handed to FlushWindow
// only when it is full and once at the end of the stream, so the OutputSink
// sees whole windows.  Input arrives one byte at a time through NextByte into
// a 32-bit BitBuffer (the next bit in bit 0); Need(n) tops it up with whole
// bytes until it holds n bits and Drop(n) discards bits.  Unused bits are
// never handed back, so at the end of a stream the decoder has read at most
// the bytes that hold the last code plus that code's table look-ahead.
//
// Symbols are decoded by table lookup.  Every block builds its tables
// (BuildHuffTable) into two fixed arrays, LiteralTable and DistanceTable,
// sized for the worst case (kLiteralTableEntries, kDistanceTableEntries),
// so nothing is allocated and nothing needs releasing, whether a stream ends
// or is abandoned.  A table is a tree of entry arrays laid out one after the
// other: the first level is indexed by the next m input bits, and a code
// longer than m continues in a sub-table reached through a link entry.
// Only complete code sets are built (and the single one-bit code, whose
// unused pattern becomes an entry with op HUFF_INVALID), so every slot of
// every table is written.
//
// Decoding stops at the first error and returns a small result code; it never
// shows a message (the caller's CRC-32 check judges the output).  A stream
// whose final block ends before the last byte of its data, or needs bits
// beyond it, is INFLATE_BAD_DATA even when its output is whole.
//
// Bounds on damaged input.  Past the end of the data NextByte stores nothing
// and Need ORs the last byte in again.  Such fill bytes are counted: a stream
// that needs more than kMaxFillBytes of them is not going to end, and decoding
// stops with INFLATE_BAD_DATA, so a damaged entry cannot produce unbounded
// output.  A code set with no codes at all (no table) that is asked for a
// symbol, and the unused pattern of a single one-bit code-length code, both
// stop decoding with INFLATE_BAD_DATA as every other invalid code does.
//
// Speed.  InflateCodes, the inner loop, works on local copies of the bit
// state, the window position and the input pointer, and inlines the fast path
// of NextByte (a byte left in the current chunk); everything else goes
// through NextByte itself, so the behaviour is exactly that of the byte-wise
// primitives.  Matches are copied in 4-byte steps where source and target
// lie 4 or more bytes apart.  While the chunk and the Window have room, a
// fast path takes whole symbols without those checks (32-bit builds), or a
// fast loop with a 64-bit bit buffer and packed tables runs in front of the
// generic one (64-bit builds, inflate_fast.cpp).
#include "inflate.h"

#include "inflate_fast.h"
#include "streams.h"

u8 Window[kWindowAlloc];
InflaterState Inflater;

static_assert(kWindowAlloc >= kWindowSize, "the Window holds a whole window");
static_assert((kWindowSize & (kWindowSize - 1)) == 0, "distances wrap with a mask");

namespace {

const u32 kMaxCodeBits = 16;
const u32 kMaxSymbols = 288;
const u32 kMaxLiteralCodes = 286;
const u32 kMaxDistanceCodes = 30;
const u32 kCodeLengthCodes = 19;
const u32 kFirstLengthSymbol = 257;
// The fixed distance code has 32 five-bit codes; 30 and 31 are invalid.
const u32 kFixedDistanceCodes = 32;
const u32 kDistanceMask = kWindowSize - 1;
// The generic loop's fast path runs while the chunk holds this many bytes
// (three 32-bit top-ups of at most 3 bytes each, the last one reading 4) and
// a match of 258 bytes ends before the end of the Window.
const i32 kFastPathInput = 10;
const u32 kFastPathWindowLimit = kWindowSize - 1 - 258;

// Lengths of symbols 257 to 285 (RFC 1951, 3.2.5); 286 and 287 are invalid.
const u16 kLengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
                             35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
const u16 kLengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,  2, 2,
                              3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
static_assert(ARRAY_COUNT(kLengthBase) == kMaxSymbols - kFirstLengthSymbol, "257 to 287");
static_assert(ARRAY_COUNT(kLengthExtra) == ARRAY_COUNT(kLengthBase), "one extra per base");

// Distances of symbols 0 to 29; 30 and 31 (fixed blocks only) are invalid.
const u16 kDistanceBase[32] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                               33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0, 0};
const u16 kDistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 99, 99};
static_assert(ARRAY_COUNT(kDistanceBase) == kFixedDistanceCodes, "30 distance codes and 2 invalid ones");
static_assert(ARRAY_COUNT(kDistanceExtra) == ARRAY_COUNT(kDistanceBase), "one extra per base");

// The order in which the code-length code lengths are sent (RFC 1951, 3.2.7).
const u8 kCodeLengthOrder[kCodeLengthCodes] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

const u16 kMask[kMaxCodeBits + 1] = {0,    1,    3,     7,     15,    31,   63,
                                     127,  255,  511,   1023,  2047,  4095, 8191,
                                     16383, 32767, 65535};

// The tables of the block being decoded: the literal/length (or, while the
// code lengths are read, the code-length) table and the distance table.
HuffEntry LiteralTable[kLiteralTableEntries];
HuffEntry DistanceTable[kDistanceTableEntries];

// One byte for the bit buffer through NextByte: the byte, or the last byte
// again past the end of the data, or -1 once too many fill bytes were needed.
__attribute__((noinline)) i32 FetchByte() {
  if (NextByte(&Inflater.ByteCell) == 0 && ++Inflater.FillBytes > kMaxFillBytes) return -1;
  return Inflater.ByteCell;
}

// Need(n) on the module state; false when the stream has run dry.
bool Need(u32 n) {
  while (Inflater.BitCount < n) {
    i32 byte = FetchByte();
    if (byte < 0) return false;
    Inflater.BitBuffer |= (u32)byte << Inflater.BitCount;
    Inflater.BitCount += 8;
  }
  return true;
}

void Drop(u32 n) {
  Inflater.BitBuffer >>= n;
  Inflater.BitCount -= n;
}

// Takes n bits (Need, read, Drop); -1 when the stream has run dry.
i32 TakeBits(u32 n) {
  if (!Need(n)) return -1;
  u32 value = Inflater.BitBuffer & kMask[n];
  Drop(n);
  return (i32)value;
}

// Stores one byte in the Window, handing the Window on when it is full.
void PutByte(u8 value) {
  Window[Inflater.WindowPos++] = value;
  if (Inflater.WindowPos == kWindowSize) {
    FlushWindow(kWindowSize);
    Inflater.WindowPos = 0;
  }
}

i32 InflateStored() {
  Drop(Inflater.BitCount & 7);
  i32 length = TakeBits(16);
  if (length < 0 || !Need(16)) return INFLATE_BAD_DATA;
  if ((u32)length != (~Inflater.BitBuffer & 0xFFFF)) return INFLATE_BAD_DATA;
  Drop(16);
  u32 left = (u32)length;
  while (left) {
    if (Inflater.BitCount == 0 && Input.InputAvail > 0) {
      // Whole bytes straight from the current chunk: what Need(8) would
      // fetch one at a time through NextByte's fast path.  Bits the inner
      // loop left above BitCount belong to these bytes and go with them.
      Inflater.BitBuffer = 0;
      u32 piece = kWindowSize - Inflater.WindowPos;
      if (piece > left) piece = left;
      if (piece > (u32)Input.InputAvail) piece = (u32)Input.InputAvail;
      memcpy(Window + Inflater.WindowPos, Input.InputPtr, piece);
      Input.InputPtr += piece;
      Input.InputAvail -= (i32)piece;
      Inflater.ByteCell = Input.InputPtr[-1];
      Inflater.WindowPos += piece;
      left -= piece;
      if (Inflater.WindowPos == kWindowSize) {
        FlushWindow(kWindowSize);
        Inflater.WindowPos = 0;
      }
    } else {
      i32 value = TakeBits(8);
      if (value < 0) return INFLATE_BAD_DATA;
      PutByte((u8)value);
      left--;
    }
  }
  return INFLATE_OK;
}

// Copies length bytes from src to dst in the Window front to back, with the
// result of a byte-by-byte copy whichever side the source lies on; gap is
// the distance between the two.  Steps of 4 bytes read only bytes that no
// step before has written when the two are at least 4 bytes apart; the last
// step ends exactly at the end (overlapping the one before it), so nothing
// past dst + length is written.
RT_HOT_INLINE void CopyGap(u8* dst, const u8* src, u32 gap, u32 length) {
  if (gap >= 4 && length >= 4) {
    u32 word;
    for (u32 i = 0; i + 4 < length; i += 4) {
      __builtin_memcpy(&word, src + i, 4);
      __builtin_memcpy(dst + i, &word, 4);
    }
    __builtin_memcpy(&word, src + length - 4, 4);
    __builtin_memcpy(dst + length - 4, &word, 4);
  } else if (src + 1 == dst) {
    __builtin_memset(dst, src[0], length);
  } else {
    for (u32 i = 0; i < length; i++) dst[i] = src[i];
  }
}

// CopyGap for the rarer pieces of the generic loop, kept out of line.
__attribute__((noinline)) void CopyBytes(u8* dst, const u8* src, u32 length) {
  CopyGap(dst, src, dst > src ? (u32)(dst - src) : (u32)(src - dst), length);
}

// The inner loop: decodes literal/length and distance codes until the end
// of the block.  0 at the end of the block, 1 on any invalid code or when the
// input has run dry.
//
// It keeps the bit state, the window position and the input pointer in
// locals.  While at least four bytes are left in the current chunk, Need
// tops the bit buffer up to 24 or more bits with one 32-bit load instead of
// byte by byte.  The load also leaves the low bits of the next, not yet
// taken byte above the valid bits; they sit exactly where that byte will be
// ORed in, so taking it later changes nothing (the bit buffer holds only
// real input bits above BitCount, or zeros).  Bytes are read ahead only
// inside the current chunk and are handed back at the end of the block as
// far as they are unused, so NextByte, Refill and the fill bytes at the end
// of the data see exactly the byte-wise Need.  The byte-wise top-up near the
// end of a chunk is one piece of code (fill_bits) that every Need jumps to.
//
// On 32-bit builds a fast path takes whole symbols while at least
// kFastPathInput bytes are left in the chunk and a longest match ends before
// the end of the Window: it tops up without asking how many bits are there
// (24 or more bits hold any literal/length code with its extra bits, or any
// distance code) and copies a match that does not wrap in one go.  On
// 64-bit builds the fast loop of inflate_fast.cpp runs in front of the
// generic loop instead, while at least 8 bytes are left in the chunk and a
// whole match fits before the end of the Window; it hands its state back
// for every chunk refill, window flush, long or invalid code and end of
// block.

#if INFLATE_WIDE
typedef u64 BitBuffer;
#else
typedef u32 BitBuffer;
#endif


// Brings Input and ByteCell (the last byte delivered) up to date.
#define SYNC_INPUT()                                   \
  do {                                                 \
    if (in != synced) Inflater.ByteCell = in[-1];      \
    Input.InputPtr = in;                               \
    Input.InputAvail = avail;                          \
  } while (0)

// Tops the bit buffer up to 24 or more bits with one 32-bit load; at least
// four bytes must be left in the chunk.
#define REFILL_WORD()                                 \
  do {                                                \
    bb |= (BitBuffer)ReadLe32(in) << bc;              \
    u32 taken = (31 - bc) >> 3;                       \
    in += taken;                                      \
    avail -= (i32)taken;                              \
    bc |= 24;                                         \
  } while (0)

// Need(n) on the local bit state: a 32-bit top-up while four bytes are left
// in the chunk, else the byte-wise top-up at fill_bits (one copy for every
// use), which comes back to the label resume_k behind this use.
#define NEED_BITS(n, k)     \
  if (bc < (n)) {           \
    if (avail >= 4) {       \
      REFILL_WORD();        \
    } else {                \
      need = (n);           \
      resume = k;           \
      goto fill_bits;       \
    }                       \
  }                         \
  resume_##k:

#define DROP_BITS(n) \
  do {               \
    bb >>= (n);      \
    bc -= (n);       \
  } while (0)

// Follows link entries to the entry of a code; leaves on an invalid code.
#define RESOLVE_LINKS(t, k)                   \
  while ((t)->op > HUFF_LINK_BASE) {          \
    if ((t)->op == HUFF_INVALID) goto done;   \
    DROP_BITS((t)->bits);                     \
    width = (u32)(t)->op - HUFF_LINK_BASE;    \
    NEED_BITS(width, k);                      \
    (t) = (t)->next + ((u32)bb & kMask[width]); \
  }

// RESOLVE_LINKS with enough bits at hand for the longest code.
#define FAST_LINKS(t)                                            \
  while ((t)->op > HUFF_LINK_BASE) {                             \
    if ((t)->op == HUFF_INVALID) goto done;                      \
    DROP_BITS((t)->bits);                                        \
    (t) = (t)->next + ((u32)bb & kMask[(t)->op - HUFF_LINK_BASE]); \
  }

#define FLUSH_FULL_WINDOW()        \
  do {                             \
    SYNC_INPUT();                  \
    synced = in;                   \
    FlushWindow(kWindowSize);      \
    wp = 0;                        \
  } while (0)

i32 InflateCodes(const HuffEntry* tl, const HuffEntry* td, u32 bl, u32 bd) {
  i32 result = INFLATE_BAD_DATA;
  BitBuffer bb = Inflater.BitBuffer;
  u32 bc = Inflater.BitCount;
  u32 wp = Inflater.WindowPos;
  const u8* in = Input.InputPtr;
  const u8* synced = in;  // in when ByteCell was last up to date
  const u8* chunkFloor = in;   // bytes from here on may be handed back
  i32 avail = Input.InputAvail;
  const u32 literalMask = kMask[bl];
  const u32 distanceMask = kMask[bd];
  // The symbol being decoded (initialised only to quiet the compiler, which
  // cannot follow the jumps through fill_bits).
  const HuffEntry* t = tl;
  u32 op = 0, length = 0, distance, width;
  u32 need, resume;   // the bits and the NEED_BITS that fill_bits works for

#if INFLATE_WIDE
  PrepareFastTables(tl, bl, td, bd);
#endif
  for (;;) {
#if INFLATE_WIDE
    {
      FastState f = {bb, bc, wp, in, avail};
      i32 stop = InflateFast(&f, td, bd);
      bb = f.bb;
      bc = f.bc;
      wp = f.wp;
      in = f.in;
      avail = f.avail;
      if (stop == FAST_END_OF_BLOCK) {
        result = INFLATE_OK;
        goto done;
      }
      if (stop == FAST_BAD_CODE) goto done;
    }
#endif
    if (!INFLATE_WIDE && avail >= kFastPathInput && wp <= kFastPathWindowLimit) {
      // A whole symbol without looking at the chunk's end or the Window's:
      // one top-up covers a literal/length code and its extra bits (20
      // bits at most), a second one the distance code, a third, if needed,
      // its extra bits.
      REFILL_WORD();
      t = tl + ((u32)bb & literalMask);
      FAST_LINKS(t);
      DROP_BITS(t->bits);
      op = t->op;
      if (op == HUFF_LITERAL) {
        Window[wp++] = (u8)t->value;
        continue;
      }
      if (op == HUFF_END_OF_BLOCK) {
        result = INFLATE_OK;
        goto done;
      }
      length = t->value + ((u32)bb & kMask[op]);
      DROP_BITS(op);
      REFILL_WORD();
      t = td + ((u32)bb & distanceMask);
      FAST_LINKS(t);
      DROP_BITS(t->bits);
      op = t->op;
      if (bc < op) REFILL_WORD();
      distance = t->value + ((u32)bb & kMask[op]);
      DROP_BITS(op);
      if (distance <= wp) {
        CopyGap(Window + wp, Window + wp - distance, distance, length);
        wp += length;
        continue;
      }
      goto copy;
    }
    NEED_BITS(bl, 0);
    t = tl + ((u32)bb & literalMask);
    RESOLVE_LINKS(t, 1);
    DROP_BITS(t->bits);
    op = t->op;
    if (op == HUFF_LITERAL) {
      Window[wp++] = (u8)t->value;
      if (wp == kWindowSize) FLUSH_FULL_WINDOW();
      continue;
    }
    if (op == HUFF_END_OF_BLOCK) {
      result = INFLATE_OK;
      goto done;
    }
    NEED_BITS(op, 2);
    length = t->value + ((u32)bb & kMask[op]);
    DROP_BITS(op);

    NEED_BITS(bd, 3);
    t = td + ((u32)bb & distanceMask);
    RESOLVE_LINKS(t, 4);
    DROP_BITS(t->bits);
    op = t->op;
    NEED_BITS(op, 5);
    distance = t->value + ((u32)bb & kMask[op]);
    DROP_BITS(op);

  copy : {
    // Window position less the distance, modulo the window size: a distance
    // back past the start of the stream reads whatever the Window holds
    // there.
    u32 from = (wp - distance) & kDistanceMask;
    do {
      u32 piece = kWindowSize - (from > wp ? from : wp);
      if (piece > length) piece = length;
      // from = wp (a distance of 32768) copies each byte onto itself.
      CopyBytes(Window + wp, Window + from, piece);
      from += piece;
      wp += piece;
      length -= piece;
      if (wp == kWindowSize) FLUSH_FULL_WINDOW();
      from &= kDistanceMask;
    } while (length);
  }
  }

fill_bits:
  while (bc < need) {
    if (avail > 0) {
      avail--;
      bb |= (BitBuffer)*in++ << bc;
    } else {
      SYNC_INPUT();
      i32 fetched = FetchByte();
      in = synced = chunkFloor = Input.InputPtr;
      avail = Input.InputAvail;
      if (fetched < 0) goto done;
      bb |= (BitBuffer)fetched << bc;
    }
    bc += 8;
  }
  switch (resume) {
    case 0: goto resume_0;
    case 1: goto resume_1;
    case 2: goto resume_2;
    case 3: goto resume_3;
    case 4: goto resume_4;
    default: goto resume_5;
  }

done:
  // Hand back whole bytes read ahead from the current chunk.  What is kept
  // is at most the 31 bits that came before chunkFloor.
  while (bc >= 8 && in != chunkFloor) {
    in--;
    avail++;
    bc -= 8;
  }
  Inflater.BitBuffer = (u32)bb;
  Inflater.BitCount = (u16)bc;
  Inflater.WindowPos = (u16)wp;
  SYNC_INPUT();
  return result;
}

#undef SYNC_INPUT
#undef NEED_BITS
#undef DROP_BITS
#undef RESOLVE_LINKS
#undef FAST_LINKS
#undef REFILL_WORD
#undef FLUSH_FULL_WINDOW

// Builds a block's literal/length table from lengths[0..nl) and its
// distance table from lengths[nl..nl+nd), then decodes the block's codes.
i32 DecodeWithCodes(const u16* lengths, u32 nl, u32 nd, i32 bl, i32 bd) {
  i32 result = BuildHuffTable(lengths, nl, kFirstLengthSymbol, kLengthBase, kLengthExtra, LiteralTable,
                              kLiteralTableEntries, &bl);
  if (result == INFLATE_OK)
    result = BuildHuffTable(lengths + nl, nd, 0, kDistanceBase, kDistanceExtra, DistanceTable,
                            kDistanceTableEntries, &bd);
  if (result == INFLATE_OK)
    result = InflateCodes(LiteralTable, DistanceTable, (u32)bl, (u32)bd) ? INFLATE_BAD_DATA : INFLATE_OK;
  return result;
}

i32 InflateFixed() {
  u16 lengths[kMaxSymbols + kFixedDistanceCodes];
  u32 i = 0;
  for (; i < 144; i++) lengths[i] = 8;
  for (; i < 256; i++) lengths[i] = 9;
  for (; i < 280; i++) lengths[i] = 7;
  for (; i < kMaxSymbols; i++) lengths[i] = 8;
  for (; i < kMaxSymbols + kFixedDistanceCodes; i++) lengths[i] = 5;
  return DecodeWithCodes(lengths, kMaxSymbols, kFixedDistanceCodes, kFixedLiteralBits, kFixedDistanceBits);
}

// Reads the nl + nd code lengths of a dynamic block with the code-length
// table in LiteralTable (width w).
i32 ReadCodeLengths(u16* lengths, u32 total, u32 w) {
  const HuffEntry* table = LiteralTable;
  u32 stored = 0;
  u16 previous = 0;
  while (stored < total) {
    if (!Need(w)) return INFLATE_BAD_DATA;
    const HuffEntry* e = table + (Inflater.BitBuffer & kMask[w]);
    // The unused pattern of a single one-bit code, and the one entry of a set
    // without codes, is an invalid code here too, though plain symbols are
    // otherwise taken without looking at op.
    if (e->op == HUFF_INVALID) return INFLATE_BAD_DATA;
    Drop(e->bits);
    u16 v = e->value;
    if (v < 16) {
      lengths[stored++] = previous = v;
      continue;
    }
    // 16 repeats the previous length 3 to 6 times, 17 and 18 give runs of
    // zeros of 3 to 10 and 11 to 138.
    i32 bits = TakeBits(v == 16 ? 2 : v == 17 ? 3 : 7);
    if (bits < 0) return INFLATE_BAD_DATA;
    u32 repeat = (v == 18 ? 11u : 3u) + (u32)bits;
    u16 fill = v == 16 ? previous : 0;
    if (stored + repeat > total) return INFLATE_BAD_DATA;
    while (repeat--) lengths[stored++] = fill;
    previous = fill;
  }
  return INFLATE_OK;
}

i32 InflateDynamic() {
  i32 hlit = TakeBits(5);
  if (hlit < 0) return INFLATE_BAD_DATA;
  i32 hdist = TakeBits(5);
  if (hdist < 0) return INFLATE_BAD_DATA;
  i32 hclen = TakeBits(4);
  if (hclen < 0) return INFLATE_BAD_DATA;
  u32 nl = kFirstLengthSymbol + (u32)hlit;
  u32 nd = 1 + (u32)hdist;
  u32 nb = 4 + (u32)hclen;
  if (nl > kMaxLiteralCodes || nd > kMaxDistanceCodes) return INFLATE_BAD_DATA;

  u16 codeLengths[kCodeLengthCodes] = {};
  for (u32 i = 0; i < nb; i++) {
    i32 v = TakeBits(3);
    if (v < 0) return INFLATE_BAD_DATA;
    codeLengths[kCodeLengthOrder[i]] = (u16)v;
  }
  i32 w = kCodeLengthBits;
  i32 result = BuildHuffTable(codeLengths, kCodeLengthCodes, kCodeLengthCodes, nullptr, nullptr, LiteralTable,
                              kLiteralTableEntries, &w);
  if (result != INFLATE_OK) return result;
  u16 lengths[kMaxLiteralCodes + kMaxDistanceCodes];
  result = ReadCodeLengths(lengths, nl + nd, (u32)w);
  if (result != INFLATE_OK) return result;
  return DecodeWithCodes(lengths, nl, nd, LITERAL_LOOKUP_BITS, DISTANCE_LOOKUP_BITS);
}

// Decodes one block; *last receives its final-block bit.
i32 InflateBlock(bool* last) {
  i32 final = TakeBits(1);
  if (final < 0) return INFLATE_BAD_DATA;
  i32 type = TakeBits(2);
  if (type < 0) return INFLATE_BAD_DATA;
  *last = final != 0;
  switch (type) {
    case 0:
      return InflateStored();
    case 1:
      return InflateFixed();
    case 2:
      return InflateDynamic();
    default:
      return INFLATE_BAD_CODES;
  }
}

}  // namespace

i32 BuildHuffTable(const u16* lengths, u32 n, u32 s, const u16* base, const u16* extra, HuffEntry* table,
                   u32 capacity, i32* m) {
  if (n > kMaxSymbols) return INFLATE_BAD_CODES;

  // Codes of each length.
  u32 count[kMaxCodeBits + 1];
  memset(count, 0, sizeof count);
  for (u32 i = 0; i < n; i++) count[lengths[i]]++;
  if (count[0] == n) {
    // No codes: one invalid entry that a look-up of 0 bits finds.
    table[0].op = HUFF_INVALID;
    *m = 0;
    return INFLATE_OK;
  }
  u32 shortest = 1;
  while (!count[shortest]) shortest++;
  u32 longest = kMaxCodeBits;
  while (!count[longest]) longest--;
  u32 width = (u32)*m;
  if (width < shortest) width = shortest;
  if (width > longest) width = longest;
  *m = (i32)width;

  // Symbols by length, then by value.
  u16 symbols[kMaxSymbols];
  u32 offset[kMaxCodeBits + 2];
  offset[1] = 0;
  for (u32 k = 1; k <= kMaxCodeBits; k++) offset[k + 1] = offset[k] + count[k];
  for (u32 i = 0; i < n; i++)
    if (lengths[i]) symbols[offset[lengths[i]]++] = (u16)i;
  const u32 realCodes = n - count[0];

  // Codes left over by the lengths: none in a complete set, fewer than none
  // in an over-subscribed one.  An incomplete set is refused before anything
  // is written, except the single one-bit code, whose unused code becomes a
  // fill code, so that every table entry is written.
  i32 unused = 1 << shortest;
  for (u32 k = shortest; k < longest; k++, unused <<= 1) {
    unused -= (i32)count[k];
    if (unused < 0) return INFLATE_BAD_CODES;
  }
  unused -= (i32)count[longest];
  if (unused < 0) return INFLATE_BAD_CODES;
  if (unused > 0 && longest != 1) return INFLATE_BAD_DATA;
  count[longest] += (u32)unused;

  // The table tree, one level per array on the current path.
  HuffEntry* level[kMaxCodeBits + 1];
  u32 levelAbove[kMaxCodeBits + 1];   // bits decoded before the level's array
  u32 levelWidth[kMaxCodeBits + 1];   // index bits of the level's array
  u32 levelPrefix[kMaxCodeBits + 1];  // the levelAbove bits that lead to it
  i32 h = -1;
  u32 covered = 0;  // bits decoded by levels 0 to h
  u32 code = 0;     // the current code, first input bit in bit 0
  u32 nextSymbol = 0;
  u32 used = 0;     // entries of table taken by the arrays so far

  for (u32 k = shortest; k <= longest; k++) {
    for (u32 left = count[k]; left > 0; left--) {
      // Open deeper arrays until this code ends inside the current one.
      while (k > covered) {
        u32 above = covered;
        u32 w = width;
        if (h >= 0) {
          // Just deep enough for the longest code with this prefix: the
          // array fills up with the codes that follow in canonical order.
          u32 cap = longest - above < width ? longest - above : width;
          w = k - above;
          if (w >= cap) {
            w = cap;
          } else {
            i32 open = (1 << w) - (i32)left;
            while (open > 0 && w < cap) {
              w++;
              open = 2 * open - (i32)count[above + w];
            }
          }
        }
        u32 entries = 1u << w;
        if (entries > capacity - used) return INFLATE_BAD_CODES;
        h++;
        level[h] = table + used;
        used += entries;
        levelAbove[h] = above;
        levelWidth[h] = w;
        levelPrefix[h] = code & kMask[above];
        if (h > 0) {
          HuffEntry link;
          link.op = (u8)(HUFF_LINK_BASE + w);
          link.bits = (u8)levelWidth[h - 1];
          link.next = level[h];
          level[h - 1][(code >> levelAbove[h - 1]) & kMask[levelWidth[h - 1]]] = link;
        }
        covered = above + w;
      }

      HuffEntry e;
      e.bits = (u8)(k - levelAbove[h]);
      e.value = 0;
      if (nextSymbol >= realCodes) {
        e.op = HUFF_INVALID;
      } else {
        u32 symbol = symbols[nextSymbol++];
        if (symbol < s) {
          e.op = symbol < 256 ? HUFF_LITERAL : HUFF_END_OF_BLOCK;
          e.value = (u16)symbol;
        } else {
          e.op = (u8)extra[symbol - s];
          e.value = base[symbol - s];
        }
      }
      // A code shorter than its array's width fills every slot whose low
      // bits are the code's remaining bits.
      u32 step = 1u << e.bits;
      u32 size = 1u << levelWidth[h];
      for (u32 i = code >> levelAbove[h]; i < size; i += step) level[h][i] = e;

      // Next code: increment the bit-reversed code of length k.
      u32 bit = 1u << (k - 1);
      while (code & bit) {
        code ^= bit;
        bit >>= 1;
      }
      code ^= bit;
      // Back to a shallower array once the prefix changes.
      while (h > 0 && (code & kMask[levelAbove[h]]) != levelPrefix[h]) {
        h--;
        covered = levelAbove[h] + levelWidth[h];
      }
    }
  }
  return INFLATE_OK;
}

i32 Inflate() {
  Inflater.WindowPos = 0;
  Inflater.BitCount = 0;
  Inflater.BitBuffer = 0;
  Inflater.FillBytes = 0;
  bool last = false;
  do {
    i32 result = InflateBlock(&last);
    if (result != INFLATE_OK) return result;
  } while (!last);
  FlushWindow(Inflater.WindowPos);
  // The final block ends in the data's last byte: the whole bytes left in
  // the bit buffer are fill bytes (the look-ahead of the last code), and
  // nothing is left to read.
  if ((Inflater.BitCount >> 3) != Inflater.FillBytes || !InputAtEnd()) return INFLATE_BAD_DATA;
  return INFLATE_OK;
}
