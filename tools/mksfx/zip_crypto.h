// Traditional ZIP encryption, the writing side.
//
// The cipher is the application note's three-key stream cipher: the keys are
// set up from the password, and every plain byte is XORed with a key-stream
// byte and then fed back into the keys.  An encrypted entry's stored data
// starts with a 12-byte header: 11 random bytes and one check byte (the high
// byte of the entry's CRC-32), all encrypted like the data behind them, so a
// reader can reject a wrong password with one chance in 256 of missing it.
// The random bytes come from the kernel (getrandom, else /dev/urandom); the
// password itself is never copied anywhere but into the key schedule.
#pragma once

#include <string>

#include "common.h"

namespace mksfx {

class ZipEncryptor {
 public:
  explicit ZipEncryptor(const std::string& password);
  void Encrypt(u8* data, size_t count);

 private:
  void Update(u8 plain);
  u32 keys_[3];
};

// Fills the buffer with unpredictable bytes; fails when the system has none.
void FillRandom(u8* data, size_t count);

// The plain 12-byte header for an entry whose CRC-32 is crc.
Bytes MakeEncryptionHeader(u32 crc);

}  // namespace mksfx
