// The platform seam on Windows, part two: the caller's console, folder
// variables, full paths, tree removal and starting a program.  Calls that
// Windows 95 lacks come from the run-time table (system_calls_win32.h).
#include <windows.h>

#include "platform.h"
#include "system_calls_win32.h"

namespace {

const DWORD kAttachParentProcess = (DWORD)-1;  // ATTACH_PARENT_PROCESS
const u32 kTreePathSize = 261;                 // a folder text and its terminator
const u32 kCommandLineSize = 1024 + 8;         // quoted program, blank, arguments, terminator

struct ConsoleState {
  bool Tried;
  HANDLE Handle;
};
ConsoleState Console;

// The standard error handle when the caller really gave one (a file, a
// pipe, a console: a handle value inherited without a console has no type),
// else the caller's console reached with AttachConsole; null when neither.
HANDLE ConsoleOutput() {
  if (Console.Tried) return Console.Handle;
  Console.Tried = true;
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN)
    return Console.Handle = handle;
  if (!Sys.AttachConsole || !Sys.AttachConsole(kAttachParentProcess)) return nullptr;
  handle = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                       nullptr);
  return Console.Handle = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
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

// The first item that could not be removed, for the caller's message.
struct LeftOverNote {
  char* Text;
  u32 Size;
};

void Note(LeftOverNote* note, const char* path) {
  if (!note->Text[0]) StrCopy(note->Text, note->Size, path);
}
void Note(LeftOverNote* note, const WCHAR* path) {
  if (!note->Text[0] && WideCharToMultiByte(CP_ACP, 0, path, -1, note->Text, (int)note->Size, nullptr, nullptr) <= 0)
    note->Text[0] = 0;
}

template <typename Char>
u32 TextLength(const Char* text) {
  u32 n = 0;
  while (text[n]) n++;
  return n;
}

// Removes everything inside path (a buffer of kTreePathSize characters
// holding a folder of length characters), then the folder itself; path is
// unchanged on return.  True when the folder is gone.
template <typename Char, typename FindData>
bool RemoveTreeAt(const TreeCalls<Char, FindData>& calls, Char* path, u32 length, LeftOverNote* note) {
  if (length + 2 >= kTreePathSize) return false;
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
      if (length + 1 + n >= kTreePathSize) continue;
      path[length] = '\\';
      for (u32 i = 0; i <= n; i++) path[length + 1 + i] = name[i];
      bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      // A link to a folder elsewhere is removed as a link, never followed.
      bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      calls.SetAttributes(path, FILE_ATTRIBUTE_NORMAL);
      bool gone = folder && !link ? RemoveTreeAt(calls, path, length + 1 + n, note)
                  : folder        ? calls.RemoveFolder(path) != 0
                                  : calls.Delete(path) != 0;
      if (!gone) Note(note, path);
      path[length] = 0;
    } while (calls.FindNext(search, &found));
    FindClose(search);
  }
  return calls.RemoveFolder(path) != 0;
}

}  // namespace

u32 PlatExpandEnv(const char* text, char* buffer, u32 size) {
  return ExpandEnvironmentStringsA(text, buffer, size);
}

u32 PlatFullPath(const char* path, char* buffer, u32 size) {
  char* filePart;
  return GetFullPathNameA(path, size, buffer, &filePart);
}

u32 PlatUniqueNumber() { return GetTickCount() ^ (GetCurrentProcessId() << 16); }

void PlatSleep(u32 milliseconds) { Sleep(milliseconds); }

bool PlatRemoveTree(const char* folder, char* leftOver, u32 size) {
  LeftOverNote note = {leftOver, size};
  leftOver[0] = 0;
  char path[kTreePathSize];
  u32 length = StrLen(folder);
  if (!length || length >= kTreePathSize) return false;
  StrCopy(path, kTreePathSize, folder);
  if (path[length - 1] == '\\') path[--length] = 0;
  bool gone;
  // Entries with UTF-8 names were written with wide-character calls, and
  // their names may not survive the ANSI code page: where those calls exist
  // the tree is walked with them.
  WCHAR wide[kTreePathSize];
  if (Sys.WideFiles && MultiByteToWideChar(CP_ACP, 0, path, -1, wide, kTreePathSize) > 0) {
    WideTreeCalls calls = {Sys.FindFirstFileW, Sys.FindNextFileW, Sys.SetFileAttributesW, Sys.DeleteFileW,
                           Sys.RemoveDirectoryW};
    gone = RemoveTreeAt(calls, wide, TextLength(wide), &note);
  } else {
    // Filled at run time from the import table: a constant table would
    // need a jump stub and a relocation for each of these functions.
    AnsiTreeCalls calls;
    calls.FindFirst = FindFirstFileA;
    calls.FindNext = FindNextFileA;
    calls.SetAttributes = SetFileAttributesA;
    calls.Delete = DeleteFileA;
    calls.RemoveFolder = RemoveDirectoryA;
    gone = RemoveTreeAt(calls, path, length, &note);
  }
  if (!gone) Note(&note, path);
  return gone;
}

bool PlatConsoleWrite(const char* text) {
  HANDLE handle = ConsoleOutput();
  DWORD written;
  return handle && WriteFile(handle, text, StrLen(text), &written, nullptr);
}

bool PlatRunProgram(const char* program, const char* arguments, const char* folder, u32 options,
                    u32* exitCode) {
  *exitCode = 0;
  char commandLine[kCommandLineSize];
  FormatText(commandLine, sizeof commandLine, arguments[0] ? "\"%s\" %s" : "\"%s\"", program, arguments);
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, folder, &startup, &process))
    return false;
  CloseHandle(process.hThread);
  if (options & kRunWait) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code;
    *exitCode = GetExitCodeProcess(process.hProcess, &code) ? code : 2;
  }
  CloseHandle(process.hProcess);
  return true;
}
