// The LZMA decoder: a range decoder driving an adaptive binary model of
// literals and matches over a sliding window.
//
// Range decoding.  The stream starts with a zero byte and four bytes of the
// code value; Range starts at 2^32 - 1.  Each binary decision has an 11-bit
// probability p of its bit being 0: the decoder splits Range at
// (Range >> 11) * p, takes the lower part for a 0 and the upper for a 1,
// moves p 1/32 of the way toward the bit seen, and shifts in one more input
// byte whenever Range falls below 2^24.  Numbers are read either as a tree
// of such decisions, most significant bit first (BitTree) or least
// significant bit first (ReverseBitTree), or as direct bits that split
// Range in halves without a model.
//
// The model.  After each symbol a 12-valued state records what the last
// few symbols were (literals, matches, repeated matches, short repeats).
// A symbol is a literal (IsMatch 0), a match with a new distance (IsRep 0),
// or one of four repeated distances (IsRepG0/G1/G2 pick which; rep0 with
// IsRep0Long 0 is a one-byte "short rep").  Literals are coded with 8-bit
// trees chosen by the previous byte's top lc bits and the position's low
// lp bits; after a match the byte at rep0 steers the first bits until a bit
// differs from it.  Lengths (2 to 273) use choice bits and three trees per
// position state (the position's low pb bits).  Distances: a 6-bit slot per
// length class, then extra bits from small reverse trees (slots 4 to 13) or
// direct bits and a 4-bit reverse "align" tree (slots 14 and up).  The
// distance 2^32 - 1 is the end marker.  Every probability starts at one
// half; they live in one u16 array laid out by the offsets below.
//
// The window.  Output goes into a circular window of at least the
// dictionary (less when the whole output is smaller) and is handed to
// WriteEntryChunk each time kLzmaFlushSize bytes have piled up, at the
// window's end and at the end of the stream, so progress and abort polling
// see output at a steady pace however large the dictionary.
//
// Damaged input.  Distances beyond the output so far, repeats before any
// output, a first byte other than zero, an end marker before the expected
// size, a match past that size, and input that runs out all stop decoding
// with LZMADEC_BAD_DATA.  The
// output is bounded by the size the caller gives; only with
// kLzmaSizeUnknown does the stream's own end marker end it, and then input
// that runs out stops it.  The stream must end where its data ends: at the
// expected size (or at the end marker, right behind it or in place of a
// size) the range coder's code is zero and every input byte has been used;
// anything else, a byte left over or a symbol past the size, is
// LZMADEC_BAD_DATA too, so that a wrong size is never taken on trust.  Nothing is ever read or written outside the
// model and the window.
#include "lzma.h"

#include "streams.h"

