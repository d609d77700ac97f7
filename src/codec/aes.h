// AES entries of ZIP archives: the AES forward cipher, and the format's
// decryption of one entry (keys from the password, counter mode, the
// authentication code).
//
// An AES entry's stored data is: a salt (8, 12 or 16 bytes for strength 1,
// 2 or 3: 128, 192 or 256-bit keys), a 2-byte password verification value,
// the encrypted data, and a 10-byte authentication code.  PBKDF2-HMAC-SHA1
// with 1000 iterations turns password and salt into the encryption key, the
// authentication key (as long as the encryption key) and the verification
// value, in that order.  The data is AES in counter mode: the counter block
// is a 64-bit little-endian number in its first 8 bytes (the rest zero),
// starting at 1.  The code is the first 10 bytes of HMAC-SHA1 with the
// authentication key over the encrypted data.
#pragma once

#include "sha1.h"

const u32 kAesBlockSize = 16;
const u32 kAesMaxRounds = 14;
const u32 kAesVerifierSize = 2;
const u32 kAesCodeSize = 10;
const u32 kAesMaxSaltSize = 16;
const u32 kAesIterations = 1000;
const u8 kAesMinStrength = 1;
const u8 kAesMaxStrength = 3;

// The expanded key of one cipher: rounds + 1 round keys of four words.
struct AesKey {
  u32 RoundKey[4 * (kAesMaxRounds + 1)];
  u32 Rounds;
};

// The decryption state of the current AES entry.
struct AesEntryState {
  AesKey Key;
  u64 Counter;                   // the counter block's number for the next key-stream block
  u8 KeyStream[kAesBlockSize];
  u32 KeyStreamUsed;             // bytes of KeyStream already used
  HmacSha1State Mac;
};
extern AesEntryState AesEntry;

// Salt bytes for a strength of 1 to 3: 8, 12 or 16.
inline u32 AesSaltSize(u8 strength) { return 4 + 4 * (u32)strength; }

// Expands a key of keyLength bytes (16, 24 or 32).
void AesSetKey(AesKey* key, const u8* bytes, u32 keyLength);
// Encrypts one 16-byte block from in to out (they may be the same).
void AesEncryptBlock(const AesKey* key, const u8* in, u8* out);

// Derives the entry's keys from password, strength and salt and compares
// the verification value; when it matches, AesEntry is ready for the data
// and true is returned.
bool AesBeginEntry(const char* password, u8 strength, const u8* salt, const u8* verifier);
// Takes count stored bytes into the code and decrypts them in place.
void AesDecryptBuffer(u8* data, u32 count);
// True when the first kAesCodeSize bytes of the code over the data taken in
// equal code.  Uses up the code's state.
bool AesCheckCode(const u8* code);
