// Unattended and installer-style runs; see unattended.h.
//
// A silent run shows no window at all.  Every text that would have been a
// message box goes to the console of whoever started the program: the
// standard error handle when the caller gave one (a script that redirects
// it), else the caller's console, reached with AttachConsole.  Windows 95
// to 2000 lack AttachConsole, so it is looked up at run time; without it a
// silent run without a standard error handle stays quiet and only its exit
// code tells the outcome.
//
// The program started after unzipping is always named by its full path in
// the unzip folder and passed to CreateProcess as the application name, so
// the system never searches for it; the unzip folder is its current folder.
//
// The temporary folder is removed with wide-character calls where the system
// has them (looked up at run time), since entries with UTF-8 names were
// written with them.
//
// A temporary unzip folder is made with CreateDirectory under a name that
// includes the tick count and process id; a name that exists already is
// never reused (creation fails and the next name is tried), so the folder
// that is later removed is always the one this process made.
#include <windows.h>

#include "../container/container.h"
#include "../container/messages.h"
#include "../container/settings.h"
#include "../extract/paths.h"
#include "../extract/run.h"
#include "../extract/state.h"
#include "../platform/ui_seam.h"
#include "../rt/abort.h"
#include "folder.h"
#include "run_command.h"
#include "startup.h"
#include "unattended.h"

namespace {

const DWORD kAttachParentProcess = (DWORD)-1;  // ATTACH_PARENT_PROCESS
const u32 kExpandRoom = 1024;                  // expanded folder before it is bounded
const u32 kTempNameTries = 100;
const u32 kCommandLineSize = kPathSize + kRunCommandSize + 4;  // quotes, blank, terminator

struct ConsoleState {
  bool Tried;
  HANDLE Handle;
};
ConsoleState Console;

HANDLE ConsoleOutput() {
  if (Console.Tried) return Console.Handle;
  Console.Tried = true;
  // A handle the caller really gave (a file, a pipe, a console) has a type;
  // a console handle value inherited without a console has none.
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN) {
    Console.Handle = handle;
    return handle;
  }
  typedef BOOL(WINAPI * AttachFn)(DWORD);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  AttachFn attach = kernel ? (AttachFn)(void*)GetProcAddress(kernel, "AttachConsole") : nullptr;
  if (!attach || !attach(kAttachParentProcess)) return nullptr;
  handle = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                       nullptr);
  Console.Handle = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
  return Console.Handle;
}

void WriteConsoleText(HANDLE handle, const char* text) {
  DWORD written;
  WriteFile(handle, text, StrLen(text), &written, nullptr);
}

// The calls that walk and remove a folder tree, in one character width.
template <typename Char, typename FindData>
struct TreeCalls {
  HANDLE(WINAPI* FindFirst)(const Char*, FindData*);
  BOOL(WINAPI* FindNext)(HANDLE, FindData*);
  BOOL(WINAPI* SetAttributes)(const Char*, DWORD);
  BOOL(WINAPI* Delete)(const Char*);
  BOOL(WINAPI* RemoveFolder)(const Char*);
};
typedef TreeCalls<char, WIN32_FIND_DATAA> AnsiTreeCalls;
typedef TreeCalls<WCHAR, WIN32_FIND_DATAW> WideTreeCalls;

template <typename Char>
u32 TextLength(const Char* text) {
  u32 n = 0;
  while (text[n]) n++;
  return n;
}

// Removes everything inside path (a buffer of kPathSize characters holding
// a folder of length characters), then the folder itself; path is unchanged
// on return.
template <typename Char, typename FindData>
void RemoveTreeAt(const TreeCalls<Char, FindData>& calls, Char* path, u32 length) {
  if (length + 2 >= kPathSize) return;
  path[length] = '\\';
  path[length + 1] = '*';
  path[length + 2] = 0;
  FindData found;
  HANDLE search = calls.FindFirst(path, &found);
  path[length] = 0;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const Char* name = found.cFileName;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      u32 n = TextLength(name);
      if (length + 1 + n >= kPathSize) continue;
      path[length] = '\\';
      for (u32 i = 0; i <= n; i++) path[length + 1 + i] = name[i];
      bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      // A link to a folder elsewhere is removed as a link, never followed.
      bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      calls.SetAttributes(path, FILE_ATTRIBUTE_NORMAL);
      if (folder && !link) RemoveTreeAt(calls, path, length + 1 + n);
      else if (folder) calls.RemoveFolder(path);
      else calls.Delete(path);
      path[length] = 0;
    } while (calls.FindNext(search, &found));
    FindClose(search);
  }
  calls.RemoveFolder(path);
}

