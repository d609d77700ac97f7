// The ZIP CRC-32 (reflected polynomial 0xEDB88320).
//
// Tables built once at start-up, and one register that callers preset to
// 0xFFFFFFFF, update over their bytes and complement at the end.  The first
// table (the classic one) also drives the key schedule of the traditional
// ZIP encryption.
#pragma once

#include "../rt/rt.h"

// CrcTables[k][n]: the register change for byte n followed by k zero bytes.
const u32 kCrcSlices = 16;
extern u32 CrcTables[kCrcSlices][256];
extern u32 CrcRegister;

void BuildCrcTable();
// register = (register >> 8) ^ CrcTables[0][(register ^ byte) & 0xFF] over the bytes.
void UpdateCrc(const u8* data, u32 count);
