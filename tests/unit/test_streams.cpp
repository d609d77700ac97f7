// The InputStream and the OutputSink: chunked reads bounded by the entry
// size, spanned volumes, whole-chunk output with CRC and Meter, MemoryMode
// bounds, and the read and write failures.
#include <zlib.h>

#include "codec_support.h"
#include "container/messages.h"
#include "extract/entry.h"
#include "container/spanned.h"

namespace {

const FileHandle kBadHandle = 9999;  // reads and writes on it fail with -1

class StreamsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RunGuarded([] { UnpackMessageTable(); }); }

  void SetUp() override {
    folder_ = MakeScratchFolder();
    Reset();
  }
  // The state of a fresh run with this archive and this file's name.
  void Reset() {
    ResetCodecState();
    StrCopy(Container.ArchivePath, kPathSize, "C:\\SFX\\SETUP.EXE");
    StrCopy(Entry.CurrentFileName, kEntryPathSize, "C:\\OUT\\FILE.TXT");
  }
  void TearDown() override {
    if (Container.ArchiveFile != kNoFile && Container.ArchiveFile != kBadHandle) PlatClose(Container.ArchiveFile);
    if (Entry.OutputFile != kNoFile && Entry.OutputFile != kBadHandle) PlatClose(Entry.OutputFile);
    Container.ArchiveFile = Entry.OutputFile = kNoFile;
    PosixResetPlatform();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  // Opens a file with data as the ArchiveFile.
  void OpenArchive(const Bytes& data, const char* name = "archive.bin") {
    std::string path = folder_ + "/" + name;
    WriteHostFile(path, data);
    Container.ArchiveFile = PlatOpenRead(path.c_str(), false);
  }
  void CreateOutput() {
    std::filesystem::remove(folder_ + "/out.bin");
    Entry.OutputFile = PlatCreateNew((folder_ + "/out.bin").c_str());
  }
  Bytes OutputWritten() { return ReadHostFile(folder_ + "/out.bin"); }

  // Appends the entry's bytes to got with NextByte until it reports the end
  // or got holds limit bytes.  got belongs to the caller, outside the guarded
  // call: an abort must not leave a live vector behind.
  void ReadEntry(Bytes& got, u32 limit = 1u << 24) {
    u16 cell = 0;
    while (got.size() < limit && NextByte(&cell) == 8) got.push_back((u8)cell);
  }

  std::string folder_;
};

Bytes Pattern(size_t n, u32 seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = (u8)(i * 13 + seed + (i >> 9));
  return b;
}

u32 Crc(const u8* data, size_t n) { return (u32)crc32(0, data, (uInt)n); }

std::string Formatted(MsgId id, const char* arg) {
  char text[kMessageBufferSize];
  FormatText(text, sizeof text, MessageText(id), arg);
  return text;
}

// Reads never pass the entry's compressed size; after the last byte NextByte
// reports the end without reading again (the handle is then made unusable to
// prove it), and keeps doing so without touching the cell.
TEST_F(StreamsTest, ReadsStopAtTheEntrySizeWithoutAnExtraRead) {
  for (u32 size : {0u, 1u, 2047u, 2048u, 4096u, 5000u}) {
    SCOPED_TRACE(size);
    Bytes data = Pattern(size + 100, size);
    OpenArchive(data);
    Entry.EntryBytesLeft = size;
    ResetEntryStreams();
    if (size == 0) {
      PlatClose(Container.ArchiveFile);
      Container.ArchiveFile = kBadHandle;
    }
    Bytes got;
    EXPECT_EQ(RunGuarded([&] { ReadEntry(got, size); }), 0);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()) && got.size() == size);
    if (size) {
      EXPECT_EQ(PlatSeek(Container.ArchiveFile, 0, kSeekCurrent), (i32)size);
      PlatClose(Container.ArchiveFile);
      Container.ArchiveFile = kBadHandle;
    }
    u16 cell = 0xBEEF;
    EXPECT_EQ(RunGuarded([&] {
                EXPECT_EQ(NextByte(&cell), 0);
                EXPECT_EQ(NextByte(&cell), 0);
              }),
              0);
    EXPECT_EQ(cell, 0xBEEF);
    EXPECT_TRUE(Fake.boxes.empty());
    Container.ArchiveFile = kNoFile;
  }
}

