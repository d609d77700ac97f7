// A fixture for native tests of whole extraction runs on real files.
//
// Each test gets a fresh temporary folder.  Drive C: is mapped to its
// sub-folder "c" (a fixed disk) and the UnzipToFolder is C:\out, so every
// file a run writes lands below <tmp>/c/out; anything that appears elsewhere
// in the temporary folder escaped.  The archive is a real file whose host
// path becomes ArchivePath.  The run is the real ExtractionRun over the
// POSIX platform and the scripted fake user interface; tests run with
// TZ=UTC, so a DOS time maps to the same host modification time everywhere.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "codec/crc32.h"
#include "codec/streams.h"
#include "container/container.h"
#include "container/messages.h"
#include "container/settings.h"
#include "rt/abort.h"
#include "extract/entry.h"
#include "extract/run.h"
#include "container/spanned.h"
#include "extract/state.h"
#include "fake_ui.h"
#include "guarded.h"
#include "stub_tables.h"
#include "platform/platform_posix_test.h"
#include "zip_builder.h"

namespace fs = std::filesystem;

inline std::string ReadHostFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteHostFile(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(data.data(), (std::streamsize)data.size());
}

inline void WriteHostFile(const fs::path& p, const zipb::Bytes& data) {
  WriteHostFile(p, std::string(data.begin(), data.end()));
}

// Host modification time of a file, in seconds.
inline time_t HostMtime(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mtime;
}

// Seconds since 1970 for a DOS date and time read as UTC.
inline time_t DosToUnix(uint16_t date, uint16_t time) {
  struct tm t {};
  t.tm_year = 80 + (date >> 9);
  t.tm_mon = ((date >> 5) & 15) - 1;
  t.tm_mday = date & 31;
  t.tm_hour = time >> 11;
  t.tm_min = (time >> 5) & 63;
  t.tm_sec = (time & 31) * 2;
  return timegm(&t);
}

class ExtractHarness : public ::testing::Test {
 protected:
  fs::path root;        // the test's temporary folder
  fs::path outHost;     // <root>/c/out, which C:\out stands for
  fs::path archiveHost;
  StubSettingsRecord savedSettings;
  // The choices each Run gives the ExtractionRun, as the dialog would.
  bool overwrite = false;
  const char* password = nullptr;

  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    char pattern[] = "/tmp/extract-test-XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root / "c");
    outHost = root / "c" / "out";
    archiveHost = root / "archive.zip";
    PosixResetPlatform();
    PosixMapDrive('C', (root / "c").c_str(), 3);
    Fake.Reset();
    ResetStubState();
    savedSettings = StubSettings;
    StubSettings.ArchiveStart = 0;
    StubSettings.Flags = 0;
    StubSettings.TotalUncompressed = 0;
    PrepareStubTablesOnce();
    AssembleSignatures();
    StrCopy(Container.UnzipToFolder, kPathSize, "C:\\out");
  }

  void TearDown() override {
    if (Container.ArchiveFile != kNoFile) PlatClose(Container.ArchiveFile);
    Container.ArchiveFile = kNoFile;
    StubSettings = savedSettings;
    PosixResetPlatform();
    Fake.Reset();
    ResetStubState();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Opens ArchivePath as start-up does and runs one extraction.
  i32 RunArchivePath(const std::string& archivePath) {
    StrCopy(Container.ArchivePath, kPathSize, archivePath.c_str());
    if (Container.ArchiveFile != kNoFile) PlatClose(Container.ArchiveFile);
    FileHandle file = PlatOpenRead(Container.ArchivePath, false);
    Container.ArchiveFile = file == kFileError ? kNoFile : file;
    ResetRunState();
    CurrentRun.OverwriteFiles = overwrite;
    CurrentRun.Password = password;
    return ExtractionRun();
  }

  i32 Run(const zipb::Bytes& archive) {
    WriteHostFile(archiveHost, archive);
    return RunArchivePath(archiveHost.string());
  }
  i32 Run(const zipb::ZipBuilder& zip) { return Run(zip.bytes); }

  // Every file below root other than the archive, relative to root.
  std::set<std::string> FilesBelowRoot() const {
    std::set<std::string> files;
    for (auto& e : fs::recursive_directory_iterator(root))
      if (!e.is_directory() && e.path() != archiveHost) files.insert(fs::relative(e.path(), root).string());
    return files;
  }

  std::string Out(const std::string& relative) const { return ReadHostFile(outHost / relative); }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const FakeBox& b : Fake.boxes) texts.push_back(b.text);
    return texts;
  }
  std::string LastBox() const { return Fake.boxes.empty() ? std::string() : Fake.boxes.back().text; }
};

// The read-error text for a code, with the archive's path.
inline std::string ReadErrorText(const std::string& path, int code) {
  return "Error reading " + path + ".  Possible cause: bad disk or file transfer error. <" +
         std::to_string(code) + ">";
}
