// The PE checksum; see pe_checksum.h.
#include "pe_checksum.h"

#include <algorithm>

#include "container/format.h"
#include "file_io.h"

namespace mksfx {

namespace {

const u64 kChecksumPiece = 1u << 20;  // bytes read at a time

}  // namespace

void PeChecksum::Add(const u8* data, size_t count) {
  for (size_t i = 0; i < count; ++i, ++position_) {
    u64 byte = position_ - field_ < 4 ? 0 : data[i];
    // Odd offsets are the high bytes of the words.  The sum cannot overflow
    // 64 bits for any file smaller than 2^47 bytes, so it is folded once.
    sum_ += (position_ & 1) ? byte << 8 : byte;
  }
}

u32 PeChecksum::Value() const {
  u64 sum = sum_;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return (u32)(sum + position_);
}

bool PeChecksumField(const Bytes& head, u64* offset) {
  if (head.size() < kDosHeaderSize || head[0] != 'M' || head[1] != 'Z') return false;
  u64 pe = ReadLe32(&head[kPeOffsetField]);
  if (pe + kPeChecksumField + 4 > head.size() || ReadLe32(&head[pe]) != 0x00004550) return false;
  *offset = pe + kPeChecksumField;
  return true;
}

u32 FileChecksum(const std::string& path, u64 fieldOffset) {
  InputFile in(path, "file");
  PeChecksum sum(fieldOffset);
  for (u64 at = 0; at < in.Size(); at += kChecksumPiece) {
    Bytes piece = in.ReadAt(at, std::min(kChecksumPiece, in.Size() - at));
    sum.Add(piece.data(), piece.size());
  }
  return sum.Value();
}

void WriteFileChecksum(const std::string& path) {
  u64 field;
  {
    InputFile in(path, "self-extractor");
    if (!PeChecksumField(in.ReadAt(0, std::min<u64>(in.Size(), 4096)), &field))
      Fail("internal error: '" + path + "' has no PE header for its checksum");
  }
  Bytes value(4);
  SetLe32(value.data(), FileChecksum(path, field));
  PatchFile(path, field, value);
}

}  // namespace mksfx
