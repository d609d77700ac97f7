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
// The shell's interfaces have methods named like functions of the table
// below (ShowWindow, SetCursor...): their declarations come first.
#include <shlobj.h>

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

// The functions of KERNEL32, USER32 and GDI32 that every supported Windows
// has, looked up at run time as well (LoadSystemCalls, before anything but
// start-up's first steps runs).  An import costs an import address table
// slot, a hint and its name in the file; a look-up costs the name only.
// What start-up calls before the table is filled stays imported
// (GetCommandLineA, GetModuleHandleA, ExitProcess, GetACP,
// GetModuleFileNameA, SetCurrentDirectoryA, SetErrorMode, GetVersion and
// what the look-up itself needs), and so does one function of ADVAPI32, so
// that the loader loads it.  KERNEL32's functions with the longest names
// are imported too: their names then sit with the import data instead of
// in the code section, which is the fuller of the two.  USER32 and GDI32
// are not imported at all: their part is looked up by LoadWindowCalls when
// a window is first needed.  Each name below stands for its table entry in
// the code that follows, so calls read as ordinary calls.  A function that is
// missing stops the program with its name, as the loader would.
#define AMBREL_KERNEL32_CALLS(X) X(CloseHandle) X(CreateDirectoryA) X(CreateFileA) X(CreateProcessA) \
  X(DeleteFileA) X(FindClose) X(FindFirstFileA) \
  X(FindNextFileA) X(GetDriveTypeA) \
  X(GetExitCodeProcess) X(GetFileType) X(GetFullPathNameA) X(GetLastError) \
  X(GetStdHandle) X(GetTickCount) X(GlobalAlloc) \
  X(GlobalFree) X(GlobalHandle) X(GlobalLock) X(GlobalUnlock) X(LocalAlloc) \
  X(LocalFree) X(MoveFileA) X(RemoveDirectoryA) X(ResumeThread) X(SetFileAttributesA) \
  X(SetFilePointer) X(SetFileTime) X(SetLastError) X(Sleep) \
  X(WinExec) X(WriteFile) X(_lclose) X(_lopen) X(_lread) X(_lwrite)
#define AMBREL_USER32_CALLS(X) X(MessageBoxA) X(LoadCursorA) X(BeginPaint) X(CheckDlgButton) X(DefWindowProcA) \
  X(DestroyWindow) X(DialogBoxIndirectParamA) X(DispatchMessageA) X(EnableWindow) X(EndDialog) X(EndPaint) \
  X(GetClientRect) X(GetDlgItem) X(GetDlgItemTextA) X(GetKeyState) X(GetLastActivePopup) X(GetParent) \
  X(GetSysColor) X(GetSystemMetrics) X(GetWindowRect) X(GetWindowWord) X(InvalidateRect) \
  X(IsDlgButtonChecked) X(KillTimer) X(LoadIconA) X(PeekMessageA) X(PostMessageA) \
  X(RegisterClassA) X(SendDlgItemMessageA) X(SendMessageA) X(SetActiveWindow) X(SetCursor) \
  X(SetDlgItemTextA) X(SetForegroundWindow) X(SetTimer) X(SetWindowPos) X(SetWindowTextA) X(SetWindowWord) \
  X(ShowWindow) X(TranslateMessage) X(UpdateWindow)
#define AMBREL_GDI32_CALLS(X) X(CreateDCA) X(DeleteDC) X(DeleteObject) X(ExtTextOutA) X(GetBkColor) \
  X(GetDeviceCaps) X(GetTextExtentPoint32A) X(SelectObject) X(SetBkColor) X(SetTextAlign) X(SetTextColor) \
  X(CreateFontIndirectA)

struct BasicCalls {
#define AMBREL_CALL_FIELD(name) decltype(&::name) name;
  AMBREL_KERNEL32_CALLS(AMBREL_CALL_FIELD)
  AMBREL_USER32_CALLS(AMBREL_CALL_FIELD)
  AMBREL_GDI32_CALLS(AMBREL_CALL_FIELD)
#undef AMBREL_CALL_FIELD
};
extern BasicCalls Calls;

