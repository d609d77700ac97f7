// Real files of the build machine as test and benchmark data, and zlib's raw
// deflate and inflate as the reference codec.
//
// Files are taken in sorted path order, so a machine gives the same corpus on
// every run.  Text comes from /usr/share (files without NUL bytes that are
// mostly printable), binaries from /usr/bin and /usr/lib (ELF files).  Each
// file is cut to maxFile bytes so that one large file cannot make up the
// whole corpus.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "../support/zip_builder.h"

namespace corpus {

typedef std::vector<unsigned char> Data;

inline bool LooksLikeText(const Data& d) {
  if (d.empty()) return false;
  size_t printable = 0;
  for (unsigned char c : d) {
    if (c == 0) return false;
    if (c == '\n' || c == '\t' || c == '\r' || (c >= 32 && c < 127)) printable++;
  }
  return printable * 100 >= d.size() * 95;
}

inline bool LooksLikeElf(const Data& d) {
  return d.size() > 4 && d[0] == 0x7F && d[1] == 'E' && d[2] == 'L' && d[3] == 'F';
}

// Concatenates files below the folders until limit bytes, each cut to
// maxFile bytes and accepted by keep.
template <class Keep>
Data Gather(const std::vector<std::string>& folders, size_t limit, size_t maxFile, Keep keep) {
  Data out;
  for (const std::string& folder : folders) {
    std::vector<std::string> paths;
    std::error_code ec;
    auto options = std::filesystem::directory_options::skip_permission_denied;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, options, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
      auto size = it->file_size(ec);
      if (!ec && size >= 1024) paths.push_back(it->path().string());
    }
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
      if (out.size() >= limit) return out;
      std::ifstream f(path, std::ios::binary);
      Data d(std::min(maxFile, limit - out.size()));
      f.read((char*)d.data(), (std::streamsize)d.size());
      d.resize((size_t)f.gcount());
      if (keep(d)) out.insert(out.end(), d.begin(), d.end());
    }
  }
  return out;
}

inline Data Text(size_t limit) {
  return Gather({"/usr/share"}, limit, 256 * 1024, LooksLikeText);
}

inline Data Binaries(size_t limit) {
  return Gather({"/usr/bin", "/usr/lib"}, limit, 1024 * 1024, LooksLikeElf);
}

// zlib raw deflate (no header) at a level and strategy.
inline Data Deflate(const Data& in, int level, int strategy = Z_DEFAULT_STRATEGY) {
  return zipb::RawDeflate(in, level, strategy);
}

// zlib raw inflate into a buffer of known size; the count produced.
inline size_t Inflate(const Data& in, unsigned char* out, size_t outSize) {
  z_stream z = {};
  inflateInit2(&z, -15);
  z.next_in = (Bytef*)in.data();
  z.avail_in = (uInt)in.size();
  z.next_out = out;
  z.avail_out = (uInt)outSize;
  inflate(&z, Z_FINISH);
  size_t produced = z.total_out;
  inflateEnd(&z);
  return produced;
}

}  // namespace corpus
