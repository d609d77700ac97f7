// The Run-archiver command: hands the self-extractor to the full archiver
// registered on the system, then the main dialog closes.
//
// The archiver's open command is the default value of
// HKEY_CLASSES_ROOT\ambrel\shell\open\command.  Holding Shift skips the
// registry, as if no archiver were registered; a missing or over-long value,
// or a command that would not fit its buffer, gives the notice that the
// archiver was not found.  How the command line is built is in
// app/archiver_command.cpp.
#include "../app/archiver_command.h"
#include "../container/container.h"
#include "../container/messages.h"
#include "../container/settings.h"
#include "ui.h"
#include "wide_text.h"

namespace {

const char kArchiverKey[] = "ambrel\\shell\\open\\command";
const SHORT kKeyDown = (SHORT)0x8000;

bool ReadRegisteredCommand(char* command) {
  if (GetKeyState(VK_SHIFT) & kKeyDown) return false;
  LONG size = kArchiverRegistryLimit;
  return RegQueryValueA(HKEY_CLASSES_ROOT, kArchiverKey, command, &size) == ERROR_SUCCESS;
}

}  // namespace

bool RunArchiver() {
  char command[kArchiverCommandSize];
  memset(command, 0, sizeof command);
  bool zipVolume = HasFlag(SFXF_SPANNED) && !HasFlag(SFXF_SPANNED_EXE);
  if (ReadRegisteredCommand(command) && BuildArchiverCommand(command, Container.ArchivePath, zipVolume))
    return WinExec(command, SW_SHOWNORMAL) != 0;
  ShowMessageBox(Ui.MainDialogHandle, MessageText(MSG_NO_ARCHIVER), MessageText(MSG_CAPTION), MB_OK);
  return false;
}
