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
// compared without regard to case.
#include "safety.h"

namespace {

const u8 kFirstPrintable = 0x20;

bool IsNameSeparator(char c) { return c == '/' || c == '\\'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

bool IsReservedCharacter(u8 c) {
  return c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*';
}

// The device names: three letters, or three letters and a digit 1-9.
bool IsDeviceName(const char* p, u32 length) {
  u32 base = 0;
  while (base < length && p[base] != '.') base++;
  while (base > 0 && p[base - 1] == ' ') base--;
  if (base != 3 && base != 4) return false;
  char word[3] = {Upper(p[0]), Upper(p[1]), Upper(p[2])};
  auto is = [&](const char* w) { return word[0] == w[0] && word[1] == w[1] && word[2] == w[2]; };
  if (base == 3) return is("CON") || is("PRN") || is("AUX") || is("NUL");
  return (is("COM") || is("LPT")) && p[3] >= '1' && p[3] <= '9';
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
