// stagetool: a console program that the end-to-end tests pack as the
// program a self-extractor starts after unzipping.
//
//   stagetool print TEXT     writes "out:TEXT" and its current folder to
//                            standard output, "err:TEXT" to standard error
//   stagetool args ...       writes its arguments, one a line, to the file
//                            named by AMBREL_STAGE_ARGS
//   stagetool stage MARKER   starts "stagetool second MARKER" without
//                            waiting for it and exits at once (a setup
//                            program that hands over to a second stage)
//   stagetool second MARKER  holds held.txt in its current folder open for
//                            two seconds, closes it, then writes its current
//                            folder into the file MARKER
//
// It exits with 0, or 1 when it cannot do what it was asked.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

const DWORD kHoldMs = 2000;

bool WriteText(const char* path, const char* text) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::fputs(text, f);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  char folder[MAX_PATH];
  if (argc < 2 || !GetCurrentDirectoryA(MAX_PATH, folder)) return 1;
  if (!std::strcmp(argv[1], "print") && argc == 3) {
    std::printf("out:%s\ncwd:%s\n", argv[2], folder);
    std::fprintf(stderr, "err:%s\n", argv[2]);
    return 0;
  }
  if (!std::strcmp(argv[1], "args")) {
    const char* path = std::getenv("AMBREL_STAGE_ARGS");
    FILE* f = path ? std::fopen(path, "wb") : nullptr;
    if (!f) return 1;
    for (int i = 2; i < argc; i++) std::fprintf(f, "%s\n", argv[i]);
    return std::fclose(f) == 0 ? 0 : 1;
  }
  if (!std::strcmp(argv[1], "stage") && argc == 3) {
    char self[MAX_PATH], command[3 * MAX_PATH];
    if (!GetModuleFileNameA(nullptr, self, MAX_PATH)) return 1;
    std::snprintf(command, sizeof command, "\"%s\" second \"%s\"", self, argv[2]);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(self, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return 1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
  }
  if (!std::strcmp(argv[1], "second") && argc == 3) {
    HANDLE held = CreateFileA("held.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 1;
    Sleep(kHoldMs);
    CloseHandle(held);
    return WriteText(argv[2], folder) ? 0 : 1;
  }
  return 1;
}
