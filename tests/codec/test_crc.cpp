// CRC-32 against its known value and against zlib.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "codec/crc32.h"

static u32 Crc(const u8* data, u32 n) {
  BuildCrcTable();
  return ~UpdateCrc(kCrcStart, data, n);
}

TEST(Crc32, KnownValueAndZlibAgreement) {
  EXPECT_EQ(Crc((const u8*)"abc", 3), 0x352441C2u);
  EXPECT_EQ(Crc(nullptr, 0), 0u);
  std::mt19937 rng(7);
  for (u32 size : {1u, 2u, 255u, 4096u, 100003u}) {
    std::vector<u8> buf(size);
    for (auto& b : buf) b = (u8)rng();
    EXPECT_EQ(Crc(buf.data(), size), (u32)crc32(0, buf.data(), size)) << size;
  }
}

// The word loop starts at a 4-byte boundary and leaves a tail: every start
// alignment and every length around a step, and a register carried across
// pieces of uneven size, all give zlib's value.
TEST(Crc32, AlignmentsTailsAndPieces) {
  std::mt19937 rng(11);
  std::vector<u8> buf(4200);
  for (auto& b : buf) b = (u8)rng();
  for (u32 start = 0; start < 8; start++)
    for (u32 n = 0; n <= 40; n++)
      ASSERT_EQ(Crc(buf.data() + start, n), (u32)crc32(0, buf.data() + start, n)) << start << " " << n;
  u32 crc = kCrcStart;
  u32 done = 0;
  for (u32 piece = 1; done + piece <= buf.size(); piece = piece * 3 % 97 + 1) {
    crc = UpdateCrc(crc, buf.data() + done, piece);
    done += piece;
  }
  EXPECT_EQ(~crc, (u32)crc32(0, buf.data(), done));
}
