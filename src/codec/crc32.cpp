// The ZIP CRC-32, sliced by sixteen.
//
// CrcTables[0][n] is the register change for one byte n (the classic table);
// CrcTables[k][n] the change for byte n followed by k zero bytes, so the
// changes of sixteen bytes combine by XOR: sixteen bytes cost sixteen table
// reads with no dependency between them, and only the first word of a step
// waits for the register.  All tables are built at start-up, each from the
// one before (16 KiB of zero-initialised memory, nothing in the file).  The
// step is a loop over four words, which keeps it short; it uses 32-bit
// operations only, so every 32-bit x86 processor runs it.
//
// On 64-bit builds long runs go four lanes at a time.  The register is
// linear in its start value and the data: after lanes A and B of kLane bytes
// each, starting from c, it is Skip(R(c, A)) ^ R(0, B), where R(r, D) runs
// the register from r over D and Skip(x) is R(x, kLane zero bytes); and so
// on for C and D.  The four R runs have no dependency on one another, so the
// processor overlaps their table reads; Skip is linear in x and so costs
// four reads of the CrcSkip tables (4 KiB more, also built at start-up).  A
// full Window is exactly four rounds.
#include "crc32.h"

// AMBREL_CODEC_NARROW: the single lane of 32-bit builds, for native tests.
#if defined(__x86_64__) && !defined(AMBREL_CODEC_NARROW)
#define CRC_LANES 1
#else
#define CRC_LANES 0
#endif

u32 CrcTables[kCrcSlices][256];

namespace {

const u32 kCrcPolynomial = 0xEDB88320u;

// kCrcSlices bytes on the register c, a word at a time: byte i of the step
// is looked up in the table of the kCrcSlices - 1 - i bytes after it.
RT_HOT_INLINE u32 StepSlices(u32 c, const u8* data) {
  u32 x = 0;
  const u32(*t)[256] = CrcTables + kCrcSlices;
#if CRC_LANES
#pragma GCC unroll 4  // straight code, so that four lanes overlap
#endif
  for (u32 i = 0; i < kCrcSlices; i += 4) {
    u32 w = ReadLe32(data + i) ^ c;
    c = 0;
    t -= 4;
    x ^= t[3][w & 0xFF] ^ t[2][(w >> 8) & 0xFF] ^ t[1][(w >> 16) & 0xFF] ^ t[0][w >> 24];
  }
  return x;
}

inline u32 Step(u32 c, u8 byte) { return (c >> 8) ^ CrcTables[0][(c ^ byte) & 0xFF]; }

#if CRC_LANES
const u32 kLane = 2048;   // bytes per lane and round, a multiple of kCrcSlices
u32 CrcSkip[4][256];      // Skip of byte n in byte k of the register

RT_HOT_INLINE u32 Skip(u32 c) {
  return CrcSkip[0][c & 0xFF] ^ CrcSkip[1][(c >> 8) & 0xFF] ^ CrcSkip[2][(c >> 16) & 0xFF] ^
         CrcSkip[3][c >> 24];
}

void BuildSkipTables() {
  // Skip of each single register bit, then of every byte value by XOR.
  u32 bit[32];
  static const u8 kZeros[kCrcSlices] = {};
  for (u32 i = 0; i < 32; i++) {
    u32 c = 1u << i;
    for (u32 n = 0; n < kLane; n += kCrcSlices) c = StepSlices(c, kZeros);
    bit[i] = c;
  }
  for (u32 k = 0; k < 4; k++)
    for (u32 n = 0; n < 256; n++) {
      u32 c = 0;
      for (u32 b = 0; b < 8; b++)
        if (n & (1u << b)) c ^= bit[8 * k + b];
      CrcSkip[k][n] = c;
    }
}
#endif

}  // namespace

void BuildCrcTable() {
  for (u32 n = 0; n < 256; n++) {
    u32 c = n;
    for (int k = 0; k < 8; k++) c = (c & 1) ? kCrcPolynomial ^ (c >> 1) : c >> 1;
    CrcTables[0][n] = c;
  }
  for (u32 n = 0; n < 256; n++) {
    u32 c = CrcTables[0][n];
    for (u32 k = 1; k < kCrcSlices; k++) {
      c = Step(c, 0);
      CrcTables[k][n] = c;
    }
  }
#if CRC_LANES
  BuildSkipTables();
#endif
}

u32 UpdateCrc(u32 crc, const u8* data, u32 count) {
  u32 c = crc;
  // Single bytes up to a 4-byte boundary, so that the words below are aligned.
  while (count && ((uintptr_t)data & 3)) {
    c = Step(c, *data++);
    count--;
  }
#if CRC_LANES
  while (count >= 4 * kLane) {
    u32 a = c, b = 0, d = 0, e = 0;
    for (u32 i = 0; i < kLane; i += kCrcSlices) {
      a = StepSlices(a, data + i);
      b = StepSlices(b, data + kLane + i);
      d = StepSlices(d, data + 2 * kLane + i);
      e = StepSlices(e, data + 3 * kLane + i);
    }
    c = Skip(Skip(Skip(a) ^ b) ^ d) ^ e;
    data += 4 * kLane;
    count -= 4 * kLane;
  }
#endif
  while (count >= kCrcSlices) {
    c = StepSlices(c, data);
    data += kCrcSlices;
    count -= kCrcSlices;
  }
  while (count--) c = Step(c, *data++);
  return c;
}
