// The program started after unzipping: "PROGRAM [ARGS]" as the builder
// stores it in the text block.
//
// PROGRAM names a file inside the unzip folder.  It is written either in
// double quotes (it may then hold blanks) or up to the first blank; the
// arguments are the rest of the text after the blanks that follow it, and
// are handed to the program as they are.  The stub never lets the system
// search for PROGRAM: it joins it to the unzip folder and starts exactly that
// file, so a program of the same name planted elsewhere (the current folder,
// the search path) can never be the one that runs.  For the same reason
// PROGRAM must stay inside the unzip folder: no drive, no ":", no leading
// separator, no component made only of dots and blanks ("..", "...", ". "),
// no empty component, no control character and no double quote; and it must
// be a name that an archive entry could have (the entry-name rules), since
// it names a file that the unzip wrote.
//
// Header-only, over the entry-name rules that the stub and the builder both
// compile, so that the builder refuses exactly what the stub would refuse.
#pragma once

#include "../extract/safety.h"
#include "../rt/rt.h"

const u32 kMaxRunProgram = 511;  // the longest PROGRAM part, in bytes

struct RunCommandParts {
  const char* Program;    // first byte of PROGRAM (inside the quotes when quoted)
  u32 ProgramLength;      // its length in bytes
  const char* Arguments;  // the rest after the blanks that follow PROGRAM; "" when none
};

// True when command holds a PROGRAM that stays inside the unzip folder;
// parts then describes it.  Both "\" and "/" separate components.
inline bool SplitRunCommand(const char* command, RunCommandParts* parts) {
  const char* p = command;
  while (*p == ' ') p++;
  bool quoted = *p == '"';
  if (quoted) p++;
  const char* start = p;
  while (*p && *p != (quoted ? '"' : ' ')) p++;
  if (quoted && *p != '"') return false;  // an unclosed quote
  u32 length = (u32)(p - start);
  if (quoted) p++;
  while (*p == ' ') p++;
  if (length == 0) return false;

  // Every component must be a real name below the folder.
  const char* component = start;
  for (u32 i = 0; i <= length; i++) {
    char c = i < length ? start[i] : '\\';
    if ((u8)c < 0x20 || c == ':' || c == '"') return false;
    if (c != '\\' && c != '/') continue;
    const char* end = start + i;
    if (end == component) return false;  // leading or doubled separator, or a trailing one
    bool onlyDotsAndBlanks = true;
    for (const char* q = component; q < end; q++)
      if (*q != '.' && *q != ' ') onlyDotsAndBlanks = false;
    if (onlyDotsAndBlanks) return false;
    component = end + 1;
  }
  if (length > kMaxRunProgram) return false;
  char name[kMaxRunProgram + 1];
  for (u32 i = 0; i < length; i++) name[i] = start[i];
  name[length] = 0;
  if (!IsSafeEntryName(name)) return false;
  parts->Program = start;
  parts->ProgramLength = length;
  parts->Arguments = p;
  return true;
}
