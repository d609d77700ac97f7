// The system functions the stub looks up at run time, in one table filled
// once at start-up (LoadSystemCalls), the shell's when first needed
// (LoadShellCalls).  Windows 95 lacks most of them, so they
// can never be imported; each is null where the system does not have it,
// and every caller checks before calling.
//
// DLLs that the program does not import are loaded from the system folder
// by their full path, never by a bare name that the program's own folder
// could answer.
#pragma once

#include <windows.h>

struct SystemCalls {
  // KERNEL32.  The wide-character file calls are used on the NT family only
  // (Windows 9x has stubs of some that fail): WideFiles says they are usable.
  BOOL(WINAPI* AttachConsole)(DWORD);
  BOOL(WINAPI* SetDefaultDllDirectories)(DWORD);
  HANDLE(WINAPI* CreateFileW)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
  BOOL(WINAPI* CreateDirectoryW)(LPCWSTR, LPSECURITY_ATTRIBUTES);
  HANDLE(WINAPI* FindFirstFileW)(LPCWSTR, LPWIN32_FIND_DATAW);
  BOOL(WINAPI* FindNextFileW)(HANDLE, LPWIN32_FIND_DATAW);
  BOOL(WINAPI* SetFileAttributesW)(LPCWSTR, DWORD);
  BOOL(WINAPI* DeleteFileW)(LPCWSTR);
  BOOL(WINAPI* RemoveDirectoryW)(LPCWSTR);
  BOOL(WINAPI* MoveFileExW)(LPCWSTR, LPCWSTR, DWORD);
  // The rename that replaces its target, for ANSI paths; tried on any system.
  BOOL(WINAPI* MoveFileExA)(LPCSTR, LPCSTR, DWORD);
  // KERNEL32, Windows 2000 and later: waiting for a program and all it starts.
  HANDLE(WINAPI* CreateJobObjectA)(LPSECURITY_ATTRIBUTES, LPCSTR);
  BOOL(WINAPI* AssignProcessToJobObject)(HANDLE, HANDLE);
  BOOL(WINAPI* QueryInformationJobObject)(HANDLE, JOBOBJECTINFOCLASS, LPVOID, DWORD, LPDWORD);
  // ADVAPI32, the NT family: an elevated token and a folder only
  // administrators can change.
  BOOL(WINAPI* OpenProcessToken)(HANDLE, DWORD, PHANDLE);
  BOOL(WINAPI* GetTokenInformation)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
  BOOL(WINAPI* GetFileSecurityA)(LPCSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, DWORD, LPDWORD);
  BOOL(WINAPI* StringToSecurityDescriptor)(LPCSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);
  BOOL(WINAPI* SecurityDescriptorToString)(PSECURITY_DESCRIPTOR, DWORD, SECURITY_INFORMATION, LPSTR*, PULONG);
  // USER32 and GDI32: texts that hold UTF-8 entry names.
  int(WINAPI* MessageBoxW)(HWND, LPCWSTR, LPCWSTR, UINT);
  BOOL(WINAPI* SetWindowTextW)(HWND, LPCWSTR);
  BOOL(WINAPI* ExtTextOutW)(HDC, int, int, UINT, const RECT*, LPCWSTR, UINT, const INT*);
  // SHELL32: the folder browser (browse.cpp), null until LoadShellCalls.
  FARPROC BrowseForFolder, GetMalloc, PathFromIdList;

  // Not looked up: filled by LoadSystemCalls after the functions.
  bool WideFiles;   // NT, and every wide-character file call above is present
  HMODULE Loaded;   // the DLL loaded for the table (SHELL32), freed at the end
};
extern SystemCalls Sys;

// Fills Sys; start-up calls it once, before anything uses the table.
void LoadSystemCalls();
// Loads SHELL32 and looks up its functions, the first time only; true when
// all of them are there.
bool LoadShellCalls();
// Unloads what LoadSystemCalls and LoadShellCalls loaded.
void ReleaseSystemCalls();
