// The ZIP CRC-32 (reflected polynomial 0xEDB88320).
//
// Tables built once at start-up.  A CRC is a value its caller keeps: preset
// to kCrcStart, passed through UpdateCrc over the bytes, complemented at the
// end.  The first
// table (the classic one) also drives the key schedule of the traditional
// ZIP encryption.
#pragma once

#include "../rt/rt.h"

// CrcTables[k][n]: the register change for byte n followed by k zero bytes.
const u32 kCrcSlices = 16;
extern u32 CrcTables[kCrcSlices][256];
const u32 kCrcStart = 0xFFFFFFFF;   // the register before the first byte

void BuildCrcTable();
// register = (register >> 8) ^ CrcTables[0][(register ^ byte) & 0xFF] over
// the bytes, from crc; answers the register after them.
u32 UpdateCrc(u32 crc, const u8* data, u32 count);
