// The tar reader of solid payloads over the POSIX platform: the input is the
// tar stream, stored as the one entry of a solid archive, and the scripted
// user interface answers every box with its first button (Yes to an
// overwrite).  Anything written outside C:\out, a file left open or a
// temporary file left behind is a fault.
#include <zlib.h>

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

namespace {

void Le(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; i++) s.push_back((char)(v >> (8 * i)));
}

// A stored entry "payload.tar" holding the tar, and the end record.
std::string SolidArchive(const uint8_t* tar, size_t size) {
  std::string z = "PK\x03\x04";
  Le(z, 10, 2);
  Le(z, 0, 2);
  Le(z, 0, 2);
  Le(z, 0x6000, 2);
  Le(z, 0x5A21, 2);
  Le(z, (uint32_t)crc32(0, tar, (uInt)size), 4);
  Le(z, (uint32_t)size, 4);
  Le(z, (uint32_t)size, 4);
  Le(z, 11, 2);
  Le(z, 0, 2);
  z += "payload.tar";
  z.append((const char*)tar, size);
  z += "PK\x05\x06";
  z.append(18, '\0');
  return z;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path root = fuzz::ScratchFolder();
  const fs::path drive = root / "c", out = drive / "out", archive = root / "archive.zip";
  std::string bytes = SolidArchive(data, size);
  fuzz::WriteBytes(archive.string(), (const uint8_t*)bytes.data(), bytes.size());
  fs::create_directories(drive);

  setenv("TZ", "UTC", 1);
  PosixResetPlatform();
  PosixMapDrive('C', drive.c_str(), 3);
  Fake.Reset();
  ResetStubState();
  StubSettings.ArchiveStart = 0;
  StubSettings.Flags = SFXF_SOLID;
  StubSettings.TotalUncompressed = (uint32_t)size;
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

  if (Entry.OutputFile != kNoFile) abort();
  PlatClose(Container.ArchiveFile);
  Container.ArchiveFile = kNoFile;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    const fs::path& p = e.path();
    if (p == archive || p == drive) continue;
    const fs::path relative = p.lexically_relative(out);
    if (relative.empty() || *relative.begin() == "..") {
      std::fprintf(stderr, "written outside the output folder: %s\n", p.c_str());
      abort();
    }
    if (p.filename().string().rfind("~sfx", 0) == 0) {
      std::fprintf(stderr, "a temporary file was left: %s\n", p.c_str());
      abort();
    }
  }
  std::error_code ec;
  fs::remove_all(out, ec);
  return 0;
}
