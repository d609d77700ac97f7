// The ZIP CRC-32 (reflected polynomial 0xEDB88320).
//
// One table, built once at start-up, and one register that callers preset to
// 0xFFFFFFFF, update over their bytes and complement at the end.  The same
// table drives the key schedule of the traditional ZIP encryption.
#pragma once

#include "../rt/rt.h"

extern u32 CrcTable[256];
extern u32 CrcRegister;

void BuildCrcTable();
// register = (register >> 8) ^ table[(register ^ byte) & 0xFF] over the bytes.
void UpdateCrc(const u8* data, u32 count);
