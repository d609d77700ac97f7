// SHA-1 (FIPS 180 / RFC 3174), HMAC (RFC 2104) over it, and PBKDF2 (RFC
// 2898) over that.
//
// SHA-1 takes its input in 64-byte blocks; each block is expanded to 80
// words (word t from words t-3, t-8, t-14 and t-16) and mixed into five
// state words in four stages of 20 rounds.  The byte count is kept in 64 bits, so entries past 4 GiB hash
// correctly.
//
// HMAC keeps two SHA-1 states keyed once (the key XOR 0x36 and XOR 0x5C
// blocks already compressed), so each code costs the message plus two
// compressions.  PBKDF2's iterations reuse those two keyed states and hash
// only 20 bytes each, so one iteration is exactly two compressions: 1000
// iterations for each 20 bytes of key.
#include "sha1.h"

namespace {

const u32 kInitialHash[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
const u32 kRoundConstant[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
const u8 kInnerPad = 0x36;
const u8 kOuterPad = 0x5C;
const u32 kLengthFieldSize = 8;   // the message length in bits, big-endian, at the end of the last block


inline u32 ReadBe32(const u8* p) {
  return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
}

// One round, its stage's function value f (with the constant and the
// word) already added.
RT_HOT_INLINE void Round(u32& a, u32& b, u32& c, u32& d, u32& e, u32 f) {
  u32 next = RotateLeft(a, 5) + f + e;
  e = d;
  d = c;
  c = RotateLeft(b, 30);
  b = a;
  a = next;
}

void Compress(u32* hash, const u8* block) {
  u32 w[80];
  for (u32 t = 0; t < 16; t++) w[t] = ReadBe32(block + 4 * t);
  for (u32 t = 16; t < 80; t++) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  u32 a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4];
  u32 t = 0;
  for (; t < 20; t++) Round(a, b, c, d, e, (d ^ (b & (c ^ d))) + kRoundConstant[0] + w[t]);
  for (; t < 40; t++) Round(a, b, c, d, e, (b ^ c ^ d) + kRoundConstant[1] + w[t]);
  for (; t < 60; t++) Round(a, b, c, d, e, ((b & c) | (d & (b | c))) + kRoundConstant[2] + w[t]);
  for (; t < 80; t++) Round(a, b, c, d, e, (b ^ c ^ d) + kRoundConstant[3] + w[t]);
  hash[0] += a;
  hash[1] += b;
  hash[2] += c;
  hash[3] += d;
  hash[4] += e;
}

// A state that has taken in key XOR pad, padded to a block.
void KeyedState(Sha1State* s, const u8* key, u32 keyLength, u8 pad) {
  u8 block[kSha1BlockSize];
  for (u32 i = 0; i < kSha1BlockSize; i++) block[i] = (u8)((i < keyLength ? key[i] : 0) ^ pad);
  Sha1Init(s);
  Sha1Update(s, block, kSha1BlockSize);
}

}  // namespace

void Sha1Init(Sha1State* s) {
  memcpy(s->Hash, kInitialHash, sizeof s->Hash);
  s->Length = 0;
}

void Sha1Update(Sha1State* s, const u8* data, u32 count) {
  u32 used = (u32)s->Length & (kSha1BlockSize - 1);
  s->Length += count;
  while (count > 0) {
    if (used == 0 && count >= kSha1BlockSize) {
      Compress(s->Hash, data);
      data += kSha1BlockSize;
      count -= kSha1BlockSize;
      continue;
    }
    u32 n = kSha1BlockSize - used;
    if (n > count) n = count;
    memcpy(s->Block + used, data, n);
    data += n;
    count -= n;
    used += n;
    if (used == kSha1BlockSize) {
      Compress(s->Hash, s->Block);
      used = 0;
    }
  }
}

void Sha1Final(Sha1State* s, u8* digest) {
  // 0x80, zeros up to 8 bytes before a block's end, then the length in bits.
  u64 bits = s->Length << 3;
  u8 pad = 0x80;
  do {
    Sha1Update(s, &pad, 1);
    pad = 0;
  } while (((u32)s->Length & (kSha1BlockSize - 1)) != kSha1BlockSize - kLengthFieldSize);
  u8 length[kLengthFieldSize];
  for (u32 i = 0; i < kLengthFieldSize; i++) length[i] = (u8)(bits >> (56 - 8 * i));
  Sha1Update(s, length, kLengthFieldSize);
  for (u32 i = 0; i < kSha1DigestSize; i++) digest[i] = (u8)(s->Hash[i / 4] >> (24 - 8 * (i % 4)));
}

void HmacSha1Init(HmacSha1State* h, const u8* key, u32 keyLength) {
  u8 digest[kSha1DigestSize];
  if (keyLength > kSha1BlockSize) {
    Sha1Init(&h->Inner);
    Sha1Update(&h->Inner, key, keyLength);
    Sha1Final(&h->Inner, digest);
    key = digest;
    keyLength = kSha1DigestSize;
  }
  KeyedState(&h->Inner, key, keyLength, kInnerPad);
  KeyedState(&h->Outer, key, keyLength, kOuterPad);
}

void HmacSha1Update(HmacSha1State* h, const u8* data, u32 count) { Sha1Update(&h->Inner, data, count); }

void HmacSha1Final(HmacSha1State* h, u8* code) {
  Sha1Final(&h->Inner, code);
  Sha1Update(&h->Outer, code, kSha1DigestSize);
  Sha1Final(&h->Outer, code);
}

void Pbkdf2Sha1(const u8* password, u32 passwordLength, const u8* salt, u32 saltLength, u32 iterations,
                u8* out, u32 outLength) {
  HmacSha1State keyed, h;
  HmacSha1Init(&keyed, password, passwordLength);
  for (u32 blockIndex = 1; outLength > 0; blockIndex++) {
    u8 u[kSha1DigestSize], t[kSha1DigestSize];
    u8 index[4] = {(u8)(blockIndex >> 24), (u8)(blockIndex >> 16), (u8)(blockIndex >> 8), (u8)blockIndex};
    h = keyed;
    HmacSha1Update(&h, salt, saltLength);
    HmacSha1Update(&h, index, 4);
    HmacSha1Final(&h, u);
    memcpy(t, u, kSha1DigestSize);
    for (u32 i = 1; i < iterations; i++) {
      h = keyed;
      HmacSha1Update(&h, u, kSha1DigestSize);
      HmacSha1Final(&h, u);
      for (u32 j = 0; j < kSha1DigestSize; j++) t[j] ^= u[j];
    }
    u32 n = outLength < kSha1DigestSize ? outLength : kSha1DigestSize;
    memcpy(out, t, n);
    out += n;
    outLength -= n;
  }
}
