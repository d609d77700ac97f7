// Scratch files of the fuzz targets: a folder of their own for the
// process (in memory where the host offers one) and file writing.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzz {

struct Scratch {
  std::string path;
  Scratch() {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/ambrel-fuzz-XXXXXX";
    if (!mkdtemp(&pattern[0])) abort();
    path = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// The process's scratch folder, removed when the process ends normally.
inline const std::string& ScratchFolder() {
  static Scratch scratch;
  return scratch.path;
}

inline void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && std::fwrite(data, 1, size, f) != size) abort();
  std::fclose(f);
}

}  // namespace fuzz
