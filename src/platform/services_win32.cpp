// The platform seam on Windows, part two: the caller's console, folder
// variables, full paths, tree removal and starting a program.  Calls that
// Windows 95 lacks come from the run-time table (system_calls_win32.h).
#include <windows.h>

#include "platform.h"
#include "system_calls_win32.h"

namespace {

const DWORD kAttachParentProcess = (DWORD)-1;  // ATTACH_PARENT_PROCESS
const u32 kTreePathSize = 261;                 // a folder text and its terminator
const u32 kCommandLineSize = kTreePathSize + 3 + kRunArgumentsSize;  // quoted program, blank, arguments
const DWORD kJobPollMs = 100;
// Owner Administrators; a protected access list (nothing inherited from the
// parent) that gives Administrators and SYSTEM full control of the folder
// and everything in it.
const char kPrivateFolderSddl[] = "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
const DWORD kSddlRevision = 1;
const SECURITY_INFORMATION kOwnerAndDacl = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
const u32 kFolderSecuritySize = 1024;
// What GetCurrentProcess answers, without importing it.
const HANDLE kCurrentProcess = (HANDLE)(INT_PTR)-1;

struct ConsoleState {
  bool Tried[2], Attached;
  HANDLE Handle[2], Console;
};
ConsoleState Console;

// The console of the process that started this one, reached with
// AttachConsole (once); null when there is none.
HANDLE CallersConsole() {
  if (!Console.Attached) {
    Console.Attached = true;
    HANDLE h = Sys.AttachConsole && Sys.AttachConsole(kAttachParentProcess)
                   ? CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr)
                   : nullptr;
    Console.Console = h == INVALID_HANDLE_VALUE ? nullptr : h;
  }
  return Console.Console;
}

