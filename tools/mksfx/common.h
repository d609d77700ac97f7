// Small pieces every part of the builder uses: byte vectors with
// little-endian accessors and the one error type (the ZIP record constants
// come from codec/zip_format.h, shared with the stub).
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

#include "codec/zip_format.h"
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

// Limits the self-extractor reads without ZIP64.
const size_t kMaxNameBytes = kMaxEntryName;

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
