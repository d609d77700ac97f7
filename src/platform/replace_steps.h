// Replacing a file where the system's rename refuses an existing target
// (MoveFileA on Windows 9x, which has no rename that replaces).
//
// The Windows side runs these steps with MoveFileA and DeleteFileA; the
// POSIX side runs the same steps over its stand-in for those calls, so that
// native tests can make any one of them fail.  Calls supplies
//     static bool Move(const char* from, const char* to);  // refuses an existing to
//     static bool Delete(const char* path);                // a file, never a folder
#pragma once

#include "../rt/rt.h"

// Room for the name the old file is set aside under; a longer path is
// refused (false) rather than cut, which would name some other file.
const u32 kAsidePathSize = 300;

// Gives the closed file from the name to.  A file that has the name to is
// first set aside under from's name with the last character changed
// ("~sfx0001.tmp" -> "~sfx0001.tmq", same folder), the new file moved in,
// and only then the old one deleted.  A step that fails undoes those
// before it, so that whenever the answer is false, to names what it named
// before, unchanged, and from still names the new file.  A folder or a
// file that cannot be deleted (read-only, in use) named to therefore stays.
template <typename Calls>
bool ReplaceInSteps(const char* from, const char* to) {
  char aside[kAsidePathSize];
  u32 n = StrLen(from);
  if (n == 0 || n >= kAsidePathSize) return false;
  StrCopy(aside, kAsidePathSize, from);
  aside[n - 1] ^= 1;
  // Fails when there is no file named to (or it cannot be moved, and then
  // the move in fails as well).
  bool setAside = Calls::Move(to, aside);
  if (Calls::Move(from, to)) {
    if (!setAside || Calls::Delete(aside)) return true;
    Calls::Move(to, from);
  }
  if (setAside) Calls::Move(aside, to);
  return false;
}
