// The test every archive entry name passes before anything of its entry is
// created: names are outside input, no entry may reach a place outside the
// UnzipToFolder, and no entry may name something Windows cannot hold as a
// file.  The same source is compiled into the stub and into mksfx, so that
// the builder refuses exactly the names the stub would refuse.
#pragma once

#include "../rt/rt.h"

// Why a name is refused.
enum EntryNameFault : u32 {
  kNameOk = 0,
  kNameEmpty,              // no name at all
  kNameNetworkLike,        // begins with two separators
  kNameControlCharacter,   // a byte below 0x20
  kNameColon,              // a drive, or an alternate data stream
  kNameReservedCharacter,  // one of < > " | ? *
  kNameDotsAndBlanks,      // a component of only dots and blanks other than "."
  kNameTrailingDotOrBlank, // a component ending in "." or " " (Windows drops them)
  kNameDeviceName,         // CON, PRN, AUX, NUL, COM0-9, LPT0-9, COM and LPT with a superscript
                           // 1-3, CONIN$, CONOUT$; any case, any extension
};

// Checks the raw entry name (both "/" and "\" are separators).  Refused are:
// an empty name; a name that begins with two separators (a network-like
// path); any ":" (drive letters and alternate data streams); any character
// below 0x20; the characters < > " | ? *; a component made only of dots and
// blanks other than exactly "." (Windows drops trailing dots and blanks, so
// ".. " and "..." act like ".."); any other component ending in "." or " ";
// a component that Windows takes as a device, whatever follows its first
// dot.  One leading separator and empty components are harmless.  The test
// sees the text up to its terminator; the caller makes sure that is the
// whole name.  For a UTF-8 name every byte these rules look at is ASCII, so
// the rules read the same on the raw and the decoded name.
EntryNameFault CheckNameRules(const char* name, const char** component);

// True when CheckNameRules finds nothing wrong.
bool IsSafeEntryName(const char* name);

// Two names that Windows takes for one file: its file systems compare names
// without regard to case, each character upper-cased by a fixed table.
// FoldEntryName writes the form in which such names are equal byte for
// byte: every "/" or "\" made "/", empty and "." components left out (so no
// separator leads or ends it), each character of a UTF-8 name upper-cased by
// UpperCaseOnWindows.  Bytes that are not valid UTF-8 (an ANSI name) are
// kept, ASCII letters upper-cased.  The result is never longer than the
// name (each upper case takes as many bytes as its lower case); false when
// the name does not fit size bytes with its terminator.
bool FoldEntryName(const char* name, char* out, u32 size);
// The upper-case form of a character as Windows' file systems compare it,
// for the scripts whose letters have case: Latin (with its extensions),
// Greek, Cyrillic, Armenian, the small Roman numerals, the circled and the
// full-width Latin letters.  Anything else is its own upper case.
u32 UpperCaseOnWindows(u32 c);
