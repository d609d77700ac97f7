// The start-up sequence, after the system's preparations.
//
// The order is fixed: the program's own file is opened and checked first
// (OpenArchive, then the executable's entry point), then "-info" is honoured,
// then the system version and the builder's completion marker are checked,
// the settings flags taken over, the start-up message shown, the switches
// read and the main dialog run.  A failure before the dialog shows one box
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

i32 ErrorBox(MsgId id, u32 icon) { return UiMessageBox(MessageText(id), kCaption, MB_OK | icon); }

// The start-up message with the buttons the flags choose; No or Cancel
// declines the whole program.  A silent run only reports it (the console
// takes the text) and goes on.
void ShowStartupMessage() {
  u32 buttons = MB_OK;
  if (HasFlag(SFXF_STARTMSG_ASK) && !Sfx.SilentMode)
    buttons = HasFlag(SFXF_STARTMSG_OKCANCEL) ? MB_OKCANCEL : MB_YESNO;
  const char* caption =
      HasFlag(SFXF_CAPTION) && Container.CaptionText[0] ? Container.CaptionText : kCaption;
  i32 answer = UiMessageBox(Container.StartupMessage, caption, MB_TASKMODAL | buttons);
  if (answer == IDNO || answer == IDCANCEL) Sfx.ExitCode = EXIT_CANCELLED;
  Container.StartupMessage = nullptr;
}

// Windows 3.x with Win32s and the like: too old for the stub.
bool IsUnsupportedVersion(u32 version) { return (version & kWin32sBit) && (version & 0xFF) < kFirstVersion; }

}  // namespace

i32 ExitCodeForAbort(i32 abortCode) { return abortCode == ABORT_CANCELLED ? EXIT_CANCELLED : EXIT_FAILED; }

bool IsVersion4OrLater(u32 version) { return (version & 0xFF) >= kFirstVersion; }

__attribute__((noinline)) i32 RunStartup(char* commandTail, u32 version) {
  // Before anything could be shown.  The words after "--" belong to the
  // program started after unzipping, so no switch is looked for in them.
  Sfx.ProgramArguments = SplitProgramArguments(commandTail);
  Sfx.SilentMode = UnattendedSwitch(commandTail) != 0;
  if (ARM_UNWIND_TARGET()) return ExitCodeForAbort(Abort.Code);
  OpenArchive();

  if (!CheckEntryPoint()) {
    ErrorBox(MSG_DAMAGED, MB_ICONHAND);
    return EXIT_FAILED;
  }
  if (HasInfoSwitch(commandTail)) {
    UiMessageBox(Container.InfoText, kCaption, MB_OK);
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
  Sfx.OverwriteFiles = HasFlag(SFXF_OVERWRITE);
  Sfx.PasswordNeeded = HasFlag(SFXF_PASSWORD);
  if (Sfx.ProgramArguments && Sfx.ProgramArguments[0] && !HasFlag(SFXF_RUN)) {
    FormatWithName(Container.MessageBuffer, kMessageBufferSize, MessageText(MSG_ARGUMENTS_WITHOUT_PROGRAM),
                   Sfx.ProgramArguments);
    UiMessageBox(Container.MessageBuffer, kCaption, MB_OK | MB_ICONHAND);
    return EXIT_FAILED;
  }
  if (Container.StartupMessage) {
    ShowStartupMessage();
    if (Sfx.ExitCode) return Sfx.ExitCode;
  }
  if (HasFlag(SFXF_EXPAND_FOLDER)) ExpandDefaultFolder();
  if (HasFlag(SFXF_AUTO)) Sfx.AutoMode = true;
  ParseCommandLine(commandTail);

  i32 code = UnzipAndRun();
  ReleaseArchiveResources();
  ReleaseMessageTable();
  return code;
}
