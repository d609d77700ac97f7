// Small pieces every part of the builder uses: byte vectors with
// little-endian accessors, the one error type, and the ZIP record constants.
//
// The builder is an ordinary host program, so failures are exceptions: every
// refusal throws BuildError with a message meant for the user, main() prints
// it, removes whatever temporary output exists, and exits with status 1.  All
// reads from input bytes go through the bounds-checked accessors below, so a
// damaged input can only ever produce a message, never a read past a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>  // before rt.h, whose declarations must follow the C library's
#include <stdexcept>
#include <string>
#include <vector>

#include "container/format.h"
#include "rt/rt.h"

namespace mksfx {

typedef std::vector<u8> Bytes;

// A refusal or failure, with the complete text to show.
class BuildError : public std::runtime_error {
 public:
  explicit BuildError(const std::string& message) : std::runtime_error(message) {}
};

[[noreturn]] inline void Fail(const std::string& message) { throw BuildError(message); }

// ZIP record signatures and fixed record sizes (signature included).
const u32 kLocalSig = 0x04034b50;       // "PK\x03\x04"
const u32 kCentralSig = 0x02014b50;     // "PK\x01\x02"
const u32 kEndSig = 0x06054b50;         // "PK\x05\x06"
const u32 kDescriptorSig = 0x08074b50;  // "PK\x07\x08", also the spanning marker
const u32 kZip64LocatorSig = 0x07064b50;
const u32 kZip64EndSig = 0x06064b50;
const size_t kLocalHeaderSize = 30;
const size_t kCentralHeaderSize = 46;
const size_t kEndRecordSize = 22;
const size_t kDescriptorSize = 16;  // with its signature
const size_t kSpanMarkerSize = 4;
const size_t kEncryptionHeaderSize = 12;
const u16 kZip64ExtraId = 0x0001;

// General-purpose flag bits.
const u16 kFlagEncrypted = 0x0001;
const u16 kFlagDescriptor = 0x0008;
const u16 kFlagStrongEncryption = 0x0040;
const u16 kFlagMaskedHeaders = 0x2000;

const u16 kMethodStored = 0;
const u16 kMethodDeflated = 8;
const u16 kMethodLzma = 14;
const u16 kFlagLzmaEndMarker = 0x0002;  // a method 14 stream ends with an end marker
const u16 kLzmaVersionNeeded = 63;      // version needed to extract LZMA entries

// Limits the self-extractor reads without ZIP64.
const size_t kMaxNameBytes = kMaxEntryName;
const u32 kNoZip64Limit = 0xFFFFFFFF;  // a 32-bit field holding this means ZIP64

inline void PutLe16(Bytes& b, u16 v) {
  b.push_back((u8)v);
  b.push_back((u8)(v >> 8));
}
inline void PutLe32(Bytes& b, u32 v) {
  for (int i = 0; i < 4; ++i) b.push_back((u8)(v >> (8 * i)));
}
inline void SetLe32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = (u8)(v >> (8 * i));
}
inline void SetLe16(u8* p, u16 v) {
  p[0] = (u8)v;
  p[1] = (u8)(v >> 8);
}
inline void PutBytes(Bytes& b, const void* data, size_t n) {
  const u8* p = static_cast<const u8*>(data);
  b.insert(b.end(), p, p + n);
}

// Bounds-checked little-endian reads from a byte vector; `what` names the
// input in the message when the read would leave the buffer.
inline void NeedBytes(const Bytes& b, u64 offset, u64 count, const std::string& what) {
  if (offset > b.size() || count > b.size() - offset) Fail(what + " is truncated");
}
inline u16 GetLe16(const Bytes& b, u64 offset, const std::string& what) {
  NeedBytes(b, offset, 2, what);
  return ReadLe16(b.data() + offset);
}
inline u32 GetLe32(const Bytes& b, u64 offset, const std::string& what) {
  NeedBytes(b, offset, 4, what);
  return ReadLe32(b.data() + offset);
}

// Printable form of an entry name for messages (control bytes escaped).
std::string Printable(const std::string& text);

}  // namespace mksfx
