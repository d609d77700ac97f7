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
// size, and input that runs out all stop decoding with LZMADEC_BAD_DATA.  The
// output is bounded by the size the caller gives; only with
// kLzmaSizeUnknown does the stream's own end marker end it, and then input
// that runs out stops it.  Nothing is ever read or written outside the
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

struct RangeDecoder {
  u32 Range;
  u32 Code;
  const u8* In;      // the rest of the current input chunk
  const u8* InEnd;
};

// Set when the input ran out: the decoder then reads zeros.
bool InputOverrun;

// The next input byte once the chunk is used up: through NextByte, which
// asks for the next chunk; Input then holds the rest of it.  Past the end
// of the data it gives 0 and notes the overrun.  The decoder's state goes
// by value, so that its address is never taken and a build for speed keeps
// it in registers.
u8 RefillByte(const u8* in) {
  Input.InputPtr = in;
  Input.InputAvail = 0;
  u16 cell = 0;
  if (NextByte(&cell) == 0) InputOverrun = true;
  return (u8)cell;
}

inline u8 NextIn(RangeDecoder& rc) {
  if (rc.In < rc.InEnd) return *rc.In++;
  u8 byte = RefillByte(rc.In);
  rc.In = Input.InputPtr;
  rc.InEnd = rc.In + Input.InputAvail;
  return byte;
}

inline void Normalize(RangeDecoder& rc) {
  if (rc.Range < kTopValue) {
    rc.Range <<= 8;
    rc.Code = rc.Code << 8 | NextIn(rc);
  }
}

inline u32 DecodeBit(RangeDecoder& rc, u16* p) {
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
u32 BitTree(RangeDecoder& rc, u16* probs, u32 bits) {
  u32 node = 1;
  for (u32 i = 0; i < bits; i++) node = node << 1 | DecodeBit(rc, probs + node);
  return node - (1u << bits);
}

// The same, least significant bit first.
u32 ReverseBitTree(RangeDecoder& rc, u16* probs, u32 bits) {
  u32 node = 1, value = 0;
  for (u32 i = 0; i < bits; i++) {
    u32 bit = DecodeBit(rc, probs + node);
    node = node << 1 | bit;
    value |= bit << i;
  }
  return value;
}

u32 DirectBits(RangeDecoder& rc, u32 count) {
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

// A match length less kMinMatch (0 to 271).
u32 DecodeLength(RangeDecoder& rc, u16* coder, u32 posState) {
  if (!DecodeBit(rc, coder + kLenChoice)) return BitTree(rc, coder + kLenLow + (posState << kLenLowBits), kLenLowBits);
  if (!DecodeBit(rc, coder + kLenChoice2))
    return (1u << kLenLowBits) + BitTree(rc, coder + kLenMid + (posState << kLenMidBits), kLenMidBits);
  return (1u << kLenLowBits) + (1u << kLenMidBits) + BitTree(rc, coder + kLenHigh, kLenHighBits);
}

// A match distance less 1 (kEndMarker: the end marker), for a length less
// kMinMatch of len.
u32 DecodeDistance(RangeDecoder& rc, u16* model, u32 len) {
  u32 lenState = len < kLenStates - 1 ? len : kLenStates - 1;
  u32 slot = BitTree(rc, model + kSlot + (lenState << kSlotBits), kSlotBits);
  if (slot < kFirstModelledSlot) return slot;
  u32 bits = (slot >> 1) - 1;
  u32 distance = (2 | (slot & 1)) << bits;
  // Each slot's tree uses entries 1 to 2^bits - 1 behind its base; the bases
  // follow one another without gaps from kSpecial on.
  if (slot < kEndModelledSlot) return distance + ReverseBitTree(rc, model + kSpecial + distance - slot - 1, bits);
  distance += DirectBits(rc, bits - kAlignBits) << kAlignBits;
  return distance + ReverseBitTree(rc, model + kAlign, kAlignBits);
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

  void Flush() {
    if (Pos > Flushed) WriteEntryChunk(Bytes + Flushed, Pos - Flushed);
    Flushed = Pos;
  }
  void Put(u8 byte) {
    Bytes[Pos++] = byte;
    Processed++;
    Left--;
    if (Pos == Size) {
      Flush();
      Pos = Flushed = 0;
      Wrapped = true;
    }
  }
  u32 History() const { return Wrapped ? Size : Pos; }
  // The index of the byte `distance` back (1 to History()).
  u32 Back(u32 distance) const { return Pos >= distance ? Pos - distance : Pos + Size - distance; }
  void Copy(u32 distance, u32 len) {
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

u32 NextLiteralState(u32 state) { return state < 4 ? 0 : state < 10 ? state - 3 : state - 6; }

// Built for speed, every helper is inlined here, so that the range coder's
// state (Range, Code, In) stays in registers: held in memory, it would be
// stored and reloaded around each byte written to the window, which may
// alias anything.  Built for size (the stub), the helpers stay functions.
#ifndef __OPTIMIZE_SIZE__
__attribute__((flatten))
#endif
i32 DecodeSymbols(const LzmaProperties& props, u16* model, RangeDecoder& rc, OutWindow& out, bool untilMarker) {
  if (NextIn(rc) != 0) return LZMADEC_BAD_DATA;
  for (u32 i = 0; i < 4; i++) rc.Code = rc.Code << 8 | NextIn(rc);
  if (rc.Code == rc.Range) return LZMADEC_BAD_DATA;

  const u32 pbMask = (1u << props.Pb) - 1;
  const u32 lpMask = (1u << props.Lp) - 1;
  const u32 lc = props.Lc;
  u32 state = 0, rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;
  while (out.Left != 0) {
    if (InputOverrun) return LZMADEC_BAD_DATA;
    if (out.Pos - out.Flushed >= kLzmaFlushSize) out.Flush();
    u32 posState = out.Processed & pbMask;

    if (!DecodeBit(rc, model + kIsMatch + state * kPosStatesMax + posState)) {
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

    u32 len;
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
      len = DecodeLength(rc, model + kRepLenCoder, posState);
      state = state < kLiteralStates ? 8 : 11;
    } else {
      rep3 = rep2;
      rep2 = rep1;
      rep1 = rep0;
      len = DecodeLength(rc, model + kLenCoder, posState);
      state = state < kLiteralStates ? 7 : 10;
      rep0 = DecodeDistance(rc, model, len);
      if (rep0 == kEndMarker) return untilMarker ? LZMADEC_OK : LZMADEC_BAD_DATA;
      if (rep0 >= out.History()) return LZMADEC_BAD_DATA;
    }
    len += kMinMatch;
    if (len > out.Left) len = (u32)out.Left;
    out.Copy(rep0 + 1, len);
  }
  return LZMADEC_OK;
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
  if (outSize == 0) return LZMADEC_OK;
  for (u32 i = 0, n = LzmaModelBytes(props) / sizeof(u16); i < n; i++) model[i] = kProbOne / 2;
  RangeDecoder rc;
  rc.Range = 0xFFFFFFFF;
  rc.Code = 0;
  rc.In = Input.InputPtr;
  rc.InEnd = rc.In + Input.InputAvail;   // were InputAvail negative, the first byte would refill
  InputOverrun = false;
  OutWindow out = {window, windowSize, 0, 0, false, 0, outSize};
  i32 result = DecodeSymbols(props, model, rc, out, outSize == kLzmaSizeUnknown);
  out.Flush();
  Input.InputPtr = rc.In;
  Input.InputAvail = (i32)(rc.InEnd - rc.In);
  return result;
}
