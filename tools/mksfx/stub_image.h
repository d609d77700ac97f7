// The stub executable and the settings record inside it.
//
// LoadStub accepts only a file the payload can follow: a PE image whose last
// section is `.rsrc` (which the builder may replace, resources.h) and whose
// file ends exactly where that section's raw data ends (anything behind it would be an overlay, such as the payload of
// an already built self-extractor).  It finds the settings record by the
// first occurrence of its Signature, as the stub's self-check does, and reads
// the entry point from the optional header.
//
// FinishPrefix patches the record inside the prefix (stub plus text block),
// and computes StubCrc last, once every other byte of the checked region has
// its final value.
#pragma once

#include <string>

#include "common.h"

namespace mksfx {

// The optional header's entry-point address lies 40 bytes behind the PE
// signature; the self-check may start behind the PE signature, the file
// header and the 32-bit optional header, 248 bytes in all.
const u32 kEntryPointOffset = kEntryPointField;
const u32 kHeadersSpan = kPeHeaderSize;

struct StubImage {
  Bytes bytes;             // the whole stub file
  size_t recordOffset = 0; // file offset of the settings record
  u32 entryPointRva = 0;
  u32 headersEnd = 0;      // first byte behind the 32-bit optional header
};

StubImage LoadStub(const std::string& path);

// Offset of the first Signature in bytes [0, limit), or false.
bool FindSettingsRecord(const Bytes& file, u64 limit, size_t* offset);

// Standard CRC-32 of prefix[start, end) with the 4 StubCrc bytes of the
// record taken as zero.
u32 StubRegionCrc(const Bytes& prefix, size_t recordOffset, size_t start, size_t end);

struct SettingsValues {
  u32 archiveStart = 0;
  u32 textBlockOffset = 0;
  // Past 32 bits the high words go into the record with SFXF_LARGE; values
  // that fit leave the record exactly as earlier builds wrote it.
  u64 endRecordOffset = 0;
  u64 totalUncompressed = 0;
  u32 flags = 0;
  u32 payloadCrc = 0;   // with SFXF_PAYLOAD_CRC in flags
};

// The CRC-32 of the file at path from offset start to its end (the archive
// of a single-file self-extractor).
u32 FileCrcFrom(const std::string& path, u64 start);

// Patches the record in prefix (which holds at least [0, archiveStart)) and
// computes StubCrc, or leaves it 0 when noCrc.
void FinishPrefix(Bytes& prefix, const StubImage& stub, const SettingsValues& values, bool noCrc);

}  // namespace mksfx
