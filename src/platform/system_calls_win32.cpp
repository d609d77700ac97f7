// The table of functions looked up at run time; see system_calls_win32.h.
#include "system_calls_win32.h"

#include "../rt/rt.h"

SystemCalls Sys;
BasicCalls Calls;

namespace {

// Each group is a DLL name followed by the names of its functions, in the
// order of the table's fields, and an empty name.  A function whose name
// ends in "A" is also tried without it: Windows 95's shell exports the
// ANSI forms under their plain names.
const char kNames[] =
    "KERNEL32.DLL\0"
    "AttachConsole\0SetDefaultDllDirectories\0CreateFileW\0CreateDirectoryW\0FindFirstFileW\0"
    "FindNextFileW\0SetFileAttributesW\0DeleteFileW\0RemoveDirectoryW\0MoveFileExW\0MoveFileExA\0"
    "CreateJobObjectA\0AssignProcessToJobObject\0QueryInformationJobObject\0\0"
    "ADVAPI32.DLL\0OpenProcessToken\0GetTokenInformation\0GetFileSecurityA\0"
    "ConvertStringSecurityDescriptorToSecurityDescriptorA\0ConvertSecurityDescriptorToStringSecurityDescriptorA\0\0";
const char kWideWindowNames[] = "USER32.DLL\0MessageBoxW\0SetWindowTextW\0\0GDI32.DLL\0ExtTextOutW\0\0";
#define AMBREL_CALL_NAME(name) #name "\0"
const char kBasicNames[] = "KERNEL32.DLL\0" AMBREL_KERNEL32_CALLS(AMBREL_CALL_NAME) "\0";
const char kWindowNames[] = "USER32.DLL\0" AMBREL_USER32_CALLS(AMBREL_CALL_NAME) "\0"
                            "GDI32.DLL\0" AMBREL_GDI32_CALLS(AMBREL_CALL_NAME) "\0";
#undef AMBREL_CALL_NAME
// Loaded only when the Browse button is pressed: the shell is a large DLL
// that pulls in others, and most runs never show its browser.
const char kShellNames[] = "SHELL32.DLL\0SHBrowseForFolderA\0SHGetMalloc\0SHGetPathFromIDListA\0\0";
const u32 kFunctionCount = 25;
static_assert(__builtin_offsetof(SystemCalls, WideFiles) == kFunctionCount * sizeof(FARPROC),
              "every function of the table has a name");

const u32 kFunctionNameRoom = 64;  // the longest name and its terminator
const DWORD kSearchSystem32 = 0x800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

// A DLL the program imports is already loaded; any other is loaded from the
// system folder.
HMODULE ModuleFor(const char* name) {
  HMODULE module = GetModuleHandleA(name);
  if (module) return module;
  char path[MAX_PATH + kFunctionNameRoom];
  UINT n = GetSystemDirectoryA(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  StrAppend(path, sizeof path, "\\");
  StrAppend(path, sizeof path, name);
  return Sys.Loaded = LoadLibraryA(path);
}

// Looks up the groups of names into the table's fields from slot on.  A
// function that is missing is null, unless it is required: then the
// program stops with its name (under the system's caption for errors), as
// the loader does for an import.
void LoadGroups(const char* names, FARPROC* slot, bool required) {
  for (const char* p = names; *p; p++) {
    // From the moment KERNEL32's group is in, DLLs (those loaded here and
    // those they or the shell load later) are searched in the system folder
    // only, where the system allows it; Windows 95 to XP keep their order.
    if (Sys.SetDefaultDllDirectories) Sys.SetDefaultDllDirectories(kSearchSystem32);
    HMODULE module = ModuleFor(p);
    p += StrLen(p) + 1;
    for (; *p; p += StrLen(p) + 1, slot++) {
      if (!module) continue;
      FARPROC found = GetProcAddress(module, p);
      u32 n = StrLen(p);
      if (!found && p[n - 1] == 'A' && n < kFunctionNameRoom) {
        char plain[kFunctionNameRoom];
        StrCopy(plain, n, p);
        found = GetProcAddress(module, plain);
      }
      if (!found && required) {
        // USER32 may not be loaded yet.
        LoadGroups(kWindowNames, (FARPROC*)&MessageBoxA, false);
        if (MessageBoxA) MessageBoxA(nullptr, p, nullptr, MB_OK | MB_ICONHAND);
        ExitProcess(2);  // the exit code of a failed run
      }
      *slot = found;
    }
  }
}

}  // namespace

void LoadSystemCalls() {
  LoadGroups(kNames, (FARPROC*)&Sys, false);
  LoadGroups(kBasicNames, (FARPROC*)&Calls, true);
  // The high bit of GetVersion is set on Windows 9x.
  Sys.WideFiles = !(GetVersion() & 0x80000000u) && Sys.CreateFileW && Sys.CreateDirectoryW &&
                  Sys.FindFirstFileW && Sys.FindNextFileW && Sys.SetFileAttributesW && Sys.DeleteFileW &&
                  Sys.RemoveDirectoryW && Sys.MoveFileExW;
}

void LoadWindowCalls() {
  // USER32 stays loaded to the end; Loaded keeps naming the shell.
  HMODULE shell = Sys.Loaded;
  LoadGroups(kWideWindowNames, (FARPROC*)&Sys.MessageBoxW, false);
  LoadGroups(kWindowNames, (FARPROC*)&MessageBoxA, true);  // the group's first field
  Sys.Loaded = shell;
}

bool LoadShellCalls() {
  if (!Sys.Loaded) LoadGroups(kShellNames, &Sys.BrowseForFolder, false);
  return Sys.BrowseForFolder && Sys.GetMalloc && Sys.PathFromIdList;
}

void ReleaseSystemCalls() {
  if (Sys.Loaded) FreeLibrary(Sys.Loaded);
  Sys.Loaded = nullptr;
}