namespace {

const u32 kStates = 12;
const u32 kLiteralStates = 7;   // states below this follow a literal
const u32 kPosStatesMax = 16;   // pb is at most 4
const u32 kProbBits = 11;
const u32 kProbOne = 1u << kProbBits;
const u32 kMoveBits = 5;
const u32 kTopValue = 1u << 24;
const u32 kLenLowBits = 3;      // lengths 2 to 9
const u32 kLenMidBits = 3;      // 10 to 17
const u32 kLenHighBits = 8;     // 18 to 273
const u32 kMinMatch = 2;
const u32 kLenStates = 4;       // distance slots are chosen by lengths 2, 3, 4 and 5 up
const u32 kSlotBits = 6;
const u32 kFirstModelledSlot = 4;
const u32 kEndModelledSlot = 14;
const u32 kFullDistances = 1u << (kEndModelledSlot >> 1);
const u32 kAlignBits = 4;
const u32 kLiteralCoderSize = 0x300;   // 256 plain and 2 x 256 matched trees
const u32 kMaxPropertiesByte = 9 * 5 * 5;
const u32 kEndMarker = 0xFFFFFFFF;

// A length coder: two choice bits, then a low and a mid tree per position
// state and one high tree.
enum : u32 {
  kLenChoice = 0,
  kLenChoice2 = 1,
  kLenLow = 2,
  kLenMid = kLenLow + (kPosStatesMax << kLenLowBits),
  kLenHigh = kLenMid + (kPosStatesMax << kLenMidBits),
  kLenCoderSize = kLenHigh + (1u << kLenHighBits),
};

// The model's parts, as offsets into the probability array.
enum : u32 {
  kIsMatch = 0,                                          // [state][posState]
  kIsRep = kIsMatch + kStates * kPosStatesMax,           // [state]
  kIsRepG0 = kIsRep + kStates,
  kIsRepG1 = kIsRepG0 + kStates,
  kIsRepG2 = kIsRepG1 + kStates,
  kIsRep0Long = kIsRepG2 + kStates,                      // [state][posState]
  kSlot = kIsRep0Long + kStates * kPosStatesMax,         // [lenState][64]
  kSpecial = kSlot + (kLenStates << kSlotBits),          // reverse trees of slots 4 to 13
  kAlign = kSpecial + kFullDistances - kEndModelledSlot,
  kLenCoder = kAlign + (1u << kAlignBits),
  kRepLenCoder = kLenCoder + kLenCoderSize,
  kLiteral = kRepLenCoder + kLenCoderSize,               // 0x300 << (lc + lp)
};
static_assert(kLiteral == 1846, "the fixed part of the model");

// Everything the symbol loop calls is inlined into it, whatever the build
// optimises for (the stub is built for size): the range coder's Range and
// Code and the window's counters are then locals of one function that
// nothing addresses, and stay in registers.  Held in memory behind a
// reference, they would be stored and reloaded around every bit and every
// byte written to the window (which may alias anything).  The input byte
// comes through a call (NextIn), needed once for every eight or more bits,
// which keeps each inlined bit small.  The loop is written so that each
// kind of decision has one site: one bit tree serves all three length
// trees of both length coders, another the distance slots, one reverse
// tree both the slots' extra bits and the align bits.
#define LZMA_INLINE inline __attribute__((always_inline))

struct RangeDecoder {
  u32 Range;
  u32 Code;
};

// Set when the input ran out: the decoder then reads zeros.
bool InputOverrun;

// The next input byte, through NextByte: 0 past the end of the data, which
// is noted.  Needed about once for every eight bits decoded, so kept out of
// the decoding loop.
__attribute__((noinline)) u32 NextIn() {
  u16 cell = 0;
  if (NextByte(&cell) == 0) InputOverrun = true;
  return (u8)cell;
}

LZMA_INLINE void Normalize(RangeDecoder& rc) {
  if (rc.Range < kTopValue) {
    rc.Range <<= 8;
    rc.Code = rc.Code << 8 | NextIn();
  }
}

LZMA_INLINE u32 DecodeBit(RangeDecoder& rc, u16* p) {
  u32 prob = *p;
  u32 bound = (rc.Range >> kProbBits) * prob;
  u32 bit;
  if (rc.Code < bound) {
    rc.Range = bound;
    *p = (u16)(prob + ((kProbOne - prob) >> kMoveBits));
    bit = 0;
  } else {
    rc.Range -= bound;
    rc.Code -= bound;
    *p = (u16)(prob - (prob >> kMoveBits));
    bit = 1;
  }
  Normalize(rc);
  return bit;
}

// A number of `bits` bits, most significant first, from the tree at probs
// (entries 1 to 2^bits - 1).
LZMA_INLINE u32 BitTree(RangeDecoder& rc, u16* probs, u32 bits) {
  u32 node = 1;
  for (u32 i = 0; i < bits; i++) node = node << 1 | DecodeBit(rc, probs + node);
  return node - (1u << bits);
}

// The same, least significant bit first.
LZMA_INLINE u32 ReverseBitTree(RangeDecoder& rc, u16* probs, u32 bits) {
  u32 node = 1, value = 0;
  for (u32 i = 0; i < bits; i++) {
    u32 bit = DecodeBit(rc, probs + node);
    node = node << 1 | bit;
    value |= bit << i;
  }
  return value;
}

LZMA_INLINE u32 DirectBits(RangeDecoder& rc, u32 count) {
  u32 value = 0;
  while (count--) {
    rc.Range >>= 1;
    u32 bit = rc.Code >= rc.Range;
    if (bit) rc.Code -= rc.Range;
    value = value << 1 | bit;
    Normalize(rc);
  }
  return value;
}

// The circular window and the output count.
struct OutWindow {
  u8* Bytes;
  u32 Size;
  u32 Pos;         // next write position
  u32 Flushed;     // bytes before this were handed on
  bool Wrapped;    // the window has been filled once
  u32 Processed;   // low 32 bits of the output so far (positions for lp and pb)
  u64 Left;        // output still expected

