// Entry names and their character encoding; see name_encoding.h.
#include "name_encoding.h"

#include <iconv.h>

#include <string>

#include "rt/utf8.h"

namespace mksfx {

namespace {

// The upper half of code page 437, as Unicode code points.
const u16 kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Hosts of the "version made by" field's high byte whose names are CP437.
const u8 kHostMsDos = 0, kHostOs2Hpfs = 6, kHostNtfs = 11, kHostVfat = 14, kHostUnix = 3;

}  // namespace

bool IsAsciiName(const std::string& name) {
  for (unsigned char c : name)
    if (c >= 0x80) return false;
  return true;
}

bool IsValidUtf8(const std::string& name) {
  if (name.find('\0') != std::string::npos) return false;
  std::vector<u16> wide(name.size() + 1);
  return Utf8ToUtf16(name.c_str(), wide.data(), (u32)wide.size()) >= 0;
}

std::string Cp437ToUtf8(const std::string& name) {
  std::u16string wide;
  for (unsigned char c : name) wide += (char16_t)(c < 0x80 ? c : kCp437High[c - 0x80]);
  std::string out(wide.size() * 3 + 1, '\0');
  Utf16ToUtf8((const u16*)wide.c_str(), &out[0], (u32)out.size());
  out.resize(out.find('\0'));
  return out;
}

NameDecoding DecodingFor(u16 versionMadeBy, const std::string& name) {
  if (IsAsciiName(name)) return NameDecoding::kAsIs;
  u8 host = (u8)(versionMadeBy >> 8);
  if (host == kHostMsDos || host == kHostOs2Hpfs || host == kHostNtfs || host == kHostVfat) return NameDecoding::kCp437;
  return IsValidUtf8(name) ? NameDecoding::kUtf8 : NameDecoding::kCp437;
}

namespace {

// iconv's name of a Windows code page.
std::string IconvName(int codePage) { return "CP" + std::to_string(codePage); }

}  // namespace

bool CodePageKnown(int codePage) {
  iconv_t cd = iconv_open("UTF-8", IconvName(codePage).c_str());
  if (cd == (iconv_t)-1) return false;
  iconv_close(cd);
  return true;
}

bool CodePageToUtf8(int codePage, const std::string& name, std::string* out) {
  iconv_t cd = iconv_open("UTF-8", IconvName(codePage).c_str());
  if (cd == (iconv_t)-1) return false;
  std::string in = name;
  // Four bytes of UTF-8 at most for each byte in: every character of a
  // Windows code page is in the Basic Multilingual Plane (3 bytes) or
  // takes two bytes in.
  std::string result(in.size() * 4 + 4, '\0');
  char* src = &in[0];
  size_t srcLeft = in.size();
  char* dst = &result[0];
  size_t dstLeft = result.size();
  bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != (size_t)-1 && srcLeft == 0;
  // A truncated last character shows only when the state is flushed.
  ok = ok && iconv(cd, nullptr, nullptr, &dst, &dstLeft) != (size_t)-1;
  iconv_close(cd);
  if (!ok) return false;
  result.resize(result.size() - dstLeft);
  if (result.find('\0') != std::string::npos || !IsValidUtf8(result)) return false;
  *out = result;
  return true;
}

u16 VersionMadeByForName(u16 versionMadeBy, u16 flags) {
  u8 host = (u8)(versionMadeBy >> 8);
  if (!(flags & kFlagUtf8Name) || (host != kHostMsDos && host != kHostOs2Hpfs)) return versionMadeBy;
  return (u16)(kHostNtfs << 8 | (versionMadeBy & 0xFF));
}

}  // namespace mksfx
