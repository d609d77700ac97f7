// The command line: the tail after the program name, "-info" and the
// AUTO / NOAUTO switch with its folder.
#include <gtest/gtest.h>

#include <string>

#include "app/cmdline.h"
#include "container/container.h"
#include "container/messages.h"
#include "extract/state.h"
#include "guarded.h"
#include "platform/platform_posix_test.h"

namespace {

// The switch words come from the catalogue; unpack it once.
bool CatalogueReady() {
  if (!MessageTable) RunGuarded([] { UnpackMessageTable(); });
  return std::string(MessageText(MSG_AUTO)) == "AUTO" &&
         std::string(MessageText(MSG_NOAUTO)) == "NOAUTO";
}

TEST(CommandTailOf, CutsTheProgramName) {
  struct Case {
    const char* line;
    const char* tail;
  } cases[] = {
      {"\"C:\\Ambrel\\setup.exe\" -auto", " -auto"},   // quoted: the blank stays
      {"setup.exe -auto", "-auto"},                    // unquoted: the blank goes
      {"setup.exe", ""},
      {"\"C:\\My Files\\setup.exe\"", ""},
      {"", ""},
      {"\"C:\\setup.exe\"-auto", "-auto"},
      {"setup.exe\t-auto D:\\x", "D:\\x"},             // a tab is no separator
      {"\"C:\\never closed -auto", ""},
      {"setup.exe  two", " two"},                      // only one terminator goes
  };
  for (const Case& c : cases) {
    std::string line = c.line;
    EXPECT_STREQ(CommandTailOf(&line[0]), c.tail) << c.line;
  }
}

TEST(HasInfoSwitch, FindsTheExactWordOnItsOwn) {
  struct Case {
    const char* tail;
    bool info;
  } cases[] = {
      {"-info", true},         {" -info", true},       {" -auto -info", true},
      {"-info -auto x", true}, {"x-infox", false},     {"-auto D:\\a-info\\b", false},
      {"-auto C:\\my-information", false},            {"-auto C:\\x -info", true},
      {"-informed", false},    {"-info\t", false},     {"-INFO", false},
      {"-Info", false},        {"-inf", false},        {"", false},
      {"/info", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasInfoSwitch(c.tail), c.info) << c.tail;
}

struct ParseCase {
  const char* tail;
  u32 autoBefore;
  u32 autoAfter;
  u32 silentAfter;
  const char* folderAfter;  // "TB" is the text block's folder, kept
  const char* tailAfter;    // null: not checked
};

TEST(ParseCommandLine, FollowsTheFirstSwitch) {
  if (!CatalogueReady()) GTEST_SKIP() << "message catalogue not available";
  const ParseCase cases[] = {
      {"", 0, 0, 0, "TB", nullptr},
      {"", 1, 1, 0, "TB", nullptr},
      {"D:\\Out more", 1, 1, 0, "TB", nullptr},
      {"-auto", 0, 1, 0, "TB", "-AUTO"},
      {"/AUTO", 0, 1, 0, "TB", nullptr},
      {"-Auto", 0, 1, 0, "TB", nullptr},
      // The folder follows a blank, so it keeps its case.
      {"/auto D:\\Out", 0, 1, 0, "D:\\Out", "/AUTO D:\\Out"},
      {"-auto    D:\\Out", 0, 1, 0, "D:\\Out", nullptr},
      {"/AUTO \"D:\\Out dir\" more", 0, 1, 0, "D:\\Out dir", nullptr},
      {"-auto D:\\My Files\\x y", 0, 1, 0, "D:\\My Files\\x y", nullptr},
      {"-auto \"", 0, 1, 0, "", nullptr},
      {"-auto \"D:\\never closed", 0, 1, 0, "D:\\never closed", nullptr},
      {"-noauto", 1, 0, 0, "TB", "-NOAUTO"},
      {"/NoAuto D:\\x", 1, 0, 0, "TB", nullptr},
      // Prefix matches: whatever is glued to the word is the folder, with
      // bit 0x20 cleared ("." 0x2E becomes 0x0E, '"' 0x22 becomes 0x02).
      {"-automatic", 0, 1, 0, "MATIC", nullptr},
      {"-auto.x", 0, 1, 0, "\x0E" "X", nullptr},
      {"-auto\"d\"", 0, 1, 0, "\x02" "D\x02", nullptr},
      {"-au", 0, 0, 0, "TB", "-au"},
      {"-x -auto", 0, 0, 0, "TB", nullptr},
      {"C:/dir -auto", 0, 0, 0, "TB", nullptr},
      {"-noaut", 1, 1, 0, "TB", nullptr},
      // SILENT reads like AUTO and implies it.
      {"-silent", 0, 1, 1, "TB", "-SILENT"},
      {"/Silent \"D:\\Out dir\" more", 0, 1, 1, "D:\\Out dir", nullptr},
      {"-SILENT D:\\My Files", 0, 1, 1, "D:\\My Files", nullptr},
      {"-silentx", 0, 1, 1, "X", nullptr},
      {"-silen", 0, 0, 0, "TB", nullptr},
      {"-auto -silent", 0, 1, 0, "-silent", nullptr},
      // An unquoted folder ends at its last character that is not a blank
      // or a tab (cmd leaves a blank before a redirection); quoted, the
      // blanks are part of it.
      {"-silent C:\\dir ", 0, 1, 1, "C:\\dir", nullptr},
      {"-auto D:\\My Files \t \t", 0, 1, 0, "D:\\My Files", nullptr},
      {"-auto \"D:\\x \" ", 0, 1, 0, "D:\\x ", nullptr},
      {"-auto    ", 0, 1, 0, "TB", nullptr},
      // EXTRACT reads like SILENT; LIST and TEST take no folder.
      {"-extract D:\\Out ", 0, 1, 1, "D:\\Out", nullptr},
      {"/LIST D:\\Out", 0, 0, 1, "TB", nullptr},
      {"-test", 0, 0, 1, "TB", nullptr},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.tail);
    std::string tail = c.tail;
    Options.AutoMode = c.autoBefore;
    Options.SilentMode = 0;
    StrCopy(Container.UnzipToFolder, kPathSize, "TB");
    EXPECT_EQ(UnattendedSwitch(c.tail) != 0, c.silentAfter == 1);
    ParseCommandLine(&tail[0]);
    EXPECT_EQ(Options.AutoMode, c.autoAfter);
    EXPECT_EQ(Options.SilentMode, c.silentAfter);
    EXPECT_EQ(std::string(Container.UnzipToFolder), c.folderAfter);
    if (c.tailAfter) EXPECT_EQ(tail, c.tailAfter);
  }
  ResetStubState();
}

// The unattended words and what each asks for.
TEST(ParseCommandLine, UnattendedWordsChooseTheCommand) {
  if (!CatalogueReady()) GTEST_SKIP() << "message catalogue not available";
  const struct {
    const char* tail;
    u32 word;
    u8 command;
  } cases[] = {{"-silent", 1, COMMAND_UNZIP}, {"-Extract", 2, COMMAND_EXTRACT}, {"/list", 3, COMMAND_LIST},
               {"-TEST x", 4, COMMAND_TEST},  {"-tes", 0, COMMAND_UNZIP},       {"-auto -list", 0, COMMAND_UNZIP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(UnattendedSwitch(c.tail), c.word);
    std::string tail = c.tail;
    Options.Command = COMMAND_UNZIP;
    ParseCommandLine(&tail[0]);
    EXPECT_EQ(Options.Command, c.command);
  }
  ResetStubState();
}

// "--" as a word of its own outside quotes ends the self-extractor's part;
// the rest is the program's, as written.
TEST(SplitProgramArguments, CutsAtTheDoubleHyphenWord) {
  const struct {
    const char* tail;
    const char* before;
    const char* after;  // null: no "--" word
  } cases[] = {
      {"-silent C:\\x -- /norestart \"two words\"", "-silent C:\\x ", "/norestart \"two words\""},
      {"--", "", ""},
      {" -- \t a", " ", "a"},
      {"-auto \"C:\\a -- b\" -- c", "-auto \"C:\\a -- b\" ", "c"},
      {"-auto C:\\a--b --x", "-auto C:\\a--b --x", nullptr},
      {"-auto C:\\x\t--\ty", "-auto C:\\x\t", "y"},
      {"", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    std::string tail = c.tail;
    const char* after = SplitProgramArguments(&tail[0]);
    EXPECT_STREQ(tail.c_str(), c.before);
    if (c.after) EXPECT_STREQ(after, c.after);
    else EXPECT_EQ(after, nullptr);
  }
}

TEST(ParseCommandLine, CutsALongFolderToWholeCharacters) {
  if (!CatalogueReady()) GTEST_SKIP() << "message catalogue not available";
  ContainerState saved = Container;
  // Unquoted, quoted with the quote past the limit, and a character of
  // UTF-8 that would straddle the buffer's last byte.
  const u32 room = kPathSize - 1;
  std::string plain = "-auto " + std::string(room + 40, 'a');
  std::string quoted = "-auto \"" + std::string(room + 10, 'b') + "\" more";
  std::string utf8 = "-auto " + std::string(room - 1, 'c') + "\xC3\xA9" + "tail";
  ParseCommandLine(&plain[0]);
  EXPECT_EQ(std::string(Container.UnzipToFolder), std::string(room, 'a'));
  ParseCommandLine(&quoted[0]);
  EXPECT_EQ(std::string(Container.UnzipToFolder), std::string(room, 'b'));
  ParseCommandLine(&utf8[0]);
  EXPECT_EQ(std::string(Container.UnzipToFolder), std::string(room - 1, 'c'));
  // The buffer behind the folder is untouched.
  EXPECT_EQ(memcmp(&Container.Signatures, &saved.Signatures, sizeof saved.Signatures), 0);
  Container = saved;
  Options.AutoMode = 0;
}

}  // namespace
