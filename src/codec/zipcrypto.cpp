// PLACEHOLDER: to be implemented.
#include "zipcrypto.h"
ZipCryptoKeys Keys;
void InitKeys(const char* password) {}
void UpdateKeys(u8 plain) {}
u8 DecryptByte() { return 0; }
void DecryptBuffer(u8* data, u32 count) {}
int CheckEncryptionHeader() { return 0; }