  LZMA_INLINE void Flush() {
    if (Pos > Flushed) WriteEntryChunk(Bytes + Flushed, Pos - Flushed);
    Flushed = Pos;
  }
  LZMA_INLINE void Put(u8 byte) {
    Bytes[Pos++] = byte;
    Processed++;
    Left--;
    if (Pos == Size) {
      Flush();
      Pos = Flushed = 0;
      Wrapped = true;
    }
  }
  LZMA_INLINE u32 History() const { return Wrapped ? Size : Pos; }
  // The index of the byte `distance` back (1 to History()).
  LZMA_INLINE u32 Back(u32 distance) const { return Pos >= distance ? Pos - distance : Pos + Size - distance; }
  LZMA_INLINE void Copy(u32 distance, u32 len) {
    u32 from = Back(distance);
    if (len < Size - Pos && len <= Size - from) {
      // Neither end reaches the window's end: one pass, forward, so that an
      // overlapping source repeats the bytes just written.
      u8* to = Bytes + Pos;
      const u8* src = Bytes + from;
      for (u32 i = 0; i < len; i++) to[i] = src[i];
      Pos += len;
      Processed += len;
      Left -= len;
      return;
    }
    do {
      Put(Bytes[from]);
      if (++from == Size) from = 0;
    } while (--len);
  }
};

// True when the stream ends exactly here: the encoder's final flush leaves
// the code at zero after its last byte, and no byte follows.
bool StreamEnds(const RangeDecoder& rc) { return !InputOverrun && rc.Code == 0 && InputAtEnd(); }

LZMA_INLINE u32 NextLiteralState(u32 state) { return state < 4 ? 0 : state < 10 ? state - 3 : state - 6; }

// The symbol loop over the stream's state, held in rc and out.
LZMA_INLINE i32 DecodeSymbols(const LzmaProperties& props, u16* model, RangeDecoder& rc, OutWindow& out,
                              bool untilMarker) {
  if (NextIn() != 0) return LZMADEC_BAD_DATA;
  for (u32 i = 0; i < 4; i++) rc.Code = rc.Code << 8 | NextIn();
  if (rc.Code == rc.Range) return LZMADEC_BAD_DATA;

  const u32 pbMask = (1u << props.Pb) - 1;
  const u32 lpMask = (1u << props.Lp) - 1;
  const u32 lc = props.Lc;
  u32 state = 0, rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;
  bool markerOnly = false;
again:
  while (out.Left != 0) {
    if (InputOverrun) return LZMADEC_BAD_DATA;
    if (out.Pos - out.Flushed >= kLzmaFlushSize) out.Flush();
    u32 posState = out.Processed & pbMask;

    if (!DecodeBit(rc, model + kIsMatch + state * kPosStatesMax + posState)) {
      if (markerOnly) return LZMADEC_BAD_DATA;
      u32 previous = out.History() ? out.Bytes[out.Back(1)] : 0;
      u16* probs = model + kLiteral +
                   kLiteralCoderSize * (((out.Processed & lpMask) << lc) + (previous >> (8 - lc)));
      u32 symbol = 1;
      if (state >= kLiteralStates) {
        // After a match: follow the byte at rep0 while the bits agree.
        u32 matchByte = out.Bytes[out.Back(rep0 + 1)];
        do {
          u32 matchBit = (matchByte >> 7) & 1;
          matchByte <<= 1;
          u32 bit = DecodeBit(rc, probs + ((1 + matchBit) << 8) + symbol);
          symbol = symbol << 1 | bit;
          if (bit != matchBit) break;
        } while (symbol < 0x100);
      }
      while (symbol < 0x100) symbol = symbol << 1 | DecodeBit(rc, probs + symbol);
      out.Put((u8)symbol);
      state = NextLiteralState(state);
      continue;
    }

    u16* lengths = model + kLenCoder;
    bool newDistance = false;
    if (DecodeBit(rc, model + kIsRep + state)) {
      if (out.History() == 0) return LZMADEC_BAD_DATA;
      if (!DecodeBit(rc, model + kIsRepG0 + state)) {
        if (!DecodeBit(rc, model + kIsRep0Long + state * kPosStatesMax + posState)) {
          state = state < kLiteralStates ? 9 : 11;
          out.Put(out.Bytes[out.Back(rep0 + 1)]);
          continue;
        }
      } else {
        u32 distance;
        if (!DecodeBit(rc, model + kIsRepG1 + state)) {
          distance = rep1;
        } else {
          if (!DecodeBit(rc, model + kIsRepG2 + state)) {
            distance = rep2;
          } else {
            distance = rep3;
            rep3 = rep2;
          }
          rep2 = rep1;
        }
        rep1 = rep0;
        rep0 = distance;
      }
      lengths = model + kRepLenCoder;
      state = state < kLiteralStates ? 8 : 11;
    } else {
      rep3 = rep2;
      rep2 = rep1;
      rep1 = rep0;
      state = state < kLiteralStates ? 7 : 10;
      newDistance = true;
    }

    // The length less kMinMatch (0 to 271): two choice bits pick the low
    // (0 to 7) or mid (8 to 15) tree of the position state, or the high
    // tree (16 to 271).
    u16* tree = lengths + kLenLow + (posState << kLenLowBits);
    u32 treeBits = kLenLowBits, len = 0;
    if (DecodeBit(rc, lengths + kLenChoice)) {
      tree = lengths + kLenMid + (posState << kLenMidBits);
      len = 1u << kLenLowBits;
      if (DecodeBit(rc, lengths + kLenChoice2)) {
        tree = lengths + kLenHigh;
        treeBits = kLenHighBits;
        len += 1u << kLenMidBits;
      }
    }
    len += BitTree(rc, tree, treeBits);

    if (newDistance) {
      // The distance less 1: a slot per length class, its extra bits from
      // the slot's reverse tree (slots 4 to 13) or direct bits and the align
      // tree (14 and up).  Each slot's tree uses entries 1 to 2^bits - 1
      // behind its base; the bases follow one another without gaps from
      // kSpecial on.
      u32 lenState = len < kLenStates - 1 ? len : kLenStates - 1;
      u32 slot = BitTree(rc, model + kSlot + (lenState << kSlotBits), kSlotBits);
      rep0 = slot;
      if (slot >= kFirstModelledSlot) {
        u32 bits = (slot >> 1) - 1;
        rep0 = (2 | (slot & 1)) << bits;
        u16* extra = model + kSpecial + rep0 - slot - 1;
        if (slot >= kEndModelledSlot) {
          rep0 += DirectBits(rc, bits - kAlignBits) << kAlignBits;
          extra = model + kAlign;
          bits = kAlignBits;
        }
        rep0 += ReverseBitTree(rc, extra, bits);
        if (rep0 == kEndMarker) return untilMarker && StreamEnds(rc) ? LZMADEC_OK : LZMADEC_BAD_DATA;
      }
      if (rep0 >= out.History()) return LZMADEC_BAD_DATA;
    }
    len += kMinMatch;
    // A match that runs past the size: the size or the stream is wrong.
    if (len > out.Left) return LZMADEC_BAD_DATA;
    out.Copy(rep0 + 1, len);
  }
  // The whole output is there.  The stream ends here too, or with an end
  // marker right behind it.  The loop reads that marker with the output
  // handed on and the history emptied, so that a repeat or a distance is
  // refused as one before any output, and a literal is refused by name:
  // nothing past the size is ever handed on.
  if (InputOverrun) return LZMADEC_BAD_DATA;
  if (StreamEnds(rc)) return LZMADEC_OK;
  out.Flush();
  out.Pos = out.Flushed = 0;
  out.Wrapped = false;
  out.Left = 1;
  markerOnly = untilMarker = true;
  goto again;
}

}  // namespace

