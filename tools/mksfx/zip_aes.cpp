// AES encryption of ZIP entries; see zip_aes.h.
#include "zip_aes.h"

#include <nettle/pbkdf2.h>

namespace mksfx {

namespace {

const unsigned kIterations = 1000;
const size_t kMaxKeySize = 32;

}  // namespace

AesEncryptor::AesEncryptor(const std::string& password, int strength, const u8* salt) {
  // The key is 16, 24 or 32 bytes for strength 1, 2 or 3, beside salts of 8, 12 or 16 bytes.
  size_t keySize = 8 + 8 * (size_t)strength;
  size_t saltSize = AesSaltSize(strength);
  u8 keys[2 * kMaxKeySize + kAesVerifierSize];
  // One PBKDF2 output is cut in three parts. For strength 3 it is 66 bytes: 0–31 are the AES key,
  // 32–63 the HMAC key, and 64–65 the verifier.
  pbkdf2_hmac_sha1(password.size(), (const u8*)password.data(), kIterations, saltSize, salt,
                   2 * keySize + kAesVerifierSize, keys);
  // Any strength other than 1 or 2 selects AES-256.
  aes_ = strength == 1 ? &nettle_aes128 : strength == 2 ? &nettle_aes192 : &nettle_aes256;
  static_assert(sizeof(aes256_ctx) >= sizeof(aes128_ctx) && sizeof(aes256_ctx) >= sizeof(aes192_ctx),
                "every schedule fits key_");
  aes_->set_encrypt_key(&key_, keys);
  hmac_sha1_set_key(&mac_, keySize, keys + keySize);
  header_.assign(salt, salt + saltSize);
  PutBytes(header_, keys + 2 * keySize, kAesVerifierSize);
  // Clears the derived keys from the stack once they are held in the schedules and the header.
  memset(keys, 0, sizeof keys);
}

void AesEncryptor::Encrypt(u8* data, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // used_ starts at the block size, so the first byte builds a block from counter 1. That block
    // holds the counter little-endian in its first 8 bytes, with the rest zero.
    if (used_ == AES_BLOCK_SIZE) {
      u8 block[AES_BLOCK_SIZE] = {};
      SetLe32(block, (u32)counter_);
      SetLe32(block + 4, (u32)(counter_ >> 32));
      ++counter_;
      aes_->encrypt(&key_, AES_BLOCK_SIZE, keyStream_, block);
      used_ = 0;
    }
    data[i] ^= keyStream_[used_++];
  }
  // The MAC is taken after the XOR, so it covers the encrypted bytes, as the format's code
  // requires.
  hmac_sha1_update(&mac_, count, data);
}

Bytes AesEncryptor::Code() {
  Bytes code(kAesCodeSize);
  // Only the first kAesCodeSize bytes of the HMAC-SHA1 digest are kept.
  hmac_sha1_digest(&mac_, kAesCodeSize, code.data());
  return code;
}

Bytes AesExtraField(u16 version, int strength, u16 realMethod) {
  Bytes b;
  PutLe16(b, kAesExtraId);
  PutLe16(b, (u16)kAesExtraRest);
  PutLe16(b, version);
  b.push_back('A');
  b.push_back('E');
  b.push_back((u8)strength);
  PutLe16(b, realMethod);
  return b;
}

}  // namespace mksfx
