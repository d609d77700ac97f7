// The system functions that the stub looks up at run time: those newer
// than Windows 95 (or present there only in name, failing when called).
// Every other function the stub calls is imported: KERNEL32's and
// ADVAPI32's as ordinary imports, USER32's and GDI32's through the
// delay-load descriptors (cmake/delay/*.def), which load those DLLs from the
// system folder at the first call of one of their functions, so that a run
// that shows no window never loads them.
//
// AMBREL_RUNTIME_CALLS is the one list of the looked-up functions, grouped
// by DLL: it makes both the table's typed fields and the names looked up.
// A field is null where the system lacks the function, so every caller
// checks before calling: `if (Sys.AttachConsole) Sys.AttachConsole(...)`.
// The groups are looked up at different times: KERNEL32 and ADVAPI32 at
// start-up (LoadSystemCalls), USER32 and GDI32 with the first window
// (LoadWindowCalls), SHELL32 when the folder browser is first wanted
// (LoadShellCalls).
//
// A DLL that the program does not import is loaded from the system folder
// by its full path, never by a bare name that the program's own folder
// could answer.
#pragma once

#include <windows.h>
#include <sddl.h>
#include <shlobj.h>

// KERNEL32: the wide-character calls are used on the NT family only
// (Windows 9x has stubs of some that fail): WideFiles says they are usable.
// Every text crosses them there (files and folders, the command line, the
// program's own path, variables, the console, the program of --run).
// MoveFileExA is the rename that replaces its target (NT family);
// GetDiskFreeSpaceExA answers past 2 GiB (Windows 95 OSR2 and later); the job
// objects wait for a program and all it starts (Windows 2000 and later).
// ADVAPI32 (NT family): an elevated token and a folder only administrators
// can change.  USER32 and GDI32: every text of a window, box or drawing on
// the NT family.
// SHELL32: the folder browser; Windows 95's shell exports the ANSI forms
// under their plain names, which are tried when a name ending in "A" is
// missing.
#define AMBREL_RUNTIME_CALLS(DLL, X)                                                                      \
  DLL(KERNEL32) X(AttachConsole) X(SetDefaultDllDirectories) X(CreateFileW) X(CreateDirectoryW)           \
  X(FindFirstFileW) X(FindNextFileW) X(SetFileAttributesW) X(DeleteFileW) X(RemoveDirectoryW)             \
  X(MoveFileExW) X(GetCommandLineW) X(GetModuleFileNameW) X(GetCurrentDirectoryW) X(SetCurrentDirectoryW) \
  X(GetEnvironmentVariableW) X(GetWindowsDirectoryW) X(ExpandEnvironmentStringsW) X(GetFullPathNameW)     \
  X(GetShortPathNameW) X(CreateProcessW) X(WriteConsoleW) X(GetDiskFreeSpaceExW)                          \
  X(MoveFileExA) X(GetDiskFreeSpaceExA) X(CreateJobObjectA) X(AssignProcessToJobObject)                    \
  X(QueryInformationJobObject) X(GetUserDefaultUILanguage)                                                \
  DLL(ADVAPI32) X(OpenProcessToken) X(GetTokenInformation) X(GetFileSecurityW)                            \
  X(ConvertStringSecurityDescriptorToSecurityDescriptorA)                                                 \
  X(ConvertSecurityDescriptorToStringSecurityDescriptorA)                                                 \
  DLL(USER32) X(MessageBoxW) X(SetWindowTextW) X(GetDlgItemTextW)                                       \
  X(DialogBoxIndirectParamW)                                                                              \
  DLL(GDI32) X(ExtTextOutW)                                                                               \
  DLL(SHELL32) X(SHBrowseForFolderA) X(SHGetMalloc) X(SHGetPathFromIDListA) X(SHBrowseForFolderW)         \
  X(SHGetPathFromIDListW)

// The groups of the list, in its order.
enum CallGroup {
#define AMBREL_CALL_GROUP(dll) k##dll##Calls,
#define AMBREL_CALL_NONE(name)
  AMBREL_RUNTIME_CALLS(AMBREL_CALL_GROUP, AMBREL_CALL_NONE) kCallGroupCount
#undef AMBREL_CALL_GROUP
};

struct SystemCalls {
#define AMBREL_CALL_FIELD(name) decltype(&::name) name;
  AMBREL_RUNTIME_CALLS(AMBREL_CALL_NONE, AMBREL_CALL_FIELD)
#undef AMBREL_CALL_FIELD
#undef AMBREL_CALL_NONE

  // Not looked up: filled by LoadSystemCalls after the functions.
  bool WideFiles;   // the NT family: every text goes through the wide calls
  HMODULE Loaded;   // the DLL loaded for the table (SHELL32), freed at the end
};
extern SystemCalls Sys;

// Looks up KERNEL32's and ADVAPI32's part of Sys; start-up calls it once,
// before anything uses the table.
void LoadSystemCalls();
// Looks up USER32's and GDI32's part of Sys (once, before the first
// window).
void LoadWindowCalls();
// Loads SHELL32 and looks up its functions, the first time only; true when
// all of them are there.
bool LoadShellCalls();
// Unloads what LoadShellCalls loaded.
void ReleaseSystemCalls();
