// Helpers for the tests of the streams over extraction's entry seam: a
// scratch folder, host files, and the state a fresh run leaves.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/crc32.h"
#include "codec/inflate.h"
#include "codec/streams.h"
#include "container/container.h"
#include "container/settings.h"
#include "container/spanned.h"
#include "extract/entry.h"
#include "extract/state.h"
#include "fake_ui.h"
#include "guarded.h"
#include "platform/platform_posix_test.h"

typedef std::vector<u8> Bytes;

// A fresh folder of its own; the tests remove it, with everything in it, when
// they end, so a failure to make one must never fall back on a shared folder.
inline std::string MakeScratchFolder() {
  char pattern[] = "/tmp/codec-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) throw std::runtime_error("cannot create a scratch folder below /tmp");
  return made;
}

inline void WriteHostFile(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write((const char*)data.data(), (std::streamsize)data.size());
}

inline Bytes ReadHostFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Puts the process state where a fresh run leaves it: counters at 0, no
// flags, no password, the streams in file mode.
inline void ResetCodecState() {
  Fake.Reset();
  PosixResetPlatform();
  BuildCrcTable();
  StubSettings.Flags = 0;
  StubSettings.TotalUncompressed = 0;
  ResetStubState();
  Entry.Crc = kCrcStart;
}

