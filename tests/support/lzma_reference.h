// LZMA streams from liblzma, the reference encoder and decoder of the
// tests and the fuzz targets: raw streams, and the data of ZIP method 14
// entries (header, properties, stream).
#pragma once

#include <lzma.h>

#include <cstdlib>
#include <cstring>  // before the stub's headers, which declare its functions again
#include <vector>

#include "codec/lzma.h"

struct LzmaStreamOptions {
  u32 lc = 3, lp = 0, pb = 2;
  u32 dictionary = 1u << 20;
  bool endMarker = false;
  u32 preset = 6;
};

// A raw LZMA stream of data (without the 9-byte method 14 header).
inline std::vector<u8> LzmaEncodeRaw(const std::vector<u8>& data, const LzmaStreamOptions& o) {
  lzma_options_lzma opt;
  if (lzma_lzma_preset(&opt, o.preset)) abort();
  opt.lc = o.lc;
  opt.lp = o.lp;
  opt.pb = o.pb;
  opt.dict_size = o.dictionary;
  opt.ext_flags = o.endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
  opt.ext_size_low = opt.ext_size_high = 0;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&s, filters) != LZMA_OK) abort();
  std::vector<u8> out(data.size() + data.size() / 2 + 4096);
  s.next_in = data.data();
  s.avail_in = data.size();
  s.next_out = out.data();
  s.avail_out = out.size();
  if (lzma_code(&s, LZMA_FINISH) != LZMA_STREAM_END) abort();
  out.resize(s.total_out);
  lzma_end(&s);
  return out;
}

// The method 14 data: version, properties size, properties, stream.
inline std::vector<u8> LzmaEntryData(const std::vector<u8>& data, const LzmaStreamOptions& o) {
  std::vector<u8> raw = LzmaEncodeRaw(data, o);
  u8 props = (u8)((o.pb * 5 + o.lp) * 9 + o.lc);
  std::vector<u8> out = {9, 20, 5, 0, props, (u8)o.dictionary, (u8)(o.dictionary >> 8), (u8)(o.dictionary >> 16),
                         (u8)(o.dictionary >> 24)};
  out.insert(out.end(), raw.begin(), raw.end());
  return out;
}

// liblzma's decoding of method 14 data into outSize bytes (end marker
// allowed there); false when it refuses the stream or leaves bytes of it
// unused.
inline bool LiblzmaDecodeEntry(const u8* data, size_t size, u64 outSize, std::vector<u8>* out) {
  if (size < kLzmaHeaderSize || data[2] != 5 || data[3] != 0) return false;
  lzma_options_lzma opt = {};
  lzma_filter filter = {LZMA_FILTER_LZMA1EXT, &opt};
  if (lzma_properties_decode(&filter, nullptr, data + 4, 5) != LZMA_OK) return false;
  lzma_options_lzma* decoded = (lzma_options_lzma*)filter.options;
  decoded->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  decoded->ext_size_low = (u32)outSize;
  decoded->ext_size_high = (u32)(outSize >> 32);
  lzma_filter filters[2] = {filter, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream s = LZMA_STREAM_INIT;
  lzma_ret rc = lzma_raw_decoder(&s, filters);
  free(decoded);
  if (rc != LZMA_OK) return false;
  out->assign(outSize, 0);
  s.next_in = data + kLzmaHeaderSize;
  s.avail_in = size - kLzmaHeaderSize;
  s.next_out = out->data();
  s.avail_out = out->size();
  rc = lzma_code(&s, LZMA_FINISH);
  out->resize(s.total_out);
  bool allUsed = s.avail_in == 0;
  lzma_end(&s);
  return rc == LZMA_STREAM_END && allUsed;
}

