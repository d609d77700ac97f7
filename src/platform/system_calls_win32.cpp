// The table of functions looked up at run time, and the delay-load helper
// of USER32 and GDI32; see system_calls_win32.h.
#include "system_calls_win32.h"

#include "../rt/rt.h"

SystemCalls Sys;

namespace {

// Each group is an empty name, its DLL's name and the names of its
// functions, in the order of the table's fields; an empty name ends the
// last group.
#define AMBREL_CALL_GROUP(dll) "\0" #dll ".DLL\0"
#define AMBREL_CALL_NAME(name) #name "\0"
const char kNames[] = AMBREL_RUNTIME_CALLS(AMBREL_CALL_GROUP, AMBREL_CALL_NAME);
#undef AMBREL_CALL_GROUP
#undef AMBREL_CALL_NAME
static_assert(__builtin_offsetof(SystemCalls, WideFiles) % sizeof(FARPROC) == 0, "the functions come first");

const u32 kFunctionNameRoom = 64;  // the longest name and its terminator
const DWORD kSearchSystem32 = 0x800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
const UINT kExitFailed = 2;           // the exit code of a failed run

// Loads the DLL of that name from the system folder.
HMODULE LoadSystemLibrary(const char* name) {
  char path[MAX_PATH + kFunctionNameRoom];
  UINT n = GetSystemDirectoryA(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  StrAppend(path, sizeof path, "\\");
  StrAppend(path, sizeof path, name);
  return LoadLibraryA(path);
}

// A DLL that is loaded already, else the one of that name in the system
// folder.
HMODULE SystemModule(const char* name) {
  HMODULE module = GetModuleHandleA(name);
  return module ? module : LoadSystemLibrary(name);
}

// Looks up the functions of the groups first to last into their fields.
// A function that is missing stays null.
void LoadGroups(CallGroup first, CallGroup last) {
  FARPROC* slot = (FARPROC*)&Sys;
  const char* p = kNames;
  for (u32 group = 0; group < kCallGroupCount; group++) {
    p++;  // the empty name in front of the group
    HMODULE module = group >= (u32)first && group <= (u32)last ? SystemModule(p) : nullptr;
    for (p += StrLen(p) + 1; *p; p += StrLen(p) + 1, slot++) {
      if (!module) continue;
      FARPROC found = GetProcAddress(module, p);
      u32 n = StrLen(p);
      if (!found && p[n - 1] == 'A' && n < kFunctionNameRoom) {
        char plain[kFunctionNameRoom];
        StrCopy(plain, n, p);
        found = GetProcAddress(module, plain);
      }
      *slot = found;
    }
  }
}

// Stops the program with the name of a function that the system lacks
// (under the system's caption for errors), as the loader does for an
// import.  The box is looked up here: USER32 may be what lacks it.
[[noreturn]] void StopForMissing(const char* name) {
  HMODULE user = SystemModule("USER32.DLL");
  decltype(&MessageBoxA) box = user ? (decltype(&MessageBoxA))(void*)GetProcAddress(user, "MessageBoxA") : nullptr;
  if (box) box(nullptr, name, nullptr, MB_OK | MB_ICONHAND);
  ExitProcess(kExitFailed);
}

// A delay-load descriptor, as the delay-import directory lists them; with
// bit 0 of Attributes set (dlltool sets it) every address in it is an RVA.
struct DelayDescriptor {
  DWORD Attributes, DllName, ModuleHandle, AddressTable, NameTable, BoundTable, UnloadTable, TimeStamp;
};

}  // namespace

extern "C" IMAGE_DOS_HEADER __ImageBase;

// The delay-load helper that the thunks of the delay-import libraries call
// on the first call of a function: loads its DLL from the system folder
// (once: the descriptor keeps the handle), looks the function up by the
// name in the descriptor's name table, stores it in the function's address
// table slot, through which every later call goes, and answers it for the
// thunk to jump to.  It uses only what Windows 95's KERNEL32 has; the
// Windows 95 loader never reads the delay-import directory, which is there
// for tools.  dlltool's tables name every function (a hint, then the name),
// never an ordinal.
extern "C" RT_EXTERNAL FARPROC WINAPI __delayLoadHelper2(const DelayDescriptor* descriptor, FARPROC* slot) {
  const u8* base = (const u8*)&__ImageBase;
  HMODULE* module = (HMODULE*)(base + descriptor->ModuleHandle);
  if (!*module) *module = SystemModule((const char*)(base + descriptor->DllName));
  const ULONG_PTR* names = (const ULONG_PTR*)(base + descriptor->NameTable);
  const char* name = (const char*)(base + names[slot - (FARPROC*)(base + descriptor->AddressTable)] + 2);
  FARPROC found = *module ? GetProcAddress(*module, name) : nullptr;
  if (!found) StopForMissing(name);
  return *slot = found;
}

void LoadSystemCalls() {
  LoadGroups(kKERNEL32Calls, kADVAPI32Calls);
  // From here on, DLLs (those loaded here and those they or the shell load
  // later) are searched in the system folder only, where the system allows
  // it; Windows 95 to XP keep their order.
  if (Sys.SetDefaultDllDirectories) Sys.SetDefaultDllDirectories(kSearchSystem32);
  // The high bit of GetVersion is set on Windows 9x.
  // The NT family has every wide-character call of KERNEL32 in the table.
  Sys.WideFiles = !(GetVersion() & 0x80000000u) && Sys.CreateFileW && Sys.WriteConsoleW;
}

void LoadWindowCalls() { LoadGroups(kUSER32Calls, kGDI32Calls); }

bool LoadShellCalls() {
  if (!Sys.Loaded) {
    // Loaded only when the Browse button is pressed: the shell is a large
    // DLL that pulls in others, and most runs never show its browser.
    Sys.Loaded = LoadSystemLibrary("SHELL32.DLL");
    LoadGroups(kSHELL32Calls, kSHELL32Calls);
  }
  return Sys.SHBrowseForFolderA && Sys.SHGetMalloc && Sys.SHGetPathFromIDListA;
}

void ReleaseSystemCalls() {
  if (Sys.Loaded) FreeLibrary(Sys.Loaded);
  Sys.Loaded = nullptr;
}