// A stored entry's bytes leave as read, each piece CRC-updated and written
// with an abort poll; BytesWritten counts the entry's output in whole steps
// of 2048 bytes, as output written in 2048-byte pieces always was.
TEST_F(StreamsTest, StoredBytesLeaveAsReadAndCountInWholeSteps) {
  Bytes data = Pattern(kChunkSize + 5000, 1);
  OpenArchive(data);
  Entry.EntryBytesLeft = data.size();
  CreateOutput();
  CurrentRun.BytesWritten = 10000;
  ResetEntryStreams();
  EXPECT_EQ(RunGuarded([&] { CopyStoredData(); }), 0);
  EXPECT_EQ(CurrentRun.BytesWritten, 10000u + kChunkSize + 4096u);
  EXPECT_EQ(Entry.EntryBytesOut, data.size());
  EXPECT_EQ(~Entry.Crc, Crc(data.data(), data.size()));
  PlatClose(Entry.OutputFile);
  Entry.OutputFile = kNoFile;
  EXPECT_TRUE(OutputWritten() == data);
  EXPECT_EQ(Fake.polls, 2u);  // one abort poll per piece written
}

// The count in whole 2048-byte steps is the entry's, whatever the pieces:
// a new entry starts its own steps.
TEST_F(StreamsTest, BytesWrittenCountsEachEntryInWholeSteps) {
  struct Case {
    std::vector<u32> pieces;
    u64 counted;
  };
  const std::vector<Case> cases = {
      {{100, kWindowSize, 100}, kWindowSize},
      {{2047}, 0},
      {{2047, 1}, 2048},
      {{1, 1000, 1047, 5000}, 6144},
      {{kWindowSize, kWindowSize, 5}, 2 * kWindowSize},
  };
  for (const Case& c : cases) {
    Reset();
    CreateOutput();
    Bytes piece(kChunkSize, 7);
    CurrentRun.BytesWritten = 4096;
    Entry.EntryBytesOut = 0;
    EXPECT_EQ(RunGuarded([&] {
                for (u32 n : c.pieces) WriteEntryChunk(piece.data(), n);
              }),
              0);
    EXPECT_EQ(CurrentRun.BytesWritten, 4096 + c.counted) << c.pieces.size();
    PlatClose(Entry.OutputFile);
    Entry.OutputFile = kNoFile;
  }
}

// The Meter moves each time 64 KiB more have been flushed, with the exact
// percentage while it is shown and a repaint in any case.
TEST_F(StreamsTest, MeterMovesEvery64KiBWithExactPercentages) {
  struct Case {
    u32 total, bytes, shown;
    std::vector<u16> positions;
    u32 refreshes;
  };
  const std::vector<Case> cases = {
      {262144, 262144, 1, {25, 50, 75, 100}, 4},
      {196608, 196608, 1, {33, 66, 100}, 3},
      {262144, 262144, 0, {}, 4},
      {262144, 63488, 1, {}, 0},  // fewer than 64 KiB never move it
      {0, 131072, 1, {0, 0}, 2},  // no total: position 0, no division
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    Reset();
    StubSettings.TotalUncompressed = c.total;
    Fake.meterShown = c.shown;
    CreateOutput();
    ResetEntryStreams();
    EXPECT_EQ(RunGuarded([&] {
                for (u32 left = c.bytes; left;) {
                  u32 n = left < kWindowSize ? left : kWindowSize;
                  FlushWindow(n);
                  left -= n;
                }
              }),
              0);
    EXPECT_EQ(Fake.meterPositions, c.positions);
    EXPECT_EQ(Fake.meterRefreshes, c.refreshes);
    EXPECT_EQ(CurrentRun.LastMeterBytes, c.refreshes ? c.bytes / 65536 * 65536 : 0);
    PlatClose(Entry.OutputFile);
    Entry.OutputFile = kNoFile;
  }
}

TEST_F(StreamsTest, MeterPositionUsesTheExactProduct) {
  struct Case {
    u64 written, total;
    u16 position;
    bool large;   // the total's high word is recorded (SFXF_LARGE)
  };
  const std::vector<Case> cases = {
      {3000000000u, 4000000000u, 75, false},
      {1, 3, 33, false},
      {2, 3, 66, false},
      {4000000000u, 4000000000u, 100, false},
      {0xFFFFFFFFu, 1, (u16)(0xFFFFFFFFull * 100), false},  // cut to 16 bits
      {12345, 0, 0, false},
      // Totals past 32 bits are scaled, not cut to their low word.
      {3ull << 32, 4ull << 32, 75, true},
      {(5ull << 32) + 7, (5ull << 32) + 7, 100, true},
      {1ull << 32, 10ull << 32, 10, true},
      // Without the flag the high word is not read.
      {50, (7ull << 32) + 100, 50, false},
  };
  for (const Case& c : cases) {
    CurrentRun.BytesWritten = c.written;
    StubSettings.TotalUncompressed = (u32)c.total;
    StubSettings.TotalUncompressedHigh = (u32)(c.total >> 32);
    StubSettings.Flags = c.large ? SFXF_LARGE : 0;
    EXPECT_EQ(MeterPosition(), c.position) << c.written << " of " << c.total;
  }
  StubSettings.Flags = 0;
  StubSettings.TotalUncompressedHigh = 0;
}

