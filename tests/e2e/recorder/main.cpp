// cmdrecorder: a stand-in for an outside program that the stub starts.
//
// It writes its own command line (GetCommandLineW, exactly, as UTF-8,
// without a line break) to the file named by the environment variable
// AMBREL_CMDRECORD_FILE, or, when that is unset, to "cmdrecorder.txt" next
// to itself, and exits.  A test registers it as the program to start,
// triggers the launch and then reads the file to see the exact command the
// stub built.  The file is written under a temporary name and renamed, so a
// test that polls for it never reads half a command line.  Its current
// folder goes the same way into a second file, the record's name with
// ".cwd" added.  It exits with the number in AMBREL_CMDRECORD_EXIT, or 0.
#include <windows.h>

namespace {

const DWORD kPathSize = 32768;
// A path of any length the system takes.
const char kExitVariable[] = "AMBREL_CMDRECORD_EXIT";

// Writes text (UTF-8 of a wide text) to path through a temporary file and
// a rename.
bool Record(const wchar_t* path, const wchar_t* text) {
  wchar_t temp[kPathSize + 16];
  lstrcpyW(temp, path);
  lstrcatW(temp, L".part");
  static char bytes[3 * 32768];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
  if (n <= 0) return false;
  HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file, bytes, (DWORD)(n - 1), &written, nullptr);
  CloseHandle(file);
  return ok && MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING);
}

int ChosenExitCode() {
  char text[16];
  DWORD n = GetEnvironmentVariableA(kExitVariable, text, sizeof text);
  if (n == 0 || n >= sizeof text) return 0;
  int code = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; p++) code = code * 10 + (*p - '0');
  return code;
}

// The record's path: from the environment, or beside the program.
bool RecordPath(wchar_t* path) {
  DWORD n = GetEnvironmentVariableW(L"AMBREL_CMDRECORD_FILE", path, kPathSize);
  if (n > 0 && n < kPathSize) return true;
  n = GetModuleFileNameW(nullptr, path, kPathSize);
  if (n == 0 || n >= kPathSize) return false;
  wchar_t* cut = path;
  for (wchar_t* p = path; *p; p++)
    if (*p == '\\' || *p == '/') cut = p + 1;
  *cut = 0;
  if (lstrlenW(path) + 16 > (int)kPathSize) return false;
  lstrcatW(path, L"cmdrecorder.txt");
  return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  static wchar_t path[kPathSize + 16], folder[kPathSize], folderPath[kPathSize + 16];
  if (!RecordPath(path)) return 1;
  DWORD n = GetCurrentDirectoryW(kPathSize, folder);
  if (n == 0 || n >= kPathSize) return 1;
  // The folder first: a test that sees the command line finds both.
  lstrcpyW(folderPath, path);
  lstrcatW(folderPath, L".cwd");
  if (!Record(folderPath, folder) || !Record(path, GetCommandLineW())) return 1;
  return ChosenExitCode();
}
