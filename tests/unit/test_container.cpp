// The container's start-up checks on synthetic self-extractors: a fake stub
// (a DOS header whose e_lfanew points at a 248-byte PE header, the settings
// record, filler), a text block and a tiny ZIP archive, with StubSettings set
// in memory the way the builder would have patched them.  Each case runs
// OpenArchive (or CheckEntryPoint) under an armed unwind target and looks at
// what the user would have seen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "container/container.h"
#include "container/messages.h"
#include "container/settings.h"
#include "codec/streams.h"
#include "container/spanned.h"
#include "extract/state.h"
#include "fake_ui.h"
#include "guarded.h"
#include "platform/platform_posix_test.h"

namespace {

const char kHeaderCorrupt[] =
    "Ambrel Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";
const char kDamaged[] =
    "Zip file is damaged, truncated, or has been changed since it was created.   If you downloaded this "
    "file, try downloading again.";

// Where the fake stub keeps its parts.
const u32 kPeAt = 0x80;
const u32 kEntryPoint = 0x1234;
const u32 kSettingsAt = 0x200;
const u32 kStubEnd = 0x400;       // the text block (or the archive) starts here
const u32 kHeadersEnd = kPeAt + kPeHeaderSize;

void Put32(std::vector<u8>& b, u32 at, u32 v) {
  for (int i = 0; i < 4; i++) b[at + i] = (u8)(v >> (8 * i));
}

// An empty ZIP archive: only the end-of-central-directory record.
std::vector<u8> TinyZip() {
  std::vector<u8> zip(22, 0);
  zip[0] = 'P', zip[1] = 'K', zip[2] = 5, zip[3] = 6;
  return zip;
}

// Five NUL-terminated fields.
std::string TextBlock(const std::string& folder, const std::string& startup, const std::string& caption,
                      const std::string& info) {
  return folder + '\0' + "reserved" + '\0' + startup + '\0' + caption + '\0' + info + '\0';
}

class ContainerTest : public ::testing::Test {
 protected:
  StubSettingsRecord saved;
  std::string path;
  std::vector<u8> file;

  void SetUp() override {
    saved = StubSettings;
    Fake.Reset();
    PosixResetPlatform();
    ReleaseArchiveResources();
    ResetStubState();
    // ctest runs every case as its own process, several at once: each
    // process gets its own file.
    path = ::testing::TempDir() + "container_test_" + std::to_string(getpid()) + ".exe";
    StrCopy(Container.ArchivePath, kPathSize, path.c_str());
  }
  void TearDown() override {
    ReleaseArchiveResources();
    PosixResetPlatform();
    StubSettings = saved;
    std::remove(path.c_str());
  }

  // Builds the stub part, the text block (none when empty) and the archive,
  // and sets StubSettings to match.  The file is written by Finish.
  void Build(const std::string& textBlock, u32 flags) {
    file.assign(kStubEnd, 0);
    for (u32 i = kHeadersEnd; i < kStubEnd; i++) file[i] = (u8)(i * 7 + 3);  // "code"
    file[0] = 'M', file[1] = 'Z';
    Put32(file, 60, kPeAt);
    memset(&file[kPeAt], 0, kPeHeaderSize);
    file[kPeAt] = 'P', file[kPeAt + 1] = 'E';
    Put32(file, kPeAt + 40, kEntryPoint);

    StubSettings = saved;
    StubSettings.StubCrc = 0;
    StubSettings.Flags = flags;
    StubSettings.CompleteMarker = 1;
    StubSettings.TextBlockOffset = textBlock.empty() ? 0 : kStubEnd;
    file.insert(file.end(), textBlock.begin(), textBlock.end());
    StubSettings.ArchiveStart = (u32)file.size();
    StubSettings.EndRecordOffset = (u32)file.size();
    std::vector<u8> zip = TinyZip();
    file.insert(file.end(), zip.begin(), zip.end());
    for (int i = 0; i < 4; i++) StubSettings.EntryPointRva[i] = (u8)(kEntryPoint >> (8 * i));
    memcpy(&file[kSettingsAt], &StubSettings, sizeof StubSettings);
  }

