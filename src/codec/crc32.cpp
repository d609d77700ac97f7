// The ZIP CRC-32, sliced by eight.
//
// CrcTable[n] is the register change for one byte n (the classic table);
// CrcSlice[k][n] is the change for byte n followed by k + 1 zero bytes, so
// the changes of eight bytes combine by XOR and eight bytes cost eight table
// reads and no carried dependency between them.  All tables are built at
// start-up (9 KiB of zero-initialised memory, nothing in the file).  The loop
// uses 32-bit operations only, so every 32-bit x86 processor runs it.
#include "crc32.h"

u32 CrcTable[256];
u32 CrcRegister;

namespace {

const u32 kCrcPolynomial = 0xEDB88320u;
const u32 kSlices = 7;   // tables beyond CrcTable: one per further byte of a step of 8
u32 CrcSlice[kSlices][256];

inline u32 Step(u32 c, u8 byte) { return (c >> 8) ^ CrcTable[(c ^ byte) & 0xFF]; }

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
}

void UpdateCrc(const u8* data, u32 count) {
  u32 c = CrcRegister;
  // Single bytes up to a 4-byte boundary, so that the words below are aligned.
  while (count && ((uintptr_t)data & 3)) {
    c = Step(c, *data++);
    count--;
  }
  while (count >= 8) {
    u32 low = c ^ ReadLe32(data);
    u32 high = ReadLe32(data + 4);
    c = CrcSlice[6][low & 0xFF] ^ CrcSlice[5][(low >> 8) & 0xFF] ^
        CrcSlice[4][(low >> 16) & 0xFF] ^ CrcSlice[3][low >> 24] ^
        CrcSlice[2][high & 0xFF] ^ CrcSlice[1][(high >> 8) & 0xFF] ^
        CrcSlice[0][(high >> 16) & 0xFF] ^ CrcTable[high >> 24];
    data += 8;
    count -= 8;
  }
  while (count--) c = Step(c, *data++);
  CrcRegister = c;
}
