// The Inflater's fast loop for 64-bit builds: it runs in front of the
// generic loop of InflateCodes (inflate.cpp) while at least 8 bytes are left
// in the chunk and a whole match fits before the end of the Window.
//
// It tops a 64-bit bit buffer up to 56 or more bits with one 8-byte load per
// round.  The load also leaves the low bits of the next, not yet taken byte
// above the valid bits, where that byte will be ORed in, so taking it later
// changes nothing: the byte-wise view of the input stays exact.  56 bits are
// enough for a literal and then a length and a distance code with their
// extra bits without another test.  Its tables are packed 4-byte copies of
// the first level of the block's tables (11 and 8 index bits); a longer
// literal/length code or an invalid one goes back to the generic loop
// untouched, a longer distance code is resolved through the block's own
// sub-tables.  It never fetches a chunk and never reaches the end of the
// Window, so chunk refills, fill bytes and window flushes all happen in the
// generic loop.
#include "inflate_fast.h"

#if INFLATE_WIDE

namespace {

const u32 kWindowMask = kWindowSize - 1;

// The low n bits (n below 32).
RT_HOT_INLINE u32 Mask(u32 n) { return (1u << n) - 1; }

// Index widths of the fast tables (small enough that a literal, a length
// and a distance code with their extra bits fit in one 56-bit top-up).
const u32 kFastLiteralBits = 11;
const u32 kFastDistanceBits = 8;
const u32 kFastLiteralMask = (1u << kFastLiteralBits) - 1;
const u32 kFastDistanceMask = (1u << kFastDistanceBits) - 1;
// A packed entry: value << 16 | op << 8 | bits (all the bits of the code),
// with kFastLiteralFlag set for a literal (values never reach bit 31), or
// kFastLong for a code the index does not settle.
u32 FastLiteral[1u << kFastLiteralBits];
u32 FastDistance[1u << kFastDistanceBits];
const u32 kFastLong = (u32)HUFF_INVALID << 8;
const u32 kFastLiteralFlag = 0x80000000u;
// A round writes at most a literal and a match of 258 bytes (or three
// literals) and must leave wp below kWindowSize (the generic loop flushes
// only at that exact point).
const u32 kFastWindowLimit = kWindowSize - 1 - 259;
const i32 kFastInputMargin = 8;

RT_HOT_INLINE u32 Packed(const HuffEntry* t, u32 bits) {
  u32 entry = (u32)t->value << 16 | (u32)t->op << 8 | bits;
  return t->op == HUFF_LITERAL ? entry | kFastLiteralFlag : entry;
}

// Fills a fast table of 2^width entries from a block's table (first-level
// width m) by walking the tree with the bits of each index.  The block's
// tables keep their own widths, so that the generic loop asks for exactly the
// bits it always asked for.  A code longer than width, or an invalid one,
// becomes kFastLong.
static void PackFastTable(const HuffEntry* table, u32 m, u32 width, u32* packed) {
  for (u32 i = 0; i < (1u << width); i++) {
    const HuffEntry* t = table + (i & Mask(m));
    u32 used = 0;
    u32 entry = kFastLong;
    for (;;) {
      if (t->op == HUFF_INVALID) break;
      if (t->op <= HUFF_LINK_BASE) {
        entry = Packed(t, used + t->bits);
        break;
      }
      used += t->bits;
      u32 sub = (u32)t->op - HUFF_LINK_BASE;
      u32 left = width - used;
      if (sub <= left) {
        t = t->next + ((i >> used) & Mask(sub));
        continue;
      }
      // Fewer index bits than the sub-table takes: the entry with the upper
      // bits 0 stands for all of them if its code ends within the bits known.
      t = t->next + ((i >> used) & Mask(left));
      if (t->op > HUFF_LINK_BASE || t->bits > left) break;
      entry = Packed(t, used + t->bits);
      break;
    }
    packed[i] = entry;
  }
}

// Copies a match whose source lies wholly before dst in the Window, with
// the result of a byte-by-byte copy.
RT_HOT_INLINE void CopyBack(u8* dst, u32 distance, u32 length) {
  const u8* src = dst - distance;
  if (distance >= 8) {
    // Every 8-byte step reads bytes that are final before it starts; the
    // last step ends exactly at the end of the match, overlapping the one
    // before it with the same bytes.
    if (length >= 8) {
      for (u32 i = 0; i + 8 < length; i += 8) __builtin_memcpy(dst + i, src + i, 8);
      __builtin_memcpy(dst + length - 8, src + length - 8, 8);
    } else if (length >= 4) {
      u32 head, tail;
      __builtin_memcpy(&head, src, 4);
      __builtin_memcpy(&tail, src + length - 4, 4);
      __builtin_memcpy(dst, &head, 4);
      __builtin_memcpy(dst + length - 4, &tail, 4);
    } else {
      for (u32 i = 0; i < length; i++) dst[i] = src[i];
    }
  } else if (distance == 1) {
    __builtin_memset(dst, src[0], length);
  } else {
    for (u32 i = 0; i < length; i++) dst[i] = src[i];
  }
}

// Copies a match of length bytes from distance back to wp, which leaves
// room for it before the end of the Window; returns the new wp.
RT_HOT_INLINE u32 CopyMatch(u32 wp, u32 distance, u32 length) {
  if (distance <= wp) {
    CopyBack(Window + wp, distance, length);
    return wp + length;
  }
  // The source starts in the older part at the end of the Window (or, for
  // a distance past the start of the stream, wherever the mask puts it): up
  // to the end of the Window first, then from the start, which lies before
  // wp.
  u32 from = (wp - distance) & kWindowMask;
  u32 piece = kWindowSize - from;
  if (piece > length) piece = length;
  memmove(Window + wp, Window + from, piece);  // the source lies ahead (or is wp)
  wp += piece;
  length -= piece;
  if (length) {
    CopyBack(Window + wp, wp, length);
    wp += length;
  }
  return wp;
}

#define FAST_REFILL()                  \
  do {                                 \
    u64 word;                          \
    __builtin_memcpy(&word, in, 8);    \
    bb |= word << bc;                  \
    u32 taken = (63 - bc) >> 3;        \
    in += taken;                       \
    avail -= (i32)taken;               \
    bc |= 56;                          \
  } while (0)

#define DROP_BITS(n) \
  do {               \
    bb >>= (n);      \
    bc -= (n);       \
  } while (0)

}  // namespace

