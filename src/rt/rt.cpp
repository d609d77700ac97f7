// String and formatting helpers; see rt.h.
#include "rt.h"

u32 StrLen(const char* s) {
  u32 n = 0;
  while (s[n]) n++;
  return n;
}

void StrCopy(char* dst, u32 size, const char* src) {
  if (size == 0) return;
  u32 i = 0;
  // Copies at most size - 1 bytes, so the terminator always fits: with size 4, "hello" becomes
  // "hel".
  for (; i + 1 < size && src[i]; i++) dst[i] = src[i];
  dst[i] = 0;
}

void StrAppend(char* dst, u32 size, const char* src) {
  u32 used = 0;
  while (used < size && dst[used]) used++;
  // A dst with no terminator within size is left untouched, not appended to.
  if (used >= size) return;
  StrCopy(dst + used, size - used, src);
}

static char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; }

bool StrEqualNoCase(const char* a, const char* b) {
  // Only ASCII letters fold, so other UTF-8 bytes must match exactly; the terminator test follows
  // the comparison, so equal texts must also end together.
  for (;; a++, b++) {
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
    if (!*a) return true;
  }
}

namespace {

// A bounded output cursor: from the first byte beyond the capacity on,
// everything is dropped.
struct Out {
  char* dst;
  u32 size;
  u32 len;
  bool cut;
  void Put(char c) {
    // One byte is always kept for the terminator; once cut is set, every later character is
    // dropped, even one that would still fit.
    if (len + 1 < size && !cut) dst[len++] = c;
    else cut = true;
  }
};

void PutNumber(Out& out, u32 value, bool negative, u32 base, bool zeroPad, u32 width) {
  // 32-bit values need at most 10 decimal or 8 hexadecimal digits.
  char digits[12];
  u32 n = 0;
  do {
    u32 d = value % base;
    digits[n++] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
    value /= base;
  } while (value);
  // Zero padding goes after the sign and blanks go before it: -42 with width 5 gives "-0042" or "
  // -42".
  u32 total = n + (negative ? 1 : 0);
  if (negative && zeroPad) out.Put('-');
  for (; total < width; total++) out.Put(zeroPad ? '0' : ' ');
  if (negative && !zeroPad) out.Put('-');
  while (n) out.Put(digits[--n]);
}

}  // namespace

static u32 FormatTextV(char* dst, u32 size, const char* format, va_list args) {
  Out out{dst, size, 0, false};
  // A size of 0 writes nothing at all, not even a terminator.
  if (size == 0) return 0;
  for (const char* f = format; *f; f++) {
    if (*f != '%') {
      out.Put(*f);
      continue;
    }
    f++;
    bool zeroPad = false;
    u32 width = 0;
    if (*f == '0') {
      zeroPad = true;
      f++;
    }
    while (*f >= '0' && *f <= '9') width = width * 10 + (u32)(*f++ - '0');
    // The 'l' is only skipped; every number is still read as 32 bits.
    if (*f == 'l') f++;
    switch (*f) {
      case 's': {
        const char* s = va_arg(args, const char*);
        if (!s) s = "";
        while (*s) out.Put(*s++);
        break;
      }
      case 'c':
        out.Put((char)va_arg(args, int));
        break;
      case 'd': {
        i32 v = va_arg(args, i32);
        bool neg = v < 0;
        // The unsigned negation gives the magnitude even for the most negative value, whose
        // positive form does not fit in i32.
        PutNumber(out, neg ? 0u - (u32)v : (u32)v, neg, 10, zeroPad, width);
        break;
      }
      case 'u':
        PutNumber(out, va_arg(args, u32), false, 10, zeroPad, width);
        break;
      case 'x':
        PutNumber(out, va_arg(args, u32), false, 16, zeroPad, width);
        break;
      case '%':
        out.Put('%');
        break;
      case 0:
        // Stepping back lets the loop's f++ land on the terminator and end the loop there.
        f--;  // a lone '%' at the end: stop at the terminator
        break;
      default:
        out.Put('%');
        out.Put(*f);
        break;
    }
  }
  if (out.cut) {
    // A character of UTF-8 that lost its end goes whole: back to the byte
    // that starts it, then away if its length does not fit what is left.
    u32 start = out.len;
    while (start > 0 && out.len - start < 3 && ((u8)dst[start - 1] & 0xC0) == 0x80) start--;
    u8 lead = start > 0 ? (u8)dst[start - 1] : 0;
    u32 length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (start > 0 && out.len - (start - 1) < length) out.len = start - 1;
    dst[out.len] = 0;
    // The answer is size - 1 even when dropping a partial character left the text shorter.
    return size - 1;
  }
  out.dst[out.len] = 0;
  return out.len;
}

u32 FormatText(char* dst, u32 size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  u32 n = FormatTextV(dst, size, format, args);
  va_end(args);
  return n;
}

const char* FormatBoxText(const char* format, ...) {
  // Every call shares this one static buffer.
  static char text[kMessageBufferSize];
  va_list args;
  va_start(args, format);
  FormatTextV(text, sizeof text, format, args);
  va_end(args);
  return text;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

const char* FileNamePart(const char* path) {
  const char* part = path;
  // Text after a trailing separator is empty, so "dir\" gives "", and "C:\a\f.txt" gives "f.txt".
  for (const char* p = path + (path[0] ? 1 : 0); *p; p++)
    if (IsSeparator(*p)) part = p + 1;
  return part;
}
