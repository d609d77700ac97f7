// Unattended runs over the POSIX platform and the scripted user interface:
// the answers and console lines of a silent run, the program started after
// unzipping (a shell script stands in for it) and the temporary folder,
// which goes also after a failure.
#include <gtest/gtest.h>

#include "app/startup.h"
#include "app/unattended.h"
#include "extract_harness.h"

using zipb::ToBytes;
using zipb::ZipBuilder;

namespace {

// Records its arguments, one a line, and its current folder, then exits
// with the code in its first argument.
const char kRecorder[] =
    "for a in \"$@\"; do echo \"$a\"; done > ../record.txt\n"
    "pwd > ../cwd.txt\n"
    "exit \"$1\"\n";

class Unattended : public ExtractHarness {
 protected:
  // Opens an archive as start-up does, without running.
  void OpenArchive(const zipb::Bytes& archive) {
    WriteHostFile(archiveHost, archive);
    StrCopy(Container.ArchivePath, kPathSize, archiveHost.c_str());
    Container.ArchiveFile = PlatOpenRead(Container.ArchivePath, false);
  }
  zipb::Bytes RecorderArchive() {
    ZipBuilder zip;
    zip.Local("bin/setup.sh", ToBytes(kRecorder));
    zip.Local("data.txt", ToBytes("data"));
    zip.End(2);
    return zip.bytes;
  }
  std::vector<std::string> RecordedLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// A silent run answers every box with the button that stops and writes the
// text to the console; without a console it stays quiet.
TEST_F(Unattended, SilentBoxesGoToTheConsoleWithTheStoppingAnswer) {
  const struct {
    u32 style;
    i32 answer;
  } cases[] = {{MB_OK | MB_ICONHAND, IDOK},    {MB_OKCANCEL, IDCANCEL}, {MB_YESNO | MB_DEFBUTTON2, IDNO},
               {MB_YESNOCANCEL, IDCANCEL},     {MB_ABORTRETRYIGNORE, IDABORT}};
  Options.SilentMode = true;
  for (const auto& c : cases) EXPECT_EQ(UiMessageBox("Text", MessageText(MSG_CAPTION), c.style), c.answer) << c.style;
  std::string line = std::string(MessageText(MSG_CAPTION)) + ": Text\r\n";
  std::string expected;
  for (u32 i = 0; i < 5; i++) expected += line;
  EXPECT_EQ(PosixConsoleText(), expected);

  PosixSetConsole(false);
  EXPECT_EQ(UiMessageBox("Text", MessageText(MSG_CAPTION), MB_YESNO), IDNO);
  EXPECT_EQ(PosixConsoleText(), expected);
}

// The silent run: a refused folder or a password gives its message and 2
// without unzipping; a good run overwrites without asking and gives 0.
TEST_F(Unattended, SilentUnzipRefusesOrOverwrites) {
  OpenArchive(RecorderArchive());
  Options.SilentMode = true;
  StubSettings.Flags = SFXF_PASSWORD;
  EXPECT_EQ(SilentUnzip(), EXIT_FAILED);
  EXPECT_EQ(LastBox(), MessageText(MSG_SILENT_PASSWORD));
  EXPECT_FALSE(fs::exists(outHost));

  StubSettings.Flags = 0;
  WriteHostFile(outHost / "data.txt", "old");
  EXPECT_EQ(SilentUnzip(), EXIT_DONE);
  EXPECT_EQ(Out("data.txt"), "data");
}

// The program is the file inside the unzip folder, started there with the
// arguments of the run command; waiting gives its exit code.  A program
// that is missing or would leave the folder gets the message and 2.
TEST_F(Unattended, RunAfterUnzipStartsTheProgramInTheFolder) {
  WriteHostFile(outHost / "bin" / "setup.sh", kRecorder);
  StrCopy(Container.RunCommand, kRunCommandSize, "\"bin/setup.sh\" 7 \"two words\"");
  EXPECT_EQ(RunAfterUnzip(true), 7);
  EXPECT_EQ(RecordedLines(root / "c" / "record.txt"), (std::vector<std::string>{"7", "two words"}));
  EXPECT_EQ(fs::path(RecordedLines(root / "c" / "cwd.txt").at(0)), fs::canonical(outHost));
  EXPECT_EQ(PosixLastRunOptions(), kRunWait | kRunShareConsole);
  EXPECT_TRUE(Fake.boxes.empty());

  // The words after "--" follow the command's own arguments as written; a
  // file built with --run-hidden asks for no window; a run with the dialog
  // does not wait.
  Options.ProgramArguments = "extra \"more words\"";
  StubSettings.Flags = SFXF_RUN_HIDDEN;
  EXPECT_EQ(RunAfterUnzip(true), 7);
  EXPECT_EQ(RecordedLines(root / "c" / "record.txt"),
            (std::vector<std::string>{"7", "two words", "extra", "more words"}));
  EXPECT_EQ(PosixLastRunOptions(), kRunWait | kRunShareConsole | kRunHidden);
  StubSettings.Flags = 0;
  StrCopy(Container.RunCommand, kRunCommandSize, "bin/setup.sh");
  Options.ProgramArguments = "0";
  EXPECT_EQ(RunAfterUnzip(false), 0);
  EXPECT_EQ(PosixLastRunOptions(), 0u);
  Options.ProgramArguments = nullptr;

  const struct {
    const char* command;
    const char* shown;
  } refused[] = {{"missing.sh", "C:\\out\\missing.sh"}, {"..\\out\\bin\\setup.sh 0", "..\\out\\bin\\setup.sh 0"}};
  for (const auto& c : refused) {
    Fake.Reset();
    StrCopy(Container.RunCommand, kRunCommandSize, c.command);
    EXPECT_EQ(RunAfterUnzip(true), EXIT_FAILED) << c.command;
    ASSERT_EQ(Fake.boxes.size(), 1u);
    char expected[kMessageBufferSize];
    FormatText(expected, sizeof expected, MessageText(MSG_CANNOT_RUN), c.shown);
    EXPECT_EQ(Fake.boxes[0].text, expected);
  }
}

// --temp: a new folder below TMP, the program run from it (waited for: the
// run is automatic), then the folder removed; after a failed unzip the
// program does not run and the folder goes all the same.  Without a
// temporary folder nothing is unzipped.
TEST_F(Unattended, TemporaryFolderIsRemovedAfterSuccessAndFailure) {
  fs::create_directories(root / "c" / "tmp");
  setenv("TMP", "C:\\tmp", 1);
  StubSettings.Flags = SFXF_TEMP | SFXF_RUN;
  StrCopy(Container.RunCommand, kRunCommandSize, "bin/setup.sh 3");
  OpenArchive(RecorderArchive());
  Options.SilentMode = true;
  Options.AutoMode = true;
  EXPECT_EQ(UnzipAndRun(), 3);
  EXPECT_EQ(RecordedLines(root / "c" / "tmp" / "record.txt"), (std::vector<std::string>{"3"}));
  EXPECT_EQ(fs::path(RecordedLines(root / "c" / "tmp" / "cwd.txt").at(0)).parent_path(),
            fs::canonical(root / "c" / "tmp"));
  EXPECT_EQ(Container.ArchiveFile, kNoFile);  // closed before the removal

  for (const char* entry : {"record.txt", "cwd.txt"}) fs::remove(root / "c" / "tmp" / entry);
  EXPECT_TRUE(fs::is_empty(root / "c" / "tmp"));

  // A dialog run that failed half-way: what it wrote goes with the folder.
  ResetStubState();
  Fake.dialog = [] {
    std::string file = std::string(Container.UnzipToFolder) + "\\half.txt";
    FileHandle f = PlatCreateNew(file.c_str());
    PlatClose(f);
    Fake.dialogExitCode = EXIT_FAILED;
  };
  EXPECT_EQ(UnzipAndRun(), EXIT_FAILED);
  EXPECT_EQ(Fake.dialogs, 1u);
  EXPECT_TRUE(fs::is_empty(root / "c" / "tmp"));
  EXPECT_FALSE(fs::exists(root / "c" / "record.txt"));

  // Below a drive's root the name has one separator.
  ResetStubState();
  setenv("TMP", "C:\\", 1);
  std::string folder;
  Fake.dialogExitCode = EXIT_DONE;
  Fake.dialog = [&] { folder = Container.UnzipToFolder; };
  EXPECT_EQ(UnzipAndRun(), EXIT_DONE);
  EXPECT_EQ(folder.rfind("C:\\ambrel-", 0), 0u) << folder;

  ResetStubState();
  Fake.Reset();
  setenv("TMP", "Q:\\nowhere", 1);
  unsetenv("TEMP");
  PosixSetWindowsFolder("Q:\\WINDOWS");
  EXPECT_EQ(UnzipAndRun(), EXIT_FAILED);
  EXPECT_EQ(Fake.dialogs, 0u);
  EXPECT_EQ(LastBox(), MessageText(MSG_NO_TEMP_FOLDER));
  unsetenv("TMP");
}

// The clean-up tries again while a file is held, then names what stayed;
// the exit code says so when the program itself succeeded.
TEST_F(Unattended, CleanUpRetriesThenNamesWhatStayed) {
  const char* held = "C:\\out\\sub\\held.txt";
  const struct {
    u32 heldTries;
    i32 programCode;
    i32 exitCode;
    bool gone;
  } cases[] = {{3, 0, 0, true}, {1000, 0, EXIT_LEFT_OVER, false}, {1000, 5, 5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heldTries);
    Fake.Reset();
    PosixResetPlatform();
    PosixMapDrive('C', (root / "c").c_str(), 3);
    WriteHostFile(outHost / "sub" / "held.txt", "x");
    PosixHoldFile(held, c.heldTries);
    EXPECT_EQ(RemoveTemporaryFolder(c.programCode), c.exitCode);
    EXPECT_EQ(fs::exists(outHost), !c.gone);
    if (c.gone) {
      EXPECT_TRUE(Fake.boxes.empty());
      EXPECT_EQ(PosixSleptMs(), 3 * 250u);
    } else {
      ASSERT_EQ(Fake.boxes.size(), 1u);
      EXPECT_EQ(Fake.boxes[0].text, "Could not remove the temporary folder C:\\out: " + std::string(held) + " is in use.");
      EXPECT_LE(PosixSleptMs(), 6000u);
    }
  }
}

// LIST, TEST and EXTRACT: a listing and a test write nothing; a test of a
// damaged entry fails with its message; EXTRACT unzips a --temp file where
// asked and never starts its program.
TEST_F(Unattended, ListTestAndExtract) {
  ZipBuilder zip;
  zip.Local("dir/", {});
  zip.Local("a.txt", ToBytes("alpha"));
  zip.Local("dir/b.txt", ToBytes(std::string(3000, 'b')));
  zip.End(3);
  OpenArchive(zip.bytes);
  Options.SilentMode = true;
  Options.Command = COMMAND_LIST;
  EXPECT_EQ(SilentUnzip(), EXIT_DONE);
  std::string listing = PosixConsoleText();
  EXPECT_NE(listing.find("          0  "), std::string::npos) << listing;
  EXPECT_NE(listing.find("          5  "), std::string::npos) << listing;
  EXPECT_NE(listing.find("       3000  "), std::string::npos) << listing;
  EXPECT_NE(listing.find(" dir/b.txt\r\n"), std::string::npos) << listing;
  EXPECT_FALSE(fs::exists(outHost));

  // Without a console the same lines come in one box.
  PosixSetConsole(false);
  PlatSeek(Container.ArchiveFile, 0, kSeekSet);
  SilentUnzip();
  ASSERT_EQ(Fake.boxes.size(), 1u);
  EXPECT_EQ(Fake.boxes[0].text, listing);
  EXPECT_TRUE(Options.SilentMode);
  PosixSetConsole(true);

  Options.Command = COMMAND_TEST;
  PlatSeek(Container.ArchiveFile, 0, kSeekSet);
  EXPECT_EQ(SilentUnzip(), EXIT_DONE);
  EXPECT_NE(std::string(PosixConsoleText()).find("2 file(s) tested, no errors"), std::string::npos);
  EXPECT_FALSE(fs::exists(outHost));

  zipb::Bytes damaged = zip.bytes;
  damaged[zip.layout[1].data + 1] ^= 1;
  PlatClose(Container.ArchiveFile);
  OpenArchive(damaged);
  EXPECT_EQ(SilentUnzip(), EXIT_FAILED);
  EXPECT_NE(LastBox().find("ZIP damaged: file a.txt: Bad CRC"), std::string::npos) << LastBox();
  EXPECT_FALSE(fs::exists(outHost));

  PlatClose(Container.ArchiveFile);
  OpenArchive(RecorderArchive());
  StubSettings.Flags = SFXF_TEMP | SFXF_RUN;
  StrCopy(Container.RunCommand, kRunCommandSize, "bin/setup.sh 0");
  Options.Command = COMMAND_EXTRACT;
  EXPECT_EQ(UnzipAndRun(), EXIT_DONE);
  EXPECT_EQ(Out("data.txt"), "data");
  EXPECT_FALSE(fs::exists(root / "c" / "record.txt"));
}

// Elevated: the temporary folder goes below the Windows folder's TEMP and
// must read back private before anything is unzipped into it.
TEST_F(Unattended, ElevatedRunsUseAPrivateFolder) {
  setenv("TMP", "C:\\tmp", 1);
  fs::create_directories(root / "c" / "tmp");
  PosixSetWindowsFolder("C:\\WINDOWS");
  StubSettings.Flags = SFXF_TEMP | SFXF_RUN;
  StrCopy(Container.RunCommand, kRunCommandSize, "bin/setup.sh 0");
  fs::create_directories(root / "c" / "WINDOWS");
  PosixSetElevated(true, kPrivateMade);
  std::string folder;
  Fake.dialog = [&] { folder = Container.UnzipToFolder; };
  EXPECT_EQ(UnzipAndRun(), EXIT_DONE);
  EXPECT_EQ(folder.rfind("C:\\WINDOWS\\TEMP\\ambrel-", 0), 0u) << folder;
  EXPECT_TRUE(fs::is_empty(root / "c" / "WINDOWS" / "TEMP"));
  EXPECT_TRUE(fs::is_empty(root / "c" / "tmp"));

  // A system that keeps no access lists: the user's temporary folder, as
  // without elevation.
  ResetStubState();
  PosixSetElevated(true, kPrivateUnsupported);
  EXPECT_EQ(UnzipAndRun(), EXIT_DONE);
  EXPECT_EQ(folder.rfind("C:\\tmp\\ambrel-", 0), 0u) << folder;

  ResetStubState();
  Fake.Reset();
  PosixSetElevated(true, kPrivateFailed);
  EXPECT_EQ(UnzipAndRun(), EXIT_FAILED);
  EXPECT_EQ(Fake.dialogs, 0u);
  ASSERT_EQ(Fake.boxes.size(), 1u);
  EXPECT_EQ(Fake.boxes[0].text.rfind("Cannot make a folder only administrators can change: C:\\WINDOWS\\TEMP\\ambrel-",
                                     0),
            0u);
  EXPECT_TRUE(fs::is_empty(root / "c" / "WINDOWS" / "TEMP"));
  unsetenv("TMP");
}

// A dialog that cannot be shown is a failure with its message, never a
// quiet success.
TEST_F(Unattended, ADialogThatCannotBeShownFails) {
  Fake.dialogFails = true;
  EXPECT_EQ(UnzipAndRun(), EXIT_FAILED);
  EXPECT_EQ(LastBox(), MessageText(MSG_NO_MEMORY));
}

// Folder variables: set ones are replaced, unknown ones stay as written, a
// result too long for the folder is cut to whole characters.
TEST_F(Unattended, ExpandDefaultFolder) {
  setenv("AMBREL_UNATTENDED", "D:\\base", 1);
  std::string longValue(300, 'x');
  setenv("AMBREL_UNATTENDED_LONG", longValue.c_str(), 1);
  const struct {
    const char* folder;
    std::string expanded;
  } cases[] = {{"%AMBREL_UNATTENDED%\\app", "D:\\base\\app"},
               {"%AMBREL_NOT_SET%\\%AMBREL_UNATTENDED%", "%AMBREL_NOT_SET%\\D:\\base"},
               {"C:\\%AMBREL_UNATTENDED_LONG%", ("C:\\" + longValue).substr(0, kPathSize - 1)}};
  for (const auto& c : cases) {
    StrCopy(Container.UnzipToFolder, kPathSize, c.folder);
    ExpandDefaultFolder();
    EXPECT_EQ(Container.UnzipToFolder, c.expanded) << c.folder;
  }
  unsetenv("AMBREL_UNATTENDED");
  unsetenv("AMBREL_UNATTENDED_LONG");
}

}  // namespace
