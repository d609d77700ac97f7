// The command line: the tail after the program name, the "-info" word and
// the AUTO / SILENT / NOAUTO switch.
//
// The three readers work on the command line as UTF-8 (converted from what
// the system hands over at the edge) and share no state.  CommandTailOf cuts the program name off: a quoted name
// ends at the next double quote, an unquoted one at the first blank, and
// only that one terminator is stepped over, so a quoted name leaves the
// blank that follows it in the tail.  Tabs are ordinary characters here.
//
// "-info" counts only as a word of its own: at the start of the tail or
// after a blank, and followed by the end or a blank, so that a folder such as
// "C:\my-information" is never taken for it.
//
// ParseCommandLine looks at the first "-" or "/" only.  It upper-cases the
// switch word in place by clearing bit 0x20 of every byte up to the first
// blank (punctuation and folder characters glued to the word change too) and
// then compares prefixes with the catalogue's words, so "-automatic" is the
// AUTO switch followed by the folder "MATIC".  The unattended words SILENT,
// EXTRACT, LIST and TEST are read the same way (they are not catalogue
// words: an unattended run must be recognisable before anything could be
// shown).  The folder after AUTO, SILENT or EXTRACT runs to the end of the
// line, or to the closing quote when it starts with one; an unquoted folder
// ends at its last character that is not a blank or a tab (a script's
// "-silent C:\dir 2> log" leaves a blank before the redirection); a longer
// folder is cut, at a character boundary, to what UnzipToFolder holds.
//
// A word "--" outside double quotes ends the self-extractor's part of the
// line: what follows is for the program started after unzipping.
#include "cmdline.h"

#include "../container/container.h"
#include "../container/messages.h"
#include "../extract/state.h"
#include "../rt/utf8.h"

namespace {

const char kQuote = '"';
const char kBlank = ' ';
const u8 kCaseBit = 0x20;

const char kTab = '\t';
// In the order of the COMMAND_ values (state.h); SILENT is COMMAND_UNZIP.
const char kUnattendedWords[] = "SILENT\0EXTRACT\0LIST\0TEST\0";

bool IsBlank(char c) { return c == kBlank || c == kTab; }

// The unattended word that text begins with, compared with bit 0x20 of each
// byte cleared: 1 + its COMMAND_ value, or 0 for none.  *length receives
// the word's length.
u32 UnattendedWordAt(const char* text, u32* length) {
  u32 index = 1;
  for (const char* w = kUnattendedWords; *w; w += StrLen(w) + 1, index++) {
    u32 n = 0;
    while (w[n] && ((u8)text[n] & (u8)~kCaseBit) == (u8)w[n]) n++;
    if (!w[n]) {
      *length = n;
      return index;
    }
  }
  return 0;
}

// True when text begins with word (byte for byte, the whole word).
bool StartsWith(const char* text, const char* word) {
  for (; *word; text++, word++)
    if (*text != *word) return false;
  return true;
}

// The first switch word: the text after the first "-" or "/", or null.
const char* FirstSwitch(const char* tail) {
  while (*tail && *tail != '-' && *tail != '/') tail++;
  return *tail ? tail + 1 : nullptr;
}

}  // namespace

char* CommandTailOf(char* commandLine) {
  char* p = commandLine;
  if (!*p) return p;
  char terminator = *p == kQuote ? kQuote : kBlank;
  for (p++; *p && *p != terminator; p++) {
  }
  if (*p) p++;
  return p;
}

bool HasInfoSwitch(const char* tail) {
  u32 length = StrLen(kInfoSwitch);
  for (const char* p = tail; *p; p++) {
    bool wordStart = p == tail || p[-1] == kBlank;
    if (wordStart && StartsWith(p, kInfoSwitch) && (p[length] == 0 || p[length] == kBlank)) return true;
  }
  return false;
}

u32 UnattendedSwitch(const char* tail) {
  const char* word = FirstSwitch(tail);
  u32 length;
  return word ? UnattendedWordAt(word, &length) : 0;
}

char* SplitProgramArguments(char* tail) {
  bool quoted = false;
  for (char* p = tail; *p; p++) {
    if (*p == kQuote) quoted = !quoted;
    bool wordStart = p == tail || IsBlank(p[-1]);
    if (quoted || !wordStart || p[0] != '-' || p[1] != '-' || (p[2] && !IsBlank(p[2]))) continue;
    *p = 0;
    for (p += 2; IsBlank(*p);) p++;
    return p;
  }
  return nullptr;
}

void ParseCommandLine(char* tail) {
  const char* autoWord = MessageText(MSG_AUTO);
  const char* noAutoWord = MessageText(MSG_NOAUTO);
  u32 autoLength = StrLen(autoWord);
  u32 noAutoLength = StrLen(noAutoWord);
  u32 shorter = autoLength < noAutoLength ? autoLength : noAutoLength;
  // Without the catalogue's words there is nothing to recognise.
  if (shorter == 0) return;

  char* rest = (char*)FirstSwitch(tail);
  if (!rest || StrLen(rest) < shorter) return;

  for (char* p = rest; *p && *p != kBlank; p++) *p = (char)((u8)*p & (u8)~kCaseBit);

  if (StartsWith(rest, noAutoWord)) {
    Options.AutoMode = false;
    return;
  }
  u32 wordLength = autoLength;
  if (u32 word = UnattendedWordAt(rest, &wordLength)) {
    Options.SilentMode = true;
    Options.Command = (u8)(word - 1);
    // LIST and TEST write nothing and take no folder.
    if (Options.Command >= COMMAND_LIST) return;
  } else if (!StartsWith(rest, autoWord)) {
    return;
  }

  Options.AutoMode = true;
  const char* folder = rest + wordLength;
  while (*folder == kBlank) folder++;
  if (!*folder) return;
  bool quoted = *folder == kQuote;
  if (quoted) folder++;

  // Whole characters only, so that a cut never splits one of UTF-8.
  const char* end = folder;
  while (*end && !(quoted && *end == kQuote)) {
    const char* next = Utf8Next(end);
    if ((u32)(next - folder) >= kPathSize) break;
    end = next;
  }
  if (!quoted)
    while (end > folder && IsBlank(end[-1])) end--;
  u32 length = (u32)(end - folder);
  memcpy(Container.UnzipToFolder, folder, length);
  Container.UnzipToFolder[length] = 0;
}
