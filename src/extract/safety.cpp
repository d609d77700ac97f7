// Entry names that could leave the target folder or that Windows cannot hold.
//
// The walker calls IsSafeEntryName right after it has read a local entry's
// name, before any folder or file of that entry exists; a refused name ends
// the run.  mksfx runs the same CheckNameRules on every name it writes.  The
// test works on the raw bytes, one component at a time, with both "/" and
// "\" as separators.  Treating every "\" byte as a separator is the cautious
// reading in double-byte code pages, where 0x5C can be the second byte of a
// character: a component that Windows sees can only be longer than ours,
// never shorter, so it cannot turn into ".." unseen.
//
// Windows drops trailing dots and blanks from a component, so "a." would be
// created as "a" and "..." would climb out like "..": a component ending in
// either is refused, except "." itself, which names the folder it is in.
// Device names open the device instead of a file ("CON" or "nul.txt"); the
// name before the first dot (trailing blanks dropped, as Windows does) is
// compared without regard to case.  The list is the one the Win32 file
// naming documentation gives, with COM0 and LPT0 and the superscript digits,
// and the console names CONIN$ and CONOUT$.
#include "safety.h"

namespace {

const u8 kFirstPrintable = 0x20;

bool IsNameSeparator(char c) { return c == '/' || c == '\\'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

bool IsReservedCharacter(u8 c) {
  return c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*';
}

// Upper-case ASCII word of n letters at p equals w.
bool IsWord(const char* p, const char* w, u32 n) {
  for (u32 i = 0; i < n; i++)
    if (Upper(p[i]) != w[i]) return false;
  return true;
}

// The device names: CON, PRN, AUX, NUL; COM and LPT with a digit 0-9 or a
// superscript 1, 2 or 3 (one byte in the Western code page, two in UTF-8);
// CONIN$ and CONOUT$, the console's own input and output.
bool IsDeviceName(const char* p, u32 length) {
  u32 base = 0;
  while (base < length && p[base] != '.') base++;
  while (base > 0 && p[base - 1] == ' ') base--;
  if (base == 6 || base == 7) return IsWord(p, base == 6 ? "CONIN$" : "CONOUT$", base);
  if (base < 3 || base > 5) return false;
  if (base == 3) return IsWord(p, "CON", 3) || IsWord(p, "PRN", 3) || IsWord(p, "AUX", 3) || IsWord(p, "NUL", 3);
  if (!IsWord(p, "COM", 3) && !IsWord(p, "LPT", 3)) return false;
  const u8* n = (const u8*)p + 3;
  if (base == 5) {
    if (n[0] != 0xC2) return false;
    n++;
  }
  return (base == 4 && n[0] >= '0' && n[0] <= '9') || n[0] == 0xB9 || n[0] == 0xB2 || n[0] == 0xB3;
}

}  // namespace

EntryNameFault CheckNameRules(const char* name, const char** component) {
  *component = name;
  if (!name[0]) return kNameEmpty;
  if (IsNameSeparator(name[0]) && IsNameSeparator(name[1])) return kNameNetworkLike;
  const char* p = name;
  for (;;) {
    *component = p;
    const char* q = p;
    bool onlyDotsAndBlanks = true;
    for (; *q && !IsNameSeparator(*q); q++) {
      u8 c = (u8)*q;
      if (c < kFirstPrintable) return kNameControlCharacter;
      if (c == ':') return kNameColon;
      if (IsReservedCharacter(c)) return kNameReservedCharacter;
      if (c != '.' && c != ' ') onlyDotsAndBlanks = false;
    }
    u32 length = (u32)(q - p);
    if (length > 0 && !(length == 1 && p[0] == '.')) {
      if (onlyDotsAndBlanks) return kNameDotsAndBlanks;
      if (q[-1] == '.' || q[-1] == ' ') return kNameTrailingDotOrBlank;
      if (IsDeviceName(p, length)) return kNameDeviceName;
    }
    if (!*q) return kNameOk;
    p = q + 1;
  }
}

bool IsSafeEntryName(const char* name) {
  const char* component;
  return CheckNameRules(name, &component) == kNameOk;
}

namespace {

// Lower-case letters and their upper case.  A range with a Delta adds Delta
// to each of its characters; a range without one (kPairs) alternates upper
// and lower case from an upper-case First, each lower-case letter one above
// its upper case.
struct CaseRange {
  u16 First, Last;
  i16 Delta;
};
const i16 kPairs = 0;

const CaseRange kCaseRanges[] = {
    {0x61, 0x7A, -32},     {0xB5, 0xB5, 0x39C - 0xB5}, {0xE0, 0xF6, -32},  {0xF8, 0xFE, -32},
    {0xFF, 0xFF, 0x178 - 0xFF},                            {0x100, 0x12F, kPairs}, {0x132, 0x137, kPairs},
    {0x139, 0x148, kPairs},     {0x14A, 0x177, kPairs},          {0x179, 0x17E, kPairs}, {0x1CD, 0x1DC, kPairs},
    {0x1DE, 0x1EF, kPairs},     {0x1F8, 0x21F, kPairs},          {0x222, 0x233, kPairs}, {0x3AC, 0x3AC, -38},
    {0x3AD, 0x3AF, -37},   {0x3B1, 0x3C1, -32},        {0x3C2, 0x3C2, -31}, {0x3C3, 0x3CB, -32},
    {0x3CC, 0x3CC, -64},   {0x3CD, 0x3CE, -63},        {0x430, 0x44F, -32}, {0x450, 0x45F, -80},
    {0x460, 0x481, kPairs},     {0x48A, 0x4BF, kPairs},          {0x4C1, 0x4CE, kPairs}, {0x4CF, 0x4CF, -15},
    {0x4D0, 0x52F, kPairs},     {0x561, 0x586, -48},        {0x1E00, 0x1E95, kPairs}, {0x1EA0, 0x1EFF, kPairs},
    {0x2170, 0x217F, -16}, {0x24D0, 0x24E9, -26},      {0xFF41, 0xFF5A, -32},
};

// The code point of the UTF-8 sequence at p and its length in *length; a
// byte that does not start a valid sequence is taken alone as its own value.
u32 NextCharacter(const u8* p, u32* length) {
  u32 c = p[0];
  u32 n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 1;
  if (c >= 0xF5) n = 1;
  u32 value = n == 1 ? c : c & (0x7F >> n);
  for (u32 i = 1; i < n; i++) {
    if ((p[i] & 0xC0) != 0x80) {
      *length = 1;
      return c;
    }
    value = value << 6 | (p[i] & 0x3F);
  }
  // Overlong forms and surrogates stay single bytes too.
  static const u32 kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[n] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) n = 1, value = c;
  *length = n;
  return value;
}

// Writes c as UTF-8 in the n bytes at out.  Every upper case of the table
// takes as many bytes as its lower case, so it goes where that was.
void PutCharacter(u32 c, u32 n, u8* out) {
  static const u8 kLead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (u32 i = n - 1; i > 0; i--, c >>= 6) out[i] = (u8)(0x80 | (c & 0x3F));
  out[0] = (u8)(kLead[n] | c);
}

}  // namespace

