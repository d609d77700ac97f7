// CRC-32 against its known value and against zlib.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "codec/crc32.h"

static u32 Crc(const u8* data, u32 n) {
  BuildCrcTable();
  CrcRegister = 0xFFFFFFFF;
  UpdateCrc(data, n);
  return ~CrcRegister;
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