// The standard output or error handle when the caller really gave one (a
// file, a pipe, a console: a handle value inherited without a console has
// no type), else the caller's console; null when neither.
HANDLE ConsoleOutput(bool standardOutput) {
  if (!Console.Tried[standardOutput]) {
    Console.Tried[standardOutput] = true;
    HANDLE h = GetStdHandle(standardOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (!h || h == INVALID_HANDLE_VALUE || GetFileType(h) == FILE_TYPE_UNKNOWN) h = CallersConsole();
    Console.Handle[standardOutput] = h;
  }
  return Console.Handle[standardOutput];
}

// The calls that walk and remove a folder tree, in one character width:
// paths of bytes (ANSI) or of WCHARs.  WIN32_FIND_DATAA and
// WIN32_FIND_DATAW agree up to the name, which is in the same width as the
// path, so one routine serves both.
struct TreeCalls {
  HANDLE(WINAPI* FindFirst)(const void*, void*);
  BOOL(WINAPI* FindNext)(HANDLE, void*);
  BOOL(WINAPI* SetAttributes)(const void*, DWORD);
  BOOL(WINAPI* Delete)(const void*);
  BOOL(WINAPI* RemoveFolder)(const void*);
  bool Wide;
};

static_assert(offsetof(WIN32_FIND_DATAA, cFileName) == offsetof(WIN32_FIND_DATAW, cFileName),
              "both find records keep the name at one place");

// Character i of a path or name in the calls' width, and storing one.
u32 CharAt(const TreeCalls& calls, const void* text, u32 i) {
  return calls.Wide ? ((const WCHAR*)text)[i] : ((const u8*)text)[i];
}
void PutChar(const TreeCalls& calls, void* text, u32 i, u32 c) {
  if (calls.Wide)
    ((WCHAR*)text)[i] = (WCHAR)c;
  else
    ((u8*)text)[i] = (u8)c;
}

// The first item that could not be removed, for the caller's message.
struct LeftOverNote {
  char* Text;
  u32 Size;
};

void Note(LeftOverNote* note, const TreeCalls& calls, const void* path) {
  if (note->Text[0]) return;
  if (!calls.Wide)
    StrCopy(note->Text, note->Size, (const char*)path);
  else if (WideCharToMultiByte(CP_ACP, 0, (const WCHAR*)path, -1, note->Text, (int)note->Size, nullptr, nullptr) <= 0)
    note->Text[0] = 0;
}

// Removes everything inside path (a buffer of kTreePathSize characters
// holding a folder of length characters), then the folder itself; path is
// unchanged on return.  True when the folder is gone.
bool RemoveTreeAt(const TreeCalls& calls, void* path, u32 length, LeftOverNote* note) {
  if (length + 2 >= kTreePathSize) return false;
  PutChar(calls, path, length, '\\');
  PutChar(calls, path, length + 1, '*');
  PutChar(calls, path, length + 2, 0);
  WIN32_FIND_DATAW found;
  HANDLE search = calls.FindFirst(path, &found);
  PutChar(calls, path, length, 0);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const void* name = found.cFileName;
      u32 n = 0;
      while (CharAt(calls, name, n)) n++;
      if (CharAt(calls, name, 0) == '.' && (n == 1 || (n == 2 && CharAt(calls, name, 1) == '.'))) continue;
      if (length + 1 + n >= kTreePathSize) continue;
      PutChar(calls, path, length, '\\');
      for (u32 i = 0; i <= n; i++) PutChar(calls, path, length + 1 + i, CharAt(calls, name, i));
      bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      // A link to a folder elsewhere is removed as a link, never followed.
      bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      calls.SetAttributes(path, FILE_ATTRIBUTE_NORMAL);
      bool gone = folder && !link ? RemoveTreeAt(calls, path, length + 1 + n, note)
                  : folder        ? calls.RemoveFolder(path) != 0
                                  : calls.Delete(path) != 0;
      if (!gone) Note(note, calls, path);
      PutChar(calls, path, length, 0);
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
  // Entries with UTF-8 names were written with wide-character calls, and
  // their names may not survive the ANSI code page: where those calls exist
  // the tree is walked with them.  The calls are filled in here, as their
  // addresses are known only at run time.
  WCHAR wide[kTreePathSize];
  TreeCalls calls;
  void* walked = path;
  calls.Wide = Sys.WideFiles && MultiByteToWideChar(CP_ACP, 0, path, -1, wide, kTreePathSize) > 0;
  if (calls.Wide) {
    calls.FindFirst = (HANDLE(WINAPI*)(const void*, void*))Sys.FindFirstFileW;
    calls.FindNext = (BOOL(WINAPI*)(HANDLE, void*))Sys.FindNextFileW;
    calls.SetAttributes = (BOOL(WINAPI*)(const void*, DWORD))Sys.SetFileAttributesW;
    calls.Delete = (BOOL(WINAPI*)(const void*))Sys.DeleteFileW;
    calls.RemoveFolder = (BOOL(WINAPI*)(const void*))Sys.RemoveDirectoryW;
    walked = wide;
    length = 0;
    while (wide[length]) length++;
  } else {
    calls.FindFirst = (HANDLE(WINAPI*)(const void*, void*))FindFirstFileA;
    calls.FindNext = (BOOL(WINAPI*)(HANDLE, void*))FindNextFileA;
    calls.SetAttributes = (BOOL(WINAPI*)(const void*, DWORD))SetFileAttributesA;
    calls.Delete = (BOOL(WINAPI*)(const void*))DeleteFileA;
    calls.RemoveFolder = (BOOL(WINAPI*)(const void*))RemoveDirectoryA;
  }
  bool gone = RemoveTreeAt(calls, walked, length, &note);
  if (!gone && !leftOver[0]) StrCopy(leftOver, size, path);
  return gone;
}

bool PlatConsoleWrite(const char* text, bool standardOutput) {
  HANDLE handle = ConsoleOutput(standardOutput);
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
  DWORD flags = 0;
  BOOL inherit = FALSE;
  if (options & kRunShareConsole) {
    // The caller's console becomes this process's, so that a console
    // program shares it instead of opening its own.  The standard handles
    // the caller gave (a redirection, its console) are handed on as they are.
    bool attached = CallersConsole() != nullptr;
    for (u32 i = 0; i < 3; i++) {
      HANDLE h = GetStdHandle(STD_INPUT_HANDLE - i);
      if (h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN) inherit = TRUE;
      (&startup.hStdInput)[i] = h;
    }
    if (inherit) {
      startup.dwFlags = STARTF_USESTDHANDLES;
      // Handles but no console (a script's pipe): a console program writes
      // to them without a console window of its own.
      if (!attached) flags |= CREATE_NO_WINDOW;
    }
  }
  if (options & kRunHidden) {
    startup.dwFlags |= STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    flags |= CREATE_NO_WINDOW;
  }
  // Everything the program starts joins its job, so that waiting for the
  // job waits for them all.  It starts suspended until it is in the job.
  HANDLE job = (options & kRunWait) && Sys.CreateJobObjectA ? Sys.CreateJobObjectA(nullptr, nullptr) : nullptr;
  if (job) flags |= CREATE_SUSPENDED;
  PROCESS_INFORMATION process;
  bool started = CreateProcessA(program, commandLine, nullptr, nullptr, inherit, flags, nullptr, folder, &startup,
                                &process) != 0;
  if (!started) {
    if (job) CloseHandle(job);
    return false;
  }
  // A program that cannot join (a system before 8 where this process is in
  // a job already) is waited for alone.
  if (job && !Sys.AssignProcessToJobObject(job, process.hProcess)) {
    CloseHandle(job);
    job = nullptr;
  }
  if (flags & CREATE_SUSPENDED) ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  if (options & kRunWait) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code;
    *exitCode = GetExitCodeProcess(process.hProcess, &code) ? code : 2;
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info;
    while (job && Sys.QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info,
                                                nullptr) &&
           info.ActiveProcesses)
      Sleep(kJobPollMs);
  }
  if (job) CloseHandle(job);
  CloseHandle(process.hProcess);
  return true;
}

