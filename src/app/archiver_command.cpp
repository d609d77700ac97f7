// The archiver's command line.
//
// The registry holds the archiver's open command: a program part, then a
// blank and arguments (typically a placeholder for the file).  The arguments
// are dropped and replaced by the self-extractor's own path in double quotes.
// The program part ends at the first blank, except that a program path in
// double quotes is kept whole up to its closing quote, so that a program
// installed below a folder such as "Program Files" still starts.  When the
// result would not fit the 264-byte command buffer, nothing is started.
//
// A spanned set whose volumes are named .ZIP is handed over under that name:
// the three characters of the extension, just before the closing quote,
// become "zip".
#include "archiver_command.h"

namespace {

const char kCommandQuote = '"';
const char kCommandBlank = ' ';
const u32 kZipExtensionLength = 3;

}  // namespace

bool BuildArchiverCommand(char* command, const char* archivePath, bool zipVolume) {
  command[kArchiverCommandSize - 1] = 0;
  u32 end = 0;
  if (command[0] == kCommandQuote) {
    end = 1;
    while (command[end] && command[end] != kCommandQuote) end++;
    if (command[end] == kCommandQuote) end++;
    else end = 0;  // no closing quote: treated like an unquoted path
  }
  while (command[end] && command[end] != kCommandBlank) end++;

  u32 pathLength = StrLen(archivePath);
  // Program part, blank, quote, path, quote, terminator.
  if (end + 1 + 1 + pathLength + 1 + 1 > kArchiverCommandSize) {
    command[0] = 0;
    return false;
  }
  char* p = command + end;
  *p++ = kCommandBlank;
  *p++ = kCommandQuote;
  memcpy(p, archivePath, pathLength);
  p += pathLength;
  if (zipVolume && pathLength >= kZipExtensionLength) memcpy(p - kZipExtensionLength, "zip", kZipExtensionLength);
  *p++ = kCommandQuote;
  *p = 0;
  return true;
}
