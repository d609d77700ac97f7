// The test every archive entry name passes before anything of its entry is
// created: names are outside input, and no entry may reach a place outside
// the UnzipToFolder.
#pragma once

#include "../rt/rt.h"

// True when the raw entry name (both "/" and "\" are separators) stays below
// the folder it is unzipped into.  Refused are: an empty name; a name that
// begins with two separators (a network-like path); any ":" (drive letters
// and alternate data streams); any character below 0x20; a component made
// only of dots and blanks other than exactly "." (Windows drops trailing dots
// and blanks, so ".. " and "..." act like "..").  The test sees the text up to
// its terminator; the caller makes sure that is the whole name.
bool IsSafeEntryName(const char* name);
