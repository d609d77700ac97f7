// SHA-1, HMAC-SHA1 and PBKDF2-HMAC-SHA1: what the AES entry format needs to
// turn a password into keys and to check an entry's authentication code.
#pragma once

#include "../rt/rt.h"

const u32 kSha1BlockSize = 64;
const u32 kSha1DigestSize = 20;

struct Sha1State {
  u32 Hash[5];
  u8 Block[kSha1BlockSize];   // bytes not yet compressed
  u64 Length;                 // bytes taken in so far
};

// The keyed inner and outer hashes of HMAC: each starts from a state that
// has already taken in the key's padded block.
struct HmacSha1State {
  Sha1State Inner;
  Sha1State Outer;
};

void Sha1Init(Sha1State* s);
void Sha1Update(Sha1State* s, const u8* data, u32 count);
// Pads, compresses the rest and stores the digest; s is used up.
void Sha1Final(Sha1State* s, u8* digest);

// Keys h with key (any length: a key longer than a block is hashed first).
void HmacSha1Init(HmacSha1State* h, const u8* key, u32 keyLength);
void HmacSha1Update(HmacSha1State* h, const u8* data, u32 count);
// Stores the code (kSha1DigestSize bytes); h is used up.
void HmacSha1Final(HmacSha1State* h, u8* code);

// PBKDF2 with HMAC-SHA1: outLength bytes of key from password and salt.
void Pbkdf2Sha1(const u8* password, u32 passwordLength, const u8* salt, u32 saltLength, u32 iterations,
                u8* out, u32 outLength);
