// The smallest stub image the builder accepts, for native tests that wrap
// archives: a PE32 file with one section named ".rsrc" that ends the file
// and holds the settings record's Signature.  It is never run; the tests read
// the settings the builder patched into it and extract from the result.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace minimal_pe {

const uint32_t kPeOffset = 0x40;
const uint32_t kSectionTable = kPeOffset + 248;
const uint32_t kFileAlignment = 0x200;
const uint32_t kSectionStart = kFileAlignment;
const uint32_t kSectionSize = kFileAlignment;
const uint32_t kSettingsOffset = kSectionStart + 0x20;
const uint32_t kSettingsSize = 60;
const uint32_t kEntryPointRva = 0x1010;
const uint8_t kSignature[8] = {'K', 'V', 'X', 0x01, 's', 'f', 'x', 0x02};

inline void Put16(std::vector<uint8_t>& f, size_t at, uint16_t v) {
  f[at] = (uint8_t)v;
  f[at + 1] = (uint8_t)(v >> 8);
}
inline void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  Put16(f, at, (uint16_t)v);
  Put16(f, at + 2, (uint16_t)(v >> 16));
}

inline std::vector<uint8_t> Build() {
  std::vector<uint8_t> f(kSectionStart + kSectionSize, 0);
  f[0] = 'M';
  f[1] = 'Z';
  Put32(f, 0x3C, kPeOffset);
  memcpy(&f[kPeOffset], "PE\0\0", 4);
  size_t coff = kPeOffset + 4;
  Put16(f, coff + 0, 0x14C);   // i386
  Put16(f, coff + 2, 1);       // one section
  Put16(f, coff + 16, 224);    // size of the optional header
  Put16(f, coff + 18, 0x0102);
  size_t opt = coff + 20;
  Put16(f, opt + 0, 0x10B);    // PE32
  Put32(f, opt + 16, kEntryPointRva);
  Put32(f, opt + 28, 0x400000);
  Put32(f, opt + 32, 0x1000);  // section alignment
  Put32(f, opt + 36, kFileAlignment);
  Put16(f, opt + 40, 4);       // operating system version 4.0
  Put16(f, opt + 48, 4);       // subsystem version 4.0
  Put32(f, opt + 56, 0x2000);  // size of the image
  Put32(f, opt + 60, kSectionStart);
  Put16(f, opt + 68, 2);       // Windows GUI
  Put32(f, opt + 92, 16);      // data directories
  memcpy(&f[kSectionTable], ".rsrc\0\0", 8);
  Put32(f, kSectionTable + 8, kSectionSize);
  Put32(f, kSectionTable + 12, 0x1000);
  Put32(f, kSectionTable + 16, kSectionSize);
  Put32(f, kSectionTable + 20, kSectionStart);
  Put32(f, kSectionTable + 36, 0x40000040);   // initialised, readable
  memcpy(&f[kSettingsOffset], kSignature, sizeof kSignature);
  return f;
}

}  // namespace minimal_pe
