// The whole extraction of an archive over the POSIX platform, with the
// scripted user interface answering every box with its first button.
//
// Input: one byte of options (bit 0: overwrite without asking, bit 1: hold
// the password "pw", bit 2: the archive starts behind a 7-byte prefix), then
// the archive.  Drive C: is the scratch folder's "c"; the run writes below
// C:\out, which starts empty.  Anything that appears in the scratch folder
// outside c/out is a fault, and so is a file left open and anything left in
// c/out by a run that failed (a run lands whole or not at all).
#include <filesystem>

#include "codec/streams.h"
#include "container/settings.h"
#include "container/spanned.h"
#include "extract/entry.h"
#include "extract/run.h"
#include "extract/state.h"
#include "fake_ui.h"
#include "fuzz_support.h"
#include "platform/platform_posix_test.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const fs::path root = fuzz::ScratchFolder();
  const fs::path drive = root / "c", out = drive / "out", archive = root / "archive.zip";
  const uint8_t options = data[0];
  const uint32_t prefix = (options & 4) ? 7 : 0;
  std::string bytes(prefix, 'X');
  bytes.append((const char*)data + 1, size - 1);
  fuzz::WriteBytes(archive.string(), (const uint8_t*)bytes.data(), bytes.size());
  fs::create_directories(drive);

  setenv("TZ", "UTC", 1);
  PosixResetPlatform();
  PosixMapDrive('C', drive.c_str(), 3);
  Fake.Reset();
  ResetStubState();
  CurrentRun.OverwriteFiles = options & 1;
  CurrentRun.Password = (options & 2) ? "pw" : nullptr;
  StubSettings.ArchiveStart = prefix;
  StubSettings.Flags = 0;  // a spanned set would wait for disks
  StubSettings.TotalUncompressed = (uint32_t)size * 3;
  PrepareStubTablesOnce();
  AssembleSignatures();
  StrCopy(Container.UnzipToFolder, kPathSize, "C:\\out");
  StrCopy(Container.ArchivePath, kPathSize, archive.c_str());
  FileHandle file = PlatOpenRead(Container.ArchivePath, false);
  if (file == kFileError) abort();
  Container.ArchiveFile = file;

  i32 result = ExtractionRun();
  fuzz::Describe(result, CurrentRun.FilesUnzipped, Fake.boxes);
  fuzz::CheckFailureHasMessage(result, Fake.boxes);

  if (Entry.OutputFile != kNoFile) abort();  // the run must close what it opened
  PlatClose(Container.ArchiveFile);
  Container.ArchiveFile = kNoFile;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    const fs::path& p = e.path();
    if (p == archive || p == drive) continue;
    if (result != 0 && p != out) {
      std::fprintf(stderr, "left behind by a run that failed: %s\n", p.c_str());
      abort();
    }
    const fs::path relative = p.lexically_relative(out);
    if (relative.empty() || *relative.begin() == "..") {
      std::fprintf(stderr, "written outside the output folder: %s\n", p.c_str());
      abort();
    }
  }
  std::error_code ec;
  fs::remove_all(out, ec);
  return 0;
}
