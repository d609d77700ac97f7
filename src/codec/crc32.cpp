// The ZIP CRC-32: a 256-entry table for the reflected polynomial and one
// running register.
#include "crc32.h"

u32 CrcTable[256];
u32 CrcRegister;

static const u32 kCrcPolynomial = 0xEDB88320u;

void BuildCrcTable() {
  for (u32 n = 0; n < 256; n++) {
    u32 c = n;
    for (int k = 0; k < 8; k++) c = (c & 1) ? kCrcPolynomial ^ (c >> 1) : c >> 1;
    CrcTable[n] = c;
  }
}

void UpdateCrc(const u8* data, u32 count) {
  u32 c = CrcRegister;
  for (u32 i = 0; i < count; i++) c = (c >> 8) ^ CrcTable[(c ^ data[i]) & 0xFF];
  CrcRegister = c;
}
