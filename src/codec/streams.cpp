// PLACEHOLDER: to be implemented.
#include "streams.h"
InputStreamState Input;
OutputSinkState Output;
i32 NextByte(u16* cell) { return 0; }
i32 Refill() { return 0; }
void AppendByte(u8 value) {}
i32 FlushStaging() { return 0; }
void FlushWindow(u32 count) {}
void ResetEntryStreams() {}
u16 MeterPosition() { return 0; }
bool InflateToMemory(const u8* packed, u32 packedLength, u8* dest, u32 destSize) { return false; }
