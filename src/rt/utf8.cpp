// UTF-8 and UTF-16 conversions; see utf8.h.
#include "utf8.h"

namespace {

const u32 kLastCodePoint = 0x10FFFF;
const u32 kSurrogateFirst = 0xD800;
const u32 kSurrogateLast = 0xDFFF;
const u32 kHighSurrogateLast = 0xDBFF;

bool IsContinuation(u8 c) { return (c & 0xC0) == 0x80; }

}  // namespace

bool IsAsciiText(const char* text) {
  for (; *text; text++)
    if ((u8)*text >= 0x80) return false;
  return true;
}

i32 Utf8ToUtf16(const char* text, u16* out, u32 capacity) {
  u32 n = 0;
  const u8* p = (const u8*)text;
  while (*p) {
    u32 c = *p, length, low;
    // low is the smallest value each length may encode, so overlong forms fail: C0 80 decodes to
    // 0, below 0x80, and is refused.
    if (c < 0x80) length = 1, low = 0;
    else if ((c & 0xE0) == 0xC0) length = 2, low = 0x80, c &= 0x1F;
    else if ((c & 0xF0) == 0xE0) length = 3, low = 0x800, c &= 0x0F;
    else if ((c & 0xF8) == 0xF0) length = 4, low = 0x10000, c &= 0x07;
    else return -1;
    for (u32 i = 1; i < length; i++) {
      // The terminator is not a continuation byte, so a sequence cut short by the end of the text
      // fails here instead of being read past.
      if (!IsContinuation(p[i])) return -1;  // also stops at the terminator
      c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < low || c > kLastCodePoint || (c >= kSurrogateFirst && c <= kSurrogateLast)) return -1;
    p += length;
    u32 units = c >= 0x10000 ? 2 : 1;
    // One unit stays reserved for the terminator; the count is also checked when out is null.
    if (n + units + 1 > capacity) return -1;
    if (!out) {
      n += units;
    } else if (units == 2) {
      // U+1F600 becomes 0xF600, giving the pair D83D DE00.
      c -= 0x10000;
      out[n++] = (u16)(kSurrogateFirst + (c >> 10));
      out[n++] = (u16)(0xDC00 + (c & 0x3FF));
    } else {
      out[n++] = (u16)c;
    }
  }
  if (n + 1 > capacity) return -1;
  if (out) out[n] = 0;
  return (i32)n;
}

// With the largest capacity, the text can only fail on its encoding.
bool IsUtf8Text(const char* text) { return Utf8ToUtf16(text, nullptr, 0xFFFFFFFF) >= 0; }

bool Utf16ToUtf8(const u16* text, char* out, u32 size) {
  u32 n = 0;
  for (const u16* p = text; *p; p++) {
    u32 c = *p;
    if (c >= kSurrogateFirst && c <= kSurrogateLast) {
      // p[0] is not 0 here, so p[1] is at most the terminator, and 0 fails the low-surrogate
      // range; a lone low or high surrogate is refused.
      if (c > kHighSurrogateLast || p[1] < 0xDC00 || p[1] > kSurrogateLast) {
        if (size) out[n] = 0;
        return false;
      }
      c = 0x10000 + ((c - kSurrogateFirst) << 10) + (p[1] - 0xDC00);
      p++;
    }
    u8 bytes[4];
    u32 length;
    if (c < 0x80) bytes[0] = (u8)c, length = 1;
    else if (c < 0x800) bytes[0] = (u8)(0xC0 | (c >> 6)), length = 2;
    else if (c < 0x10000) bytes[0] = (u8)(0xE0 | (c >> 12)), length = 3;
    else bytes[0] = (u8)(0xF0 | (c >> 18)), length = 4;
    for (u32 i = 1; i < length; i++) bytes[i] = (u8)(0x80 | ((c >> (6 * (length - 1 - i))) & 0x3F));
    // Earlier iterations kept n + 1 <= size, so the prefix written so far can always be
    // terminated.
    if (n + length + 1 > size) {
      if (size) out[n] = 0;
      return false;
    }
    for (u32 i = 0; i < length; i++) out[n++] = (char)bytes[i];
  }
  if (n + 1 > size) return false;  // only when size is 0
  out[n] = 0;
  return true;
}

u32 Utf8SizeOf(const u16* text) {
  // The count starts at 1 for the terminator; a surrogate pair always encodes as 4 bytes.
  u32 n = 1;
  for (const u16* p = text; *p; p++) {
    u32 c = *p;
    if (c >= kSurrogateFirst && c <= kSurrogateLast) {
      if (c > kHighSurrogateLast || p[1] < 0xDC00 || p[1] > kSurrogateLast) return 0;
      p++;
      n += 4;
    } else {
      n += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
  }
  return n;
}

const char* Utf8Next(const char* p) {
  if (!*p) return p;
  u8 c = (u8)*p++;
  // A byte that is neither ASCII nor a lead byte advances by one, and the loop stops at any byte
  // that is not a continuation, so the walk never passes the terminator.
  u32 more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
  while (more-- && IsContinuation((u8)*p)) p++;
  return p;
}
