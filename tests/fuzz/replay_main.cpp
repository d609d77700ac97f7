// Replays inputs through a fuzz target without libFuzzer: every file named
// on the command line, or found directly inside a folder named there, is
// passed to LLVMFuzzerTestOneInput once.  A fault ends the process (a
// sanitizer report or abort), which fails the test that runs this.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<std::string> InputsOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  if (!S_ISDIR(st.st_mode)) return {path};
  std::vector<std::string> files;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name == "." || name == ".." || name[0] == '.') continue;
      std::string full = path + "/" + name;
      if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(full);
    }
    closedir(dir);
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  size_t total = 0;
  for (int i = 1; i < argc; i++) {
    std::vector<std::string> files = InputsOf(argv[i]);
    for (const std::string& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // A copy of exactly the input's size, so that a read past it is seen.
      uint8_t* copy = new uint8_t[data.size() ? data.size() : 1];
      std::copy(data.begin(), data.end(), copy);
      LLVMFuzzerTestOneInput(copy, data.size());
      delete[] copy;
    }
    std::printf("replayed %zu input(s) from %s\n", files.size(), argv[i]);
    total += files.size();
  }
  if (total == 0) {
    std::fprintf(stderr, "no inputs found\n");
    return 1;
  }
  return 0;
}
