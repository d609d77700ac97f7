// AES entry benchmark: our decryption of an AES-256 entry (counter mode and
// the HMAC-SHA1 authentication code over the stored bytes) beside nettle's,
// on the same bytes, and the key derivation that every entry costs.
//
// The entry is 16 MiB of random bytes encrypted by the builder's encryptor
// (nettle).  Both sides take its stored bytes in 64 KiB pieces, as the stub
// reads them, copy each piece into a buffer (as a file read would), take it
// into the code and decrypt it in place; at the end each compares its code
// with the stored one and the plain bytes must equal the original:
//
//   ours    AesBeginEntry (PBKDF2, the verification value, the key
//           schedule), AesDecryptBuffer per piece, AesCheckCode;
//   nettle  pbkdf2_hmac_sha1, aes256 on a whole piece of counter blocks at
//           once (its best use), memxor, hmac_sha1_update, hmac_sha1_digest.
//
// Key derivation per entry is timed alone for both (1000 iterations of
// HMAC-SHA1 for each 20 bytes of key material: 66 bytes for AES-256, 4
// blocks, 8000 SHA-1 compressions).  Run it with NETTLE_FAT_OVERRIDE=none to
// hold nettle to its generic C code (no AES or SHA instructions), the fair
// peer of code written for processors without them; make bench shows both.
// Each side runs several times and the best thread CPU time counts.  Built
// twice, like the inflate benchmark: with the host flags, and with the codec
// compiled with the stub's flags.  A measurement, not a test.
#include <nettle/aes.h>
#include <nettle/hmac.h>
#include <nettle/memxor.h>
#include <nettle/pbkdf2.h>
#include <nettle/version.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "codec/aes.h"
#include "zip_aes.h"

#ifndef BENCH_FLAVOUR
#define BENCH_FLAVOUR "host flags"
#endif

namespace {

const size_t kEntryBytes = 16u << 20;
const size_t kPiece = 65536;
const int kRounds = 5;
const int kDerivations = 20;
const char kPassword[] = "benchmark password";

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

struct Entry {
  std::vector<u8> plain, salt, verifier, data, code;
};

Entry MakeEntry() {
  Entry e;
  std::mt19937 rng(1);
  e.plain.resize(kEntryBytes);
  for (auto& b : e.plain) b = (u8)rng();
  e.salt.resize(16);
  for (auto& b : e.salt) b = (u8)rng();
  mksfx::AesEncryptor enc(kPassword, 3, e.salt.data());
  e.verifier.assign(enc.Header().end() - 2, enc.Header().end());
  e.data = e.plain;
  enc.Encrypt(e.data.data(), e.data.size());
  e.code = enc.Code();
  return e;
}

// Our side: returns whether the code matched; out gets the plain bytes.
bool Ours(const Entry& e, std::vector<u8>& out) {
  if (!AesBeginEntry(kPassword, 3, e.salt.data(), e.verifier.data())) return false;
  for (size_t at = 0; at < e.data.size(); at += kPiece) {
    size_t n = std::min(kPiece, e.data.size() - at);
    memcpy(out.data() + at, e.data.data() + at, n);
    AesDecryptBuffer(out.data() + at, (u32)n);
  }
  return AesCheckCode(e.code.data());
}

void NettleKeys(const u8* salt, u8* keys) {
  pbkdf2_hmac_sha1(sizeof kPassword - 1, (const u8*)kPassword, 1000, 16, salt, 66, keys);
}

bool Nettle(const Entry& e, std::vector<u8>& out) {
  u8 keys[66];
  pbkdf2_hmac_sha1(sizeof kPassword - 1, (const u8*)kPassword, 1000, e.salt.size(), e.salt.data(), 66, keys);
  if (memcmp(keys + 64, e.verifier.data(), 2) != 0) return false;
  aes256_ctx aes;
  aes256_set_encrypt_key(&aes, keys);
  hmac_sha1_ctx mac;
  hmac_sha1_set_key(&mac, 32, keys + 32);
  std::vector<u8> stream(kPiece);
  u64 counter = 1;
  for (size_t at = 0; at < e.data.size(); at += kPiece) {
    size_t n = std::min(kPiece, e.data.size() - at);
    u8* p = out.data() + at;
    memcpy(p, e.data.data() + at, n);
    hmac_sha1_update(&mac, n, p);
    size_t blocks = (n + 15) / 16;
    memset(stream.data(), 0, blocks * 16);
    for (size_t b = 0; b < blocks; b++, counter++)
      for (int i = 0; i < 8; i++) stream[16 * b + i] = (u8)(counter >> (8 * i));
    aes256_encrypt(&aes, blocks * 16, stream.data(), stream.data());
    memxor(p, stream.data(), n);
  }
  u8 code[20];
  hmac_sha1_digest(&mac, 10, code);
  return memcmp(code, e.code.data(), 10) == 0;
}

template <class F>
double Best(F run) {
  double best = 1e30;
  for (int r = 0; r < kRounds; r++) {
    double t = ThreadSeconds();
    run();
    best = std::min(best, ThreadSeconds() - t);
  }
  return best;
}

}  // namespace

int main() {
  const char* fat = getenv("NETTLE_FAT_OVERRIDE");
  std::printf("AES-256 entry decryption (%s; nettle %d.%d, NETTLE_FAT_OVERRIDE=%s)\n", BENCH_FLAVOUR,
              NETTLE_VERSION_MAJOR, NETTLE_VERSION_MINOR, fat ? fat : "(unset: its fastest code)");
  Entry e = MakeEntry();
  std::vector<u8> out(e.data.size());
  bool ok = true;
  double ours = Best([&] { ok &= Ours(e, out) && out == e.plain; });
  double nettle = Best([&] { ok &= Nettle(e, out) && out == e.plain; });
  if (!ok) {
    std::printf("a side decrypted wrongly\n");
    return 1;
  }
  double mb = e.data.size() / 1e6;
  std::printf("  counter mode + HMAC-SHA1, 16 MiB in 64 KiB pieces (key derivation included):\n");
  std::printf("    ours    %7.1f MB/s\n    nettle  %7.1f MB/s\n    ours/nettle %.2f\n", mb / ours, mb / nettle,
              nettle / ours);
  u8 verifier[2] = {e.verifier[0], e.verifier[1]};
  double oursKeys = Best([&] {
                      for (int i = 0; i < kDerivations; i++) AesBeginEntry(kPassword, 3, e.salt.data(), verifier);
                    }) / kDerivations;
  double nettleKeys = Best([&] {
                        u8 keys[66];
                        for (int i = 0; i < kDerivations; i++) NettleKeys(e.salt.data(), keys);
                      }) / kDerivations;
  std::printf("  key derivation per AES-256 entry (PBKDF2-HMAC-SHA1, 1000 iterations, 66 bytes):\n");
  std::printf("    ours    %7.3f ms\n    nettle  %7.3f ms\n", oursKeys * 1e3, nettleKeys * 1e3);
  return 0;
}
