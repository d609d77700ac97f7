// The absolute, normalised form of paths that "\\?\" needs.
//
// Input: a folder up to the first zero byte, then a name.  The folder is
// normalised against a fixed current folder; the name, when the entry-name
// rules take it, is joined to the folder and normalised too.  Faults: a
// result with an empty, "." or ".." component or a "/"; a result that is
// neither the folder's nor below it; anything written past the buffer (the
// buffer has exactly the documented size).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "extract/safety.h"
#include "rt/long_path.h"

namespace {

const char kCurrent[] = "C:\\current\\folder";

// The normalised form into a buffer of exactly the documented size; "" with
// false when refused.
bool Normalise(const std::string& path, std::string* out) {
  std::vector<char> buffer(path.size() + sizeof kCurrent + 3);
  bool ok = NormalisePath(path.c_str(), kCurrent, buffer.data(), (u32)buffer.size());
  *out = ok ? std::string(buffer.data()) : std::string();
  if (out->size() >= buffer.size()) abort();
  return ok;
}

void CheckForm(const std::string& path) {
  if (path.find('/') != std::string::npos) abort();
  size_t start = path.compare(0, 2, "\\\\") == 0 ? 2 : 0;
  size_t pos = start;
  while (pos <= path.size()) {
    size_t end = path.find('\\', pos);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(pos, end - pos);
    bool lastOfRoot = end == path.size() && pos == path.size() && path.size() == 3 && path[1] == ':';
    if (!lastOfRoot && (part.empty() || part == "." || part == "..")) abort();
    pos = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = (const char*)data;
  const char* zero = (const char*)std::memchr(text, 0, size);
  std::string folder(text, zero ? (size_t)(zero - text) : size);
  std::string name = zero ? std::string(zero + 1, size - (size_t)(zero + 1 - text)) : std::string();
  name = name.substr(0, name.find('\0'));

  // The folder and a name are joined as the stub joins them: one separator
  // between, the name without a leading one.  The folder written into is
  // the folder so joined ("C:" is "C:\", "" the current drive's root).
  bool folderEnds = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
  std::string joinedFolder = folderEnds ? folder : folder + "\\";
  std::string base, joined;
  if (!Normalise(joinedFolder, &base)) return 0;
  CheckForm(base);
  if (name.empty() || !IsSafeEntryName(name.c_str())) return 0;
  std::string rest = name[0] == '\\' || name[0] == '/' ? name.substr(1) : name;
  if (!Normalise(joinedFolder + rest, &joined)) abort();  // a safe name always joins
  CheckForm(joined);
  // A name of separators only ("/") names the folder itself.
  std::string prefix = base.back() == '\\' ? base : base + "\\";
  if (joined != base && joined.compare(0, prefix.size(), prefix) != 0) abort();
  return 0;
}
