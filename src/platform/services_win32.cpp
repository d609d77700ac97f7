// The platform seam on Windows, part two: the caller's console, folder
// variables, full paths, tree removal and starting a program.  Calls that
// Windows 95 lacks come from the run-time table (system_calls_win32.h).
#include <windows.h>

#include "platform.h"
#include "system_calls_win32.h"
#include "text_win32.h"

#include "../rt/long_path.h"

namespace {

const DWORD kAttachParentProcess = (DWORD)-1;  // ATTACH_PARENT_PROCESS
// A command line: the quoted program, a blank and the arguments.
const u32 kCommandLineExtra = 3 + kRunArgumentsSize;
const DWORD kJobPollMs = 100;
typedef BOOL(WINAPI* CreateProcessCall)(const void*, void*, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                                        void*, const void*, STARTUPINFOA*, PROCESS_INFORMATION*);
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
  // A wide path is shown without its "\\?\".
  const void* shown = calls.Wide ? (const void*)((const WCHAR*)path + 4) : path;
  if (AnswerSystemText(shown, note->Text, note->Size) >= note->Size) note->Text[0] = 0;
}

// Removes everything inside path (a buffer of kMaxSystemPathUnits + 1
// characters holding a folder of length characters), then the folder
// itself; path is unchanged on return.  True when the folder is gone.
bool RemoveTreeAt(const TreeCalls& calls, void* path, u32 length, LeftOverNote* note) {
  if (length + 2 >= kMaxSystemPathUnits) return false;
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
      if (length + 1 + n >= kMaxSystemPathUnits) continue;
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

// A path for CreateProcess, which takes no "\\?\" path and no current
// folder of MAX_PATH characters or more (the NT family before long paths
// were switched on): on the NT family the path without its prefix, or its
// short form where that is longer (which a volume without short names
// lacks: the start then fails), on Windows 9x its exact ANSI form.  Memory
// of its own (PlatFree); null when there is no such form.
void* RunPath(const char* path) {
  void* form;
  if (SystemPath(path, &form) != kPathFits || !WideSystem()) return form;
  WCHAR* wide = (WCHAR*)form;
  if (WideLength(wide) >= MAX_PATH + 4 && Sys.GetShortPathNameW(wide, wide, WideLength(wide) + 1) == 0) {
    PlatFree(wide);
    return nullptr;
  }
  // "\\?\UNC\server" becomes "\\server", "\\?\C:" "C:".
  bool network = wide[4] == 'U' && wide[5] == 'N' && wide[6] == 'C' && wide[7] == '\\';
  u32 skip = network ? 8 : 4, keep = network ? 2 : 0;
  memmove(wide + keep, wide + skip, (WideLength(wide) + 1 - skip) * sizeof(WCHAR));
  return wide;
}

}  // namespace

u32 PlatUniqueNumber() { return GetTickCount() ^ (GetCurrentProcessId() << 16); }

void PlatSleep(u32 milliseconds) { Sleep(milliseconds); }

bool PlatRemoveTree(const char* folder, char* leftOver, u32 size) {
  LeftOverNote note = {leftOver, size};
  leftOver[0] = 0;
  void* form = nullptr;
  // The walk adds names to the folder's system form in a buffer of the
  // longest path.  The calls are filled in here, as their addresses are
  // known only at run time.
  void* path = PlatAlloc((kMaxSystemPathUnits + 1) * sizeof(WCHAR));
  bool gone = false;
  if (path && SystemPath(folder, &form) == kPathFits) {
    TreeCalls calls;
    calls.Wide = WideSystem();
    u32 length = 0;
    if (calls.Wide) {
      calls.FindFirst = (HANDLE(WINAPI*)(const void*, void*))Sys.FindFirstFileW;
      calls.FindNext = (BOOL(WINAPI*)(HANDLE, void*))Sys.FindNextFileW;
      calls.SetAttributes = (BOOL(WINAPI*)(const void*, DWORD))Sys.SetFileAttributesW;
      calls.Delete = (BOOL(WINAPI*)(const void*))Sys.DeleteFileW;
      calls.RemoveFolder = (BOOL(WINAPI*)(const void*))Sys.RemoveDirectoryW;
      length = WideLength((WCHAR*)form);
    } else {
      calls.FindFirst = (HANDLE(WINAPI*)(const void*, void*))FindFirstFileA;
      calls.FindNext = (BOOL(WINAPI*)(HANDLE, void*))FindNextFileA;
      calls.SetAttributes = (BOOL(WINAPI*)(const void*, DWORD))SetFileAttributesA;
      calls.Delete = (BOOL(WINAPI*)(const void*))DeleteFileA;
      calls.RemoveFolder = (BOOL(WINAPI*)(const void*))RemoveDirectoryA;
      length = StrLen((char*)form);
    }
    // A form of at most kMaxSystemPathUnits units, terminator included.
    memcpy(path, form, (length + 1) * (calls.Wide ? sizeof(WCHAR) : 1));
    // The system form of a drive's root ends in its separator.
    if (length && CharAt(calls, path, length - 1) == '\\') PutChar(calls, path, --length, 0);
    gone = RemoveTreeAt(calls, path, length, &note);
  }
  PlatFree(form);
  PlatFree(path);
  if (!gone && !leftOver[0]) StrCopy(leftOver, size, folder);
  return gone;
}

