// The freestanding string and formatting helpers.
#include <gtest/gtest.h>

#include "rt/rt.h"

TEST(FormatText, FormatsTheCatalogueDirectives) {
  char out[128];
  // Width 8 with the zero flag pads 0x1a2b on the left to 00001a2b, while deadbeef already fills
  // all eight digits.
  FormatText(out, sizeof out, "Bad CRC %08lx (should be %08lx).", 0x1a2bu, 0xdeadbeefu);
  EXPECT_STREQ(out, "Bad CRC 00001a2b (should be deadbeef).");
  FormatText(out, sizeof out, "%d file(s) <%d> %u %s%c%%", 12, -3, 4000000000u, "x", 'y');
  EXPECT_STREQ(out, "12 file(s) <-3> 4000000000 xy%");
  // A null string argument to %s prints nothing rather than failing, leaving the two blanks around
  // it side by side.
  FormatText(out, sizeof out, "Drive %s is", (const char*)nullptr);
  EXPECT_STREQ(out, "Drive  is");
}

TEST(FormatText, NeverWritesPastTheBuffer) {
  char out[16];
  memset(out, 'Z', sizeof out);
  // With size 8 only seven characters fit before the terminator: "abc " takes four and "012"
  // three, so the count is 7.
  u32 n = FormatText(out, 8, "abc %s def", "0123456789");
  EXPECT_EQ(n, 7u);
  EXPECT_STREQ(out, "abc 012");
  // Index 8 lies past the given size, so its 'Z' proves nothing was written beyond it.
  EXPECT_EQ(out[8], 'Z');
  // Size 1 leaves room only for the terminator.
  FormatText(out, 1, "abc");
  EXPECT_STREQ(out, "");
}

TEST(StrCopy, CutsToTheDestination) {
  char out[6];
  StrCopy(out, sizeof out, "abcdefgh");
  EXPECT_STREQ(out, "abcde");
  // The buffer already holds five characters plus NUL, so the append has no room and adds nothing.
  StrAppend(out, sizeof out, "xyz");
  EXPECT_STREQ(out, "abcde");
  char two[8] = "ab";
  StrAppend(two, sizeof two, "cd");
  EXPECT_STREQ(two, "abcd");
  EXPECT_TRUE(StrEqualNoCase(".", "."));
  EXPECT_TRUE(StrEqualNoCase("AbC", "aBc"));
  EXPECT_FALSE(StrEqualNoCase("ab", "abc"));
}

// The stub's memory routines (linked here under other names) against the C
// library's: every small length at every start alignment, and overlapping
// moves in both directions.
extern "C" {
void* RtMemcpy(void* dst, const void* src, size_t n);
void* RtMemmove(void* dst, const void* src, size_t n);
void* RtMemset(void* dst, int value, size_t n);
}

TEST(MemoryRoutines, MatchTheCLibrary) {
  const size_t kSize = 96;
  u8 source[kSize];
  for (size_t i = 0; i < kSize; i++) source[i] = (u8)(i * 37 + 1);
  for (size_t offset = 0; offset < 8; offset++) {
    for (size_t n = 0; n + offset + 8 <= kSize; n++) {
      SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << n);
      u8 ours[kSize], theirs[kSize];
      // The 0xEE fill outside the written range shows any stray write as a mismatch with the C
      // library's copy.
      memset(ours, 0xEE, kSize);
      memset(theirs, 0xEE, kSize);
      EXPECT_EQ(RtMemcpy(ours + offset, source + 3, n), ours + offset);
      memcpy(theirs + offset, source + 3, n);
      ASSERT_EQ(0, memcmp(ours, theirs, kSize));

      // The value 0x1A5 is wider than a byte; both routines must store only its low byte, 0xA5.
      EXPECT_EQ(RtMemset(ours + offset, 0x1A5, n), ours + offset);
      memset(theirs + offset, 0x1A5, n);
      ASSERT_EQ(0, memcmp(ours, theirs, kSize));

      for (int shift : {-7, -4, -1, 1, 3, 8}) {
        // Starting eight bytes in lets the largest downward shift, -7, still land at offset + 1 or
        // later.
        size_t to = offset + 8;
        memcpy(ours, source, kSize);
        memcpy(theirs, source, kSize);
        // The length is capped so the shifted copy ends inside the buffer: for offset 0, to is 8
        // and the cap is 80, so shift 8 ends at 16 + 80 = 96.
        RtMemmove(ours + to + shift, ours + to, n > kSize - to - 8 ? kSize - to - 8 : n);
        memmove(theirs + to + shift, theirs + to, n > kSize - to - 8 ? kSize - to - 8 : n);
        ASSERT_EQ(0, memcmp(ours, theirs, kSize)) << "shift " << shift;
      }
    }
  }
}
