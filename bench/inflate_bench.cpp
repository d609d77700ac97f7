// Inflate benchmark: our Inflater and CRC-32 against zlib and libdeflate,
// same data, same run.
//
// The data is this machine's own files (binaries from /usr/bin and /usr/lib,
// text from /usr/share), each kind deflated raw by zlib at levels 1, 6 and 9.
// Every side turns the same packed bytes into the same output bytes and
// their CRC-32:
//
//   ours        the entry stream path of the stub: ReadEntryChunk copies the
//               packed bytes in pieces of kChunkSize into the InputStream (as
//               a file read would), the Inflater decodes into its Window, and
//               each Window goes to WriteEntryChunk, which updates the CRC-32
//               and copies it to the output (as a file write would);
//   zlib        inflate() over the same pieces, copied into an input buffer of
//               the same size, into a 32 KiB buffer that is CRC-updated
//               (crc32) and copied out each time it is full: the same copies;
//   libdeflate  libdeflate_deflate_decompress over the whole packed buffer
//               straight into the whole output, then libdeflate_crc32: it has
//               no streaming interface, so it does less work than the others.
//
// Then the CRC-32 alone over 32 KiB pieces: UpdateCrc, zlib's crc32 and
// libdeflate_crc32.  Each side runs several times in turn and the best time
// counts, measured as the thread's CPU time (the machine may be shared).
// Figures are output MB/s (decoded bytes, 10^6) and ratios.  The program is
// built twice: with the host build's flags, and (inflate_bench_stubflags)
// with the codec compiled with the stub's own flags and linked with the
// stub's memory routines.  This is a measurement, not a test: ctest never
// runs it.
#include <libdeflate.h>
#include <time.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/codec/codec_corpus.h"
#include "codec/crc32.h"
#include "codec/inflate.h"
#include "codec/streams.h"

#ifndef BENCH_FLAVOUR
#define BENCH_FLAVOUR "host flags"
#endif

