// The unzip-to folder (double-byte separators, the temporary folder, "."),
// the dialog's title, intro and Help texts, and the archiver's command line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/archiver_command.h"
#include "app/folder.h"
#include "container/container.h"
#include "container/messages.h"
#include "container/settings.h"
#include "guarded.h"
#include "platform/platform_posix_test.h"

namespace {

// MessageTable is unpacked only while it is still null, so every test after the first reuses the
// same table. MSG_TEMP must read "TEMP" before either fixture trusts the catalogue for its
// expected texts.
bool CatalogueReady() {
  if (!MessageTable) RunGuarded([] { UnpackMessageTable(); });
  return std::string(MessageText(MSG_TEMP)) == "TEMP";
}

// A host folder mapped as drive C:, with TMP and TEMP saved and cleared.
class TempFolderTest : public ::testing::Test {
 protected:
  // The skip comes before mkdtemp, so a skipped test leaves root_ empty, and TearDown then removes
  // nothing. The rest maps drive C: onto the fresh host folder and names C:\WINDOWS as the Windows
  // folder.
  void SetUp() override {
    if (!CatalogueReady()) GTEST_SKIP() << "message catalogue not available";
    // mkdtemp rewrites the X's in place, so the pattern has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/ambrel-folder-XXXXXX";
    root_ = mkdtemp(pattern);
    PosixMapDrive('C', root_.c_str(), 3);
    PosixSetWindowsFolder("C:\\WINDOWS");
    // Only WINDOWS is made, not WINDOWS/TEMP, so FallsBackToTheWindowsTempFolder can see the run
    // create that folder itself.
    mkdir((root_ + "/WINDOWS").c_str(), 0755);
    // With TMP and TEMP both cleared, ChooseTempFolder falls through to the Windows folder unless
    // a test sets one of them.
    Save("TMP", &tmp_);
    Save("TEMP", &temp_);
  }
  // The variables are put back first, so later tests in the process see the environment they
  // started with. The host tree is deleted only when SetUp got as far as mkdtemp.
  void TearDown() override {
    Restore("TMP", tmp_);
    Restore("TEMP", temp_);
    PosixResetPlatform();
    if (!root_.empty()) system(("rm -rf " + root_).c_str());
  }
  // The bool records whether the variable existed at all, apart from its text. An unset TMP and a
  // TMP set to "" are different cases in TakesTheFirstUsableVariable.
  static void Save(const char* name, std::pair<bool, std::string>* slot) {
    const char* v = getenv(name);
    *slot = {v != nullptr, v ? v : ""};
    unsetenv(name);
  }
  // The same pair also drives each test case: false unsets the variable, and true sets it, even to
  // an empty value.
  static void Restore(const char* name, const std::pair<bool, std::string>& slot) {
    if (slot.first) setenv(name, slot.second.c_str(), 1);
    else unsetenv(name);
  }
  // ChooseTempFolder's answer, or "(none)" with the destination unchanged.
  static std::string Choose() {
    // The destination starts as "unchanged". A false return then shows that ChooseTempFolder left
    // it untouched, and the result reads "(none) unchanged".
    char folder[kPathSize] = "unchanged";
    if (!ChooseTempFolder(folder, false)) return std::string("(none) ") + folder;
    return folder;
  }
  // rel is relative to the mapped drive root. For example, "/WINDOWS/TEMP" is checked on the host
  // as root_ + "/WINDOWS/TEMP".
  bool HostIsFolder(const std::string& rel) {
    struct stat st;
    return stat((root_ + rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  std::string root_;
  std::pair<bool, std::string> tmp_, temp_;
};

// The cases cover four behaviours. A trailing separator is dropped except on a drive root ("D:\"
// stays). An empty TMP and an unset TMP both pass on to TEMP. A folder that does not exist yet is
// still taken.
TEST_F(TempFolderTest, TakesTheFirstUsableVariable) {
  struct Case {
    const char* tmp;   // null: unset
    const char* temp;
    const char* chosen;
  } cases[] = {
      {"C:\\WINDOWS\\TEMP\\", "E:\\t", "C:\\WINDOWS\\TEMP"},
      {"D:\\", nullptr, "D:\\"},
      {"D:", nullptr, "D:"},
      {"C:\\does not exist", nullptr, "C:\\does not exist"},   // the run creates it
      {"", "E:\\t", "E:\\t"},
      {nullptr, "E:\\t\\", "E:\\t"},
      {"C:\\\xE6\x97\xA5", "E:\\t", "C:\\\xE6\x97\xA5"},   // any characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmp ? c.tmp : "(unset)");
    // Both variables are set or unset for every case, so a value from the previous case never
    // carries over.
    Restore("TMP", {c.tmp != nullptr, c.tmp ? c.tmp : ""});
    Restore("TEMP", {c.temp != nullptr, c.temp ? c.temp : ""});
    EXPECT_EQ(Choose(), c.chosen);
  }
}

TEST_F(TempFolderTest, RefusesAValueLongerThanAFolderText) {
  // This is 3 plus kPathSize - 4 characters, that is kPathSize - 1, which fills a kPathSize buffer
  // exactly with its terminator. The "y" appended below makes TMP one character too long, so TEMP
  // is taken instead.
  std::string longest = "C:\\" + std::string(kPathSize - 4, 'x');   // the longest folder text
  setenv("TMP", longest.c_str(), 1);
  EXPECT_EQ(Choose(), longest);
  setenv("TMP", (longest + "y").c_str(), 1);
  setenv("TEMP", "E:\\t", 1);
  EXPECT_EQ(Choose(), "E:\\t");
}

TEST_F(TempFolderTest, FallsBackToTheWindowsTempFolder) {
  // Neither variable is set here, so the Windows folder plus "\TEMP" is chosen and made on the
  // host.
  EXPECT_EQ(Choose(), "C:\\WINDOWS\\TEMP");
  EXPECT_TRUE(HostIsFolder("/WINDOWS/TEMP"));
  EXPECT_EQ(Choose(), "C:\\WINDOWS\\TEMP");   // existing now: taken as it is

  // A Windows folder that is a drive root gives "C:\TEMP", with the separator not doubled.
  PosixSetWindowsFolder("C:\\");
  EXPECT_EQ(Choose(), "C:\\TEMP");
  EXPECT_TRUE(HostIsFolder("/TEMP"));

  // A file in the way, or a folder that cannot be made: nothing is chosen.
  PosixSetWindowsFolder("C:\\WINDOWS\\sub");
  mkdir((root_ + "/WINDOWS/sub").c_str(), 0755);
  // A regular file named TEMP stands where the folder would have to be made.
  FILE* f = fopen((root_ + "/WINDOWS/sub/TEMP").c_str(), "w");
  fclose(f);
  EXPECT_EQ(Choose(), "(none) unchanged");
  // SetUp maps only drive C:, so nothing can be made on Q:.
  PosixSetWindowsFolder("Q:\\WINDOWS");
  EXPECT_EQ(Choose(), "(none) unchanged");
  // A 253-character Windows folder leaves the destination unchanged as well.
  PosixSetWindowsFolder(("C:\\" + std::string(250, 'w')).c_str());
  EXPECT_EQ(Choose(), "(none) unchanged");
}

// PrepareUnzipToFolder handles three cases here. "." becomes the process's current folder, a
// relative name stays as written, and an empty folder takes the temporary folder from TMP.
TEST_F(TempFolderTest, PreparesTheFirstFolder) {
  char folder[kPathSize];
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  StrCopy(folder, sizeof folder, ".");
  PrepareUnzipToFolder(folder);
  EXPECT_STREQ(folder, cwd);
  StrCopy(folder, sizeof folder, "Files");
  PrepareUnzipToFolder(folder);
  EXPECT_STREQ(folder, "Files");
  setenv("TMP", "D:\\tmp", 1);
  folder[0] = 0;
  PrepareUnzipToFolder(folder);
  EXPECT_STREQ(folder, "D:\\tmp");
}

// The texts that carry the program's file name.
class DialogTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CatalogueReady()) GTEST_SKIP() << "message catalogue not available";
    // The tests write the global Container and StubSettings.Flags. TearDown copies the saved
    // values back so other tests see them as they were.
    savedContainer_ = Container;
    savedFlags_ = StubSettings.Flags;
  }
  void TearDown() override {
    Container = savedContainer_;
    StubSettings.Flags = savedFlags_;
  }
  void SetName(const std::string& name) {
    // Only the file name varies between tests; the folder part is always "C:\Some folder\".
    StrCopy(Container.ArchivePath, kPathSize, ("C:\\Some folder\\" + name).c_str());
  }
  ContainerState savedContainer_;
  u32 savedFlags_ = 0;
};

// The intro names the file only up to 24 characters. At 25 characters ("x" plus the 24-character
// name) it falls back to the generic "this self-extractor file".
TEST_F(DialogTextTest, IntroNamesFilesUpTo24Characters) {
  char text[300];
  std::string name24 = "abcdefghijklmnopqrst.exe";   // 24 characters
  ASSERT_EQ(name24.size(), 24u);
  SetName(name24);
  FormatIntroText(text, sizeof text);
  EXPECT_EQ(std::string(text), "To unzip all files in " + name24 +
                                   " to the specified folder press the Unzip button.");
  SetName("x" + name24);
  FormatIntroText(text, sizeof text);
  EXPECT_STREQ(text,
               "To unzip all files in this self-extractor file to the specified folder press the Unzip button.");
  // The title always carries the whole name.
  FormatDialogTitle(text, sizeof text);
  EXPECT_EQ(std::string(text), "Ambrel Self-Extractor - x" + name24);
}

// With SFXF_TITLE set, the caption becomes the whole title, and an empty caption gives "Setup".
// With the flag cleared, the usual title with the file name is used even though a caption is
// present.
TEST_F(DialogTextTest, TitleFlagUsesTheCaptionOrSetup) {
  char text[300];
  SetName("setup.exe");
  StubSettings.Flags |= SFXF_TITLE;
  StrCopy(Container.CaptionText, kCaptionSize, "Widget Installer");
  FormatDialogTitle(text, sizeof text);
  EXPECT_STREQ(text, "Widget Installer");
  Container.CaptionText[0] = 0;
  FormatDialogTitle(text, sizeof text);
  EXPECT_STREQ(text, "Setup");
  StubSettings.Flags &= ~SFXF_TITLE;
  StrCopy(Container.CaptionText, kCaptionSize, "Widget Installer");
  FormatDialogTitle(text, sizeof text);
  EXPECT_STREQ(text, "Ambrel Self-Extractor - setup.exe");
}

TEST_F(DialogTextTest, HelpCutsALongNameAndKeepsTheMessage) {
  char text[500 + 8];
  // The Z fill makes any write past the 500 bytes FormatHelpText is given show up at text[500].
  memset(text, 'Z', sizeof text);
  std::string name(240, 'n');
  // The path is written by hand as "C:\" followed by 240 n's, with no folder part.
  Container.ArchivePath[0] = 'C';
  Container.ArchivePath[1] = ':';
  Container.ArchivePath[2] = '\\';
  StrCopy(Container.ArchivePath + 3, kPathSize - 3, name.c_str());
  FormatHelpText(text, 500);
  std::string help = text;
  // Up to 499 characters plus the terminator fit into 500 bytes. The name is shortened, but at
  // least 200 n's and the closing sentence survive.
  EXPECT_LE(help.size(), 499u);
  EXPECT_EQ(text[500], 'Z');
  EXPECT_EQ(help.substr(0, 22), "To unzip all files in ");
  EXPECT_EQ(help.substr(help.size() - 18), "Ambrel or PKUNZIP.");
  EXPECT_LT(help.find(std::string(200, 'n')), help.size());
  // A short name is not cut.
  SetName("setup.exe");
  FormatHelpText(text, 500);
  EXPECT_NE(std::string(text).find("in setup.exe press"), std::string::npos);
}

// Whatever follows the program part of the registered command is replaced by the quoted archive
// path. With zipVolume set, the path's extension becomes .zip, as in SETUP.EXE to SETUP.zip. A
// quote that never closes is treated like an unquoted path and cut at the first blank.
TEST(BuildArchiverCommand, ReplacesTheArgumentsWithTheQuotedPath) {
  struct Case {
    const char* registered;
    bool zipVolume;
    const char* command;
  } cases[] = {
      {"C:\\Amb\\amb.exe \"%1\"", false, "C:\\Amb\\amb.exe \"C:\\In\\SETUP.EXE\""},
      {"C:\\Amb\\amb.exe", false, "C:\\Amb\\amb.exe \"C:\\In\\SETUP.EXE\""},
      {"C:\\Amb\\amb.exe %1", true, "C:\\Amb\\amb.exe \"C:\\In\\SETUP.zip\""},
      // A quoted program path is kept whole; an unquoted one is cut.
      {"\"C:\\Program Files\\amb.exe\" \"%1\"", false,
       "\"C:\\Program Files\\amb.exe\" \"C:\\In\\SETUP.EXE\""},
      {"C:\\Program Files\\amb.exe \"%1\"", false, "C:\\Program \"C:\\In\\SETUP.EXE\""},
      {"\"C:\\never closed x", false, "\"C:\\never \"C:\\In\\SETUP.EXE\""},
  };
  for (const Case& c : cases) {
    // Zero-filled so each case starts from an empty buffer before the registered command is copied
    // in.
    char command[kArchiverCommandSize] = {};
    StrCopy(command, sizeof command, c.registered);
    EXPECT_TRUE(BuildArchiverCommand(command, "C:\\In\\SETUP.EXE", c.zipVolume));
    EXPECT_STREQ(command, c.command) << c.registered;
  }
}

TEST(BuildArchiverCommand, RefusesACommandThatWouldNotFit) {
  // Program part 200, blank, quotes and terminator: a path of 60 fills the
  // 264 bytes exactly, 61 does not fit.
  std::string program(200, 'p');
  // Each pass fills the whole block with 'Z' first. A command that fits is built in place; one
  // that does not leaves an empty string. In both cases the 8 bytes past kArchiverCommandSize must
  // keep their 'Z'.
  for (u32 pathLength : {60u, 61u}) {
    char block[kArchiverCommandSize + 8];
    memset(block, 'Z', sizeof block);
    StrCopy(block, kArchiverCommandSize, (program + " %1").c_str());
    std::string path(pathLength, 'a');
    bool fits = BuildArchiverCommand(block, path.c_str(), false);
    EXPECT_EQ(fits, pathLength == 60u);
    if (fits) EXPECT_EQ(std::string(block), program + " \"" + path + "\"");
    else EXPECT_STREQ(block, "");
    for (u32 i = kArchiverCommandSize; i < sizeof block; i++) EXPECT_EQ(block[i], 'Z');
  }
}

}  // namespace
