// AES encryption of ZIP entries, the writing side (the cryptography is
// nettle's).
//
// An AES entry's stored data is its salt, a 2-byte password verification
// value, the encrypted data and a 10-byte authentication code; the entry
// has method 99 and an AES extra field that names the format's version, the
// key strength and the real method.  PBKDF2-HMAC-SHA1 (1000 iterations)
// turns password and salt into the encryption key, the authentication key
// and the verification value; the data is AES in counter mode with a
// little-endian counter that starts at 1; the code is the first 10 bytes of
// HMAC-SHA1 over the encrypted data.
#pragma once

#include <nettle/aes.h>
#include <nettle/hmac.h>
#include <nettle/nettle-meta.h>

#include <string>

#include "common.h"

namespace mksfx {

const size_t kAesExtraSize = kExtraHeaderSize + kAesExtraRest;  // with its id and length
const size_t kAesVerifierSize = 2;
const size_t kAesCodeSize = 10;
const int kAesStrength256 = 3;
const u16 kAesVersionNeeded = 51;      // "version needed to extract" of an AES entry

// Salt bytes for strength 1, 2 or 3 (128, 192 or 256-bit keys): 8, 12 or 16.
inline size_t AesSaltSize(int strength) { return 4 + 4 * (size_t)strength; }

class AesEncryptor {
 public:
  // salt holds AesSaltSize(strength) bytes.
  AesEncryptor(const std::string& password, int strength, const u8* salt);
  // The salt and the verification value, stored in front of the data.
  const Bytes& Header() const { return header_; }
  // Encrypts count bytes in place and takes them into the code.
  void Encrypt(u8* data, size_t count);
  // The 10-byte code over everything encrypted; call once, at the end.
  Bytes Code();

 private:
  const nettle_cipher* aes_;   // AES-128, -192 or -256
  aes256_ctx key_;             // the largest of the three schedules
  hmac_sha1_ctx mac_;
  Bytes header_;
  u64 counter_ = 1;
  u8 keyStream_[AES_BLOCK_SIZE];
  size_t used_ = AES_BLOCK_SIZE;
};

// The AES extra field (id and length included).
Bytes AesExtraField(u16 version, int strength, u16 realMethod);

// Overhead of the format in the stored size: salt, verifier and code.
inline u64 AesOverhead(int strength) { return AesSaltSize(strength) + kAesVerifierSize + kAesCodeSize; }

}  // namespace mksfx
