// Translations and replaced texts: the built-in languages are complete, a
// texts file is refused line by line for what the stub could not show, and
// the stub takes the right row of a texts block and only texts it can use.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "container/messages.h"
#include "container/texts.h"
#include "fake_ui.h"
#include "guarded.h"
#include "platform/platform_posix_test.h"
#include "texts.h"

using namespace mksfx;

namespace {

class TextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fake.Reset();
    PosixResetPlatform();
    ASSERT_EQ(RunGuarded([] { UnpackMessageTable(); }), 0);
  }
  // The catalogue stays for the tests that follow; the texts go.
  void TearDown() override {
    ReleaseReplacedTexts();
    PosixResetPlatform();
  }
  static void Apply(const Bytes& block, u16 language) { ApplyReplacedTexts(block.data(), (u32)block.size(), language); }
  static std::string Dialog(u32 dialog, u32 control) {
    u32 cursor = 0, c;
    const char* text;
    while (NextDialogText(dialog, &cursor, &c, &text))
      if (c == control) return text;
    return "(none)";
  }
};

TEST(Translations, EveryLanguageHasEveryKeyWithItsPlaceholders) {
  // BuiltInTexts refuses a text whose placeholders differ from the English.
  const TextSections& texts = BuiltInTexts();
  ASSERT_EQ(texts.size(), Languages().size());
  EXPECT_EQ(texts.count(""), 0u) << "no text outside a language section";
  for (const Language& language : Languages()) {
    ASSERT_EQ(texts.count(language.code), 1u) << language.code;
    const auto& section = texts.at(language.code);
    for (const TextKey& key : TextKeys()) {
      auto text = section.find(key.name);
      ASSERT_NE(text, section.end()) << language.code << " lacks " << key.name;
      EXPECT_TRUE(SamePlaceholders(EnglishText(key).c_str(), text->second.c_str())) << language.code << " " << key.name;
      if (std::string(key.name) == "CAPTION") EXPECT_EQ(text->second, "Ambrel Self-Extractor") << language.code;
    }
    EXPECT_EQ(section.size(), TextKeys().size()) << language.code;
  }
  std::set<u32> numbers;
  for (const TextKey& key : TextKeys()) EXPECT_TRUE(numbers.insert(key.number).second) << key.name;
}

