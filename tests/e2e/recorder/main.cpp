// cmdrecorder: a stand-in for an outside program that the stub starts.
//
// It writes its own command line (GetCommandLineA, exactly, without a line
// break) to the file named by the environment variable
// AMBREL_CMDRECORD_FILE, or, when that is unset, to "cmdrecorder.txt" next
// to itself, and exits.  A test registers it as the program to start,
// triggers the launch and then reads the file to see the exact command the
// stub built.  The file is written under a temporary name and renamed, so a
// test that polls for it never reads half a command line.
#include <windows.h>

namespace {

const DWORD kPathSize = 1024;
const char kFileVariable[] = "AMBREL_CMDRECORD_FILE";
const char kDefaultName[] = "cmdrecorder.txt";
const char kTempSuffix[] = ".part";

// The record's path: from the environment, or beside the program.
bool RecordPath(char* path) {
  DWORD n = GetEnvironmentVariableA(kFileVariable, path, kPathSize);
  if (n > 0 && n < kPathSize) return true;
  n = GetModuleFileNameA(nullptr, path, kPathSize);
  if (n == 0 || n >= kPathSize) return false;
  char* cut = path;
  for (char* p = path; *p; p++)
    if (*p == '\\' || *p == '/') cut = p + 1;
  *cut = 0;
  if (lstrlenA(path) + sizeof kDefaultName > kPathSize) return false;
  lstrcatA(path, kDefaultName);
  return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char path[kPathSize], temp[kPathSize + sizeof kTempSuffix];
  if (!RecordPath(path)) return 1;
  lstrcpyA(temp, path);
  lstrcatA(temp, kTempSuffix);
  const char* line = GetCommandLineA();
  HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  BOOL ok = WriteFile(file, line, (DWORD)lstrlenA(line), &written, nullptr);
  CloseHandle(file);
  if (!ok || !MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING)) return 1;
  return 0;
}
