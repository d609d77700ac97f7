// The PE checksum of a file, as the optional header's CheckSum holds it
// (the algorithm of CheckSumMappedFile): the file read as little-endian
// 16-bit words, an odd last byte padded with a zero, the four bytes of the
// CheckSum field taken as zero; the words added with every carry out of
// the low 16 bits added back in; then the file's length added.
//
// The builder writes it last, once the payload is in place; signing tools
// write it again after adding their certificate.
#pragma once

#include <string>

#include "common.h"

namespace mksfx {

class PeChecksum {
 public:
  // fieldOffset: the file offset of the CheckSum field.
  explicit PeChecksum(u64 fieldOffset) : field_(fieldOffset) {}
  // The next bytes of the file, in order from its start.
  void Add(const u8* data, size_t count);
  // The checksum of the bytes added so far, as the whole file.
  u32 Value() const;

 private:
  u64 field_, position_ = 0, sum_ = 0;
};

// The file offset of the CheckSum field of a PE image whose first bytes
// (at least its DOS header) are in head; false when head holds no PE
// header.
bool PeChecksumField(const Bytes& head, u64* offset);

// The checksum of a whole file, read in pieces.
u32 FileChecksum(const std::string& path, u64 fieldOffset);

// Writes the checksum of the file at path into its CheckSum field.
void WriteFileChecksum(const std::string& path);

}  // namespace mksfx
