// Entry names marked as UTF-8 (general purpose bit 11, or a Unicode Path
// extra field whose CRC-32 matches the raw name), over the POSIX platform,
// whose paths are UTF-8 like the wide-character calls of Windows NT; with
// PosixSetLatin1Only it stands for Windows 9x and its ANSI code page.
#include <zlib.h>

#include "extract_harness.h"
#include "rt/utf8.h"

using zipb::Bytes;
using zipb::EntryOptions;
using zipb::ToBytes;
using zipb::ZipBuilder;

namespace {

const std::string kCafe = "caf\xC3\xA9.txt";                    // U+00E9
const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC.txt";   // two CJK characters

// A Unicode Path field: version 1, the CRC-32 of rawName, the UTF-8 name.
Bytes UnicodePath(const std::string& rawName, const std::string& utf8, uint8_t version = 1) {
  uint32_t crc = (uint32_t)crc32(0, (const Bytes::value_type*)rawName.data(), (uInt)rawName.size());
  Bytes field = {0x75, 0x70, (uint8_t)(5 + utf8.size()), (uint8_t)((5 + utf8.size()) >> 8), version,
                 (uint8_t)crc, (uint8_t)(crc >> 8), (uint8_t)(crc >> 16), (uint8_t)(crc >> 24)};
  field.insert(field.end(), utf8.begin(), utf8.end());
  return field;
}

EntryOptions Utf8Flag() {
  EntryOptions o;
  o.flags = 0x800;
  return o;
}

EntryOptions WithExtra(const Bytes& extra) {
  EntryOptions o;
  o.extra = extra;
  return o;
}

TEST(Utf8Text, DecodesStrictlyAndEncodesBack) {
  struct Case {
    const char* text;
    int units;  // -1: invalid
  } cases[] = {
      {"plain", 5},
      {"caf\xC3\xA9", 4},
      {"\xF0\x9F\x98\x80", 2},   // a surrogate pair
      {"\xC0\xAF", -1},          // overlong "/"
      {"\xE0\x80\xAE", -1},      // overlong "."
      {"\xED\xA0\x80", -1},      // a surrogate
      {"\xF4\x90\x80\x80", -1},  // above U+10FFFF
      {"\xC3", -1},              // cut short
      {"\x80x", -1},             // a stray continuation byte
  };
  for (const Case& c : cases) {
    u16 wide[16];
    EXPECT_EQ(Utf8ToUtf16(c.text, wide, 16), c.units) << c.text;
    if (c.units < 0) continue;
    char back[32];
    ASSERT_TRUE(Utf16ToUtf8(wide, back, sizeof back));
    EXPECT_STREQ(back, c.text);
  }
  u16 wide[4];
  EXPECT_EQ(Utf8ToUtf16("abcd", wide, 4), -1) << "no room for the terminator";
  char small[4];
  const u16 text[] = {0x61, 0xE9, 0x62, 0};
  EXPECT_FALSE(Utf16ToUtf8(text, small, sizeof small));
  EXPECT_STREQ(small, "a\xC3\xA9") << "cut at a character boundary and terminated";
}

class Utf8Names : public ExtractHarness {};

TEST_F(Utf8Names, MarkedNamesAreWrittenAsUtf8AndUnmarkedOnesAsTheyAre) {
  ZipBuilder z;
  z.Local(kCafe, ToBytes("flag"), Utf8Flag());
  z.Local("dir/" + kJapanese, ToBytes("nested"), Utf8Flag());
  // A raw DOS name with a matching Unicode Path field.
  z.Local("na\x8Bve.txt", ToBytes("field"), WithExtra(UnicodePath("na\x8Bve.txt", "na\xC3\xAFve.txt")));
  // A stale field (its CRC is of another name) and one of an unknown version are ignored.
  z.Local("stale.txt", ToBytes("stale"), WithExtra(UnicodePath("other.txt", "wrong.txt")));
  z.Local("v2.txt", ToBytes("v2"), WithExtra(UnicodePath("v2.txt", "wrong2.txt", 2)));
  z.Local("raw\xE9.txt", ToBytes("raw"));  // unmarked: the bytes as they are
  z.End(6);
  EXPECT_EQ(Run(z), 0) << LastBox();
  EXPECT_EQ(Out(kCafe), "flag");
  EXPECT_EQ(Out("dir/" + kJapanese), "nested");
  EXPECT_EQ(Out("na\xC3\xAFve.txt"), "field");
  EXPECT_EQ(Out("stale.txt"), "stale");
  EXPECT_EQ(Out("v2.txt"), "v2");
  EXPECT_EQ(Out("raw\xE9.txt"), "raw");
}

// The name rules apply to the name that is used: the Unicode Path name, and
// the strict decoding keeps an overlong "/" or "." from hiding a climb.
TEST_F(Utf8Names, RulesApplyToTheDecodedName) {
  struct Case {
    std::string raw;
    EntryOptions options;
    std::string shown;
  } cases[] = {
      {"fine.txt", WithExtra(UnicodePath("fine.txt", "../up.txt")), "../up.txt"},
      {"fine2.txt", WithExtra(UnicodePath("fine2.txt", "caf\xC3\xA9/CON")), "caf\xC3\xA9/CON"},
      {"a\xC0\xAF..\xC0\xAFx", Utf8Flag(), "a\xC0\xAF..\xC0\xAFx"},
      {"bad\xC3.txt", Utf8Flag(), "bad\xC3.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    fs::remove_all(outHost);
    Fake.Reset();
    ZipBuilder z;
    z.Local("first.txt", ToBytes("harmless"));
    z.Local(c.raw, ToBytes("payload"), c.options);
    z.End(2);
    EXPECT_EQ(Run(z), ABORT_FAILED);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Unsafe file name in Zip: " + c.shown +
                                                   " - unzip operation cancelled."});
    EXPECT_EQ(FilesBelowRoot(), std::set<std::string>{});
  }
}

// Without wide-character calls a UTF-8 name is converted to the ANSI code
// page (Latin-1 here) at the system's edge; a name it cannot hold ends the
// run before anything of the entry exists, and the run lands nothing, not
// even the names before it.
TEST_F(Utf8Names, WithoutWideCallsNamesAreConvertedOrRefused) {
  PosixSetLatin1Only(true);
  ZipBuilder z;
  z.Local(kCafe, ToBytes("latin"), Utf8Flag());
  z.Local("na\xEFve.txt", ToBytes("ansi"));
  z.Local(kJapanese, ToBytes("never"), Utf8Flag());
  z.End(3);
  EXPECT_EQ(Run(z), ABORT_FAILED);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The file name ??.txt cannot be written with this system's "
                                                 "code page - unzip operation cancelled."});
  EXPECT_EQ(FilesBelowRoot(), std::set<std::string>{});
}

}  // namespace
