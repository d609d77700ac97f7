// The AES entry format's primitives against their published vectors: the
// AES forward cipher (FIPS-197 appendix C), SHA-1 (RFC 3174), HMAC-SHA1
// (RFC 2202) and PBKDF2-HMAC-SHA1 (RFC 6070), each message also fed in
// uneven pieces so that the block buffering is exercised.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/aes.h"

namespace {

// Lowercase, two digits per byte, high nibble first, the form the expected vectors are written in.
std::string Hex(const u8* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

std::vector<u8> Unhex(const std::string& hex) {
  std::vector<u8> out;
  // Takes pairs of digits; a trailing odd digit is dropped, because the loop needs i + 1 < size.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back((u8)std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Views the string's own bytes with no copy. Lengths come from size(), so embedded NUL bytes (the
// RFC 6070 case) are kept.
const u8* Bytes(const std::string& s) { return (const u8*)s.data(); }

}  // namespace

TEST(Aes, Fips197Vectors) {
  u8 key[32], plain[16], out[16];
  // Key bytes 00 to 1f and plaintext 00 11 22 … ff serve all three key lengths; AesSetKey reads
  // only the first keyLength bytes.
  for (u32 i = 0; i < 32; i++) key[i] = (u8)i;
  for (u32 i = 0; i < 16; i++) plain[i] = (u8)(i * 0x11);
  const struct {
    u32 keyLength;
    const char* cipher;
  } cases[] = {
      {16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {32, "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const auto& c : cases) {
    AesKey k;
    AesSetKey(&k, key, c.keyLength);
    AesEncryptBlock(&k, plain, out);
    EXPECT_EQ(Hex(out, 16), c.cipher) << c.keyLength;
  }
  // Appendix B's key and block, encrypted in place.
  std::vector<u8> k2 = Unhex("2b7e151628aed2a6abf7158809cf4f3c");
  std::vector<u8> block = Unhex("3243f6a8885a308d313198a2e0370734");
  AesKey k;
  AesSetKey(&k, k2.data(), 16);
  // Input and output are the same buffer, so encryption in place is checked too.
  AesEncryptBlock(&k, block.data(), block.data());
  EXPECT_EQ(Hex(block.data(), 16), "3925841d02dc09fbdc118597196a0b32");
}

TEST(Sha1, Rfc3174VectorsWholeAndInPieces) {
  const struct {
    std::string message;
    u32 repeat;
    const char* digest;
  } cases[] = {
      {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"0123456701234567012345670123456701234567012345670123456701234567", 10,
       "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
      {"", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
  };
  for (const auto& c : cases) {
    std::string all;
    // The message is concatenated repeat times, for example a million 'a'. The empty message
    // hashes nothing at all.
    for (u32 i = 0; i < c.repeat; i++) all += c.message;
    u8 digest[kSha1DigestSize];
    Sha1State s;
    Sha1Init(&s);
    Sha1Update(&s, Bytes(all), (u32)all.size());
    Sha1Final(&s, digest);
    // Only the first 8 characters are printed on failure, so the million-byte message is not
    // dumped.
    EXPECT_EQ(Hex(digest, sizeof digest), c.digest) << c.message.substr(0, 8);
    // Pieces of 1 to 97 bytes, crossing block boundaries everywhere.
    Sha1Init(&s);
    u32 done = 0;
    // Pieces run 1, 8, 57, 12, 85, 14 and so on, always between 1 and 97. These uneven sizes
    // straddle the 64-byte block boundaries at many offsets.
    for (u32 piece = 1; done < all.size(); piece = piece * 7 % 97 + 1) {
      // The last piece is clipped to what remains, so done ends exactly at all.size(). For the
      // empty message the loop never runs, and Final works on a fresh state.
      u32 n = std::min<u32>(piece, (u32)all.size() - done);
      Sha1Update(&s, Bytes(all) + done, n);
      done += n;
    }
    Sha1Final(&s, digest);
    EXPECT_EQ(Hex(digest, sizeof digest), c.digest) << "in pieces: " << c.message.substr(0, 8);
  }
}

TEST(HmacSha1, Rfc2202Vectors) {
  const struct {
    std::string key, data;
    const char* code;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {std::string((const char*)Unhex("0102030405060708090a0b0c0d0e0f10111213141516171819").data(), 25),
       std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      // Keys longer than a block are hashed first.
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const auto& c : cases) {
    HmacSha1State h;
    // Two cases use 80-byte keys, longer than SHA-1's 64-byte block; Init must hash them down
    // first.
    HmacSha1Init(&h, Bytes(c.key), (u32)c.key.size());
    HmacSha1Update(&h, Bytes(c.data), (u32)c.data.size());
    u8 code[kSha1DigestSize];
    HmacSha1Final(&h, code);
    EXPECT_EQ(Hex(code, sizeof code), c.code) << c.data;
  }
}

TEST(Pbkdf2Sha1, Rfc6070Vectors) {
  const struct {
    std::string password, salt;
    u32 iterations;
    u32 length;
    const char* key;
  } cases[] = {
      {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const auto& c : cases) {
    u8 key[32];
    // The 25-byte case is longer than one 20-byte SHA-1 output, so it needs a second PBKDF2 block.
    // The 32-byte buffer holds every requested length.
    Pbkdf2Sha1(Bytes(c.password), (u32)c.password.size(), Bytes(c.salt), (u32)c.salt.size(), c.iterations, key,
               c.length);
    // Only the requested length is compared.
    EXPECT_EQ(Hex(key, c.length), c.key) << c.password << " " << c.iterations;
  }
}
