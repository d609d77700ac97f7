// The deflate and LZMA compressors; see compressors.h.
#include "compressors.h"

#include <libdeflate.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace mksfx {

namespace {

const int kRawDeflateWindowBits = -15;
const int kDeflateMemLevel = 8;
const size_t kOutputPiece = 1u << 20;
const u32 kLzmaMinDictionary = 4096;
const u32 kLzmaPreset = 9 | LZMA_PRESET_EXTREME;
const u32 kSolidLc = 4;  // lc + lp must stay within 4 for every LZMA1 reader

// libdeflate's level for each of the builder's levels 0 to 9 (0 stores and
// never gets here).  Up to 6 the two libraries' levels search alike (greedy
// and lazy matching); 7 takes libdeflate's deepest lazy search, 8 and 9
// its near-optimal parsing, 9 with more passes and longer searches.  Its
// level 12 is left out: measured on programs and text it saved under 0.05%
// over 11 for up to twice the time.
const int kLibdeflateLevel[10] = {0, 1, 2, 3, 4, 5, 6, 9, 10, 11};

// One libdeflate compressor per thread, kept for the next file at the same
// level (allocating one costs more than packing a small file).
struct WholeDeflater {
  libdeflate_compressor* c = nullptr;
  int level = 0;
  ~WholeDeflater() { libdeflate_free_compressor(c); }
  libdeflate_compressor* For(int wanted) {
    if (c && level == wanted) return c;
    libdeflate_free_compressor(c);
    c = libdeflate_alloc_compressor(wanted);
    if (!c) Fail("libdeflate could not start a compressor at level " + std::to_string(wanted) + " (not enough memory?)");
    level = wanted;
    return c;
  }
};

class DeflateCompressor : public Compressor {
 public:
  explicit DeflateCompressor(int level) {
    std::memset(&s_, 0, sizeof s_);
    if (deflateInit2(&s_, level, Z_DEFLATED, kRawDeflateWindowBits, kDeflateMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
      Fail("zlib could not start deflating");
  }
  ~DeflateCompressor() override { deflateEnd(&s_); }
  void Feed(const u8* data, size_t count, bool last, const ByteSink& sink) override {
    s_.next_in = const_cast<u8*>(data);
    s_.avail_in = (uInt)count;
    int flush = last ? Z_FINISH : Z_NO_FLUSH;
    for (;;) {
      s_.next_out = buffer_.get();
      s_.avail_out = (uInt)kOutputPiece;
      int rc = deflate(&s_, flush);
      if (rc == Z_STREAM_ERROR) Fail("zlib failed while deflating");
      size_t produced = kOutputPiece - s_.avail_out;
      if (produced) sink(buffer_.get(), produced);
      if (last ? rc == Z_STREAM_END : (s_.avail_in == 0 && s_.avail_out != 0)) return;
    }
  }

 private:
  z_stream s_;
  std::unique_ptr<u8[]> buffer_{new u8[kOutputPiece]};  // not cleared: written before read
};

class LzmaCompressor : public Compressor {
 public:
  LzmaCompressor(u64 sizeHint, u32 dictionaryLimit, LzmaModel model, bool endMarker) {
    if (lzma_lzma_preset(&options_, kLzmaPreset)) Fail("liblzma has no preset 9");
    options_.dict_size = LzmaDictionaryFor(sizeHint, dictionaryLimit);
    if (model != kLzmaOneFile) options_.lc = kSolidLc;
    if (model == kLzmaSolidText) options_.lp = options_.pb = 0;
    // The raw LZMA1 encoder with the extended options writes an end marker
    // only when asked to.
    options_.ext_flags = endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    options_.ext_size_low = options_.ext_size_high = 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options_}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_raw_encoder(&s_, filters) != LZMA_OK)
      Fail("liblzma could not start an LZMA encoder with a " + std::to_string(options_.dict_size >> 10) +
           " KiB dictionary (not enough memory?)");
    PutLe16(header_, (u16)(LZMA_VERSION_MAJOR | LZMA_VERSION_MINOR << 8));
    PutLe16(header_, 5);
    header_.push_back((u8)((options_.pb * 5 + options_.lp) * 9 + options_.lc));
    PutLe32(header_, options_.dict_size);
  }
  ~LzmaCompressor() override { lzma_end(&s_); }
  void Feed(const u8* data, size_t count, bool last, const ByteSink& sink) override {
    if (!header_.empty()) {
      sink(header_.data(), header_.size());
      header_.clear();
    }
    s_.next_in = data;
    s_.avail_in = count;
    for (;;) {
      s_.next_out = buffer_.get();
      s_.avail_out = kOutputPiece;
      lzma_ret rc = lzma_code(&s_, last ? LZMA_FINISH : LZMA_RUN);
      if (rc != LZMA_OK && rc != LZMA_STREAM_END) Fail("liblzma failed while compressing (error " + std::to_string(rc) + ")");
      size_t produced = kOutputPiece - s_.avail_out;
      if (produced) sink(buffer_.get(), produced);
      if (last ? rc == LZMA_STREAM_END : (s_.avail_in == 0 && s_.avail_out != 0)) return;
    }
  }

 private:
  lzma_options_lzma options_;
  lzma_stream s_ = LZMA_STREAM_INIT;
  Bytes header_;
  std::unique_ptr<u8[]> buffer_{new u8[kOutputPiece]};
};

}  // namespace

bool DeflateWhole(const u8* data, size_t size, int level, Bytes* out) {
  if (level < 1 || level > 9) Fail("internal error: deflate level " + std::to_string(level));
  out->clear();
  if (size < 2) return false;
  thread_local WholeDeflater deflater;
  libdeflate_compressor* c = deflater.For(kLibdeflateLevel[level]);
  // Room for one byte less than the input: libdeflate answers 0 when the
  // result does not fit, which is exactly "not smaller".  The room is left
  // uncleared, so that only the pages written take memory.
  std::unique_ptr<u8[]> room(new u8[size - 1]);
  size_t n = libdeflate_deflate_compress(c, data, size, room.get(), size - 1);
  out->assign(room.get(), room.get() + n);
  return n != 0;
}

bool StrongDeflateEnabled() {
  static const bool enabled = [] {
    const char* v = std::getenv("MKSFX_DEFLATE_ENCODER");
    if (!v || !*v || std::strcmp(v, "libdeflate") == 0) return true;
    if (std::strcmp(v, "zlib") == 0) return false;
    Fail(std::string("MKSFX_DEFLATE_ENCODER must be zlib or libdeflate, not '") + v + "'");
  }();
  return enabled;
}

u32 LzmaDictionaryFor(u64 sizeHint, u32 dictionaryLimit) {
  lzma_options_lzma preset;
  if (lzma_lzma_preset(&preset, kLzmaPreset)) Fail("liblzma has no preset 9");
  u64 size = std::min<u64>(preset.dict_size, sizeHint);
  if (dictionaryLimit) size = std::min<u64>(size, dictionaryLimit);
  return (u32)std::max<u64>(kLzmaMinDictionary, size);
}

std::unique_ptr<Compressor> MakeCompressor(u16 method, int level, u64 sizeHint, u32 dictionaryLimit,
                                           LzmaModel model, bool endMarker) {
  if (method == kMethodLzma)
    return std::unique_ptr<Compressor>(new LzmaCompressor(sizeHint, dictionaryLimit, model, endMarker));
  return std::unique_ptr<Compressor>(new DeflateCompressor(level));
}

}  // namespace mksfx
