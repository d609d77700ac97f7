// The absolute, normalised paths that "\\?\" needs (rt/long_path.h).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rt/long_path.h"

namespace {

TEST(NormalisePath, MakesAbsoluteNormalisedPaths) {
  struct Case {
    const char* path;
    const char* current;
    const char* expected;  // null: refused
  } cases[] = {
      {"C:\\a\\b", "D:\\x", "C:\\a\\b"},
      {"c:/a//b/./c\\", "D:\\x", "c:\\a\\b\\c"},
      {"C:\\a\\..\\..\\..\\b", "D:\\x", "C:\\b"},  // never above the drive
      {"C:\\", "D:\\x", "C:\\"},
      {"C:\\a\\..", "D:\\x", "C:\\"},
      {"C:\\name. \\x.txt . ", "D:\\x", "C:\\name\\x.txt"},  // as Windows cuts them
      {"C:\\a\\...\\b", "D:\\x", nullptr},
      {"C:\\a\\ . \\b", "D:\\x", nullptr},
      {"out\\f\xC3\xA9", "D:\\x\\y", "D:\\x\\y\\out\\f\xC3\xA9"},
      {"..\\..\\..\\out", "D:\\x\\y", "D:\\out"},
      {"\\top", "D:\\x\\y", "D:\\top"},
      {"D:rel", "d:\\x", "d:\\x\\rel"},  // the current folder of its own drive
      {"E:rel", "D:\\x", "E:\\rel"},
      {"E:rel", "\\\\srv\\share\\x", "E:\\rel"},
      {"rel", "\\\\srv\\share\\x", "\\\\srv\\share\\x\\rel"},
      {"\\\\srv\\share\\..\\..\\a", "C:\\", "\\\\srv\\share\\a"},  // never above the share
      {"//srv/share", "C:\\", "\\\\srv\\share"},
      {"\\\\srv", "C:\\", nullptr},
      {"\\\\srv\\", "C:\\", nullptr},
      {"\\\\..\\share\\a", "C:\\", nullptr},
      {"\\\\?\\C:\\a\\.\\b", "D:\\x", "C:\\a\\b"},
      {"\\\\?\\UNC\\srv\\share\\a", "D:\\x", "\\\\srv\\share\\a"},
      {"rel", "not absolute", nullptr},
      {"", "D:\\x", "D:\\x"},
  };
  for (const Case& c : cases) {
    // 64 bytes is enough for every expected result in the table, so any false here comes from the
    // path and not from the buffer size.
    char out[64];
    bool ok = NormalisePath(c.path, c.current, out, sizeof out);
    EXPECT_EQ(ok, c.expected != nullptr) << c.path;
    if (ok && c.expected) EXPECT_STREQ(out, c.expected) << c.path;
  }
}

// The documented size is always enough; a smaller one is refused, never
// written past.
TEST(NormalisePath, StaysInsideItsBuffer) {
  const char* path = "sub\\..\\name\\x.txt";
  const char* current = "C:\\folder";
  // The result is 20 characters ("C:\folder\name\x.txt"). The buffer here is 17 + 9 + 4 = 30
  // bytes.
  std::string enough(std::strlen(path) + std::strlen(current) + 4, '#');
  ASSERT_TRUE(NormalisePath(path, current, &enough[0], (u32)enough.size()));
  std::string expected = "C:\\folder\\name\\x.txt";
  EXPECT_EQ(std::string(enough.c_str()), expected);
  // Every size up to 20 is refused, because 20 leaves no room for the terminator. The 8 '#' bytes
  // after each given size must stay as they were.
  for (u32 size = 0; size <= expected.size(); size++) {
    std::string buffer(size + 8, '#');
    EXPECT_FALSE(NormalisePath(path, current, &buffer[0], size)) << size;
    EXPECT_EQ(buffer.substr(size), std::string(8, '#')) << size;
  }
}

}  // namespace
