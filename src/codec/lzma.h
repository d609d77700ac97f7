// The LZMA decoder for ZIP method 14 entries.
//
// A method 14 entry's data starts with a 4-byte header (2 bytes of encoder
// version, 2 bytes holding the size 5 of the properties), then 5 property
// bytes (lc, lp and pb packed into one byte, then the dictionary size), then
// the raw LZMA stream.  General purpose bit 1 says the stream ends with an
// end marker; the decoder stops at the entry's size either way, and takes a
// marker right behind that size or in place of an unknown one.
//
// LzmaDecode pulls bytes through NextByte and hands its window to
// WriteEntryChunk, like the Inflater.  It allocates nothing: the caller
// passes in the probability model and the window, sized by LzmaModelBytes
// and LzmaWindowSize.  See lzma.cpp for the design.
#pragma once

#include "../rt/rt.h"

enum : i32 {
  LZMADEC_OK = 0,
  LZMADEC_BAD_DATA = 1,   // a damaged stream: decoding stopped early
};

const u32 kLzmaHeaderSize = 9;              // version, properties size, 5 properties
const u32 kLzmaPropertiesSize = 5;
const u32 kLzmaMinDictionary = 4096;        // smaller dictionaries decode as this
const u32 kLzmaFlushSize = 65536;           // the window goes out once this much has piled up
const u32 kLzmaMaxMatch = 273;
const u64 kLzmaSizeUnknown = ~(u64)0;       // decode up to the end marker

struct LzmaProperties {
  u32 Lc;               // literal context bits, 0 to 8
  u32 Lp;               // literal position bits, 0 to 4
  u32 Pb;               // position bits, 0 to 4
  u32 DictionarySize;   // as written (the window is at least kLzmaMinDictionary)
};

// Reads the 9-byte method 14 header through NextByte; false when it is cut
// short or its properties are not valid.  May unwind (through the seam).
bool ReadLzmaHeader(LzmaProperties* props);

// Bytes of probability model that LzmaDecode needs for these properties.
u32 LzmaModelBytes(const LzmaProperties& props);
// Bytes of window for a stream of outSize bytes: the dictionary, never less
// than kLzmaMinDictionary, and no more than the output (a match can only
// reach back into bytes already produced).  At least 1.
u32 LzmaWindowSize(const LzmaProperties& props, u64 outSize);

// Decodes one raw stream into outSize bytes (kLzmaSizeUnknown: up to the end
// marker), pulled through NextByte and handed to WriteEntryChunk in pieces of
// at most kLzmaFlushSize + kLzmaMaxMatch bytes.  model holds LzmaModelBytes(props) bytes and
// window windowSize bytes (LzmaWindowSize or more).  LZMADEC_BAD_DATA when the
// stream is damaged, ends early or does not end exactly at outSize (or at
// its marker); what was decoded until then has been handed on.  May unwind,
// through the seam only.
i32 LzmaDecode(const LzmaProperties& props, u16* model, u8* window, u32 windowSize, u64 outSize);