// In MemoryMode nothing is written past MemoryEnd, the overflow is
// reported, and there is no file, CRC, count or Meter; Refill reads nothing.
TEST_F(StreamsTest, MemoryModeStaysInsideItsDestination) {
  Bytes dest(3000 + 16, 0xEE);
  Bytes window = Pattern(kWindowSize, 4);
  memcpy(Window, window.data(), kWindowSize);
  OpenArchive(Pattern(100, 5));
  Entry.EntryBytesLeft = 100;
  Entry.Crc = 0x1234;
  Entry.OutputFile = kBadHandle;
  Output.MemoryMode = true;
  Output.MemoryEnd = dest.data() + 3000;
  Output.MemoryOverflow = false;
  Output.OutputPtr = dest.data();
  Input.InputAvail = 0;
  u16 cell = 0;
  EXPECT_EQ(RunGuarded([&] {
              FlushWindow(2500);
              EXPECT_FALSE(Output.MemoryOverflow);
              FlushWindow(2500);
              FlushWindow(1);
              EXPECT_EQ(NextByte(&cell), 0);
            }),
            0);
  Output.MemoryMode = false;
  EXPECT_TRUE(Output.MemoryOverflow);
  EXPECT_TRUE(std::equal(window.begin(), window.begin() + 2500, dest.begin()));
  EXPECT_TRUE(std::equal(window.begin(), window.begin() + 500, dest.begin() + 2500));
  for (u32 i = 3000; i < dest.size(); i++) EXPECT_EQ(dest[i], 0xEE) << i;
  EXPECT_EQ(Entry.Crc, 0x1234u);
  EXPECT_EQ(CurrentRun.BytesWritten, 0u);
  EXPECT_EQ(Fake.meterRefreshes + Fake.polls, 0u);
  EXPECT_TRUE(Fake.boxes.empty());
  EXPECT_EQ(PlatSeek(Container.ArchiveFile, 0, kSeekCurrent), 0);
  EXPECT_EQ(Entry.EntryBytesLeft, 100u);
}

// A write that falls short (disk full) or fails: message 35 naming the
// output file, and the run ends.
TEST_F(StreamsTest, FailedWritesShowMessage35AndAbort) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "write error" : "short write");
    Reset();
    if (fail) {
      Entry.OutputFile = kBadHandle;
    } else {
      CreateOutput();
      PosixLimitWrites(kWindowSize + 3000);
    }
    ResetEntryStreams();
    u32 windows = 0;
    EXPECT_EQ(RunGuarded([&] {
                for (; windows < 3; windows++) FlushWindow(kWindowSize);
              }),
              ABORT_FAILED);
    EXPECT_EQ(windows, fail ? 0u : 1u);
    ASSERT_EQ(Fake.boxes.size(), 1u);
    EXPECT_EQ(Fake.boxes[0].text, "Error writing to C:\\OUT\\FILE.TXT.  Possible cause: disk full.");
    EXPECT_EQ(Fake.boxes[0].text, Formatted(MSG_WRITE_ERROR, "C:\\OUT\\FILE.TXT"));
    EXPECT_EQ(Fake.boxes[0].caption, MessageText(MSG_CAPTION));
    EXPECT_EQ(Fake.boxes[0].style & MB_ICONHAND, (u32)MB_ICONHAND);
    if (!fail) PlatClose(Entry.OutputFile);
    Entry.OutputFile = kNoFile;
  }
}

// A single-file archive that ends inside an entry, or a failing read: message
// 36 with the archive's path and the code 2, and the run ends.
TEST_F(StreamsTest, ShortReadOfASingleFileArchiveShowsMessage36) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "read error" : "short read");
    Reset();
    if (fail) {
      Container.ArchiveFile = kBadHandle;
    } else {
      OpenArchive(Pattern(kChunkSize + 52, 6));
    }
    Entry.EntryBytesLeft = kChunkSize + 3000;
    ResetEntryStreams();
    Bytes got;
    EXPECT_EQ(RunGuarded([&] { ReadEntry(got); }), ABORT_FAILED);
    EXPECT_EQ(got.size(), fail ? 0u : kChunkSize);  // nothing of the failed chunk
    EXPECT_EQ(Entry.EntryBytesLeft, fail ? kChunkSize + 3000 : 3000u);  // the first chunk was whole
    ASSERT_EQ(Fake.boxes.size(), 1u);
    EXPECT_EQ(Fake.boxes[0].text,
              "Error reading C:\\SFX\\SETUP.EXE.  Possible cause: bad disk or file transfer error. <2>");
    EXPECT_EQ(Fake.boxes[0].text, Formatted(MSG_READ_ERROR, "C:\\SFX\\SETUP.EXE") + " <2>");
    if (!fail) PlatClose(Container.ArchiveFile);
    Container.ArchiveFile = kNoFile;
  }
}

