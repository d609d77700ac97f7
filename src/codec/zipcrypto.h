// Traditional ZIP encryption: the three-key cipher state and the check of
// the 12-byte encryption header.
#pragma once

#include "../rt/rt.h"

const u32 kEncryptionHeaderSize = 12;

struct ZipCryptoKeys {
  u32 key0, key1, key2;
};
extern ZipCryptoKeys Keys;

void InitKeys(const char* password);
void UpdateKeys(u8 plain);
u8 DecryptByte();
// Decrypts count bytes in place, advancing the keys with each plain byte.
void DecryptBuffer(u8* data, u32 count);
// 1 when the entry's encryption header fits the ArchivePassword, else 0.
int CheckEncryptionHeader();