namespace {

const size_t kBinaryBytes = 32u << 20;
const size_t kTextBytes = 20u << 20;
const int kRounds = 5;

// CPU time of this thread: the machine is shared, and wall time would count
// other processes' work.
double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The entry seam over memory: what the stub's entry_io.cpp does, less the
// file system.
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

// Each returns the CRC-32 of what it decoded into out (all of out's size).
u32 Ours(const Data& packed, Data& out) {
  Seam = {packed.data(), packed.size(), 0, out.data(), out.size(), 0, kCrcStart};
  ResetEntryStreams();
  if (Inflate() != INFLATE_OK || Seam.outPos != out.size()) return 0;
  return ~Seam.crc;
}

u32 Zlib(const Data& packed, Data& out) {
  static u8 input[kChunkSize];
  static u8 window[32768];
  z_stream s = {};
  if (inflateInit2(&s, -15) != Z_OK) return 0;
  size_t inPos = 0, outPos = 0;
  uLong crc = crc32(0, nullptr, 0);
  int rc = Z_OK;
  while (rc == Z_OK) {
    if (s.avail_in == 0) {
      size_t n = packed.size() - inPos;
      if (n > kChunkSize) n = kChunkSize;
      std::memcpy(input, packed.data() + inPos, n);
      inPos += n;
      s.next_in = input;
      s.avail_in = (uInt)n;
    }
    s.next_out = window;
    s.avail_out = sizeof window;
    rc = inflate(&s, Z_NO_FLUSH);
    size_t got = sizeof window - s.avail_out;
    if (got) {
      crc = crc32(crc, window, (uInt)got);
      if (outPos + got > out.size()) break;
      std::memcpy(out.data() + outPos, window, got);
      outPos += got;
    }
  }
  inflateEnd(&s);
  return rc == Z_STREAM_END && outPos == out.size() ? (u32)crc : 0;
}

u32 Libdeflate(const Data& packed, Data& out) {
  static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t got = 0;
  if (libdeflate_deflate_decompress(d, packed.data(), packed.size(), out.data(), out.size(), &got) !=
          LIBDEFLATE_SUCCESS ||
      got != out.size())
    return 0;
  return libdeflate_crc32(0, out.data(), out.size());
}

template <class F>
double Best(int rounds, F f) {
  double best = 1e30;
  for (int round = 0; round < rounds; round++) {
    double start = ThreadSeconds();
    f();
    double t = ThreadSeconds() - start;
    if (t < best) best = t;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // Optional: rounds, and a scale in percent of the corpus (for quick looks).
  int rounds = argc > 1 ? atoi(argv[1]) : kRounds;
  if (rounds < 1) rounds = 1;
  int percent = argc > 2 ? atoi(argv[2]) : 100;
  if (percent < 1 || percent > 100) percent = 100;
  BuildCrcTable();

  struct Kind {
    const char* name;
    Data data;
  } kinds[] = {{"binaries", corpus::Binaries(kBinaryBytes / 100 * percent)},
               {"text", corpus::Text(kTextBytes / 100 * percent)}};
  std::printf("Inflater + CRC-32, %s (%s), against zlib %s and libdeflate %s; best of %d rounds\n",
              BENCH_FLAVOUR, BENCH_FLAGS, zlibVersion(), LIBDEFLATE_VERSION_STRING, rounds);
  std::printf("%-9s %5s %8s %9s %9s %11s %10s %10s\n", "kind", "level", "MB", "ours MB/s", "zlib MB/s",
              "libdeflate", "ours/zlib", "ours/libd");
  bool allOk = true;
  for (Kind& kind : kinds) {
    const Data& data = kind.data;
    if (percent == 100 && data.size() < 16000000)
      std::printf("warning: only %.1f MB of %s found\n", data.size() / 1e6, kind.name);
    const u32 expected = (u32)crc32(0, data.data(), (uInt)data.size());
    Data out(data.size());
    for (int level : {1, 6, 9}) {
      Data packed = corpus::Deflate(data, level);
      u32 crcs[3] = {};
      double t[3];
      t[0] = Best(rounds, [&] { crcs[0] = Ours(packed, out); });
      bool ok = out == data;
      t[1] = Best(rounds, [&] { crcs[1] = Zlib(packed, out); });
      ok = ok && out == data;
      t[2] = Best(rounds, [&] { crcs[2] = Libdeflate(packed, out); });
      ok = ok && out == data && crcs[0] == expected && crcs[1] == expected && crcs[2] == expected;
      allOk = allOk && ok;
      double mb = data.size() / 1e6;
      std::printf("%-9s %5d %8.1f %9.0f %9.0f %11.0f %10.2f %10.2f%s\n", kind.name, level, mb, mb / t[0],
                  mb / t[1], mb / t[2], t[1] / t[0], t[2] / t[0], ok ? "" : "  OUTPUT OR CRC DIFFERS");
    }
  }

  // The CRC-32 alone, over 32 KiB pieces (a Window) of the text.
  const Data& text = kinds[1].data;
  const size_t piece = 32768, whole = text.size() / piece * piece;
  u32 crcs[3] = {};
  double t[3];
  const int repeat = 4;
  t[0] = Best(rounds, [&] {
    for (int r = 0; r < repeat; r++) {
      u32 crc = kCrcStart;
      for (size_t at = 0; at < whole; at += piece) crc = UpdateCrc(crc, text.data() + at, piece);
      crcs[0] = ~crc;
    }
  });
  t[1] = Best(rounds, [&] {
    for (int r = 0; r < repeat; r++) {
      uLong c = crc32(0, nullptr, 0);
      for (size_t at = 0; at < whole; at += piece) c = crc32(c, text.data() + at, piece);
      crcs[1] = (u32)c;
    }
  });
  t[2] = Best(rounds, [&] {
    for (int r = 0; r < repeat; r++) {
      u32 c = 0;
      for (size_t at = 0; at < whole; at += piece) c = libdeflate_crc32(c, text.data() + at, piece);
      crcs[2] = c;
    }
  });
  bool ok = crcs[0] == crcs[1] && crcs[1] == crcs[2];
  allOk = allOk && ok;
  double mb = repeat * whole / 1e6;
  std::printf("%-15s %8.1f %9.0f %9.0f %11.0f %10.2f %10.2f%s\n", "CRC-32 alone", mb / repeat, mb / t[0],
              mb / t[1], mb / t[2], t[1] / t[0], t[2] / t[0], ok ? "" : "  CRC DIFFERS");
  return allOk ? 0 : 1;
}
