// The Inflater alone (the codec over the memory seam) against zlib on the
// same raw DEFLATE bytes, both ways the stub runs it: into bounded memory
// (the packed catalogue and templates) and through the entry seam in pieces
// (an entry's data).  When zlib unpacks the stream, both must give exactly
// its bytes; when zlib refuses it, both must stop cleanly, the memory one
// within its bound.  A stream whose final block ends before the last byte
// (zlib leaves bytes unused) must be refused through the seam.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "memory_seam.h"

namespace {

const size_t kLargestOutput = 1 << 18;

// zlib's result: true with the output when the stream ends within the
// input and the bound; *unused counts the bytes behind its end.
bool ZlibInflate(const uint8_t* data, size_t size, std::vector<uint8_t>* out, size_t* unused) {
  static std::vector<uint8_t> buffer(kLargestOutput);
  z_stream s = {};
  if (inflateInit2(&s, -15) != Z_OK) abort();
  s.next_in = const_cast<uint8_t*>(data);
  s.avail_in = (uInt)size;
  s.next_out = buffer.data();
  s.avail_out = (uInt)buffer.size();
  int rc = inflate(&s, Z_FINISH);
  out->assign(buffer.begin(), buffer.begin() + s.total_out);
  *unused = s.avail_in;
  inflateEnd(&s);
  return rc == Z_STREAM_END;
}

[[noreturn]] void Fault(const char* what, size_t at, size_t of) {
  std::fprintf(stderr, "%s (byte %zu of %zu)\n", what, at, of);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> expected;
  size_t unused = 0;
  const bool zlibAccepts = ZlibInflate(data, size, &expected, &unused);

  // Into memory: the destination holds exactly what zlib gave, filled with
  // bytes that differ from it, so that a byte left out is seen too.
  static std::vector<uint8_t> scratch(kLargestOutput);
  std::vector<uint8_t> ours;
  if (zlibAccepts) {
    ours.resize(expected.size() + 1);
    for (size_t i = 0; i < expected.size(); i++) ours[i] = (uint8_t)~expected[i];
  }
  uint8_t* dest = zlibAccepts ? ours.data() : scratch.data();
  const size_t room = zlibAccepts ? expected.size() : scratch.size();
  i32 result = InflateToMemory(data, (u32)size, dest, (u32)room);
  if (zlibAccepts) {
    if (result != INFLATE_OK) Fault("the Inflater did not fit zlib's output into memory", result, expected.size());
    for (size_t i = 0; i < expected.size(); i++)
      if (ours[i] != expected[i]) Fault("the Inflater differs from zlib in memory", i, expected.size());
  }

  // Through the seam, in pieces of a size the input chooses.
  StartMemoryEntry(data, size, 1 + (u32)(size % 257));
  ResetEntryStreams();
  result = Inflate();
  if (zlibAccepts && unused > 0) {
    if (result == INFLATE_OK) Fault("the Inflater took a stream with bytes behind its end", unused, size);
  } else if (zlibAccepts) {
    if (result != INFLATE_OK) Fault("the Inflater refused a stream zlib accepts", result, expected.size());
    if (MemorySeam.output != expected) Fault("the Inflater differs from zlib through the seam", 0, expected.size());
  }
  return 0;
}