bool ReadLzmaHeader(LzmaProperties* props) {
  u8 header[kLzmaHeaderSize];
  u16 cell = 0;
  for (u32 i = 0; i < kLzmaHeaderSize; i++) {
    if (NextByte(&cell) == 0) return false;
    header[i] = (u8)cell;
  }
  u32 packed = header[4];
  if (ReadLe16(header + 2) != kLzmaPropertiesSize || packed >= kMaxPropertiesByte) return false;
  props->Lc = packed % 9;
  packed /= 9;
  props->Lp = packed % 5;
  props->Pb = packed / 5;
  props->DictionarySize = ReadLe32(header + 5);
  return true;
}

u32 LzmaModelBytes(const LzmaProperties& props) {
  return (kLiteral + (kLiteralCoderSize << (props.Lc + props.Lp))) * (u32)sizeof(u16);
}

u32 LzmaWindowSize(const LzmaProperties& props, u64 outSize) {
  u32 size = props.DictionarySize < kLzmaMinDictionary ? kLzmaMinDictionary : props.DictionarySize;
  if (outSize < size) size = (u32)outSize;
  return size ? size : 1;
}

i32 LzmaDecode(const LzmaProperties& props, u16* model, u8* window, u32 windowSize, u64 outSize) {
  for (u32 i = 0, n = LzmaModelBytes(props) / sizeof(u16); i < n; i++) model[i] = kProbOne / 2;
  RangeDecoder rc;
  rc.Range = 0xFFFFFFFF;
  rc.Code = 0;
  InputOverrun = false;
  OutWindow out = {window, windowSize, 0, 0, false, 0, outSize};
  i32 result = DecodeSymbols(props, model, rc, out, outSize == kLzmaSizeUnknown);
  out.Flush();
  return result;
}
