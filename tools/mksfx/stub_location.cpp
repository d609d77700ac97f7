// The default stub and a stub's identity; see stub_location.h.
#include "stub_location.h"

#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "file_io.h"

namespace mksfx {

namespace {

const char kStubName[] = "ambrel-stub.exe";
const u16 kMachineI386 = 0x14C, kMachineAmd64 = 0x8664;

// The folder that holds mksfx's own file, or "" when the system does not say.
std::string OwnFolder() {
  // The buffer keeps one byte spare because readlink writes no terminator; the terminator is added
  // below once the length is known.
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  // When the link cannot be read, the result is an empty folder, and DefaultStubCandidates then
  // returns no candidates at all.
  if (n <= 0) return "";
  path[n] = 0;
  return DirName(path);
}

}  // namespace

std::vector<std::string> DefaultStubCandidates() {
  std::vector<std::string> candidates;
  std::string own = OwnFolder();
  if (own.empty()) return candidates;
  // The installed layout is always tried first; the build-tree stub is added only when
  // CMakeCache.txt sits beside the program's own file.
  candidates.push_back(own + "/../share/ambrel/" + kStubName);
  if (PathExists(own + "/CMakeCache.txt")) candidates.push_back(own + "/../win32/" + kStubName);
  return candidates;
}

std::string FindDefaultStub() {
  for (const std::string& path : DefaultStubCandidates()) {
    // realpath returns null for a path that does not exist, so the first candidate that resolves
    // wins, and it is returned with its links and ".." resolved.
    char* real = realpath(path.c_str(), nullptr);
    if (!real) continue;
    std::string found = real;
    free(real);
    return found;
  }
  return "";
}

std::string StubMachine(const Bytes& image) {
  // An image too short for the PE offset field, or for the machine word 4 bytes behind the PE
  // signature, gives machine 0, which is reported as "unknown machine".
  u64 pe = image.size() >= kPeOffsetField + 4 ? ReadLe32(&image[kPeOffsetField]) : 0;
  u16 machine = pe + 6 <= image.size() ? ReadLe16(&image[pe + 4]) : 0;
  return machine == kMachineI386 ? "i686 (PE32)" : machine == kMachineAmd64 ? "x86_64 (PE32+)" : "unknown machine";
}

std::string StubIdentity(const Bytes& stub) {
  char text[96];
  std::snprintf(text, sizeof text, "%s, %zu bytes, CRC-32 0x%08lX", StubMachine(stub).c_str(), stub.size(),
                crc32(crc32(0L, Z_NULL, 0), stub.data(), (uInt)stub.size()));
  return text;
}

}  // namespace mksfx
