// Unattended and installer-style runs; see unattended.h.
//
// A silent run shows no window at all.  Every text that would have been a
// message box goes to the console of whoever started the program (the
// platform's console); without one, only the exit code tells the outcome.
//
// The program started after unzipping is always named by its full path in
// the unzip folder, so the system never searches for it; the unzip folder is
// its current folder.
//
// A temporary unzip folder is made under a name that includes a number
// unique to the process and the moment; a name that exists already is never
// reused (creation fails and the next name is tried), so the folder that is
// later removed is always the one this process made.
#include "unattended.h"

#include "../container/container.h"
#include "../container/errors.h"
#include "../container/messages.h"
#include "../container/settings.h"
#include "../extract/listing.h"
#include "../extract/paths.h"
#include "../extract/state.h"
#include "../platform/platform.h"
#include "../platform/ui_codes.h"
#include "../platform/ui_seam.h"
#include "folder.h"
#include "run_command.h"
#include "unzip.h"

namespace {

const u32 kTempNameTries = 100;
// The temporary folder's removal is tried this often, this far apart
// (about 5 seconds in all), while something still holds a file in it.
const u32 kRemoveTries = 20;
const u32 kRemoveRetryMs = 250;

// Path buffers for the steps below, which run one after the other: in the
// program's data rather than on its stack.
struct UnattendedWork {
  char First[kPathSize], Second[kPathSize], Third[kPathSize];
} Work;

}  // namespace

bool TemporaryUnzip() { return HasFlag(SFXF_TEMP) && HasFlag(SFXF_RUN) && Options.Command == COMMAND_UNZIP; }

void ConsoleMessage(const char* text) {
  if (!PlatConsoleWrite(MessageText(MSG_CAPTION), false)) return;
  PlatConsoleWrite(": ", false);
  PlatConsoleWrite(text, false);
  PlatConsoleWrite("\r\n", false);
}

i32 SilentAnswer(u32 style) {
  switch (style & 0xF) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
  }
  return IDOK;
}

void ExpandDefaultFolder() {
  char* expanded = Work.First;
  u32 n = PlatExpandEnv(Container.UnzipToFolder, expanded, kPathSize);
  // Without a result that fits, the folder stays as written.
  if (n == 0 || n > kPathSize) return;
  StrCopy(Container.UnzipToFolder, kPathSize, expanded);
}

bool MakeTemporaryFolder() {
  // An elevated program must not run from a folder that an unelevated
  // process of the same user can change: its folder goes below the Windows
  // folder's TEMP, with an access list for administrators and the system.
  // Where the system keeps no access lists no folder can be private, and the
  // user's temporary folder serves as on systems without elevation.
  bool elevated = PlatElevated();
  char *base = Work.First, *path = Work.Second;
  path[0] = 0;
  u32 seed = PlatUniqueNumber();
  for (u32 i = 0; i < kTempNameTries && ChooseTempFolder(base, elevated); i++) {
    // A drive's root ("R:\") ends in the separator already.
    AppendBackslash(base, kPathSize);
    u32 length = FormatText(path, kPathSize, "%sambrel-%08lx", base, (unsigned long)(seed + i * 7919u));
    if (length + 1 >= kPathSize) break;
    u32 made = elevated ? PlatCreatePrivateFolder(path) : PlatCreateFolder(path) ? kPrivateMade : kPrivateFailed;
    if (made == kPrivateMade) {
      StrCopy(Container.UnzipToFolder, kPathSize, path);
      return true;
    }
    if (made == kPrivateUnsupported) elevated = false;
    // A name that is taken gets the next one; any other failure ends.
    else if (!PlatFindPath(path, nullptr, nullptr, 0)) break;
  }
  if (elevated && path[0]) ShowErrorWithName(MessageText(MSG_NO_PRIVATE_FOLDER), path);
  else ShowErrorBox(MessageText(MSG_NO_TEMP_FOLDER));
  return false;
}