bool PlatElevated() {
  // The 9x family has no tokens; a system that reports that family is
  // taken at its word even where it answers token queries (Wine in its
  // Windows 98 mode reports every process elevated).
  if (GetVersion() & 0x80000000u) return false;
  HANDLE token;
  if (!Sys.OpenProcessToken || !Sys.OpenProcessToken(kCurrentProcess, TOKEN_QUERY, &token)) return false;
  // TokenElevation exists from Vista on; earlier systems answer false.
  DWORD elevated = 0, size;
  if (!Sys.GetTokenInformation(token, TokenElevation, &elevated, sizeof elevated, &size)) elevated = 0;
  CloseHandle(token);
  return elevated != 0;
}

namespace {

// The folder's owner and access list, read back as text: kPrivateMade when
// they are what kPrivateFolderSddl asked for (the list's flags may have
// gained the system's own, "AI"); kPrivateUnsupported when the list is not
// even protected, which means the system kept none of it (a volume without
// access lists); kPrivateFailed otherwise.
u32 ReadBackPrivateFolder(const char* path) {
  u8 descriptor[kFolderSecuritySize];
  DWORD needed;
  char* text;
  if (!Sys.GetFileSecurityA(path, kOwnerAndDacl, descriptor, sizeof descriptor, &needed) ||
      !Sys.ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, kSddlRevision, kOwnerAndDacl, &text,
                                                                 nullptr))
    return kPrivateFailed;
  const u32 kOwnerLength = 4;  // "O:BA", then "D:" and the list's flags
  const char* aces = kPrivateFolderSddl + kOwnerLength + 3;
  const char* p = text;
  while (*p && !(p[0] == 'D' && p[1] == ':')) p++;
  bool isProtected = false;
  if (*p)
    for (p += 2; *p >= 'A' && *p <= 'Z'; p++) isProtected |= *p == 'P';
  u32 result = !isProtected ? kPrivateUnsupported
               : memcmp(text, kPrivateFolderSddl, kOwnerLength + 2) == 0 && StrLen(p) == StrLen(aces) &&
                       memcmp(p, aces, StrLen(aces)) == 0
                   ? kPrivateMade
                   : kPrivateFailed;
  LocalFree(text);
  return result;
}

}  // namespace

u32 PlatCreatePrivateFolder(const char* path) {
  PSECURITY_DESCRIPTOR descriptor;
  if (!Sys.ConvertStringSecurityDescriptorToSecurityDescriptorA ||
      !Sys.ConvertSecurityDescriptorToStringSecurityDescriptorA || !Sys.GetFileSecurityA ||
      !Sys.ConvertStringSecurityDescriptorToSecurityDescriptorA(kPrivateFolderSddl, kSddlRevision, &descriptor,
                                                                 nullptr))
    return kPrivateFailed;
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
  bool made = CreateDirectoryA(path, &attributes) != 0;
  LocalFree(descriptor);
  if (!made) return kPrivateFailed;
  u32 result = ReadBackPrivateFolder(path);
  if (result != kPrivateMade) RemoveDirectoryA(path);
  return result;
}
