// The AES forward cipher (FIPS-197) and the AES entry format on top of it.
//
// Only encryption is needed: counter mode decrypts by XOR with encrypted
// counter blocks.  The cipher runs on four 32-bit columns; a column word
// holds its bytes little-endian (row 0 in the low byte).  A middle round is,
// per output column, four look-ups in the tables Te0..Te3 (SubBytes and
// MixColumns of one input byte, each table the previous one rotated by 8
// bits) and the round key; ShiftRows is which input column each byte comes
// from.  The last round has no MixColumns and uses the S-box alone.
//
// The S-box and the four tables (5 KiB) are computed on first use rather
// than stored: the S-box is the multiplicative inverse in GF(2^8) followed
// by the affine map, the inverse found through powers of the generator 3.
// They live in zero-initialised memory and cost nothing in the file.
#include "aes.h"

AesEntryState AesEntry;

namespace {

u8 SBox[256];
u32 Te[4][256];

inline u8 XTime(u8 x) { return (u8)((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

void BuildTables() {
  // exp[i] = 3^i; log is its inverse; the inverse of 3^i is 3^(255-i).
  u8 exp[256], log[256];
  u8 x = 1;
  for (u32 i = 0; i < 255; i++) {
    exp[i] = x;
    log[x] = (u8)i;
    x ^= XTime(x);
  }
  for (u32 n = 0; n < 256; n++) {
    u8 inverse = n ? exp[(255 - log[n]) % 255] : 0;
    // The affine map b ^ rotl(b,1) ^ rotl(b,2) ^ rotl(b,3) ^ rotl(b,4) ^
    // 0x63: the shifts spill into the second byte, which folds back.
    u32 b = inverse;
    b ^= b << 1 ^ b << 2 ^ b << 3 ^ b << 4;
    u8 s = (u8)(b ^ (b >> 8) ^ 0x63);
    SBox[n] = s;
    u32 column = (u32)XTime(s) | (u32)s << 8 | (u32)s << 16 | (u32)(XTime(s) ^ s) << 24;
    for (u32 t = 0; t < 4; t++) {
      Te[t][n] = column;
      column = RotateLeft(column, 8);
    }
  }
}

// One output column of a middle round from the input columns a, b, c, d
// (ShiftRows takes row r from the column r places on).
RT_HOT_INLINE u32 MixColumn(u32 a, u32 b, u32 c, u32 d) {
  return Te[0][a & 0xFF] ^ Te[1][(b >> 8) & 0xFF] ^ Te[2][(c >> 16) & 0xFF] ^ Te[3][d >> 24];
}

// The same for the last round: SubBytes and ShiftRows alone.
inline u32 SubColumn(u32 a, u32 b, u32 c, u32 d) {
  return (u32)SBox[a & 0xFF] | (u32)SBox[(b >> 8) & 0xFF] << 8 | (u32)SBox[(c >> 16) & 0xFF] << 16 |
         (u32)SBox[d >> 24] << 24;
}

void StoreLe32(u8* p, u32 v) {
  for (u32 i = 0; i < 4; i++) p[i] = (u8)(v >> (8 * i));
}

}  // namespace

void AesSetKey(AesKey* key, const u8* bytes, u32 keyLength) {
  if (SBox[0] == 0) BuildTables();   // S(0) is 0x63 once built
  u32 nk = keyLength / 4;
  key->Rounds = nk + 6;
  u32* w = key->RoundKey;
  u32 total = 4 * (key->Rounds + 1);
  u8 rcon = 1;
  for (u32 i = 0; i < total; i++) {
    if (i < nk) {
      w[i] = ReadLe32(bytes + 4 * i);
      continue;
    }
    u32 t = w[i - 1];
    if (i % nk == 0) {
      t = RotateLeft(t, 24);   // RotWord: the bytes one place down
      t = SubColumn(t, t, t, t) ^ rcon;
      rcon = XTime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      t = SubColumn(t, t, t, t);
    }
    w[i] = w[i - nk] ^ t;
  }
}

void AesEncryptBlock(const AesKey* key, const u8* in, u8* out) {
  const u32* rk = key->RoundKey;
  u32 s0 = ReadLe32(in) ^ rk[0], s1 = ReadLe32(in + 4) ^ rk[1], s2 = ReadLe32(in + 8) ^ rk[2],
      s3 = ReadLe32(in + 12) ^ rk[3];
  for (u32 round = 1; round < key->Rounds; round++) {
    rk += 4;
    u32 t0 = MixColumn(s0, s1, s2, s3) ^ rk[0];
    u32 t1 = MixColumn(s1, s2, s3, s0) ^ rk[1];
    u32 t2 = MixColumn(s2, s3, s0, s1) ^ rk[2];
    s3 = MixColumn(s3, s0, s1, s2) ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
  }
  rk += 4;
  StoreLe32(out, SubColumn(s0, s1, s2, s3) ^ rk[0]);
  StoreLe32(out + 4, SubColumn(s1, s2, s3, s0) ^ rk[1]);
  StoreLe32(out + 8, SubColumn(s2, s3, s0, s1) ^ rk[2]);
  StoreLe32(out + 12, SubColumn(s3, s0, s1, s2) ^ rk[3]);
}

bool AesBeginEntry(const char* password, u8 strength, const u8* salt, const u8* verifier) {
  u32 keyLength = 8 + 8 * (u32)strength;
  u8 keys[2 * 32 + kAesVerifierSize];
  Pbkdf2Sha1((const u8*)password, StrLen(password), salt, AesSaltSize(strength), kAesIterations, keys,
             2 * keyLength + kAesVerifierSize);
  if (memcmp(keys + 2 * keyLength, verifier, kAesVerifierSize) != 0) return false;
  AesSetKey(&AesEntry.Key, keys, keyLength);
  HmacSha1Init(&AesEntry.Mac, keys + keyLength, keyLength);
  AesEntry.Counter = 1;
  AesEntry.KeyStreamUsed = kAesBlockSize;
  return true;
}

void AesDecryptBuffer(u8* data, u32 count) {
  HmacSha1Update(&AesEntry.Mac, data, count);
  while (count > 0) {
    if (AesEntry.KeyStreamUsed == kAesBlockSize) {
      u8 block[kAesBlockSize] = {};
      u64 n = AesEntry.Counter++;
      StoreLe32(block, (u32)n);
      StoreLe32(block + 4, (u32)(n >> 32));
      AesEncryptBlock(&AesEntry.Key, block, AesEntry.KeyStream);
      AesEntry.KeyStreamUsed = 0;
    }
    u32 n = kAesBlockSize - AesEntry.KeyStreamUsed;
    if (n > count) n = count;
    const u8* stream = AesEntry.KeyStream + AesEntry.KeyStreamUsed;
    for (u32 i = 0; i < n; i++) data[i] ^= stream[i];
    data += n;
    count -= n;
    AesEntry.KeyStreamUsed += n;
  }
}

bool AesCheckCode(const u8* code) {
  u8 full[kSha1DigestSize];
  HmacSha1Final(&AesEntry.Mac, full);
  return memcmp(full, code, kAesCodeSize) == 0;
}
