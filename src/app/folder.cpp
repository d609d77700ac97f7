// The unzip-to folder and the dialog texts derived from the program's name.
//
// Everything here is portable so that native tests cover it; the main dialog
// only moves the results in and out of its controls.
//
// The folder starts as the text block's DefaultFolder or the AUTO switch's
// folder.  "." stands for the program's own folder, which start-up has made
// the current directory; an empty folder gets a temporary one: TMP, then
// TEMP, then the Windows folder's TEMP sub-folder, which is created when
// missing.  An environment value is taken as it is (it need not exist yet,
// the run creates it), unless it is empty or longer than a folder text may
// be.  Texts are UTF-8, where no byte of a longer character is a "/" or
// "\", so every path routine splits them at the right places.
//
// Every text is formatted into a bounded buffer.  Where a file name is put
// into a message (the Help text), the name is cut so that the whole sentence
// still fits, rather than losing the end of the message.
#include "folder.h"

#include "../container/container.h"
#include "../container/errors.h"
#include "../container/messages.h"
#include "../container/settings.h"
#include "../extract/paths.h"

namespace {

const u32 kTempWorkSize = kPathSize;     // ChooseTempFolder's own buffer
const u32 kEnvValueRoom = kPathSize;     // any path the system takes
const u32 kWindowsFolderRoom = 250;      // room for the Windows folder
const u32 kLongestIntroName = 24;        // longer names give message 51
const u32 kNameRoom = 1024;              // a name in a message, cut to fit
static_assert(kTempWorkSize >= kEnvValueRoom, "the work buffer holds any usable value");
static_assert(kWindowsFolderRoom + 1 + 8 <= kTempWorkSize, "Windows folder, backslash, sub-folder");

// Reads an environment variable; true when it holds a usable folder.
bool UsableVariable(const char* name, char* work) {
  u32 n = PlatGetEnv(name, work, kEnvValueRoom);
  // A value that does not fit is answered with the size it needs (261 or
  // more) and leaves the buffer alone; it is unusable.
  if (n == 0 || n >= kEnvValueRoom) return false;
  return work[0] != 0;
}

// The Windows folder's TEMP sub-folder, created when missing.
bool UsableWindowsTemp(char* work) {
  u32 n = PlatWindowsFolder(work, kWindowsFolderRoom);
  if (n == 0 || n >= kWindowsFolderRoom) return false;
  AppendBackslash(work, kTempWorkSize);
  StrAppend(work, kTempWorkSize, MessageText(MSG_TEMP));
  if (StrLen(work) >= kPathSize) return false;
  bool isFolder = false;
  if (PathExists(work, &isFolder)) {
    if (!isFolder) return false;
  } else if (!MakeFolder(work)) {
    return false;
  }
  return true;
}

}  // namespace

bool ChooseTempFolder(char* destination, bool systemOnly) {
  // A path buffer comes from the heap, not the stack; nothing here unwinds.
  char* work = (char*)PlatAlloc(kTempWorkSize);
  bool chosen = work && ((!systemOnly && (UsableVariable("TMP", work) || UsableVariable("TEMP", work))) ||
                         UsableWindowsTemp(work));
  if (chosen) {
    TrimTrailingBackslash(work);
    StrCopy(destination, kPathSize, work);
  }
  PlatFree(work);
  return chosen;
}

void PrepareUnzipToFolder(char* folder) {
  if (folder[0] && StrEqualNoCase(folder, ".")) GetCurrentFolder(folder, kPathSize);
  if (!folder[0]) ChooseTempFolder(folder, false);
}

u32 FormatWithName(char* buffer, u32 size, const char* format, const char* name) {
  if (size == 0) return 0;
  // The sentence without the name tells how much room the name has left.
  u32 fixed = FormatText(buffer, size, format, "");
  u32 room = fixed + 1 < size ? size - fixed : 1;
  char cut[kNameRoom];
  CopyWholeCharacters(cut, room < kNameRoom ? room : kNameRoom, name);
  return FormatText(buffer, size, format, cut);
}

void ShowErrorWithName(const char* format, const char* name) {
  char text[kMessageBufferSize];
  FormatWithName(text, sizeof text, format, name);
  ShowErrorBox(text);
}

void FormatIntroText(char* buffer, u32 size) {
  const char* name = FileNamePart(Container.ArchivePath);
  if (StrLen(name) > kLongestIntroName) name = MessageText(MSG_THIS_FILE);
  FormatWithName(buffer, size, MessageText(MSG_INTRO), name);
}

void FormatDialogTitle(char* buffer, u32 size) {
  if (HasFlag(SFXF_TITLE)) {
    const char* caption = Container.CaptionText[0] ? Container.CaptionText : MessageText(MSG_SETUP);
    StrCopy(buffer, size, caption);
    return;
  }
  FormatText(buffer, size, kTitlePattern, MessageText(MSG_CAPTION), FileNamePart(Container.ArchivePath));
}

void FormatHelpText(char* buffer, u32 size) {
  FormatWithName(buffer, size, MessageText(MSG_HELP), FileNamePart(Container.ArchivePath));
}
