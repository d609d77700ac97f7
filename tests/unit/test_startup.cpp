// The portable start-up sequence on synthetic self-extractors (a fake stub
// with the executable's entry point, an optional text block and an empty
// archive), with the scripted user interface standing in for every box and
// for the main dialog: the order of the checks, the boxes they show and the
// exit code each path ends with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "container/container.h"
#include "container/messages.h"
#include "container/settings.h"
#include "extract/state.h"
#include "fake_ui.h"
#include "platform/platform_posix_test.h"
#include "rt/abort.h"

namespace {

const u32 kPeAt = 0x80;
const u32 kEntryPoint = 0x1234;
const u32 kSettingsAt = 0x200;
const u32 kStubEnd = 0x400;
const u32 kWindows98 = 0xC0000A04;     // GetVersion: not NT, 4.10
const u32 kWin32s = 0x80000A03;        // not NT, 3.10
const u32 kNt351 = 0x04213303;         // NT 3.51

void Put32(std::vector<u8>& b, u32 at, u32 v) {
  for (int i = 0; i < 4; i++) b[at + i] = (u8)(v >> (8 * i));
}

std::string TextBlock(const std::string& startup, const std::string& caption, const std::string& info) {
  return std::string("C:\\out") + '\0' + '\0' + startup + '\0' + caption + '\0' + info + '\0';
}

std::string Text(MsgId id) { return MessageText(id); }

class StartupTest : public ::testing::Test {
 protected:
  StubSettingsRecord saved;
  std::string path;

  void SetUp() override {
    saved = StubSettings;
    Fake.Reset();
    PosixResetPlatform();
    path = ::testing::TempDir() + "startup_test_" + std::to_string(getpid()) + ".exe";
    Reset();
  }
  // The state of a process that has not started yet, with this file's path.
  void Reset() {
    ResetStubState();
    StrCopy(Container.ArchivePath, kPathSize, path.c_str());
  }
  void TearDown() override {
    ReleaseArchiveResources();
    StubSettings = saved;
    Reset();
    Fake.Reset();
    std::remove(path.c_str());
  }

  // Writes the self-extractor and sets StubSettings as the builder would.
  void Build(const std::string& textBlock, u32 flags, u32 entryPoint = kEntryPoint, u16 complete = 1) {
    std::vector<u8> file(kStubEnd, 0);
    file[0] = 'M', file[1] = 'Z';
    Put32(file, 60, kPeAt);
    file[kPeAt] = 'P', file[kPeAt + 1] = 'E';
    Put32(file, kPeAt + 40, kEntryPoint);
    StubSettings = saved;
    StubSettings.StubCrc = 0;
    StubSettings.Flags = flags;
    StubSettings.CompleteMarker = complete;
    StubSettings.TextBlockOffset = textBlock.empty() ? 0 : kStubEnd;
    file.insert(file.end(), textBlock.begin(), textBlock.end());
    StubSettings.ArchiveStart = StubSettings.EndRecordOffset = (u32)file.size();
    std::vector<u8> end(22, 0);
    end[0] = 'P', end[1] = 'K', end[2] = 5, end[3] = 6;
    file.insert(file.end(), end.begin(), end.end());
    for (int i = 0; i < 4; i++) StubSettings.EntryPointRva[i] = (u8)(entryPoint >> (8 * i));
    memcpy(&file[kSettingsAt], &StubSettings, sizeof StubSettings);
    std::ofstream(path, std::ios::binary).write((const char*)file.data(), (std::streamsize)file.size());
  }

