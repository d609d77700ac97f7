// Inflate benchmark: our Inflater against the system zlib, same data, same
// run.
//
// The data is at least 50 MB of this machine's own files (binaries from
// /usr/bin and /usr/lib, text from /usr/share), deflated raw by zlib at
// levels 1, 6 and 9.  Our side runs the way the stub unpacks in memory:
// InflateToMemory, so every byte goes through NextByte's chunk path, the
// Window and FlushWindow into the destination.  zlib's side is a raw inflate
// into a buffer of the same size.  Each decoder runs several times in turn
// and the best time counts, measured as the thread's CPU time.  Output MB/s (of decoded bytes, 10^6 bytes) are
// printed with our speed as a fraction of zlib's.  This is a measurement,
// not a test: ctest never runs it.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../tests/codec/codec_corpus.h"
#include "codec/crc32.h"
#include "codec/inflate.h"
#include "codec/streams.h"
#include "rt/abort.h"
#include "guarded.h"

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

}  // namespace

int main(int argc, char** argv) {
  // Optional: rounds, and a scale in percent of the corpus (for quick looks).
  int rounds = argc > 1 ? atoi(argv[1]) : kRounds;
  if (rounds < 1) rounds = 1;
  int percent = argc > 2 ? atoi(argv[2]) : 100;
  if (percent < 1 || percent > 100) percent = 100;
  BuildCrcTable();

  corpus::Data data = corpus::Binaries(kBinaryBytes / 100 * percent);
  corpus::Data text = corpus::Text(kTextBytes / 100 * percent);
  size_t binaryBytes = data.size();
  data.insert(data.end(), text.begin(), text.end());
  std::printf("corpus: %.1f MB (%.1f MB binaries, %.1f MB text), best of %d rounds\n",
              data.size() / 1e6, binaryBytes / 1e6, text.size() / 1e6, rounds);
  if (percent == 100 && data.size() < 50000000) std::printf("warning: less than 50 MB of files found\n");

  corpus::Data out(data.size());
  std::printf("%-6s %10s %12s %12s %8s\n", "level", "packed MB", "ours MB/s", "zlib MB/s", "ours/zlib");
  for (int level : {1, 6, 9}) {
    corpus::Data packed = corpus::Deflate(data, level);

    double best[2] = {1e30, 1e30};
    bool ok = true;
    for (int round = 0; round < rounds; round++) {
      std::memset(out.data(), 0, out.size());
      double start = ThreadSeconds();
      bool fitted = false;
      i32 aborted = RunGuarded([&] {
        fitted = InflateToMemory(packed.data(), (u32)packed.size(), out.data(), (u32)out.size()) == INFLATE_OK;
      });
      double t = ThreadSeconds() - start;
      if (t < best[0]) best[0] = t;
      ok = ok && aborted == 0 && fitted && out == data;

      std::memset(out.data(), 0, out.size());
      start = ThreadSeconds();
      size_t produced = corpus::Inflate(packed, out.data(), out.size());
      t = ThreadSeconds() - start;
      if (t < best[1]) best[1] = t;
      ok = ok && produced == data.size() && out == data;
    }
    double ours = data.size() / best[0] / 1e6, zlib = data.size() / best[1] / 1e6;
    std::printf("%-6d %10.1f %12.1f %12.1f %8.2f%s\n", level, packed.size() / 1e6, ours, zlib,
                ours / zlib, ok ? "" : "  OUTPUT DIFFERS");
  }
  return 0;
}