  // The CRC-32 the builder records: region [start, ArchiveStart) with the
  // four bytes behind the Signature at sigAt taken as zeros.
  u32 RegionCrc(u32 sigAt) const {
    std::vector<u8> region(file.begin(), file.begin() + StubSettings.ArchiveStart);
    for (u32 i = sigAt + 8; i < sigAt + 12 && i < region.size(); i++) region[i] = 0;
    u32 start = HasFlag(SFXF_CRC_SKIP_HEADERS) ? kHeadersEnd : 0;
    return (u32)crc32(0, region.data() + start, (uInt)(region.size() - start));
  }

  // Records the CRC-32 in memory and in the file's record.
  void Seal(u32 sigAt = kSettingsAt) {
    StubSettings.StubCrc = RegionCrc(sigAt);
    Put32(file, kSettingsAt + kStubCrcFieldOffset, StubSettings.StubCrc);
  }

  void Finish() { std::ofstream(path, std::ios::binary).write((const char*)file.data(), file.size()); }

  i32 Open() {
    Finish();
    return RunGuarded([] { OpenArchive(); });
  }

  // The single box an abort showed.
  void ExpectOneErrorBox(const char* text) {
    ASSERT_EQ(Fake.boxes.size(), 1u);
    EXPECT_EQ(Fake.boxes[0].text, text);
    EXPECT_EQ(Fake.boxes[0].caption, "Ambrel Self-Extractor");
    EXPECT_EQ(Fake.boxes[0].style, (u32)(MB_OK | MB_ICONHAND));
  }
};

TEST_F(ContainerTest, OpensASoundFileAndAssemblesTheSignatures) {
  Build(TextBlock("C:\\out", "", "", "info"), 0);
  Seal();
  ASSERT_EQ(Open(), 0);
  EXPECT_TRUE(Fake.boxes.empty());
  EXPECT_NE(Container.ArchiveFile, kNoFile);
  EXPECT_STREQ(MessageText(MSG_SETUP), "Setup");
  EXPECT_EQ(std::string(Container.Signatures.LocalHeader, 4), std::string("PK\x03\x04", 4));
  EXPECT_EQ(std::string(Container.Signatures.DataDescriptor, 4), std::string("PK\x07\x08", 4));
  EXPECT_EQ(std::string(Container.Signatures.CentralRecord, 4), std::string("PK\x01\x02", 4));
  EXPECT_EQ(std::string(Container.Signatures.EndRecord, 4), std::string("PK\x05\x06", 4));
  EXPECT_EQ(std::string(Container.Signatures.SpanMarker, 4), "PK00");
  EXPECT_EQ(CheckEntryPoint(), 1);

  // Shutdown closes the archive, once (the output file is the run's to close).
  FileHandle archive = Container.ArchiveFile;
  ReleaseArchiveResources();
  EXPECT_EQ(Container.ArchiveFile, kNoFile);
  EXPECT_EQ(fcntl(archive, F_GETFD), -1);
  ReleaseArchiveResources();
}

TEST_F(ContainerTest, MissingArchiveIsHeaderCorrupt) {
  Build("", 0);
  Finish();
  StrCopy(Container.ArchivePath, kPathSize, (path + ".missing").c_str());
  EXPECT_EQ(RunGuarded([] { OpenArchive(); }), ABORT_FAILED);
  ExpectOneErrorBox(kHeaderCorrupt);
  EXPECT_EQ(Container.ArchiveFile, kNoFile);
}

// The self-check: which changes to the file it catches.
TEST_F(ContainerTest, SelfCheckCatchesChangedBytes) {
  const struct {
    const char* what;
    u32 flags;
    bool seal;          // record a CRC (else StubCrc 0: no check)
    i32 changeAt;       // file byte changed after sealing; -1 for none
    bool passes;
  } kCases[] = {
      {"sound file", 0, true, -1, true},
      {"no self-check, changed code", 0, false, 0x300, true},
      {"changed code", 0, true, 0x300, false},
      {"changed DOS header", 0, true, 2, false},
      {"changed text block", 0, true, (i32)kStubEnd + 2, false},
      {"changed last byte of the region", 0, true, -2, false},
      {"changed byte in the archive", 0, true, -3, true},
      {"changed PE checksum (written after the CRC)", 0, true, (i32)(kPeAt + kPeChecksumField), true},
      {"changed byte behind the PE checksum", 0, true, (i32)(kPeAt + kPeChecksumField + 4), false},
      {"header skipped, changed PE header", SFXF_CRC_SKIP_HEADERS, true, kPeAt + 88, true},
      {"header skipped, changed section table", SFXF_CRC_SKIP_HEADERS, true, kHeadersEnd, false},
      {"any StubCrc field contents", 0, true, kSettingsAt + kStubCrcFieldOffset + 1, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Fake.Reset();
    ReleaseArchiveResources();
    Build(TextBlock("", "", "", ""), c.flags);
    if (c.seal) Seal();
    i32 at = c.changeAt == -2 ? (i32)StubSettings.ArchiveStart - 1
             : c.changeAt == -3 ? (i32)StubSettings.ArchiveStart + 10
                                : c.changeAt;
    if (at >= 0) file[at] ^= 0x5A;
    if (c.passes) {
      EXPECT_EQ(Open(), 0);
      EXPECT_TRUE(Fake.boxes.empty());
    } else {
      EXPECT_EQ(Open(), ABORT_FAILED);
      ExpectOneErrorBox(kHeaderCorrupt);
    }
  }
}

// The first Signature in the region marks the record whose StubCrc field is
// zeroed; a Signature that ends exactly at the region's end still counts.
TEST_F(ContainerTest, SelfCheckUsesTheFirstSignature) {
  const u32 kEarlyAt = 0x180;
  Build("", 0);
  memcpy(&file[kEarlyAt], StubSettings.Signature, 8);
  Put32(file, kEarlyAt + 8, 0xA1B2C3D4);
  StubSettings.StubCrc = RegionCrc(kEarlyAt);
  EXPECT_EQ(Open(), 0);
  EXPECT_TRUE(Fake.boxes.empty());

  ReleaseArchiveResources();
  Build("", 0);
  memcpy(&file[kEarlyAt], StubSettings.Signature, 8);
  Put32(file, kEarlyAt + 8, 0xA1B2C3D4);
  Seal(kSettingsAt);  // as if the later record were the one
  EXPECT_EQ(Open(), ABORT_FAILED);
  ExpectOneErrorBox(kHeaderCorrupt);

  // The region ends right behind a Signature: nothing behind it is zeroed.
  ReleaseArchiveResources();
  Fake.Reset();
  Build("", 0);
  file.resize(kSettingsAt + 8);
  StubSettings.ArchiveStart = StubSettings.EndRecordOffset = (u32)file.size();
  std::vector<u8> zip = TinyZip();
  file.insert(file.end(), zip.begin(), zip.end());
  StubSettings.StubCrc = RegionCrc(kSettingsAt);
  EXPECT_EQ(Open(), 0);
  EXPECT_TRUE(Fake.boxes.empty());
}

// A region of several pieces whose first Signature, or its StubCrc field,
// is cut by a piece's end: the field still counts as zeros, and the bytes
// around it still count.
TEST_F(ContainerTest, SelfCheckFindsTheSignatureAcrossPieces) {
  const u32 kLength = 2 * kSelfCheckPiece + 100;
  for (u32 flags : {0u, (u32)SFXF_CRC_SKIP_HEADERS}) {
    for (u32 back : {0u, 1u, 4u, 7u, 8u, 9u, 11u, 12u, 13u}) {
      for (u32 changeAt : {0u, 12u, kLength - 1}) {  // 0: no change; else an offset from the Signature, or absolute
        SCOPED_TRACE(std::to_string(flags) + " " + std::to_string(back) + " " + std::to_string(changeAt));
        Fake.Reset();
        ReleaseArchiveResources();
        Build("", flags);
        file.resize(kStubEnd);
        file[kSettingsAt] ^= 0xFF;  // the Signature at the piece's end comes first
        for (u32 i = kStubEnd; i < kLength; i++) file.push_back((u8)(i * 13 + 1));
        const u32 at = kSelfCheckPiece - back;
        memcpy(&file[at], StubSettings.Signature, 8);
        Put32(file, at + 8, 0xA1B2C3D4);
        StubSettings.ArchiveStart = StubSettings.EndRecordOffset = kLength;
        std::vector<u8> zip = TinyZip();
        file.insert(file.end(), zip.begin(), zip.end());
        StubSettings.StubCrc = RegionCrc(at);
        if (changeAt) file[changeAt < kSelfCheckPiece ? at + changeAt : changeAt] ^= 0x10;
        EXPECT_EQ(Open(), changeAt ? ABORT_FAILED : 0);
        EXPECT_EQ(Fake.boxes.size(), changeAt ? 1u : 0u);
      }
    }
  }
}

// Regions the self-check cannot work on are damaged headers.
TEST_F(ContainerTest, SelfCheckRefusesImpossibleRegions) {
  const struct {
    const char* what;
    u32 archiveStart;   // the region's length; 0 keeps the built one
    u32 peOffset;       // e_lfanew written into the file, if peBeforeEnd is 0
    u32 peBeforeEnd;    // else e_lfanew is this far before the region's end
    u32 flags;
  } kCases[] = {
      {"region of 7 bytes", 7, kPeAt, 0, 0},
      {"region without the Signature", kSettingsAt + 7, kPeAt, 0, 0},
      {"region longer than the file", 0x100000, kPeAt, 0, 0},
      {"region of the largest length", 0x7FFFFFFF, kPeAt, 0, 0},
      {"section table beyond the region", 0, 0x7FFFFFF0, 0, SFXF_CRC_SKIP_HEADERS},
      {"section table at the region's end", 0, 0, kPeHeaderSize, SFXF_CRC_SKIP_HEADERS},
      {"PE header reaching past the region", 0, 0, 100, SFXF_CRC_SKIP_HEADERS},
      {"section table offset wrapping around", 0, 0xFFFFFFF0, 0, SFXF_CRC_SKIP_HEADERS},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Fake.Reset();
    ReleaseArchiveResources();
    Build("", c.flags);
    u32 pe = c.peBeforeEnd ? StubSettings.ArchiveStart - c.peBeforeEnd : c.peOffset;
    Put32(file, 60, pe);
    if (c.archiveStart) StubSettings.ArchiveStart = c.archiveStart;
    StubSettings.StubCrc = 0x12345678;
    EXPECT_EQ(Open(), ABORT_FAILED);
    ExpectOneErrorBox(kHeaderCorrupt);
  }
}

TEST_F(ContainerTest, EndRecordPosition) {
  const struct {
    const char* what;
    i32 shift;       // added to the true EndRecordOffset
    bool zero;       // EndRecordOffset 0: not recorded
    bool passes;
  } kCases[] = {
      {"true position", 0, false, true},
      {"one byte before", -1, false, false},
      {"one byte after", 1, false, false},
      {"beyond the file", 4096, false, false},
      {"not recorded", 0, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Fake.Reset();
    ReleaseArchiveResources();
    Build(TextBlock("", "", "", ""), 0);
    Seal();
    StubSettings.EndRecordOffset = c.zero ? 0 : StubSettings.EndRecordOffset + c.shift;
    if (c.passes) {
      EXPECT_EQ(Open(), 0);
      EXPECT_TRUE(Fake.boxes.empty());
    } else {
      EXPECT_EQ(Open(), ABORT_FAILED);
      ExpectOneErrorBox(kDamaged);
    }
  }
}

// An end record past 4 GiB (a sparse file here): its position takes the
// high word from the record when SFXF_LARGE says it is there; without the
// flag the high word is not read, as by earlier stubs.
TEST_F(ContainerTest, EndRecordPastFourGiB) {
  const u64 at = (1ull << 32) + 0x123;
  for (bool large : {true, false}) {
    SCOPED_TRACE(large ? "SFXF_LARGE" : "no flag");
    Fake.Reset();
    ReleaseArchiveResources();
    Build(TextBlock("", "", "", ""), large ? SFXF_LARGE : 0);
    StubSettings.EndRecordOffset = (u32)at;
    StubSettings.EndRecordOffsetHigh = (u32)(at >> 32);
    Finish();
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "PK\x05\x06", 4, (off_t)at), 4);
    close(fd);
    if (large) {
      EXPECT_EQ(RunGuarded([] { OpenArchive(); }), 0);
      EXPECT_TRUE(Fake.boxes.empty());
    } else {
      EXPECT_EQ(RunGuarded([] { OpenArchive(); }), ABORT_FAILED);
      ExpectOneErrorBox(kDamaged);
    }
  }
}

// A spanned set starts from its first disk: the volume on the labelled
// floppy is opened, its text block is read there, and its end record is
// never looked for (the record lies on the last disk).
TEST_F(ContainerTest, SpannedSetReadsTheTextBlockFromTheFirstDisk) {
  const std::string floppy = ::testing::TempDir() + "container_floppy_" + std::to_string(getpid());
  std::remove((floppy + "/.windows-label").c_str());
  mkdir(floppy.c_str(), 0700);
  std::ofstream(floppy + "/.windows-label") << "PKBACK# 001";
  PosixMapDrive('A', floppy.c_str(), 2);
  path = floppy + "/SETUP.EXE";
  StrCopy(Container.ArchivePath, kPathSize, "A:\\SETUP.EXE");

  Build(TextBlock("C:\\floppy", "", "", "from disk 1"), SFXF_SPANNED | SFXF_SPANNED_EXE);
  StubSettings.EndRecordOffset -= 1;
  Seal();
  Span.CurrentDisk = 0;
  ASSERT_EQ(Open(), 0);
  EXPECT_TRUE(Fake.boxes.empty());
  EXPECT_EQ(Span.CurrentDisk, 1u) << "the label of the disk in the drive was read";
  EXPECT_NE(Container.ArchiveFile, kNoFile);
  EXPECT_STREQ(Container.UnzipToFolder, "C:\\floppy");
  EXPECT_STREQ(Container.InfoText, "from disk 1");
  ReleaseArchiveResources();
  std::remove(path.c_str());
  std::remove((floppy + "/.windows-label").c_str());
  rmdir(floppy.c_str());
}

TEST_F(ContainerTest, EntryPointCheck) {
  const struct {
    const char* what;
    u32 recorded;      // EntryPointRva
    u32 peOffset;      // e_lfanew in the file
    u32 fileSize;      // 0 keeps the whole file
    bool missing;
    int result;
  } kCases[] = {
      {"matching", kEntryPoint, kPeAt, 0, false, 1},
      {"different entry point", kEntryPoint + 1, kPeAt, 0, false, 0},
      {"PE header cut short", kEntryPoint, kPeAt, kPeAt + 100, false, 0},
      {"shorter than a DOS header", kEntryPoint, kPeAt, 63, false, 0},
      {"e_lfanew beyond the file", kEntryPoint, 0x10000, 0, false, 0},
      {"e_lfanew out of range", kEntryPoint, 0xFFFFFFF0, 0, false, 0},
      {"no file", kEntryPoint, kPeAt, 0, true, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Build("", 0);
    Put32(file, 60, c.peOffset);
    for (int i = 0; i < 4; i++) StubSettings.EntryPointRva[i] = (u8)(c.recorded >> (8 * i));
    if (c.fileSize) file.resize(c.fileSize);
    Finish();
    if (c.missing) std::remove(path.c_str());
    EXPECT_EQ(CheckEntryPoint(), c.result);
  }
  EXPECT_TRUE(Fake.boxes.empty());
}

// Marked fields (SFXF_UTF8_TEXTS) are taken as UTF-8; unmarked ones are
// ANSI (Latin-1 here) and converted.  A field longer than its buffer is cut
// at a character boundary.
TEST_F(ContainerTest, TextBlockFields) {
  const u32 kUtf8 = SFXF_UTF8_TEXTS;
  const std::string longMessage(kStartupMessageSize + 10, 'm'), longCaption(kCaptionSize + 10, 'c'),
      longInfo(kInfoTextSize + 10, 'i');
  // With empty other fields the block is the info text plus 13 bytes.
  const std::string fullInfo(kTextBlockMax - 13, 'n');
  std::string eAcute;  // U+00E9 in UTF-8, one byte short of the caption's room at the end
  for (u32 i = 0; i < kCaptionSize / 2; i++) eAcute += "\xC3\xA9";
  eAcute = "x" + eAcute;
  const std::string japanese = "C:\\\xE6\x97\xA5\xE6\x9C\xAC";
  const struct {
    const char* what;
    std::string block;   // empty: no text block
    u32 flags;
    bool latin1;         // the ANSI code page is Latin-1
    // Expected UnzipToFolder, start-up message, caption and info text.
    std::string folderWant, startupWant, captionWant, infoWant;
    bool startupNull;
  } kCases[] = {
      {"no text block", "", SFXF_CAPTION, false, "C:\\keep", "", "", "", true},
      {"all fields", TextBlock("C:\\out", "Hello?", "Title", "Info text"), SFXF_CAPTION | kUtf8, false,
       "C:\\out", "Hello?", "Title", "Info text", false},
      {"caption without its flag", TextBlock("", "Hi", "Title", ""), kUtf8, false, "", "Hi", "", "", false},
      {"empty start-up message", TextBlock("x", "", "", "i"), kUtf8, false, "x", "", "", "i", true},
      {"over-long fields are cut", TextBlock("f", longMessage, longCaption, "i"), SFXF_CAPTION | kUtf8, false,
       "f", longMessage.substr(0, kStartupMessageSize - 1), longCaption.substr(0, kCaptionSize - 1), "i", false},
      {"over-long info is cut", TextBlock("", "", "", longInfo), kUtf8, false, "", "", "",
       longInfo.substr(0, kInfoTextSize - 1), true},
      {"a block of exactly kTextBlockMax bytes", TextBlock("", "", "", fullInfo), kUtf8, false, "", "", "",
       fullInfo.substr(0, kInfoTextSize - 1), true},
      {"a cut never splits a character", TextBlock("", "", eAcute, ""), SFXF_CAPTION | kUtf8, false, "", "",
       eAcute.substr(0, kCaptionSize - 2), "", true},
      {"marked texts are UTF-8 whatever the code page", TextBlock(japanese, "caf\xC3\xA9", "", ""), kUtf8, true,
       japanese, "caf\xC3\xA9", "", "", false},
      {"unmarked texts are converted from ANSI", TextBlock("C:\\caf\xE9", "\xBFs\xED?", "", ""), 0, true,
       "C:\\caf\xC3\xA9", "\xC2\xBFs\xC3\xAD?", "", "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Fake.Reset();
    ReleaseArchiveResources();
    ResetStubState();
    StrCopy(Container.ArchivePath, kPathSize, path.c_str());
    StrCopy(Container.UnzipToFolder, kPathSize, "C:\\keep");
    PosixSetLatin1Only(c.latin1);
    Build(c.block, c.flags);
    Seal();
    ASSERT_EQ(Open(), 0);
    EXPECT_TRUE(Fake.boxes.empty());
    EXPECT_EQ(std::string(Container.UnzipToFolder), c.folderWant);
    EXPECT_EQ(Container.StartupMessage == nullptr, c.startupNull);
    if (Container.StartupMessage) EXPECT_EQ(std::string(Container.StartupMessage), c.startupWant);
    EXPECT_EQ(std::string(Container.CaptionText), c.captionWant);
    EXPECT_EQ(std::string(Container.InfoText), c.infoWant);
    PosixResetPlatform();
  }
}

TEST_F(ContainerTest, TextBlockOutsideTheFormatIsRefused) {
  const struct {
    const char* what;
    std::string block;
    u32 offsetShift;   // added to TextBlockOffset
  } kCases[] = {
      {"last terminator missing", std::string("a\0b\0c\0d\0e", 9), 0},
      {"four fields", std::string("a\0b\0c\0d\0", 8), 0},
      {"no bytes at all", std::string("\0\0\0\0\0", 5), 5},
      {"one byte longer than kTextBlockMax", TextBlock(std::string(kTextBlockMax + 1 - 13, 'x'), "", "", ""), 0},
      {"offset behind the archive start", TextBlock("", "", "", ""), 14},
      {"marked UTF-8 that is not", TextBlock("C:\\caf\xE9", "", "", ""), 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Fake.Reset();
    ReleaseArchiveResources();
    Build(c.block, SFXF_UTF8_TEXTS);
    StubSettings.TextBlockOffset += c.offsetShift;
    Seal();
    EXPECT_EQ(Open(), ABORT_FAILED);
    ExpectOneErrorBox(kHeaderCorrupt);
  }
}

}  // namespace
