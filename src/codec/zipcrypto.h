// Traditional ZIP encryption: the three-key cipher state.
#pragma once

#include "zip_format.h"

struct ZipCryptoKeys {
  u32 key0, key1, key2;
};
extern ZipCryptoKeys Keys;

// The keys' fixed start, then the password's bytes taken in.
void InitKeys(const char* password);
// Decrypts count bytes in place, advancing the keys with each plain byte.
void DecryptBuffer(u8* data, u32 count);
