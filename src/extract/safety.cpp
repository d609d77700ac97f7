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
