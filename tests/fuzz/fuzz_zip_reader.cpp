// The builder's reader of an existing zip (mksfx --zip): whatever the file
// holds, it gives entries or a refusal, never a fault, and every entry it
// gives streams exactly its compressed size.
#include <cstdio>
#include <cstdlib>

#include "fuzz_support_files.h"
#include "zip_source.h"

namespace {

struct Counter : mksfx::DataOut {
  size_t bytes = 0;
  void Put(const u8*, size_t count) override { bytes += count; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::ScratchFolder() + "/in.zip";
  fuzz::WriteBytes(path, data, size);
  try {
    mksfx::ZipSource source(path, 0);
    for (size_t i = 0; i < source.Count(); i++) {
      mksfx::Entry e = source.Prepare(i);
      Counter out;
      source.Stream(i, e, out);
      if (out.bytes != e.central.compressedSize) abort();
    }
  } catch (const mksfx::BuildError&) {
  }
  return 0;
}
