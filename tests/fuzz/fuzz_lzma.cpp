// The LZMA decoder alone (the codec over the memory seam) against liblzma on
// the same method 14 data.  The first two bytes give the entry's size in
// units of 4 bytes, the rest is the data (header, properties, stream).
// When liblzma decodes the stream to exactly that size, ours must give
// exactly its bytes; whatever the input, ours never gives more than the
// size and always returns.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "lzma_support.h"

namespace {

// Dictionaries above this are cut to it, so that liblzma's allocation
// stays small; ours allocates no more than the entry's size anyway.
const u32 kLargestDictionary = 1u << 24;

[[noreturn]] void Fault(const char* what, size_t size) {
  std::fprintf(stderr, "%s (entry of %zu bytes)\n", what, size);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const u64 outSize = (u64)(data[0] | data[1] << 8) * 4;
  std::vector<u8> entry(data + 2, data + size);
  if (entry.size() >= kLzmaHeaderSize && ReadLe32(&entry[5]) > kLargestDictionary) {
    for (int i = 0; i < 4; i++) entry[5 + i] = (u8)(kLargestDictionary >> (8 * i));
  }

  std::vector<u8> expected;
  const bool liblzmaAccepts = LiblzmaDecodeEntry(entry.data(), entry.size(), outSize, &expected) &&
                              expected.size() == outSize;
  LzmaRun run = LzmaDecodeThroughSeam(entry.data(), entry.size(), outSize, 1 + (u32)(size % 263));
  if (run.output.size() > outSize) Fault("the decoder gave more than the entry's size", (size_t)outSize);
  if (liblzmaAccepts) {
    if (!run.header || run.result != LZMADEC_OK) Fault("the decoder refused a stream liblzma accepts", (size_t)outSize);
    if (run.output != expected) Fault("the decoder differs from liblzma", (size_t)outSize);
  }
  return 0;
}
