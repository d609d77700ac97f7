// The stub executable and its settings record; see stub_image.h.
#include "stub_image.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <zlib.h>

#include "container/settings.h"
#include "file_io.h"

namespace mksfx {

namespace {

// LoadStub refuses a file shorter than this MZ header before it reads the PE offset field from
// within it.
const size_t kDosHeaderSize = 64;
const size_t kFileHeaderSize = 24;  // PE signature and COFF file header
const size_t kSectionHeaderSize = 40;
const u32 kPeSignature = 0x00004550;  // "PE\0\0"
const char kLastSectionName[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
const u8 kSignature[kSettingsSignatureSize] = {SETTINGS_SIGNATURE_BYTES};

static_assert(kHeadersSpan == kFileHeaderSize + 224, "HeadersEnd lies behind the 32-bit optional header");
static_assert(offsetof(StubSettingsRecord, StubCrc) == kStubCrcFieldOffset, "StubCrc follows the Signature");

// Stops at the first NUL, or after 8 bytes, because a section name that fills all 8 bytes has no
// terminator.
std::string SectionName(const u8* p) {
  std::string name;
  for (int i = 0; i < 8 && p[i]; ++i) name += (char)p[i];
  return name;
}

}  // namespace

// Scans byte by byte for the first copy of the signature wholly inside the first limit bytes,
// which is clamped to the file size. The first-byte test spares a memcmp at most positions. A file
// shorter than the signature gives false.
bool FindSettingsRecord(const Bytes& file, u64 limit, size_t* offset) {
  if (limit > file.size()) limit = file.size();
  if (limit < kSettingsSignatureSize) return false;
  for (size_t i = 0; i + kSettingsSignatureSize <= limit; ++i) {
    if (file[i] == kSignature[0] && std::memcmp(&file[i], kSignature, kSettingsSignatureSize) == 0) {
      *offset = i;
      return true;
    }
  }
  return false;
}

// The checks run in order: MZ, PE signature, section table, a last section named .rsrc that ends
// exactly at the end of the file, then a settings record not yet completed. Any failure throws
// through Fail.
StubImage LoadStub(const std::string& path) {
  StubImage stub;
  stub.bytes = ReadWholeFile(path, "stub");
  const Bytes& b = stub.bytes;
  const std::string what = "stub '" + path + "'";
  auto refuse = [&](const std::string& why) { Fail(what + " " + why); };

  if (b.size() < kDosHeaderSize || b[0] != 'M' || b[1] != 'Z') refuse("is not an executable (no MZ header)");
  u32 pe = ReadLe32(&b[kPeOffsetField]);
  // The u64 cast keeps pe + kHeadersSpan from wrapping when the stored offset is near 4 GiB.
  if ((u64)pe + kHeadersSpan > b.size() || GetLe32(b, pe, what) != kPeSignature)
    refuse("is not a PE executable (no PE header)");
  u16 sectionCount = GetLe16(b, pe + 6, what);
  u16 optionalSize = GetLe16(b, pe + 20, what);
  // The section table follows the file header and an optional header of the size the file header
  // states.
  u64 table = (u64)pe + kFileHeaderSize + optionalSize;
  if (sectionCount == 0 || table + (u64)sectionCount * kSectionHeaderSize > b.size())
    refuse("has a damaged section table");
  const u8* last = &b[table + (size_t)(sectionCount - 1) * kSectionHeaderSize];
  if (std::memcmp(last, kLastSectionName, sizeof kLastSectionName) != 0)
    refuse("does not end with the section .rsrc (its last section is '" + Printable(SectionName(last)) +
           "'); is it an Ambrel stub of this version?");
  // Bytes 16 and 20 of a PE section header hold SizeOfRawData and PointerToRawData.
  u64 rawSize = ReadLe32(last + 16), rawPointer = ReadLe32(last + 20);
  u64 rawEnd = rawPointer + rawSize;
  if (rawSize == 0 || rawEnd > b.size()) refuse("has a damaged .rsrc section");
  // For example, a 100000-byte file whose .rsrc ends at 98304 is refused as having 1696 bytes
  // behind it.
  if (rawEnd != b.size())
    refuse("has " + std::to_string(b.size() - rawEnd) +
           " bytes behind its last section: it already carries a payload (a self-extractor is not a stub)");

  // The whole record must lie inside the file, or the CompleteMarker read below could run past its
  // end.
  if (!FindSettingsRecord(b, b.size(), &stub.recordOffset) ||
      stub.recordOffset + sizeof(StubSettingsRecord) > b.size())
    refuse("holds no settings record");
  u16 complete = ReadLe16(&b[stub.recordOffset + offsetof(StubSettingsRecord, CompleteMarker)]);
  // FinishPrefix sets CompleteMarker to 1, so a nonzero value means this file is a built
  // self-extractor.
  if (complete != 0) refuse("has a completed settings record: it was already built into a self-extractor");

  stub.entryPointRva = ReadLe32(&b[pe + kEntryPointOffset]);
  stub.headersEnd = pe + kHeadersSpan;
  return stub;
}

// Computes the CRC-32 of prefix[start, end) with the four StubCrc bytes counted as zeros, so the
// CRC written into that field still matches. For example, with the field at 1000 and the range 0
// to 5000, it hashes bytes 0 to 999, four zeros, then bytes 1004 to 4999.
u32 StubRegionCrc(const Bytes& prefix, size_t recordOffset, size_t start, size_t end) {
  size_t crcField = recordOffset + kStubCrcFieldOffset;
  const u8 zeros[4] = {0, 0, 0, 0};
  uLong crc = crc32(0L, Z_NULL, 0);
  size_t pos = start;
  while (pos < end) {
    if (pos >= crcField && pos < crcField + 4) {
      size_t n = std::min(end, crcField + 4) - pos;
      crc = crc32(crc, zeros, (uInt)n);
      pos += n;
      continue;
    }
    size_t stop = pos < crcField ? std::min(end, crcField) : end;
    crc = crc32(crc, &prefix[pos], (uInt)(stop - pos));
    pos = stop;
  }
  return (u32)crc;
}

// Reads from start to the end of the file in 1 MiB pieces. When start is at or past the size, it
// returns the CRC-32 of no bytes.
u32 FileCrcFrom(const std::string& path, u64 start) {
  InputFile in(path, "the output");
  const u64 kPiece = 1 << 20;
  uLong crc = crc32(0L, Z_NULL, 0);
  for (u64 pos = start; pos < in.Size(); pos += kPiece) {
    Bytes piece = in.ReadAt(pos, std::min(kPiece, in.Size() - pos));
    crc = crc32(crc, piece.data(), (uInt)piece.size());
  }
  return (u32)crc;
}

void FinishPrefix(Bytes& prefix, const StubImage& stub, const SettingsValues& v, bool noCrc) {
  if (prefix.size() < v.archiveStart) Fail("internal error: the prefix is shorter than the checked region");
  u8* record = &prefix[stub.recordOffset];
  // Zeroing the field first leaves StubCrc at 0 when noCrc returns early.
  SetLe32(record + offsetof(StubSettingsRecord, StubCrc), 0);
  SetLe32(record + offsetof(StubSettingsRecord, ArchiveStart), v.archiveStart);
  SetLe32(record + offsetof(StubSettingsRecord, TextBlockOffset), v.textBlockOffset);
  // If either value needs more than 32 bits, the high halves are written and SFXF_LARGE is set.
  // For example, 0x140000000 is stored as 0x40000000 with a high half of 1.
  const bool large = (v.endRecordOffset >> 32) != 0 || (v.totalUncompressed >> 32) != 0;
  SetLe32(record + offsetof(StubSettingsRecord, EndRecordOffset), (u32)v.endRecordOffset);
  SetLe32(record + offsetof(StubSettingsRecord, TotalUncompressed), (u32)v.totalUncompressed);
  SetLe32(record + offsetof(StubSettingsRecord, EndRecordOffsetHigh), large ? (u32)(v.endRecordOffset >> 32) : 0);
  SetLe32(record + offsetof(StubSettingsRecord, TotalUncompressedHigh),
          large ? (u32)(v.totalUncompressed >> 32) : 0);
  SetLe32(record + offsetof(StubSettingsRecord, Flags), v.flags | (large ? (u32)SFXF_LARGE : 0u));
  SetLe32(record + offsetof(StubSettingsRecord, PayloadCrc), v.payloadCrc);
  SetLe16(record + offsetof(StubSettingsRecord, CompleteMarker), 1);
  SetLe32(record + offsetof(StubSettingsRecord, EntryPointRva), stub.entryPointRva);
  if (noCrc) return;
  // The CRC comes last because it covers every field set above. The check at the top guarantees
  // that archiveStart lies inside the prefix.
  size_t start = (v.flags & SFXF_CRC_SKIP_HEADERS) ? stub.headersEnd : 0;
  u32 crc = StubRegionCrc(prefix, stub.recordOffset, start, v.archiveStart);
  SetLe32(record + offsetof(StubSettingsRecord, StubCrc), crc);
}

}  // namespace mksfx