#define CloseHandle Calls.CloseHandle
#define CreateDirectoryA Calls.CreateDirectoryA
#define CreateFileA Calls.CreateFileA
#define CreateProcessA Calls.CreateProcessA
#define DeleteFileA Calls.DeleteFileA
#define FindClose Calls.FindClose
#define FindFirstFileA Calls.FindFirstFileA
#define FindNextFileA Calls.FindNextFileA
#define GetDriveTypeA Calls.GetDriveTypeA
#define GetExitCodeProcess Calls.GetExitCodeProcess
#define GetFileType Calls.GetFileType
#define GetFullPathNameA Calls.GetFullPathNameA
#define GetLastError Calls.GetLastError
#define GetStdHandle Calls.GetStdHandle
#define GetTickCount Calls.GetTickCount
#define GlobalAlloc Calls.GlobalAlloc
#define GlobalFree Calls.GlobalFree
#define GlobalHandle Calls.GlobalHandle
#define GlobalLock Calls.GlobalLock
#define GlobalUnlock Calls.GlobalUnlock
#define LocalAlloc Calls.LocalAlloc
#define LocalFree Calls.LocalFree
#define MoveFileA Calls.MoveFileA
#define RemoveDirectoryA Calls.RemoveDirectoryA
#define ResumeThread Calls.ResumeThread
#define SetFileAttributesA Calls.SetFileAttributesA
#define SetFilePointer Calls.SetFilePointer
#define SetFileTime Calls.SetFileTime
#define SetLastError Calls.SetLastError
#define Sleep Calls.Sleep
#define WinExec Calls.WinExec
#define WriteFile Calls.WriteFile
#define _lclose Calls._lclose
#define _lopen Calls._lopen
#define _lread Calls._lread
#define _lwrite Calls._lwrite
#define MessageBoxA Calls.MessageBoxA
#define LoadCursorA Calls.LoadCursorA
#define BeginPaint Calls.BeginPaint
#define CheckDlgButton Calls.CheckDlgButton
#define DefWindowProcA Calls.DefWindowProcA
#define DestroyWindow Calls.DestroyWindow
#define DialogBoxIndirectParamA Calls.DialogBoxIndirectParamA
#define DispatchMessageA Calls.DispatchMessageA
#define EnableWindow Calls.EnableWindow
#define EndDialog Calls.EndDialog
#define EndPaint Calls.EndPaint
#define GetClientRect Calls.GetClientRect
#define GetDlgItem Calls.GetDlgItem
#define GetDlgItemTextA Calls.GetDlgItemTextA
#define GetKeyState Calls.GetKeyState
#define GetLastActivePopup Calls.GetLastActivePopup
#define GetParent Calls.GetParent
#define GetSysColor Calls.GetSysColor
#define GetSystemMetrics Calls.GetSystemMetrics
#define GetWindowRect Calls.GetWindowRect
#define GetWindowWord Calls.GetWindowWord
#define InvalidateRect Calls.InvalidateRect
#define IsDlgButtonChecked Calls.IsDlgButtonChecked
#define KillTimer Calls.KillTimer
#define LoadIconA Calls.LoadIconA
#define PeekMessageA Calls.PeekMessageA
#define PostMessageA Calls.PostMessageA
#define RegisterClassA Calls.RegisterClassA
#define SendDlgItemMessageA Calls.SendDlgItemMessageA
#define SendMessageA Calls.SendMessageA
#define SetActiveWindow Calls.SetActiveWindow
#define SetCursor Calls.SetCursor
#define SetDlgItemTextA Calls.SetDlgItemTextA
#define SetForegroundWindow Calls.SetForegroundWindow
#define SetTimer Calls.SetTimer
#define SetWindowPos Calls.SetWindowPos
#define SetWindowTextA Calls.SetWindowTextA
#define SetWindowWord Calls.SetWindowWord
#define ShowWindow Calls.ShowWindow
#define TranslateMessage Calls.TranslateMessage
#define UpdateWindow Calls.UpdateWindow
#define CreateDCA Calls.CreateDCA
#define DeleteDC Calls.DeleteDC
#define DeleteObject Calls.DeleteObject
#define ExtTextOutA Calls.ExtTextOutA
#define GetBkColor Calls.GetBkColor
#define GetDeviceCaps Calls.GetDeviceCaps
#define GetTextExtentPoint32A Calls.GetTextExtentPoint32A
#define SelectObject Calls.SelectObject
#define SetBkColor Calls.SetBkColor
#define SetTextAlign Calls.SetTextAlign
#define SetTextColor Calls.SetTextColor
#define CreateFontIndirectA Calls.CreateFontIndirectA

// Fills Sys and the KERNEL32 part of Calls; start-up calls it once, before
// anything uses the tables.  It does not return when a function of Calls is
// missing.
void LoadSystemCalls();
// Loads USER32 and GDI32 and looks up their part of both tables (once,
// before the first window): a run that shows no window never loads them.
// Until then the window functions of the table are null.  Does not return
// when one is missing.
void LoadWindowCalls();
// Loads SHELL32 and looks up its functions, the first time only; true when
// all of them are there.
bool LoadShellCalls();
// Unloads what LoadSystemCalls and LoadShellCalls loaded.
void ReleaseSystemCalls();
