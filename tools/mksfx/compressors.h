// The builder's compressors: raw deflate (zlib) and LZMA for ZIP method 14
// (liblzma), behind one streaming interface, so that a file of any size is
// packed piece by piece with bounded memory; and for a file held whole in
// memory, a stronger deflate encoder (libdeflate, whose higher levels parse
// each block near-optimally), which needs the whole input at once.
//
// Both deflate encoders write standard raw deflate; only the choice of
// matches and block boundaries differs.  The builder's levels 1 to 9 map
// to libdeflate's 1 to 11 (kLibdeflateLevel; see docs/compression.md).
// MKSFX_DEFLATE_ENCODER=zlib in the environment packs every file with zlib
// as earlier builds did (the benchmark's reference).
//
// A method 14 entry's data is a 4-byte header (the encoder's version, the
// properties size 5), the 5 property bytes (lc/lp/pb in one byte, then the
// dictionary size) and a raw LZMA stream without end marker: the entry's
// uncompressed size says where it ends, so general purpose bit 1 stays
// clear.  The encoder uses liblzma's strongest preset (9, extreme) with a
// dictionary no larger than the data (at least 4 KiB, at most the preset's
// 64 MiB), so that the self-extractor allocates no more than it needs.
#pragma once

#include <functional>
#include <memory>

#include "common.h"

namespace mksfx {

// Receives compressed bytes as they are made.
typedef std::function<void(const u8*, size_t)> ByteSink;

class Compressor {
 public:
  virtual ~Compressor() = default;
  // Compresses the next count bytes; the call with last set ends the stream
  // (count may be 0 then).  Output goes to sink as it is made.
  virtual void Feed(const u8* data, size_t count, bool last, const ByteSink& sink) = 0;
};

// The compressor of a ZIP method: kMethodDeflated at level 1 to 9, or
// kMethodLzma for data of about sizeHint bytes (it sets the dictionary, no
// larger than dictionaryLimit unless that is 0).  For mostly text, LZMA
// models literals by more of the byte before (lc 4) and forgets positions
// (lp 0, pb 0): text has no 2- or 4-byte structure, and the choice saved
// 0.5% on a folder of documentation (0.05% lost on programs).
std::unique_ptr<Compressor> MakeCompressor(u16 method, int level, u64 sizeHint, u32 dictionaryLimit = 0,
                                           bool mostlyText = false);

// Deflates the size bytes at data whole with the stronger encoder at the
// builder's level (1 to 9) into out; false when the result would not be
// smaller than the input (the caller then stores the data).
bool DeflateWhole(const u8* data, size_t size, int level, Bytes* out);

// Whether files held whole in memory get DeflateWhole (the default) rather
// than zlib.
bool StrongDeflateEnabled();

// The dictionary the LZMA compressor chooses for sizeHint bytes of data.
u32 LzmaDictionaryFor(u64 sizeHint, u32 dictionaryLimit = 0);

}  // namespace mksfx
