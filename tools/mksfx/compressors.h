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
// clear.  AES entries are the exception: their sizes are not covered by the
// authentication code, so their streams end with a marker (bit 1 set), and
// a changed size cannot move the end of the file unnoticed.  The encoder uses liblzma's strongest preset (9, extreme) with a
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

// How the LZMA encoder models literals and positions.  A file of its own
// gets liblzma's lc 3, lp 0, pb 2.  A solid stream is large enough to learn
// literals by the whole byte before them (lc 4): on a folder of programs
// 0.1% smaller; mostly text also forgets positions (lp 0, pb 0), as text
// has no 2- or 4-byte structure: 0.5% smaller on a folder of documentation.
enum LzmaModel { kLzmaOneFile, kLzmaSolid, kLzmaSolidText };

// The compressor of a ZIP method: kMethodDeflated at level 1 to 9, or
// kMethodLzma for data of about sizeHint bytes (it sets the dictionary, no
// larger than dictionaryLimit unless that is 0; with endMarker the stream
// ends with an end marker, for general purpose bit 1).
std::unique_ptr<Compressor> MakeCompressor(u16 method, int level, u64 sizeHint, u32 dictionaryLimit = 0,
                                           LzmaModel model = kLzmaOneFile, bool endMarker = false);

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