bool PlatConsoleWrite(const char* text, bool standardOutput) {
  HANDLE handle = ConsoleOutput(standardOutput);
  if (!handle) return false;
  DWORD written;
  // A console of the NT family shows UTF-16; a file or a pipe there gets
  // the UTF-8 bytes; Windows 9x gets its ANSI code page.
  if (WideSystem() && GetFileType(handle) == FILE_TYPE_CHAR) {
    WCHAR* wide = WideText(text);
    bool done = wide && Sys.WriteConsoleW(handle, wide, WideLength(wide), &written, nullptr);
    PlatFree(wide);
    if (done) return true;
  }
  char* ansi = WideSystem() ? nullptr : AnsiText(text, false);
  const char* bytes = ansi ? ansi : text;
  bool done = WriteFile(handle, bytes, StrLen(bytes), &written, nullptr) != 0;
  PlatFree(ansi);
  return done;
}

bool PlatRunProgram(const char* program, const char* arguments, const char* folder, u32 options,
                    u32* exitCode) {
  *exitCode = 0;
  // The program and its folder as CreateProcess takes them: paths of at
  // most 259 characters (their short forms when longer).
  void* programForm = RunPath(program);
  void* folderForm = RunPath(folder);
  u32 lineSize = StrLen(program) * 3 + kCommandLineExtra;
  char* line = (char*)PlatAlloc(lineSize);
  void* commandLine = nullptr;
  if (programForm && folderForm && line && AnswerSystemText(programForm, line + 1, lineSize - 1) < lineSize - 1) {
    line[0] = '"';
    FormatText(line + StrLen(line), lineSize - StrLen(line), arguments[0] ? "\" %s" : "\"", arguments);
    commandLine = SystemText(line);
  }
  PlatFree(line);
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
  // Either width: STARTUPINFOW differs from STARTUPINFOA only in the types
  // of texts left null.
  CreateProcessCall create = WideSystem() ? (CreateProcessCall)Sys.CreateProcessW : (CreateProcessCall)CreateProcessA;
  bool started = commandLine && create(programForm, commandLine, nullptr, nullptr, inherit, flags, nullptr,
                                       folderForm, &startup, &process);
  PlatFree(programForm);
  PlatFree(folderForm);
  PlatFree(commandLine);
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
u32 ReadBackPrivateFolder(const WCHAR* path) {
  u8 descriptor[kFolderSecuritySize];
  DWORD needed;
  char* text;
  if (!Sys.GetFileSecurityW(path, kOwnerAndDacl, descriptor, sizeof descriptor, &needed) ||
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
  // Only the NT family has access lists: its wide calls throughout.
  void* form;
  if (!WideSystem() || !Sys.ConvertStringSecurityDescriptorToSecurityDescriptorA ||
      !Sys.ConvertSecurityDescriptorToStringSecurityDescriptorA || !Sys.GetFileSecurityW ||
      SystemPath(path, &form) != kPathFits)
    return kPrivateFailed;
  WCHAR* wide = (WCHAR*)form;
  u32 result = kPrivateFailed;
  if (Sys.ConvertStringSecurityDescriptorToSecurityDescriptorA(kPrivateFolderSddl, kSddlRevision, &descriptor, nullptr)) {
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    bool made = Sys.CreateDirectoryW(wide, &attributes) != 0;
    LocalFree(descriptor);
    if (made) result = ReadBackPrivateFolder(wide);
    if (made && result != kPrivateMade) Sys.RemoveDirectoryW(wide);
  }
  PlatFree(wide);
  return result;
}
