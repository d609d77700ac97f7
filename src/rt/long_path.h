// The absolute, normalised form of a path, as the NT family's "\\?\" paths
// need it: those paths reach 32,767 UTF-16 units, but the system takes them
// literally, so everything its own path parsing would do ("/" as a
// separator, "." and "..", a relative path, the blanks and dots it cuts off
// the end of a name) must be done before.
//
// The form is "X:\a\b" for a drive, "\\server\share\a\b" for a network path:
// "\" separators only, no empty, "." or ".." component.  A ".." never climbs
// above the drive or the share.  A text that already starts with "\\?\" or
// "\\?\UNC\" is read without it.  Everything here works on UTF-8 bytes:
// "\", "/", "." and " " are never part of a longer UTF-8 character.
#pragma once

#include "rt.h"

// The most UTF-16 units of a path the NT family takes, with "\\?\".
const u32 kMaxSystemPathUnits = 32767;

// Writes the normalised form of path into out (size bytes, terminated).  A
// path without a root of its own ("a\b", "\a", "C:a") is taken relative to
// current, which must be absolute.  False when there is no root to go by,
// a component is only dots and blanks (other than "." and ".."), a network
// path lacks its server or share, or out is too small.  A size of
// StrLen(path) + StrLen(current) + 4 is always enough.
bool NormalisePath(const char* path, const char* current, char* out, u32 size);
