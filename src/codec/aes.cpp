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

inline u32 SubWord(u32 w) {
  return (u32)SBox[w & 0xFF] | (u32)SBox[(w >> 8) & 0xFF] << 8 | (u32)SBox[(w >> 16) & 0xFF] << 16 |
         (u32)SBox[w >> 24] << 24;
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
      t = SubWord(RotateLeft(t, 24)) ^ rcon;
      rcon = XTime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      t = SubWord(t);
    }
    w[i] = w[i - nk] ^ t;
  }
}

void AesEncryptBlock(const AesKey* key, const u8* in, u8* out) {
  const u32* rk = key->RoundKey;
  u32 s[4], t[4];
  for (u32 c = 0; c < 4; c++) s[c] = ReadLe32(in + 4 * c) ^ rk[c];
  for (u32 round = 1; round < key->Rounds; round++) {
    rk += 4;
    for (u32 c = 0; c < 4; c++)
      t[c] = Te[0][s[c] & 0xFF] ^ Te[1][(s[(c + 1) & 3] >> 8) & 0xFF] ^ Te[2][(s[(c + 2) & 3] >> 16) & 0xFF] ^
             Te[3][s[(c + 3) & 3] >> 24] ^ rk[c];
    memcpy(s, t, sizeof s);
  }
  rk += 4;
  for (u32 c = 0; c < 4; c++) {
    u32 v = (u32)SBox[s[c] & 0xFF] | (u32)SBox[(s[(c + 1) & 3] >> 8) & 0xFF] << 8 |
            (u32)SBox[(s[(c + 2) & 3] >> 16) & 0xFF] << 16 | (u32)SBox[s[(c + 3) & 3] >> 24] << 24;
    StoreLe32(out + 4 * c, v ^ rk[c]);
  }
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
  for (u32 i = 0; i < count; i++) {
    if (AesEntry.KeyStreamUsed == kAesBlockSize) {
      u8 block[kAesBlockSize] = {};
      u64 n = AesEntry.Counter++;
      StoreLe32(block, (u32)n);
      StoreLe32(block + 4, (u32)(n >> 32));
      AesEncryptBlock(&AesEntry.Key, block, AesEntry.KeyStream);
      AesEntry.KeyStreamUsed = 0;
    }
    data[i] ^= AesEntry.KeyStream[AesEntry.KeyStreamUsed++];
  }
}

bool AesCheckCode(const u8* code) {
  u8 full[kSha1DigestSize];
  HmacSha1Final(&AesEntry.Mac, full);
  return memcmp(full, code, kAesCodeSize) == 0;
}
