// Entry names that could leave the target folder.
//
// The walker calls IsSafeEntryName right after it has read a local entry's
// name, before any folder or file of that entry exists; a refused name ends
// the run.  The test works on the raw bytes, one component at a time, with
// both "/" and "\" as separators.  Treating every "\" byte as a separator is
// the cautious reading in double-byte code pages, where 0x5C can be the
// second byte of a character: a component that Windows sees can only be
// longer than ours, never shorter, so it cannot turn into ".." unseen.
//
// One leading separator is fine (the output path drops it).  Empty
// components from doubled separators are harmless here; folder creation
// passes over them.  A component of exactly "." names the folder it is in
// and is allowed; every other component made only of dots and blanks is
// refused, because Windows strips trailing dots and blanks from a component
// and ".. " or "..." would then climb out like "..".
#include "safety.h"

#include "paths.h"

namespace {

const u8 kFirstPrintable = 0x20;

}  // namespace

bool IsSafeEntryName(const char* name) {
  if (!name[0]) return false;
  if (IsSeparator(name[0]) && IsSeparator(name[1])) return false;
  const char* p = name;
  for (;;) {
    const char* q = p;
    bool onlyDotsAndBlanks = true;
    for (; *q && !IsSeparator(*q); q++) {
      u8 c = (u8)*q;
      if (c < kFirstPrintable || c == ':') return false;
      if (c != '.' && c != ' ') onlyDotsAndBlanks = false;
    }
    u32 length = (u32)(q - p);
    if (length > 0 && onlyDotsAndBlanks && !(length == 1 && p[0] == '.')) return false;
    if (!*q) return true;
    p = q + 1;
  }
}