  i32 Start(const char* tail = "", u32 version = kWindows98) {
    std::string copy = tail;
    return RunStartup(&copy[0], version);
  }
};

// The failures before the unzip: one box each, in the order of the checks,
// and exit code 2 (0 for -info); nothing is unzipped.
TEST_F(StartupTest, ChecksBeforeTheDialogShowOneBoxAndEnd) {
  struct Case {
    const char* name;
    u32 entryPoint;
    u16 complete;
    const char* tail;
    u32 version;
    MsgId message;   // kMessageCount: the info text
    u32 style;
    i32 exitCode;
  };
  const Case cases[] = {
      {"changed entry point", 0x999, 1, "-info", kWindows98, MSG_DAMAGED, MB_OK | MB_ICONHAND, EXIT_FAILED},
      {"-info before the version", kEntryPoint, 0, "x -info y", kWin32s, kMessageCount, MB_OK, EXIT_DONE},
      {"Win32s", kEntryPoint, 0, "", kWin32s, MSG_NEEDS_WIN95, MB_OK, EXIT_FAILED},
      {"not completed", kEntryPoint, 0, "", kWindows98, MSG_INCOMPLETE, MB_OK | MB_ICONHAND, EXIT_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake.Reset();
    Build(TextBlock("", "", "The info"), 0, c.entryPoint, c.complete);
    EXPECT_EQ(Start(c.tail, c.version), c.exitCode);
    ASSERT_EQ(Fake.boxes.size(), 1u);
    EXPECT_EQ(Fake.boxes[0].text, c.message == kMessageCount ? "The info" : Text(c.message));
    EXPECT_EQ(Fake.boxes[0].caption, MessageText(MSG_CAPTION));
    EXPECT_EQ(Fake.boxes[0].style, c.style);
    EXPECT_EQ(Fake.dialogs, 0u);
    ReleaseArchiveResources();
  }
}

// A file that cannot be opened aborts start-up: the header-corrupt box and 2;
// so does an abort that reaches start-up's target from the unzip.
TEST_F(StartupTest, AnAbortDuringStartupEndsWithItsExitCode) {
  EXPECT_EQ(Start(), EXIT_FAILED);
  ASSERT_EQ(Fake.boxes.size(), 1u);
  EXPECT_EQ(Fake.boxes[0].text, MessageText(MSG_HEADER_CORRUPT));

  for (i32 code : {ABORT_CANCELLED, ABORT_FAILED}) {
    Fake.Reset();
    Build("", 0);
    Fake.dialog = [code] { UnzipAbort(code); };
    EXPECT_EQ(Start(), ExitCodeForAbort(code));
    ReleaseArchiveResources();
  }
  EXPECT_EQ(ExitCodeForAbort(ABORT_CANCELLED), EXIT_CANCELLED);
  EXPECT_EQ(ExitCodeForAbort(ABORT_FAILED), EXIT_FAILED);
}

// The start-up message: its buttons and caption from the flags; No or Cancel
// ends with 1 before the unzip, any other answer goes on to it.
TEST_F(StartupTest, StartupMessageButtonsCaptionAndAnswers) {
  struct Case {
    u32 flags;
    i32 answer;
    u32 buttons;
    const char* caption;
    i32 exitCode;
    u32 unzips;
  };
  const Case cases[] = {
      {0, IDOK, MB_OK, MessageText(MSG_CAPTION), EXIT_DONE, 1},
      {SFXF_STARTMSG_ASK, IDNO, MB_YESNO, MessageText(MSG_CAPTION), EXIT_CANCELLED, 0},
      {SFXF_STARTMSG_ASK, IDYES, MB_YESNO, MessageText(MSG_CAPTION), EXIT_DONE, 1},
      {SFXF_STARTMSG_ASK | SFXF_STARTMSG_OKCANCEL | SFXF_CAPTION, IDCANCEL, MB_OKCANCEL, "Own caption",
       EXIT_CANCELLED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Fake.Reset();
    Reset();
    Build(TextBlock("Hello", "Own caption", ""), c.flags);
    Fake.Answer({c.answer});
    EXPECT_EQ(Start(), c.exitCode);
    ASSERT_EQ(Fake.boxes.size(), 1u);
    EXPECT_EQ(Fake.boxes[0].text, "Hello");
    EXPECT_EQ(Fake.boxes[0].caption, c.caption);
    EXPECT_EQ(Fake.boxes[0].style, MB_TASKMODAL | c.buttons);
    EXPECT_EQ(Fake.dialogs, c.unzips);
    ReleaseArchiveResources();
  }
}

// What the unzip finds: the flags taken over, the folder variables expanded
// and the switches read (NT 3.51 is allowed); afterwards the archive is
// closed and the catalogue released.  A silent run only reports the start-up
// message and goes on.
TEST_F(StartupTest, TheUnzipGetsTheFlagsAndSwitches) {
  setenv("AMBREL_STARTUP_TEST", "D:\\from-env", 1);
  std::string block = std::string("%AMBREL_STARTUP_TEST%\\out") + '\0' + '\0' + '\0' + '\0' + '\0';
  Build(block, SFXF_AUTO | SFXF_OVERWRITE | SFXF_PASSWORD | SFXF_EXPAND_FOLDER);
  bool autoMode = false, overwrite = false;
  std::string folder;
  Fake.dialog = [&] {
    autoMode = Options.AutoMode, overwrite = Options.OverwriteFiles;
    folder = Container.UnzipToFolder;
    Fake.dialogExitCode = EXIT_CANCELLED;
  };
  EXPECT_EQ(Start("", kNt351), EXIT_CANCELLED);
  EXPECT_TRUE(autoMode && overwrite);
  EXPECT_EQ(folder, "D:\\from-env\\out");
  EXPECT_TRUE(Fake.boxes.empty());
  EXPECT_EQ(Container.ArchiveFile, kNoFile);
  EXPECT_EQ(MessageTable, nullptr);

  Reset();
  Fake.Reset();
  Build(block, SFXF_AUTO);
  Fake.dialog = [&] { folder = Container.UnzipToFolder; };
  EXPECT_EQ(Start("/NOAUTO"), EXIT_DONE);
  EXPECT_FALSE(Options.AutoMode);
  EXPECT_EQ(folder, "%AMBREL_STARTUP_TEST%\\out");

  // The silent run unzips (here an empty archive) without the dialog.
  Reset();
  Fake.Reset();
  PosixMapDrive('C', ::testing::TempDir().c_str(), 3);
  Build(TextBlock("Hello", "", ""), SFXF_STARTMSG_ASK);
  EXPECT_EQ(Start("-silent"), EXIT_DONE);
  EXPECT_TRUE(Options.SilentMode);
  ASSERT_EQ(Fake.boxes.size(), 1u);
  EXPECT_EQ(Fake.boxes[0].style, MB_TASKMODAL | MB_OK);
  EXPECT_EQ(Fake.dialogs, 0u);
  unsetenv("AMBREL_STARTUP_TEST");

  // Words after "--" need a program to go to.
  Reset();
  Fake.Reset();
  Build(block, 0);
  EXPECT_EQ(Start("-silent C:\\x -- /norestart"), EXIT_FAILED);
  ASSERT_EQ(Fake.boxes.size(), 1u);
  EXPECT_EQ(Fake.boxes[0].text,
            "No program takes the words after \"--\": /norestart");
  EXPECT_EQ(Fake.dialogs, 0u);

  EXPECT_TRUE(IsVersion4OrLater(kWindows98));
  EXPECT_FALSE(IsVersion4OrLater(kNt351));
}

}  // namespace
