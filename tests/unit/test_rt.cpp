// The freestanding string and formatting helpers.
#include <gtest/gtest.h>

#include "rt/rt.h"

TEST(FormatText, FormatsTheCatalogueDirectives) {
  char out[128];
  FormatText(out, sizeof out, "Bad CRC %08lx (should be %08lx).", 0x1a2bu, 0xdeadbeefu);
  EXPECT_STREQ(out, "Bad CRC 00001a2b (should be deadbeef).");
  FormatText(out, sizeof out, "%d file(s) <%d> %u %s%c%%", 12, -3, 4000000000u, "x", 'y');
  EXPECT_STREQ(out, "12 file(s) <-3> 4000000000 xy%");
  FormatText(out, sizeof out, "Drive %s is", (const char*)nullptr);
  EXPECT_STREQ(out, "Drive  is");
}

TEST(FormatText, NeverWritesPastTheBuffer) {
  char out[16];
  memset(out, 'Z', sizeof out);
  u32 n = FormatText(out, 8, "abc %s def", "0123456789");
  EXPECT_EQ(n, 7u);
  EXPECT_STREQ(out, "abc 012");
  EXPECT_EQ(out[8], 'Z');
  FormatText(out, 1, "abc");
  EXPECT_STREQ(out, "");
}

TEST(StrCopy, CutsToTheDestination) {
  char out[6];
  StrCopy(out, sizeof out, "abcdefgh");
  EXPECT_STREQ(out, "abcde");
  StrAppend(out, sizeof out, "xyz");
  EXPECT_STREQ(out, "abcde");
  char two[8] = "ab";
  StrAppend(two, sizeof two, "cd");
  EXPECT_STREQ(two, "abcd");
  EXPECT_TRUE(StrEqualNoCase(".", "."));
  EXPECT_TRUE(StrEqualNoCase("AbC", "aBc"));
  EXPECT_FALSE(StrEqualNoCase("ab", "abc"));
}
