// The builder's reader of an existing zip (mksfx --zip): whatever the file
// holds, it gives entries or a refusal, never a fault, and every entry it
// gives can be loaded.
#include <cstdio>
#include <new>

#include "fuzz_support_files.h"
#include "zip_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::ScratchFolder() + "/in.zip";
  fuzz::WriteBytes(path, data, size);
  try {
    mksfx::ZipSource source(path);
    for (size_t i = 0; i < source.Count(); i++) {
      mksfx::Entry e = source.Load(i);
      if (e.data.size() != e.central.compressedSize || e.local.crc != e.central.crc) abort();
    }
  } catch (const mksfx::BuildError&) {
  }
  return 0;
}
