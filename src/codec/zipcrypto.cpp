// Traditional ZIP encryption (the ZIP application note's "traditional PKWARE
// encryption"): three 32-bit keys driven by the plain bytes.
//
// The keys start from fixed values and take in the password, byte by byte as
// unsigned values.  Each data byte is decrypted with a key-stream byte taken
// from key2, and the keys then advance with the plain byte, so decrypting a
// buffer in pieces gives the same bytes as decrypting it in one pass.  The
// first key step is one CRC-32 step, so the cipher shares the CRC table.
//
// Entry extraction checks the 12-byte encryption header in front of an
// entry's data with these keys and then decrypts the data chunk by chunk.
#include "zipcrypto.h"

#include "crc32.h"

// Advances the keys with one plain byte.
static void UpdateKeys(u8 plain);

ZipCryptoKeys Keys;

namespace {

const u32 kInitialKey0 = 0x12345678;
const u32 kInitialKey1 = 0x23456789;
const u32 kInitialKey2 = 0x34567890;
const u32 kKey1Multiplier = 134775813;

inline u32 CrcStep(u32 value, u8 byte) { return (value >> 8) ^ CrcTables[0][(value ^ byte) & 0xFF]; }

}  // namespace

void InitKeys(const char* password) {
  Keys.key0 = kInitialKey0;
  Keys.key1 = kInitialKey1;
  Keys.key2 = kInitialKey2;
  for (const u8* p = (const u8*)password; *p; p++) UpdateKeys(*p);
}

static void UpdateKeys(u8 plain) {
  Keys.key0 = CrcStep(Keys.key0, plain);
  Keys.key1 = (Keys.key1 + (Keys.key0 & 0xFF)) * kKey1Multiplier + 1;
  Keys.key2 = CrcStep(Keys.key2, (u8)(Keys.key1 >> 24));
}

// The key-stream byte for the next data byte.
static u8 DecryptByte() {
  u32 t = (Keys.key2 & 0xFFFF) | 2;
  return (u8)((t * (t ^ 1)) >> 8);
}

void DecryptBuffer(u8* data, u32 count) {
  for (u32 i = 0; i < count; i++) {
    u8 plain = (u8)(data[i] ^ DecryptByte());
    data[i] = plain;
    UpdateKeys(plain);
  }
}
