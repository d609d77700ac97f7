// The ZIP CRC-32, sliced by eight.
//
// CrcTable[n] is the register change for one byte n (the classic table);
// CrcSlice[k][n] is the change for byte n followed by k + 1 zero bytes, so
// the changes of eight bytes combine by XOR and eight bytes cost eight table
// reads and no carried dependency between them.  All tables are built at
// start-up (9 KiB of zero-initialised memory, nothing in the file).  The loop
// uses 32-bit operations only, so every 32-bit x86 processor runs it.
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

u32 CrcTable[256];
u32 CrcRegister;

namespace {

const u32 kCrcPolynomial = 0xEDB88320u;
const u32 kSlices = 7;   // tables beyond CrcTable: one per further byte of a step of 8
u32 CrcSlice[kSlices][256];

inline u32 Step(u32 c, u8 byte) { return (c >> 8) ^ CrcTable[(c ^ byte) & 0xFF]; }

// Eight bytes on the register c.
RT_HOT_INLINE u32 Step8(u32 c, const u8* data) {
  u32 low = c ^ ReadLe32(data);
  u32 high = ReadLe32(data + 4);
  return CrcSlice[6][low & 0xFF] ^ CrcSlice[5][(low >> 8) & 0xFF] ^ CrcSlice[4][(low >> 16) & 0xFF] ^
         CrcSlice[3][low >> 24] ^ CrcSlice[2][high & 0xFF] ^ CrcSlice[1][(high >> 8) & 0xFF] ^
         CrcSlice[0][(high >> 16) & 0xFF] ^ CrcTable[high >> 24];
}

// AMBREL_CODEC_NARROW: the single lane of 32-bit builds, for native tests.
#if defined(__x86_64__) && !defined(AMBREL_CODEC_NARROW)
#define CRC_LANES 1
const u32 kLane = 2048;   // bytes per lane and round, a multiple of 8
u32 CrcSkip[4][256];      // Skip of byte n in byte k of the register

RT_HOT_INLINE u32 Skip(u32 c) {
  return CrcSkip[0][c & 0xFF] ^ CrcSkip[1][(c >> 8) & 0xFF] ^ CrcSkip[2][(c >> 16) & 0xFF] ^
         CrcSkip[3][c >> 24];
}

void BuildSkipTables() {
  // Skip of each single register bit, then of every byte value by XOR.
  u32 bit[32];
  static const u8 kZeros[8] = {};
  for (u32 i = 0; i < 32; i++) {
    u32 c = 1u << i;
    for (u32 n = 0; n < kLane; n += 8) c = Step8(c, kZeros);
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
#else
#define CRC_LANES 0
#endif

}  // namespace

void BuildCrcTable() {
  for (u32 n = 0; n < 256; n++) {
    u32 c = n;
    for (int k = 0; k < 8; k++) c = (c & 1) ? kCrcPolynomial ^ (c >> 1) : c >> 1;
    CrcTable[n] = c;
  }
  for (u32 n = 0; n < 256; n++) {
    u32 c = CrcTable[n];
    for (u32 k = 0; k < kSlices; k++) {
      c = (c >> 8) ^ CrcTable[c & 0xFF];
      CrcSlice[k][n] = c;
    }
  }
#if CRC_LANES
  BuildSkipTables();
#endif
}

void UpdateCrc(const u8* data, u32 count) {
  u32 c = CrcRegister;
  // Single bytes up to a 4-byte boundary, so that the words below are aligned.
  while (count && ((uintptr_t)data & 3)) {
    c = Step(c, *data++);
    count--;
  }
#if CRC_LANES
  while (count >= 4 * kLane) {
    u32 a = c, b = 0, d = 0, e = 0;
    for (u32 i = 0; i < kLane; i += 8) {
      a = Step8(a, data + i);
      b = Step8(b, data + kLane + i);
      d = Step8(d, data + 2 * kLane + i);
      e = Step8(e, data + 3 * kLane + i);
    }
    c = Skip(Skip(Skip(a) ^ b) ^ d) ^ e;
    data += 4 * kLane;
    count -= 4 * kLane;
  }
#endif
  while (count >= 8) {
    c = Step8(c, data);
    data += 8;
    count -= 8;
  }
  while (count--) c = Step(c, *data++);
  CrcRegister = c;
}
