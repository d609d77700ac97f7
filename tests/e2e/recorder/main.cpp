// cmdrecorder: a stand-in for an outside program that the stub starts.
//
// It writes its own command line (GetCommandLineA, exactly, without a line
// break) to the file named by the environment variable
// AMBREL_CMDRECORD_FILE, or, when that is unset, to "cmdrecorder.txt" next
// to itself, and exits.  A test registers it as the program to start,
// triggers the launch and then reads the file to see the exact command the
// stub built.  The file is written under a temporary name and renamed, so a
// test that polls for it never reads half a command line.  Its current
// folder goes the same way into a second file, the record's name with
// ".cwd" added.  It exits with the number in AMBREL_CMDRECORD_EXIT, or 0.
#include <windows.h>

namespace {

const DWORD kPathSize = 1024;
const char kFileVariable[] = "AMBREL_CMDRECORD_FILE";
const char kDefaultName[] = "cmdrecorder.txt";
const char kTempSuffix[] = ".part";
const char kFolderSuffix[] = ".cwd";
const char kExitVariable[] = "AMBREL_CMDRECORD_EXIT";

// Writes text to path through a temporary file and a rename.
bool Record(const char* path, const char* text) {
  char temp[kPathSize + sizeof kFolderSuffix + sizeof kTempSuffix];
  lstrcpyA(temp, path);
  lstrcatA(temp, kTempSuffix);
  HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file, text, (DWORD)lstrlenA(text), &written, nullptr);
  CloseHandle(file);
  return ok && MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING);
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
  char path[kPathSize + sizeof kFolderSuffix], folder[kPathSize];
  if (!RecordPath(path)) return 1;
  DWORD n = GetCurrentDirectoryA(kPathSize, folder);
  if (n == 0 || n >= kPathSize) return 1;
  // The folder first: a test that sees the command line finds both.
  char folderPath[sizeof path];
  lstrcpyA(folderPath, path);
  lstrcatA(folderPath, kFolderSuffix);
  if (!Record(folderPath, folder) || !Record(path, GetCommandLineA())) return 1;
  return ChosenExitCode();
}
