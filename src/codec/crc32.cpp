// PLACEHOLDER: to be implemented.
#include "crc32.h"
u32 CrcTable[256];
u32 CrcRegister;
void BuildCrcTable() {}
void UpdateCrc(const u8* data, u32 count) {}