// Spanned sets: a volume that ends inside an entry is followed by the next
// disk's volume file.  Ending inside a chunk (reads of a spanned set are at
// most kSpannedChunkSize), the short chunk is used in full before the next
// volume; ending at a chunk boundary, the empty read asks for the disk and
// reads the chunk again from the new volume.
TEST_F(StreamsTest, SpannedEntryContinuesOnTheNextVolume) {
  struct Case {
    u32 firstVolume;   // entry bytes on the first volume
    u32 askedAfter;    // NextByte calls before disk 2 is asked for
  };
  const u32 k = kSpannedChunkSize;
  for (Case c : {Case{k + 3000, k + 1}, Case{2 * k, 2 * k + 1}, Case{100, 1}}) {
    SCOPED_TRACE(c.firstVolume);
    Reset();
    StubSettings.Flags = SFXF_SPANNED | SFXF_SPANNED_EXE;
    Span.CurrentDisk = 1;
    std::string disk = folder_ + "/disk";
    std::filesystem::create_directories(disk);
    WriteHostFile(disk + "/.windows-label", Bytes{'P', 'K', 'B', 'A', 'C', 'K', '#', ' ', '0', '0', '2'});
    PosixMapDrive('A', disk.c_str(), 2);
    StrCopy(Container.ArchivePath, kPathSize, "A:\\SET.EXE");

    Bytes entry = Pattern(3 * kSpannedChunkSize + 500, 7);
    OpenArchive(Bytes(entry.begin(), entry.begin() + c.firstVolume), "volume1.bin");
    WriteHostFile(disk + "/SET.EXE", Bytes(entry.begin() + c.firstVolume, entry.end()));
    Entry.EntryBytesLeft = (u32)entry.size();
    ResetEntryStreams();

    Bytes got;
    EXPECT_EQ(RunGuarded([&] {
                ReadEntry(got, c.askedAfter - 1);
                EXPECT_EQ(Span.CurrentDisk, 1);
                got.push_back((u8)0);
                u16 cell = 0;
                EXPECT_EQ(NextByte(&cell), 8);
                got.back() = (u8)cell;
                EXPECT_EQ(Span.CurrentDisk, 2);
                ReadEntry(got);
              }),
              0);
    EXPECT_TRUE(got == entry) << got.size();
    EXPECT_TRUE(Fake.boxes.empty());
    EXPECT_EQ(Entry.EntryBytesLeft, 0u);
  }
}

// A new volume that delivers nothing leaves that call without a byte; the
// next call tries again and asks for the disk after it.  A read error in a
// spanned set is reported like one of a single file.
TEST_F(StreamsTest, SpannedVolumeThatDeliversNothingAndReadErrors) {
  StubSettings.Flags = SFXF_SPANNED | SFXF_SPANNED_EXE;
  std::string disk = folder_ + "/disk";
  std::filesystem::create_directories(disk);
  WriteHostFile(disk + "/.windows-label", Bytes{'P', 'K', 'B', 'A', 'C', 'K', '#', ' ', '2'});
  WriteHostFile(disk + "/SET.EXE", {});
  PosixMapDrive('A', disk.c_str(), 2);
  StrCopy(Container.ArchivePath, kPathSize, "A:\\SET.EXE");
  OpenArchive({}, "volume1.bin");  // the first volume ends right before the entry
  Entry.EntryBytesLeft = 50;
  ResetEntryStreams();
  Fake.Answer({IDCANCEL});
  u16 cell = 0;
  EXPECT_EQ(RunGuarded([&] {
              EXPECT_EQ(NextByte(&cell), 0);
              EXPECT_EQ(Entry.EntryBytesLeft, 50u);
              EXPECT_EQ(Input.InputAvail, 0);
              EXPECT_EQ(Span.CurrentDisk, 2);
              NextByte(&cell);  // asks for disk 3; the label says 2
            }),
            ABORT_FAILED);
  ASSERT_EQ(Fake.boxes.size(), 1u);
  EXPECT_EQ(Fake.boxes[0].text, "Please insert disk 3 in drive A:.");

  Reset();
  StubSettings.Flags = SFXF_SPANNED;
  StrCopy(Container.ArchivePath, kPathSize, "C:\\SFX\\SETUP.EXE");
  Container.ArchiveFile = kBadHandle;
  Entry.EntryBytesLeft = 50;
  ResetEntryStreams();
  EXPECT_EQ(RunGuarded([&] { NextByte(&cell); }), ABORT_FAILED);
  ASSERT_EQ(Fake.boxes.size(), 1u);
  EXPECT_EQ(Fake.boxes[0].text, Formatted(MSG_READ_ERROR, "C:\\SFX\\SETUP.EXE") + " <2>");
  Container.ArchiveFile = kNoFile;
}

}  // namespace