TEST(TextsFile, RefusalsNameTheLine) {
  const struct {
    const char* content;
    const char* message;
  } cases[] = {
      {"# comment\n\nNO_SUCH_KEY=x\n", "t.txt:3: unknown key NO_SUCH_KEY"},
      {"UNZIPPED_COUNT=%s files\n", "t.txt:1: the text of UNZIPPED_COUNT must keep the placeholders"},
      {"UNZIPPED_COUNT=%d %d files\n", "t.txt:1: the text of UNZIPPED_COUNT must keep"},
      {"ABOUT=100%\n", "t.txt:1: the text of ABOUT must keep"},
      {"UNZIP_BUTTON=\xC3\x28\n", "t.txt:1: the text of UNZIP_BUTTON is not UTF-8"},
      {"[de]\nUNZIP_BUTTON=\xED\xA0\x80\n", "t.txt:2: the text of UNZIP_BUTTON is not UTF-8"},
      {"UNZIP_BUTTON=a\n[xx]\n", "t.txt:2: unknown language [xx]"},
      {"UNZIP_BUTTON\n", "t.txt:1: not a KEY=TEXT line"},
      {"[de]\nHELP_BUTTON=a\nHELP_BUTTON=b\n", "t.txt:3: HELP_BUTTON is given twice (first on line 2)"},
  };
  for (const auto& c : cases) {
    try {
      ParseTexts(c.content, "t.txt");
      ADD_FAILURE() << "accepted: " << c.content;
    } catch (const BuildError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // The limit counts bytes of UTF-8: 40 three-byte characters fit a label,
  // 41 do not.
  std::string kana;
  for (int i = 0; i < 40; i++) kana += "\xE3\x81\x82";
  EXPECT_NO_THROW(ParseTexts("CLOSE_BUTTON=" + kana + "\n", "t.txt"));
  EXPECT_THROW(ParseTexts("CLOSE_BUTTON=" + kana + "\xE3\x81\x82\n", "t.txt"), BuildError);

  // What is accepted: a byte-order mark, CRLF lines, escapes, sections.
  TextSections s = ParseTexts("\xEF\xBB\xBFUNZIP_BUTTON=Go\r\n[DE]\r\nNO_ARCHIVER=a\\nb \\\\ c\r\n", "t.txt");
  EXPECT_EQ(s[""]["UNZIP_BUTTON"], "Go");
  EXPECT_EQ(s["de"]["NO_ARCHIVER"], "a\nb \\ c");
}

TEST_F(TextsTest, TheStubTakesTheRowOfTheUsersLanguage) {
  TextsRequest request;
  request.languages = LanguageList("de,ja");
  request.replaced = ParseTexts("UNZIP_BUTTON=&Go\n[ja]\nUNZIP_BUTTON=&Los\n", "t.txt");
  Bytes block = BuildTextsBlock(request);
  const std::string de = BuiltInTexts().at("de").at("UNZIPPED_COUNT");
  const struct {
    u16 language;
    std::string count, button;
  } cases[] = {
      {0x0407, de, "&Go"},                                        // German (Germany)
      {0x0807, de, "&Go"},                                        // German (Switzerland): its primary language
      {0x0411, BuiltInTexts().at("ja").at("UNZIPPED_COUNT"), "&Los"},
      {0x040C, "%d file(s) unzipped successfully", "&Go"},       // French: not stored, English with the file's texts
  };
  for (const auto& c : cases) {
    Apply(block, c.language);
    EXPECT_EQ(MessageText(MSG_UNZIPPED_COUNT), c.count) << std::hex << c.language;
    EXPECT_EQ(Dialog(kDialogMain, 1), c.button) << std::hex << c.language;
  }
  ReleaseReplacedTexts();
  EXPECT_STREQ(MessageText(MSG_UNZIPPED_COUNT), "%d file(s) unzipped successfully");

  // --language: one row for every system.
  request = TextsRequest();
  request.only = "fr";
  Apply(BuildTextsBlock(request), 0x0411);
  EXPECT_EQ(MessageText(MSG_ABORT_QUESTION), BuiltInTexts().at("fr").at("ABORT_QUESTION"));

  // Nothing but English: no block at all.
  request = TextsRequest();
  request.languages = LanguageList("en");
  EXPECT_TRUE(BuildTextsBlock(request).empty());
  EXPECT_TRUE(BuildTextsBlock(TextsRequest()).empty());
}

TEST_F(TextsTest, TheStubKeepsEnglishForTextsItCannotUse) {
  // A code page of Latin-1 (Windows 9x): German shows, Japanese does not.
  PosixSetLatin1Only(true);
  TextsRequest request;
  request.languages = LanguageList("de,ja");
  Bytes block = BuildTextsBlock(request);
  Apply(block, 0x0407);
  EXPECT_EQ(MessageText(MSG_UNZIPPING), BuiltInTexts().at("de").at("UNZIPPING"));
  Apply(block, 0x0411);
  EXPECT_STREQ(MessageText(MSG_UNZIPPING), "Unzipping %s");
  EXPECT_EQ(Dialog(kDialogMain, 1), "(none)");
  PosixSetLatin1Only(false);

  // Texts the builder would refuse, as a made-up file could carry them:
  // other placeholders, a number without a text, a dialog of no use.
  request = TextsRequest();
  request.replaced[""]["UNZIPPED_COUNT"] = "%s%s%s%s";
  request.replaced[""]["ABOUT"] = "100% sure";
  request.replaced[""]["UNZIPPING"] = "Working on %s";
  Apply(BuildTextsBlock(request), 0x0409);
  EXPECT_STREQ(MessageText(MSG_UNZIPPED_COUNT), "%d file(s) unzipped successfully");
  EXPECT_STREQ(MessageText(MSG_ABOUT), BuiltInText(MSG_ABOUT));
  EXPECT_STREQ(MessageText(MSG_UNZIPPING), "Working on %s");

  // A damaged block changes nothing; every cut of a good one is read safely.
  request = TextsRequest();
  request.languages = LanguageList("ru");
  block = BuildTextsBlock(request);
  for (size_t cut = 0; cut < block.size(); cut++) {
    ApplyReplacedTexts(block.data(), (u32)cut, 0x0419);
    EXPECT_EQ(ChooseTextsRow(block.data(), (u32)cut, 0x0419) >= 0, cut >= kTextsHeaderSize + kTextsRowSize);
  }
  Bytes bad = block;
  bad[15] = 0xFF;  // an unpacked length past the limit
  Apply(bad, 0x0419);
  EXPECT_STREQ(MessageText(MSG_UNZIPPING), "Unzipping %s");
}

TEST(TextsBlock, ReadsBackWhatWasStored) {
  TextsRequest request;
  request.languages = LanguageList("all");
  request.replaced = ParseTexts("[ko]\nHELP_BUTTON=?\n", "t.txt");
  std::vector<StoredLanguage> rows = ReadTextsBlock(BuildTextsBlock(request));
  ASSERT_EQ(rows.size(), Languages().size() - 1) << "every language but English, which the stub has";
  for (const StoredLanguage& row : rows) {
    const Language* language = nullptr;
    for (const Language& l : Languages())
      if (l.id == row.id) language = &l;
    ASSERT_NE(language, nullptr) << row.id;
    std::string expect = std::string(language->code) == "ko" ? "?" : BuiltInTexts().at(language->code).at("HELP_BUTTON");
    EXPECT_EQ(row.texts.at("HELP_BUTTON"), expect) << language->code;
  }
  EXPECT_THROW(LanguageList("de,xx"), BuildError);
}

}  // namespace