// The wide-character calls, on the NT family only (Windows 9x has stubs that
// fail); false when any is missing.
bool LookUpWideTreeCalls(WideTreeCalls* calls) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (!kernel || (GetVersion() & 0x80000000u)) return false;
  calls->FindFirst = (decltype(calls->FindFirst))(void*)GetProcAddress(kernel, "FindFirstFileW");
  calls->FindNext = (decltype(calls->FindNext))(void*)GetProcAddress(kernel, "FindNextFileW");
  calls->SetAttributes = (decltype(calls->SetAttributes))(void*)GetProcAddress(kernel, "SetFileAttributesW");
  calls->Delete = (decltype(calls->Delete))(void*)GetProcAddress(kernel, "DeleteFileW");
  calls->RemoveFolder = (decltype(calls->RemoveFolder))(void*)GetProcAddress(kernel, "RemoveDirectoryW");
  return calls->FindFirst && calls->FindNext && calls->SetAttributes && calls->Delete && calls->RemoveFolder;
}

}  // namespace

bool TemporaryUnzip() { return HasFlag(SFXF_TEMP) && HasFlag(SFXF_RUN); }

void ConsoleMessage(const char* text) {
  HANDLE handle = ConsoleOutput();
  if (!handle) return;
  WriteConsoleText(handle, kCaption);
  WriteConsoleText(handle, ": ");
  WriteConsoleText(handle, text);
  WriteConsoleText(handle, "\r\n");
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
  DWORD n = ExpandEnvironmentStringsA(Container.UnzipToFolder, expanded, sizeof expanded);
  // Without a result that fits, the folder stays as written.
  if (n == 0 || n > sizeof expanded) return;
  expanded[sizeof expanded - 1] = 0;
  CopyWholeCharacters(Container.UnzipToFolder, kPathSize, expanded);
}

bool MakeTemporaryFolder() {
  char base[kPathSize];
  if (!ChooseTempFolder(base)) return false;
  char path[kPathSize];
  u32 seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
  for (u32 i = 0; i < kTempNameTries; i++) {
    u32 length = FormatText(path, kPathSize, "%s\\ambrel-%08lx", base, (unsigned long)(seed + i * 7919u));
    if (length + 1 >= kPathSize) return false;
    if (CreateDirectoryA(path, nullptr)) {
      StrCopy(Container.UnzipToFolder, kPathSize, path);
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

void RemoveFolderTree(const char* folder) {
  char path[kPathSize];
  if (!folder[0] || StrLen(folder) >= kPathSize) return;
  StrCopy(path, kPathSize, folder);
  TrimTrailingBackslash(path);
  // Entries with UTF-8 names were written with wide-character calls, and
  // their names may not survive the ANSI code page: where those calls exist
  // the tree is walked with them.
  WideTreeCalls wideCalls;
  WCHAR wide[kPathSize];
  if (LookUpWideTreeCalls(&wideCalls) && MultiByteToWideChar(CP_ACP, 0, path, -1, wide, kPathSize) > 0) {
    RemoveTreeAt(wideCalls, wide, TextLength(wide));
    return;
  }
  // Filled at run time from the import table: a constant table would
  // need a jump stub and a relocation for each of these functions.
  AnsiTreeCalls ansiCalls;
  ansiCalls.FindFirst = FindFirstFileA;
  ansiCalls.FindNext = FindNextFileA;
  ansiCalls.SetAttributes = SetFileAttributesA;
  ansiCalls.Delete = DeleteFileA;
  ansiCalls.RemoveFolder = RemoveDirectoryA;
  RemoveTreeAt(ansiCalls, path, StrLen(path));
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
  char commandLine[kCommandLineSize];
  RunCommandParts parts;
  const char* shown = Container.RunCommand;
  bool ok = SplitRunCommand(Container.RunCommand, &parts);
  char* filePart = nullptr;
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
      DWORD n = GetFullPathNameA(program, kPathSize, full, &filePart);
      DWORD m = GetFullPathNameA(Container.UnzipToFolder, kPathSize, folder, &filePart);
      ok = n > 0 && n < kPathSize && m > 0 && m < kPathSize;
    }
  }
  PROCESS_INFORMATION process;
  if (ok) {
    FormatText(commandLine, sizeof commandLine, parts.Arguments[0] ? "\"%s\" %s" : "\"%s\"", full,
               parts.Arguments);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    ok = CreateProcessA(full, commandLine, nullptr, nullptr, FALSE, 0, nullptr, folder, &startup, &process) != 0;
  }
  if (!ok) {
    FormatWithName(Container.MessageBuffer, kMessageBufferSize, kCannotRunText, shown);
    UiMessageBox(Container.MessageBuffer, kCaption, MB_OK | MB_ICONHAND);
    return EXIT_FAILED;
  }
  CloseHandle(process.hThread);
  DWORD code = 0;
  if (wait) {
    WaitForSingleObject(process.hProcess, INFINITE);
    if (!GetExitCodeProcess(process.hProcess, &code)) code = EXIT_FAILED;
  }
  CloseHandle(process.hProcess);
  return (i32)code;
}
