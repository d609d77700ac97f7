// LZMA benchmark: our decoder and CRC-32 against liblzma's raw decoder
// and zlib's crc32, same data, same run.
//
// The data is this machine's own files (binaries from /usr/bin and /usr/lib,
// text from /usr/share), each kind encoded once with liblzma's raw LZMA1
// encoder at preset 6 (a 2 MiB dictionary, well within a benchmark's time;
// decoding speed depends little on the preset).  Both sides turn the same
// packed bytes into the same output bytes and their CRC-32:
//
//   ours     the entry stream path of the stub: ReadEntryChunk copies the
//            packed bytes in pieces of kChunkSize into the InputStream,
//            LzmaDecode decodes into its window, and each flushed piece goes
//            to WriteEntryChunk, which updates the CRC-32 and copies it out;
//   liblzma  lzma_code over the same pieces, copied into an input buffer of
//            the same size, into a 64 KiB buffer that is CRC-updated (zlib's
//            crc32) and copied out each time it is full: the same copies.
//
// Each side runs several times in turn; the best thread CPU time counts.
// Figures are output MB/s (10^6 bytes) and the ratio ours / liblzma.  The
// program is built with the host flags and (lzma_bench_stubflags) with the
// codec compiled with the stub's own flags.  A measurement, not a test.
#include <lzma.h>
#include <time.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/codec/codec_corpus.h"
#include "codec/crc32.h"
#include "codec/lzma.h"
#include "codec/streams.h"

#ifndef BENCH_FLAVOUR
#define BENCH_FLAVOUR "host flags"
#endif

namespace {

const size_t kBinaryBytes = 24u << 20;
const size_t kTextBytes = 16u << 20;
const int kRounds = 3;
const u32 kPreset = 6;

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

struct BenchSeam {
  const u8* in;
  size_t inSize, inPos;
  u8* out;
  size_t outSize, outPos;
  u32 crc;  // the CRC-32 register over what was written
} Seam;

}  // namespace

u32 ReadEntryChunk(u8* buffer, u32 capacity) {
  size_t n = Seam.inSize - Seam.inPos;
  if (n > capacity) n = capacity;
  std::memcpy(buffer, Seam.in + Seam.inPos, n);
  Seam.inPos += n;
  return (u32)n;
}

void WriteEntryChunk(const u8* data, u32 count) {
  Seam.crc = UpdateCrc(Seam.crc, data, count);
  if (Seam.outPos + count > Seam.outSize) abort();
  std::memcpy(Seam.out + Seam.outPos, data, count);
  Seam.outPos += count;
}

namespace {

typedef corpus::Data Data;

lzma_options_lzma Options() {
  lzma_options_lzma o;
  if (lzma_lzma_preset(&o, kPreset)) abort();
  return o;
}

Data Encode(const Data& in) {
  lzma_options_lzma o = Options();
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&s, filters) != LZMA_OK) abort();
  Data out(in.size() + in.size() / 2 + 65536);
  s.next_in = in.data();
  s.avail_in = in.size();
  s.next_out = out.data();
  s.avail_out = out.size();
  if (lzma_code(&s, LZMA_FINISH) != LZMA_STREAM_END) abort();
  out.resize(s.total_out);
  lzma_end(&s);
  return out;
}

u32 Ours(const Data& packed, Data& out) {
  static std::vector<u16> model;
  static std::vector<u8> window;
  lzma_options_lzma o = Options();
  LzmaProperties props = {o.lc, o.lp, o.pb, o.dict_size};
  model.resize(LzmaModelBytes(props) / 2);
  u32 windowSize = LzmaWindowSize(props, out.size());
  window.resize(windowSize);
  Seam = {packed.data(), packed.size(), 0, out.data(), out.size(), 0, kCrcStart};
  ResetEntryStreams();
  if (LzmaDecode(props, model.data(), window.data(), windowSize, out.size()) != LZMADEC_OK ||
      Seam.outPos != out.size())
    return 0;
  return ~Seam.crc;
}

u32 Liblzma(const Data& packed, Data& out) {
  static u8 input[kChunkSize];
  static u8 buffer[65536];
  lzma_options_lzma o = Options();
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&s, filters) != LZMA_OK) abort();
  size_t inPos = 0, outPos = 0;
  uLong crc = crc32(0, nullptr, 0);
  lzma_ret rc = LZMA_OK;
  while (rc == LZMA_OK) {
    if (s.avail_in == 0) {
      size_t n = packed.size() - inPos;
      if (n > kChunkSize) n = kChunkSize;
      std::memcpy(input, packed.data() + inPos, n);
      inPos += n;
      s.next_in = input;
      s.avail_in = n;
    }
    s.next_out = buffer;
    s.avail_out = sizeof buffer;
    rc = lzma_code(&s, inPos == packed.size() ? LZMA_FINISH : LZMA_RUN);
    size_t got = sizeof buffer - s.avail_out;
    if (outPos + got > out.size()) abort();
    crc = crc32(crc, buffer, (uInt)got);
    std::memcpy(out.data() + outPos, buffer, got);
    outPos += got;
  }
  lzma_end(&s);
  return rc == LZMA_STREAM_END && outPos == out.size() ? (u32)crc : 0;
}

template <typename F>
double Best(F f, const Data& packed, Data& out, u32 expected) {
  double best = 1e9;
  for (int i = 0; i < kRounds; i++) {
    double t0 = ThreadSeconds();
    u32 crc = f(packed, out);
    double t = ThreadSeconds() - t0;
    if (crc != expected) {
      std::fprintf(stderr, "lzma_bench: wrong output\n");
      exit(1);
    }
    if (t < best) best = t;
  }
  return best;
}

}  // namespace

int main() {
  BuildCrcTable();
  std::printf("LZMA decoding + CRC-32, %s, best of %d, output MB/s\n", BENCH_FLAVOUR, kRounds);
  std::printf("%-10s %10s %10s %10s %10s %8s\n", "data", "bytes", "packed", "ours", "liblzma", "ratio");
  struct Kind {
    const char* name;
    Data data;
  } kinds[] = {{"binaries", corpus::Binaries(kBinaryBytes)}, {"text", corpus::Text(kTextBytes)}};
  for (Kind& k : kinds) {
    Data packed = Encode(k.data);
    u32 expected = (u32)crc32(0, k.data.data(), (uInt)k.data.size());
    Data out(k.data.size());
    double ours = Best(Ours, packed, out, expected);
    double ref = Best(Liblzma, packed, out, expected);
    double mb = k.data.size() / 1e6;
    std::printf("%-10s %10zu %10zu %10.1f %10.1f %8.2f\n", k.name, k.data.size(), packed.size(), mb / ours, mb / ref,
                ref / ours);
  }
  return 0;
}