i32 RemoveTemporaryFolder(i32 code) {
  char* leftOver = Work.First;
  for (u32 i = 0; !PlatRemoveTree(Container.UnzipToFolder, leftOver, kPathSize); i++) {
    if (i + 1 == kRemoveTries) {
      ShowErrorBox(FormatBoxText(MessageText(MSG_TEMP_LEFT_OVER), Container.UnzipToFolder, leftOver));
      return code == EXIT_DONE ? EXIT_LEFT_OVER : code;
    }
    PlatSleep(kRemoveRetryMs);
  }
  return code;
}

i32 SilentUnzip() {
  char* folder = Container.UnzipToFolder;
  PrepareUnzipToFolder(folder);
  // A listing or a test writes nothing: the folder does not matter.
  bool writes = Options.Command < COMMAND_LIST;
  const char* refusal = nullptr;
  if (writes && !folder[0]) refusal = MessageText(MSG_NO_FOLDER);
  else if (HasFlag(SFXF_PASSWORD) && Options.Command != COMMAND_LIST) refusal = MessageText(MSG_SILENT_PASSWORD);
  if (refusal) {
    ShowErrorBox(refusal);
    return EXIT_FAILED;
  }
  i32 code = UnzipArchive(true, nullptr);
  if (Options.Command == COMMAND_LIST) FinishListing();
  if (code == EXIT_DONE && Options.Command == COMMAND_TEST)
    ConsoleMessage(FormatBoxText(MessageText(MSG_TESTED_COUNT), CurrentRun.FilesUnzipped));
  return code;
}

i32 RunAfterUnzip(bool wait) {
  char *program = Work.First, *full = Work.Second, *folder = Work.Third;
  char arguments[kRunArgumentsSize];
  RunCommandParts parts;
  const char* shown = Container.RunCommand;
  bool ok = SplitRunCommand(Container.RunCommand, &parts);
  // The words after "--" follow the run command's own arguments, as written.
  const char* extra = Options.ProgramArguments ? Options.ProgramArguments : "";
  if (ok)
    ok = FormatText(arguments, sizeof arguments, parts.Arguments[0] && extra[0] ? "%s %s" : "%s%s",
                    parts.Arguments, extra) < sizeof arguments - 1;
  if (ok) {
    StrCopy(program, kPathSize, Container.UnzipToFolder);
    AppendBackslash(program, kPathSize);
    u32 used = StrLen(program);
    ok = used + parts.ProgramLength < kPathSize;
    if (ok) {
      memcpy(program + used, parts.Program, parts.ProgramLength);
      program[used + parts.ProgramLength] = 0;
      for (char* p = program; *p; p++)
        if (*p == '/') *p = '\\';
      shown = program;
      u32 n = PlatFullPath(program, full, kPathSize);
      u32 m = PlatFullPath(Container.UnzipToFolder, folder, kPathSize);
      ok = n > 0 && n < kPathSize && m > 0 && m < kPathSize;
    }
  }
  // An unattended run waits for the program and everything it starts, and
  // lets a console program write to the caller's console.
  u32 options = wait ? kRunWait | kRunShareConsole : 0;
  if (HasFlag(SFXF_RUN_HIDDEN)) options |= kRunHidden;
  u32 code = 0;
  if (ok) ok = PlatRunProgram(full, arguments, folder, options, &code);
  if (!ok) {
    ShowErrorWithName(MessageText(MSG_CANNOT_RUN), shown);
    return EXIT_FAILED;
  }
  return (i32)code;
}

i32 UnzipAndRun() {
  bool temporary = TemporaryUnzip();
  if (temporary && !MakeTemporaryFolder()) return EXIT_FAILED;
  i32 code;
  bool unzipped;
  if (Options.SilentMode) {
    code = SilentUnzip();
    unzipped = code == EXIT_DONE;
  } else {
    unzipped = false;
    code = UiRunMainDialog(&unzipped);
    if (code < 0) {
      // A dialog that cannot be shown must not end as a quiet success.
      ShowErrorBox(MessageText(MSG_NO_MEMORY));
      code = EXIT_FAILED;
    }
  }
  if (unzipped && HasFlag(SFXF_RUN) && Options.Command == COMMAND_UNZIP) code = RunAfterUnzip(Options.AutoMode);
  if (temporary) {
    // Nothing of the run may stay open inside the folder.
    ReleaseArchiveResources();
    code = RemoveTemporaryFolder(code);
  }
  return code;
}
