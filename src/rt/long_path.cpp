// Absolute, normalised paths; see long_path.h.
#include "long_path.h"

namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The root at the start of *text, written to out: "X:" for a drive,
// "\\server\share" for a network path.  Its length, with *text moved past
// it; 0 when the text has no root of its own; -1 when it has a broken one
// (a network path without server or share, or one that is "." or "..").
i32 TakeRoot(const char** text, char* out, u32 size) {
  const char* p = *text;
  bool network = IsSeparator(p[0]) && IsSeparator(p[1]);
  if (network && p[2] == '?' && IsSeparator(p[3])) {
    // "\\?\X:\a" or "\\?\UNC\server\share\a".
    p += 4;
    network = (p[0] | 0x20) == 'u' && (p[1] | 0x20) == 'n' && (p[2] | 0x20) == 'c' && IsSeparator(p[3]);
    p += network ? 2 : 0;
  }
  if (!network) {
    if (!IsDriveLetter(p[0]) || p[1] != ':' || !IsSeparator(p[2])) return 0;
    if (size < 3) return -1;
    out[0] = p[0], out[1] = ':';
    *text = p + 2;
    return 2;
  }
  // p is at the two characters before the server.
  p += 2;
  if (size < 6) return -1;  // "\\a\b" and its terminator at least
  out[0] = out[1] = '\\';
  u32 n = 2;
  for (u32 part = 0;; part++) {
    const char* end = p;
    while (*end && !IsSeparator(*end)) end++;
    u32 length = (u32)(end - p);
    if (length == 0 || (p[0] == '.' && (length == 1 || (length == 2 && p[1] == '.'))) || n + 1 + length >= size)
      return -1;
    memcpy(out + n, p, length);
    n += length;
    if (part) {
      *text = end;
      return (i32)n;
    }
    if (!*end) return -1;
    out[n++] = '\\';
    p = end + 1;
  }
}

// Appends the components of text to out[0, *n), the root being out[0,
// root): "." and empty ones are passed over, ".." removes the last one (but
// never the root), the others lose their trailing dots and blanks and follow
// a "\".  False when a component has nothing left after that, or out is full.
bool AppendComponents(const char* text, char* out, u32 size, u32 root, u32* n) {
  for (const char* p = text; *p;) {
    while (IsSeparator(*p)) p++;
    const char* end = p;
    while (*end && !IsSeparator(*end)) end++;
    u32 length = (u32)(end - p);
    if (length == 2 && p[0] == '.' && p[1] == '.') {
      while (*n > root && out[*n - 1] != '\\') --*n;
      if (*n > root) --*n;
    } else if (length && !(length == 1 && p[0] == '.')) {
      while (length && (p[length - 1] == '.' || p[length - 1] == ' ')) length--;
      if (!length || *n + 1 + length >= size) return false;
      out[(*n)++] = '\\';
      memcpy(out + *n, p, length);
      *n += length;
    }
    p = end;
  }
  return true;
}

}  // namespace

bool NormalisePath(const char* path, const char* current, char* out, u32 size) {
  const char* rest = path;
  i32 root = TakeRoot(&rest, out, size);
  if (root < 0) return false;
  u32 n = (u32)root;
  if (root == 0) {
    // Relative: the current folder's root, and its components unless the
    // path starts at the root ("\a") or names another drive ("D:a").
    const char* base = current;
    root = TakeRoot(&base, out, size);
    if (root <= 0) return false;
    n = (u32)root;
    bool onDrive = IsDriveLetter(path[0]) && path[1] == ':';
    if (onDrive) rest = path + 2;
    if (onDrive && (root != 2 || (out[0] | 0x20) != (path[0] | 0x20))) {
      out[0] = path[0], out[1] = ':';
      root = 2, n = 2;
    } else if (!IsSeparator(path[0]) && !AppendComponents(base, out, size, (u32)root, &n)) return false;
  }
  if (!AppendComponents(rest, out, size, (u32)root, &n)) return false;
  // A drive's root keeps its "\"; n + 1 < size holds after any component.
  if (n == 2 && out[1] == ':') {
    if (size < 4) return false;
    out[n++] = '\\';
  }
  out[n] = 0;
  return true;
}