u32 UpperCaseOnWindows(u32 c) {
  for (const CaseRange& r : kCaseRanges) {
    if (c < r.First || c > r.Last) continue;
    if (r.Delta == kPairs) return ((c - r.First) & 1) ? c - 1 : c;
    return (u32)((i32)c + r.Delta);
  }
  return c;
}

bool FoldEntryName(const char* name, char* out, u32 size) {
  // The folded name is never longer than the name: characters keep their
  // length, and separators only go.
  u32 length = 0;   // mksfx links this file without the stub's StrLen
  while (name[length]) length++;
  if (length >= size) return false;
  u8* at = (u8*)out;
  const u8* p = (const u8*)name;
  while (*p) {
    const u8* end = p;
    while (*end && !IsNameSeparator((char)*end)) end++;
    bool passOver = end == p || (end - p == 1 && p[0] == '.');
    if (!passOver) {
      if (at != (u8*)out) *at++ = '/';
      while (p < end) {
        u32 length;
        u32 c = NextCharacter(p, &length);
        // A byte that is not UTF-8 (an ANSI name's) stays as it is.
        if (length == 1 && c >= 0x80) *at = (u8)c;
        else PutCharacter(UpperCaseOnWindows(c), length, at);
        at += length;
        p += length;
      }
    }
    p = *end ? end + 1 : end;
  }
  *at = 0;
  return true;
}
