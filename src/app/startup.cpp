// The start-up sequence, after the system's preparations.
//
// The order is fixed: the program's own file is opened and checked first
// (OpenArchive, then the executable's entry point), then "-info" is honoured,
// then the system version and the builder's completion marker are checked,
// the start-up message shown, the Options decided from the flags and the
// switches, and the unzip run (UnzipAndRun).  Nothing writes the Options
// after start-up.  A failure before the dialog shows one box
// and ends start-up with its exit code; an UnzipAbort taken anywhere outside
// a run lands on the target armed here.
#include "startup.h"

#include "../container/container.h"
#include "../container/messages.h"
#include "../container/settings.h"
#include "../extract/state.h"
#include "../platform/ui_codes.h"
#include "../platform/ui_seam.h"
#include "../rt/abort.h"
#include "cmdline.h"
#include "folder.h"
#include "unattended.h"

namespace {

const u32 kWin32sBit = 0x80000000;   // GetVersion: not Windows NT
const u32 kFirstVersion = 4;         // Windows 95 and NT 4

i32 ErrorBox(MsgId id, u32 icon) { return UiMessageBox(MessageText(id), MessageText(MSG_CAPTION), MB_OK | icon); }

// The start-up message with the buttons the flags choose; true when No or
// Cancel declined the whole program.  A silent run only reports it (the
// console takes the text) and goes on.
bool StartupMessageDeclined() {
  u32 buttons = MB_OK;
  if (HasFlag(SFXF_STARTMSG_ASK) && !Options.SilentMode)
    buttons = HasFlag(SFXF_STARTMSG_OKCANCEL) ? MB_OKCANCEL : MB_YESNO;
  const char* caption =
      HasFlag(SFXF_CAPTION) && Container.CaptionText[0] ? Container.CaptionText : MessageText(MSG_CAPTION);
  i32 answer = UiMessageBox(Container.StartupMessage, caption, MB_TASKMODAL | buttons);
  Container.StartupMessage = nullptr;
  return answer == IDNO || answer == IDCANCEL;
}

// Windows 3.x with Win32s and the like: too old for the stub.
bool IsUnsupportedVersion(u32 version) { return (version & kWin32sBit) && (version & 0xFF) < kFirstVersion; }

}  // namespace

bool IsVersion4OrLater(u32 version) { return (version & 0xFF) >= kFirstVersion; }

__attribute__((noinline)) i32 RunStartup(char* commandTail, u32 version) {
  // Before anything could be shown.  The words after "--" belong to the
  // program started after unzipping, so no switch is looked for in them.
  Options.ProgramArguments = SplitProgramArguments(commandTail);
  Options.SilentMode = UnattendedSwitch(commandTail) != 0;
  if (ARM_UNWIND_TARGET()) return ExitCodeForAbort(Abort.Code);
  OpenArchive();

  if (!CheckEntryPoint()) {
    ErrorBox(MSG_DAMAGED, MB_ICONHAND);
    return EXIT_FAILED;
  }
  if (HasInfoSwitch(commandTail)) {
    UiMessageBox(Container.InfoText, MessageText(MSG_CAPTION), MB_OK);
    return EXIT_DONE;
  }
  if (IsUnsupportedVersion(version)) {
    ErrorBox(MSG_NEEDS_WIN95, 0);
    return EXIT_FAILED;
  }
  if (StubSettings.CompleteMarker == 0) {
    ErrorBox(MSG_INCOMPLETE, MB_ICONHAND);
    return EXIT_FAILED;
  }
  Options.OverwriteFiles = HasFlag(SFXF_OVERWRITE);
  if (Options.ProgramArguments && Options.ProgramArguments[0] && !HasFlag(SFXF_RUN)) {
    ShowErrorWithName(MessageText(MSG_ARGUMENTS_WITHOUT_PROGRAM), Options.ProgramArguments);
    return EXIT_FAILED;
  }
  if (Container.StartupMessage && StartupMessageDeclined()) return EXIT_CANCELLED;
  if (HasFlag(SFXF_EXPAND_FOLDER)) ExpandDefaultFolder();
  Options.AutoMode = HasFlag(SFXF_AUTO);
  ParseCommandLine(commandTail);
  // A program run from a temporary folder is installed without a question.
  if (TemporaryUnzip()) Options.AutoMode = true;

  i32 code = UnzipAndRun();
  ReleaseArchiveResources();
  ReleaseMessageTable();
  return code;
}
