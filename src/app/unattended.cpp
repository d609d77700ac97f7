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
#include "../container/messages.h"
#include "../container/settings.h"
#include "../extract/paths.h"
#include "../extract/run.h"
#include "../extract/state.h"
#include "../platform/platform.h"
#include "../platform/ui_codes.h"
#include "../platform/ui_seam.h"
#include "folder.h"
#include "run_command.h"
#include "startup.h"

namespace {

const u32 kExpandRoom = 1024;  // expanded folder before it is bounded
const u32 kTempNameTries = 100;

}  // namespace

bool TemporaryUnzip() { return HasFlag(SFXF_TEMP) && HasFlag(SFXF_RUN); }

void ConsoleMessage(const char* text) {
  if (!PlatConsoleWrite(kCaption)) return;
  PlatConsoleWrite(": ");
  PlatConsoleWrite(text);
  PlatConsoleWrite("\r\n");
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
  char expanded[kExpandRoom];
  u32 n = PlatExpandEnv(Container.UnzipToFolder, expanded, sizeof expanded);
  // Without a result that fits, the folder stays as written.
  if (n == 0 || n > sizeof expanded) return;
  expanded[sizeof expanded - 1] = 0;
  CopyWholeCharacters(Container.UnzipToFolder, kPathSize, expanded);
}

bool MakeTemporaryFolder() {
  char base[kPathSize];
  if (!ChooseTempFolder(base)) return false;
  char path[kPathSize];
  u32 seed = PlatUniqueNumber();
  for (u32 i = 0; i < kTempNameTries; i++) {
    u32 length = FormatText(path, kPathSize, "%s\\ambrel-%08lx", base, (unsigned long)(seed + i * 7919u));
    if (length + 1 >= kPathSize) return false;
    if (PlatCreateFolder(path)) {
      StrCopy(Container.UnzipToFolder, kPathSize, path);
      return true;
    }
    if (!PlatFindPath(path, nullptr, nullptr, 0)) return false;  // not a name taken: no folder can be made
  }
  return false;
}

void RemoveFolderTree(const char* folder) {
  char leftOver[kPathSize];
  PlatRemoveTree(folder, leftOver, sizeof leftOver);
}

void SilentUnzip() {
  Sfx.ExitCode = EXIT_FAILED;
  char* folder = Container.UnzipToFolder;
  PrepareUnzipToFolder(folder);
  const char* refusal = nullptr;
  if (!folder[0]) refusal = MessageText(MSG_NO_FOLDER);
  else if (HasDbcsSeparator(folder)) refusal = kUnsupportedFolderText;
  else if (Sfx.PasswordNeeded) refusal = kSilentPasswordText;
  if (refusal) {
    UiMessageBox(refusal, kCaption, MB_OK | MB_ICONHAND);
    return;
  }
  Sfx.OverwriteFiles = true;
  ResetRunState();
  i32 result = ExtractionRun();
  Sfx.ExitCode = result == 0 ? EXIT_DONE : ExitCodeForAbort(result);
  if (result == 0) Sfx.UnzipDone = true;
}

i32 RunAfterUnzip(bool wait) {
  char program[kPathSize], full[kPathSize], folder[kPathSize];
  RunCommandParts parts;
  const char* shown = Container.RunCommand;
  bool ok = SplitRunCommand(Container.RunCommand, &parts);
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
  u32 code = 0;
  if (ok) ok = PlatRunProgram(full, parts.Arguments, folder, wait ? (u32)kRunWait : 0u, &code);
  if (!ok) {
    FormatWithName(Container.MessageBuffer, kMessageBufferSize, kCannotRunText, shown);
    UiMessageBox(Container.MessageBuffer, kCaption, MB_OK | MB_ICONHAND);
    return EXIT_FAILED;
  }
  return (i32)code;
}

i32 UnzipAndRun() {
  bool temporary = TemporaryUnzip();
  if (temporary) {
    if (!MakeTemporaryFolder()) {
      UiMessageBox(kNoTempFolderText, kCaption, MB_OK | MB_ICONHAND);
      return EXIT_FAILED;
    }
    Sfx.AutoMode = true;
  }
  if (Sfx.SilentMode) {
    SilentUnzip();
  } else if (!UiRunMainDialog()) {
    // A dialog that cannot be shown must not end as a quiet success.
    UiMessageBox(kNoMemoryForResources, kCaption, MB_OK | MB_ICONHAND);
    Sfx.ExitCode = EXIT_FAILED;
  }
  i32 code = Sfx.ExitCode;
  if (Sfx.UnzipDone && HasFlag(SFXF_RUN)) code = RunAfterUnzip(Sfx.AutoMode);
  if (temporary) {
    // Nothing of the run may stay open inside the folder.
    ReleaseArchiveResources();
    RemoveFolderTree(Container.UnzipToFolder);
  }
  return code;
}
