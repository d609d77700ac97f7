// nostdlaunch: starts the program named by its command line (the rest of
// the line after its own name, passed on as written) with no standard
// handles at all, as Explorer starts a program, waits for it and exits with
// its exit code (255 when it cannot start it).  A GUI program itself, so it
// has no console that the child could attach to either.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char* line = GetCommandLineA();
  // Skip our own name (quoted or not) and the blanks after it.
  if (*line == '"') {
    for (line++; *line && *line != '"'; line++) {
    }
    if (*line) line++;
  } else {
    while (*line && *line != ' ' && *line != '\t') line++;
  }
  while (*line == ' ' || *line == '\t') line++;

  STARTUPINFOA start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;  // and all three handles null
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process)) return 255;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 255;
  GetExitCodeProcess(process.hProcess, &code);
  return (int)code;
}