void PrepareFastTables(const HuffEntry* tl, u32 bl, const HuffEntry* td, u32 bd) {
  PackFastTable(tl, bl, kFastLiteralBits, FastLiteral);
  PackFastTable(td, bd, kFastDistanceBits, FastDistance);
}

i32 InflateFast(FastState* state, const HuffEntry* td, u32 bd) {
  u64 bb = state->bb;
  u32 bc = state->bc;
  u32 wp = state->wp;
  const u8* in = state->in;
  i32 avail = state->avail;
  const u32 distanceMask = Mask(bd);
  i32 stop = FAST_HANDS_ON;
  u32 e;
  while (avail >= kFastInputMargin && wp <= kFastWindowLimit) {
    FAST_REFILL();
    e = FastLiteral[(u32)bb & kFastLiteralMask];
  decode:
    if ((i32)e < 0) {  // a literal
      DROP_BITS(e & 0xFF);
      Window[wp++] = (u8)(e >> 16);
      e = FastLiteral[(u32)bb & kFastLiteralMask];
      if ((i32)e < 0) {  // a literal
        DROP_BITS(e & 0xFF);
        Window[wp++] = (u8)(e >> 16);
        // A third literal still fits the 56 bits; anything else waits
        // for the next top-up.
        e = FastLiteral[(u32)bb & kFastLiteralMask];
        if ((i32)e < 0) {  // a literal
          DROP_BITS(e & 0xFF);
          Window[wp++] = (u8)(e >> 16);
        }
        continue;
      }
    }
    u32 op = (e >> 8) & 0xFF;
    if (op > HUFF_LINK_BASE) break;  // a long code or an invalid one
    DROP_BITS(e & 0xFF);
    if (op == HUFF_END_OF_BLOCK) {
      stop = FAST_END_OF_BLOCK;
      break;
    }
    u32 length = (e >> 16) + ((u32)bb & Mask(op));
    DROP_BITS(op);

    // At least 56 - 11 - 16 bits are left: enough for any distance code
    // (15 bits) and its extra bits (13).
    e = FastDistance[(u32)bb & kFastDistanceMask];
    op = (e >> 8) & 0xFF;
    u32 distance;
    if (op > HUFF_LINK_BASE) {
      const HuffEntry* t = td + ((u32)bb & distanceMask);
      while (t->op > HUFF_LINK_BASE) {
        if (t->op == HUFF_INVALID) {
          stop = FAST_BAD_CODE;
          goto out;
        }
        DROP_BITS(t->bits);
        t = t->next + ((u32)bb & Mask(t->op - HUFF_LINK_BASE));
      }
      DROP_BITS(t->bits);
      op = t->op;
      distance = t->value;
    } else {
      DROP_BITS(e & 0xFF);
      distance = e >> 16;
    }
    distance += (u32)bb & Mask(op);
    DROP_BITS(op);

    if (avail >= kFastInputMargin && wp + length <= kFastWindowLimit) {
      // The next round is a fast one too: its top-up and first look-up
      // go ahead of the copy, which does not depend on them.
      FAST_REFILL();
      e = FastLiteral[(u32)bb & kFastLiteralMask];
      wp = CopyMatch(wp, distance, length);
      goto decode;
    }
    wp = CopyMatch(wp, distance, length);
  }
out:
  state->bb = bb;
  state->bc = bc;
  state->wp = wp;
  state->in = in;
  state->avail = avail;
  return stop;
}

#undef FAST_REFILL
#undef DROP_BITS

#endif  // INFLATE_WIDE
