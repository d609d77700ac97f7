// Helpers for the codec's own tests: the Inflater run over the memory seam
// in pieces of any size, and a bit writer for hand-built DEFLATE streams.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "codec/crc32.h"
#include "codec/inflate.h"
#include "codec/streams.h"
#include "memory_seam.h"

typedef std::vector<u8> Bytes;

// What one entry's data produced through the seam.
struct SeamRun {
  i32 result = -1;      // the Inflater's result
  Bytes output;              // every chunk written
  u32 crc = 0;               // CRC-32 of the output
  std::vector<u32> chunks;   // sizes of the chunks written, in order
};

// The chunks of size output bytes handed on as whole Windows and one last
// partial Window.
inline std::vector<u32> WindowChunks(size_t size) {
  std::vector<u32> chunks(size / kWindowSize, kWindowSize);
  if (size % kWindowSize) chunks.push_back((u32)(size % kWindowSize));
  return chunks;
}

// Runs the Inflater over packed as one entry's data, handed out in pieces of
// at most pieceSize bytes.  The Window keeps whatever earlier streams left in
// it.
inline SeamRun InflateThroughSeam(const Bytes& packed, u32 pieceSize = kChunkSize) {
  SeamRun run;
  StartMemoryEntry(packed.data(), packed.size(), pieceSize);
  ResetEntryStreams();
  run.result = Inflate();
  run.chunks = MemorySeam.chunks;
  run.output = MemorySeam.output;
  run.crc = (u32)crc32(0, run.output.data(), (uInt)run.output.size());
  return run;
}

// Writes a DEFLATE bit stream: fields least significant bit first, Huffman
// codes most significant bit first.
struct BitWriter {
  Bytes bytes;
  u32 bitCount = 0;

  BitWriter& Bits(u32 value, u32 n) {
    for (u32 i = 0; i < n; i++) {
      if (bitCount % 8 == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= (u8)(1u << (bitCount % 8));
      bitCount++;
    }
    return *this;
  }
  BitWriter& Code(u32 code, u32 length) {
    for (u32 i = length; i-- > 0;) Bits((code >> i) & 1, 1);
    return *this;
  }
  BitWriter& Align() {
    while (bitCount % 8) Bits(0, 1);
    return *this;
  }
  BitWriter& Raw(const Bytes& data) {
    Align();
    for (u8 b : data) Bits(b, 8);
    return *this;
  }
  // A stored block holding data.
  BitWriter& Stored(bool last, const Bytes& data) {
    Bits(last, 1).Bits(0, 2).Align();
    Bits((u32)data.size(), 16).Bits(~(u32)data.size() & 0xFFFF, 16);
    return Raw(data);
  }
  // Fixed-code symbols (RFC 1951, 3.2.6).
  BitWriter& FixedSymbol(u32 symbol) {
    if (symbol < 144) return Code(0x30 + symbol, 8);
    if (symbol < 256) return Code(0x190 + symbol - 144, 9);
    if (symbol < 280) return Code(symbol - 256, 7);
    return Code(0xC0 + symbol - 280, 8);
  }
  BitWriter& FixedDistance(u32 code) { return Code(code, 5); }
};

// Canonical codes for a list of code lengths (RFC 1951, 3.2.2).
inline std::vector<u32> CanonicalCodes(const std::vector<u8>& lengths) {
  u32 count[17] = {0}, next[17] = {0};
  for (u8 l : lengths) count[l]++;
  count[0] = 0;
  u32 code = 0;
  for (u32 bits = 1; bits <= 16; bits++) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<u32> codes(lengths.size());
  for (size_t i = 0; i < lengths.size(); i++)
    if (lengths[i]) codes[i] = next[lengths[i]]++;
  return codes;
}

// One item of a code-length sequence: a code-length symbol (0 to 18) and the
// value of its extra bits.
struct CodeLengthItem {
  u32 symbol;
  u32 extra;
};

// The header and code lengths of a dynamic block.  codeLengthLengths gives
// the code-length code for symbols 0 to 18; all 19 are sent.  When items is
// empty the lengths are sent one by one without repeat codes.
inline void WriteDynamicHeader(BitWriter& w, bool last, const std::vector<u8>& literal,
                               const std::vector<u8>& distance,
                               const std::vector<u8>& codeLengthLengths,
                               std::vector<CodeLengthItem> items = {}) {
  static const u8 kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  w.Bits(last, 1).Bits(2, 2);
  w.Bits((u32)literal.size() - 257, 5).Bits((u32)distance.size() - 1, 5).Bits(19 - 4, 4);
  for (u8 symbol : kOrder) w.Bits(codeLengthLengths[symbol], 3);
  if (items.empty()) {
    for (u8 l : literal) items.push_back({l, 0});
    for (u8 l : distance) items.push_back({l, 0});
  }
  std::vector<u32> codes = CanonicalCodes(codeLengthLengths);
  for (const CodeLengthItem& item : items) {
    w.Code(codes[item.symbol], codeLengthLengths[item.symbol]);
    if (item.symbol == 16) w.Bits(item.extra, 2);
    if (item.symbol == 17) w.Bits(item.extra, 3);
    if (item.symbol == 18) w.Bits(item.extra, 7);
  }
}

// A complete code-length code that can send every symbol: 0 to 12 with four
// bits, 13 to 18 with five.
inline std::vector<u8> FullCodeLengthCode() {
  std::vector<u8> l(19, 4);
  for (u32 s = 13; s < 19; s++) l[s] = 5;
  return l;
}
