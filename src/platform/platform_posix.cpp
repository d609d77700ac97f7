// The platform seam on the build host, for native tests of the whole
// extraction.  Windows paths are translated to host paths here and only
// here: a drive letter maps to a host folder from a table that tests fill,
// "\\server\share" maps below a network folder, a path beginning with a
// separator is a host absolute path, anything else is relative to the
// current folder.  "\" and "/" are both separators.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform_posix_test.h"
#include "replace_steps.h"
#include "../rt/utf8.h"

namespace {

const u32 kHostPathSize = 4096;

struct DriveMapping {
  char folder[kHostPathSize];
  u32 type;
  bool mapped;
};

struct PosixState {
  DriveMapping drives[26];
  char network[kHostPathSize];
  char windowsFolder[kHostPathSize];
  i64 writeBudget;  // negative: no limit
  bool latin1Only;  // stands for a system without wide-character file calls
  u32 pathLimit;    // bytes of the longest path PlatCheckPath takes; 0: any
  bool noConsole;
  std::string console;      // what PlatConsoleWrite wrote, to either handle
  std::string heldFile;     // a Windows path that removal refuses ...
  u32 heldTries;            // ... this many more times
  u32 slept;                // milliseconds PlatSleep was asked for
  u32 finds;                // calls of PlatFindPath
  u32 runOptions;           // the options of the last PlatRunProgram
  bool elevated;
  u32 privateResult;        // what a private folder reads back as
  bool noReplaceRename;     // PlatReplaceFile as on Windows 9x ...
  i32 failStepAt;           // ... with this step failing (negative: none)
  u32 steps;                // steps made since PosixSetNoReplaceRename
  i32 failFileCallAt;       // the PlatMoveFile or PlatDeleteFile call that fails (negative: none)
  u32 fileCalls;            // such calls since PosixFailFileCall
  int freeSpace;            // 0: the host's figure, 1: freeBytes, 2: unknown
  u16 language;             // PlatUserLanguage's answer; 0: English (United States)
  std::vector<u8> textsBlock;  // PlatTextsBlock's answer; empty: none
  u64 freeBytes;
};

PosixState& State() {
  static PosixState state = [] {
    PosixState s{};
    strcpy(s.windowsFolder, "C:\\WINDOWS");
    s.writeBudget = -1;
    s.failStepAt = -1;
    s.failFileCallAt = -1;
    return s;
  }();
  return state;
}

int DriveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Appends a Windows path tail to a host prefix, turning separators to "/".
void AppendTail(char* out, u32 size, const char* tail) {
  u32 n = (u32)strlen(out);
  for (; *tail && n + 1 < size; tail++) out[n++] = IsSep(*tail) ? '/' : *tail;
  out[n] = 0;
}

// The Latin-1 form of a UTF-8 text (Windows 9x with that code page); false
// when it cannot hold it or the text is not UTF-8.
bool ToLatin1(const char* text, char* out, u32 size) {
  u16 wide[kHostPathSize];
  i32 n = Utf8ToUtf16(text, wide, kHostPathSize);
  if (n < 0 || (u32)n + 1 > size) return false;
  for (i32 i = 0; i <= n; i++) {
    if (wide[i] > 0xFF) return false;
    out[i] = (char)wide[i];
  }
  return true;
}

// False when the path names an unmapped drive, or (PosixSetLatin1Only)
// holds a character the code page lacks.
bool ToHost(const char* path, char* out, u32 size) {
  out[0] = 0;
  char latin1[kHostPathSize];
  if (State().latin1Only) {
    if (!ToLatin1(path, latin1, sizeof latin1)) return false;
    path = latin1;
  }
  int drive = path[0] && path[1] == ':' ? DriveIndex(path[0]) : -1;
  if (drive >= 0) {
    const DriveMapping& m = State().drives[drive];
    if (!m.mapped) return false;
    snprintf(out, size, "%s/", m.folder);
    AppendTail(out, size, path + 2);
    return true;
  }
  if (IsSep(path[0]) && IsSep(path[1]) && State().network[0]) {
    snprintf(out, size, "%s/", State().network);
    AppendTail(out, size, path + 2);
    return true;
  }
  AppendTail(out, size, path);
  return true;
}

}  // namespace

void PosixMapDrive(char letter, const char* hostFolder, u32 driveType) {
  int i = DriveIndex(letter);
  if (i < 0) return;
  DriveMapping& m = State().drives[i];
  m.mapped = hostFolder != nullptr;
  m.type = driveType;
  snprintf(m.folder, sizeof m.folder, "%s", hostFolder ? hostFolder : "");
}

void PosixMapNetwork(const char* hostFolder) {
  snprintf(State().network, sizeof State().network, "%s", hostFolder ? hostFolder : "");
}
void PosixSetWindowsFolder(const char* path) {
  snprintf(State().windowsFolder, sizeof State().windowsFolder, "%s", path);
}
void PosixLimitWrites(i64 budget) { State().writeBudget = budget; }

void PosixResetPlatform() {
  PosixState& s = State();
  for (DriveMapping& d : s.drives) d = DriveMapping{};
  s.network[0] = 0;
  strcpy(s.windowsFolder, "C:\\WINDOWS");
  s.writeBudget = -1;
  s.latin1Only = false;
  s.pathLimit = 0;
  s.noConsole = false;
  s.console.clear();
  s.heldFile.clear();
  s.heldTries = 0;
  s.slept = 0;
  s.finds = 0;
  s.runOptions = 0;
  s.elevated = false;
  s.privateResult = kPrivateMade;
  s.noReplaceRename = false;
  s.failStepAt = -1;
  s.failFileCallAt = -1;
  s.fileCalls = 0;
  s.freeSpace = 0;
  s.language = 0;
  s.textsBlock.clear();
}

void PosixFailFileCall(i32 at) {
  State().failFileCallAt = at;
  State().fileCalls = 0;
}

u32 PosixFileCalls() { return State().fileCalls; }

void PosixSetFreeSpace(bool known, u64 bytes) {
  State().freeSpace = known ? 1 : 2;
  State().freeBytes = bytes;
}

void PosixSetNoReplaceRename(bool on, i32 failStepAt) {
  State().noReplaceRename = on;
  State().failStepAt = failStepAt;
  State().steps = 0;
}

void PosixHostPath(const char* path, char* out, u32 size) { ToHost(path, out, size); }

FileHandle PlatOpenRead(const char* path, bool shareAll) {
  char host[kHostPathSize];
  if (!ToHost(path, host, sizeof host)) return kFileError;
  int fd = open(host, O_RDONLY);
  if (fd < 0) return kFileError;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return kFileError;
  }
  return fd;
}

i32 PlatRead(FileHandle file, void* buffer, u32 count) {
  u32 total = 0;
  while (total < count) {
    ssize_t n = read(file, (u8*)buffer + total, count - total);
    if (n < 0) return -1;
    if (n == 0) break;
    total += (u32)n;
  }
  return (i32)total;
}

i64 PlatSeek(FileHandle file, i64 offset, SeekOrigin origin) {
  int whence = origin == kSeekSet ? SEEK_SET : origin == kSeekCurrent ? SEEK_CUR : SEEK_END;
  off_t r = lseek(file, (off_t)offset, whence);
  return r < 0 ? -1 : (i64)r;
}

FileHandle PlatCreateNew(const char* path) {
  char host[kHostPathSize];
  if (!ToHost(path, host, sizeof host)) return kFileError;
  int fd = open(host, O_WRONLY | O_CREAT | O_EXCL, 0644);
  return fd < 0 ? kFileError : fd;
}

namespace {

// The file calls of Windows 9x for ReplaceInSteps: a move refuses a target
// that exists (MoveFileA), a delete refuses a folder (DeleteFileA), and the
// step chosen by PosixSetNoReplaceRename fails.
struct NoReplaceCalls {
  static bool StepFails() {
    PosixState& s = State();
    return s.steps++ == (u32)s.failStepAt;
  }
  static bool Move(const char* from, const char* to) {
    char hostFrom[kHostPathSize], hostTo[kHostPathSize];
    struct stat st;
    return !StepFails() && ToHost(from, hostFrom, sizeof hostFrom) && ToHost(to, hostTo, sizeof hostTo) &&
           lstat(hostTo, &st) != 0 && rename(hostFrom, hostTo) == 0;
  }
  static bool Delete(const char* path) { return !StepFails() && PlatDeleteFile(path); }
};

}  // namespace

bool PlatReplaceFile(const char* from, const char* to) {
  if (State().noReplaceRename) return ReplaceInSteps<NoReplaceCalls>(from, to);
  char hostFrom[kHostPathSize], hostTo[kHostPathSize];
  if (!ToHost(from, hostFrom, sizeof hostFrom) || !ToHost(to, hostTo, sizeof hostTo)) return false;
  // rename() replaces a file but, like Windows, never a folder (EISDIR).
  return rename(hostFrom, hostTo) == 0;
}

namespace {

// Counts a call of PlatMoveFile or PlatDeleteFile; true for the one that
// PosixFailFileCall chose to fail.
bool FileCallFails() {
  PosixState& s = State();
  return s.fileCalls++ == (u32)s.failFileCallAt;
}

}  // namespace

bool PlatDeleteFile(const char* path) {
  char host[kHostPathSize];
  struct stat st;
  // DeleteFile refuses a folder and a read-only file.
  return !FileCallFails() && ToHost(path, host, sizeof host) && lstat(host, &st) == 0 && !S_ISDIR(st.st_mode) &&
         (st.st_mode & S_IWUSR) && unlink(host) == 0;
}

bool PlatMoveFile(const char* from, const char* to) {
  char hostFrom[kHostPathSize], hostTo[kHostPathSize];
  struct stat st;
  return !FileCallFails() && ToHost(from, hostFrom, sizeof hostFrom) && ToHost(to, hostTo, sizeof hostTo) &&
         lstat(hostTo, &st) != 0 && rename(hostFrom, hostTo) == 0;
}

u32 PlatPathKind(const char* path) {
  char host[kHostPathSize];
  struct stat st;
  if (!ToHost(path, host, sizeof host) || lstat(host, &st) != 0) return kPathNothing;
  if (S_ISDIR(st.st_mode)) return kPathFolder;
  return (st.st_mode & S_IWUSR) ? kPathFile : kPathReadOnlyFile;
}

bool PlatRemoveFolder(const char* path) {
  char host[kHostPathSize];
  return ToHost(path, host, sizeof host) && rmdir(host) == 0;
}

bool PlatFreeSpace(const char* path, u64* bytes) {
  PosixState& s = State();
  if (s.freeSpace) {
    *bytes = s.freeBytes;
    return s.freeSpace == 1;
  }
  char host[kHostPathSize];
  if (!ToHost(path, host, sizeof host)) return false;
  // The nearest folder that exists.
  for (;;) {
    struct statvfs vfs;
    if (statvfs(host, &vfs) == 0) {
      *bytes = (u64)vfs.f_bavail * vfs.f_frsize;
      return true;
    }
    char* slash = strrchr(host, '/');
    if (!slash || slash == host) return false;
    *slash = 0;
  }
}

i32 PlatWrite(FileHandle file, const void* data, u32 count) {
  PosixState& s = State();
  u32 allowed = count;
  if (s.writeBudget >= 0 && (i64)count > s.writeBudget) allowed = (u32)s.writeBudget;
  u32 total = 0;
  while (total < allowed) {
    ssize_t n = write(file, (const u8*)data + total, allowed - total);
    if (n < 0) return -1;
    total += (u32)n;
  }
  if (s.writeBudget >= 0) s.writeBudget -= total;
  return (i32)total;
}

void PlatClose(FileHandle file) {
  if (file > 0) close(file);
}

void PlatSetFileTime(FileHandle file, u16 dosDate, u16 dosTime) {
  struct tm t {};
  t.tm_year = 80 + (dosDate >> 9);
  t.tm_mon = ((dosDate >> 5) & 15) - 1;
  t.tm_mday = dosDate & 31;
  t.tm_hour = dosTime >> 11;
  t.tm_min = (dosTime >> 5) & 63;
  t.tm_sec = (dosTime & 31) * 2;
  t.tm_isdst = -1;
  time_t when = mktime(&t);
  struct timespec times[2] = {{when, 0}, {when, 0}};
  futimens(file, times);
}

void PlatSetFileTimeUtc(FileHandle file, u64 seconds, u32 ticks) {
  struct timespec times[2] = {{(time_t)seconds, (long)ticks * 100}, {(time_t)seconds, (long)ticks * 100}};
  futimens(file, times);
}

bool PlatFindPath(const char* path, bool* isFolder, char* longName, u32 longNameSize) {
  State().finds++;
  char host[kHostPathSize];
  if (!ToHost(path, host, sizeof host)) return false;
  struct stat st;
  if (stat(host, &st) != 0) return false;
  if (isFolder) *isFolder = S_ISDIR(st.st_mode);
  if (longName && longNameSize) {
    const char* name = path;
    for (const char* p = path; *p; p++)
      if (IsSep(*p)) name = p + 1;
    StrCopy(longName, longNameSize, name);
  }
  return true;
}

bool PlatCreateFolder(const char* path) {
  char host[kHostPathSize];
  if (!ToHost(path, host, sizeof host)) return false;
  return mkdir(host, 0755) == 0;
}

u32 PlatDriveType(const char* root) {
  int i = DriveIndex(root[0]);
  if (i < 0 || root[1] != ':') return 1;
  const DriveMapping& m = State().drives[i];
  return m.mapped ? m.type : 1;
}

bool PlatVolumeLabel(const char* root, char* label, u32 size) {
  int i = DriveIndex(root[0]);
  if (i < 0 || !State().drives[i].mapped || size == 0) return false;
  char file[kHostPathSize + 32];
  snprintf(file, sizeof file, "%s/.windows-label", State().drives[i].folder);
  FILE* f = fopen(file, "rb");
  if (!f) {
    label[0] = 0;  // a drive without a label file has an empty label
    return true;
  }
  size_t n = fread(label, 1, size - 1, f);
  fclose(f);
  label[n] = 0;
  while (n > 0 && (label[n - 1] == '\n' || label[n - 1] == '\r')) label[--n] = 0;
  return true;
}

// GetEnvironmentVariableA-style answer for a value.
static u32 AnswerText(const char* value, char* buffer, u32 size) {
  u32 n = (u32)strlen(value);
  if (n + 1 > size) return n + 1;
  memcpy(buffer, value, n + 1);
  return n;
}

u32 PlatGetEnv(const char* name, char* buffer, u32 size) {
  const char* value = getenv(name);
  return value ? AnswerText(value, buffer, size) : 0;
}

u32 PlatWindowsFolder(char* buffer, u32 size) { return AnswerText(State().windowsFolder, buffer, size); }

u32 PlatCurrentFolder(char* buffer, u32 size) {
  char host[kHostPathSize];
  if (!getcwd(host, sizeof host)) return 0;
  return AnswerText(host, buffer, size);
}

void* PlatAlloc(u32 size) { return calloc(1, size ? size : 1); }
void PlatFree(void* block) { free(block); }

// The host takes UTF-8 names as they are.  With PosixSetLatin1Only it
// stands for Windows 9x with the Latin-1 code page: paths are converted to
// it (ToHost), a character above U+00FF cannot be held, and ANSI texts are
// Latin-1.  Otherwise an ANSI text is taken as it is.
void PosixSetLatin1Only(bool on) { State().latin1Only = on; }
void PosixSetPathLimit(u32 bytes) { State().pathLimit = bytes; }

bool PlatAnsiToUtf8(const char* ansi, char* out, u32 size) {
  std::string text;
  for (const u8* p = (const u8*)ansi; *p; p++) {
    if (!State().latin1Only || *p < 0x80) text += (char)*p;
    else text += {(char)(0xC0 | (*p >> 6)), (char)(0x80 | (*p & 0x3F))};
  }
  if (text.size() + 1 > size) {
    if (size) out[0] = 0;
    return false;
  }
  memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

bool PlatUtf8ToAnsi(const char* utf8, char* out, u32 size) {
  if (State().latin1Only) return ToLatin1(utf8, out, size);
  if (StrLen(utf8) + 1 > size) return false;
  StrCopy(out, size, utf8);
  return true;
}

bool PlatCanShowText(const char* utf8) {
  char latin1[4096];
  return !State().latin1Only || ToLatin1(utf8, latin1, sizeof latin1);
}

u16 PlatUserLanguage() { return State().language ? State().language : 0x0409; }

bool PlatTextsBlock(const u8** data, u32* size) {
  *data = State().textsBlock.empty() ? nullptr : State().textsBlock.data();
  *size = (u32)State().textsBlock.size();
  return *data != nullptr;
}

void PosixSetLanguage(u16 language) { State().language = language; }
void PosixSetTextsBlock(const u8* data, u32 size) { State().textsBlock.assign(data, data + size); }

u32 PlatCheckPath(const char* path) {
  char latin1[kHostPathSize];
  if (State().latin1Only && !ToLatin1(path, latin1, sizeof latin1)) return kPathNotInCodePage;
  u32 limit = State().latin1Only ? 259 : State().pathLimit;
  return limit && StrLen(path) > limit ? kPathTooLong : kPathFits;
}

u32 PlatExpandEnv(const char* text, char* buffer, u32 size) {
  // %NAME% of a variable that is not set stays as written, as on Windows.
  std::string out;
  for (const char* p = text; *p;) {
    const char* end = *p == '%' ? strchr(p + 1, '%') : nullptr;
    if (end) {
      std::string name(p + 1, end);
      const char* value = name.empty() ? nullptr : getenv(name.c_str());
      if (value) {
        out += value;
        p = end + 1;
        continue;
      }
      out.append(p, end);  // the closing "%" may open the next name
      p = end;
      continue;
    }
    out += *p++;
  }
  u32 needed = (u32)out.size() + 1;
  if (needed <= size) memcpy(buffer, out.c_str(), needed);
  return needed;
}

u32 PlatFullPath(const char* path, char* buffer, u32 size) {
  if ((path[0] && path[1] == ':') || IsSep(path[0])) return AnswerText(path, buffer, size);
  char host[kHostPathSize];
  if (!getcwd(host, sizeof host)) return 0;
  return AnswerText((std::string(host) + "\\" + path).c_str(), buffer, size);
}

u32 PlatUniqueNumber() {
  static u32 calls;
  return (u32)getpid() << 16 ^ (u32)time(nullptr) ^ calls++;
}

void PlatSleep(u32 milliseconds) { State().slept += milliseconds; }

bool PlatElevated() { return State().elevated; }

// Private here means mode 0700, read back with stat; a test can make the
// read-back answer otherwise.
u32 PlatCreatePrivateFolder(const char* path) {
  char host[kHostPathSize];
  if (!ToHost(path, host, sizeof host) || mkdir(host, 0700) != 0) return kPrivateFailed;
  struct stat st;
  u32 result = stat(host, &st) == 0 && (st.st_mode & 0777) == 0700 ? State().privateResult : kPrivateFailed;
  if (result != kPrivateMade) rmdir(host);
  return result;
}

namespace {

// Removes one item (a folder with its contents) by its Windows path; false
// when something is left, with the first such path noted.
bool RemoveItem(const std::string& path, std::string* leftOver) {
  PosixState& s = State();
  char host[kHostPathSize];
  if (!ToHost(path.c_str(), host, sizeof host)) return false;
  struct stat st;
  if (lstat(host, &st) != 0) return true;
  bool gone;
  if (S_ISDIR(st.st_mode)) {
    DIR* dir = opendir(host);
    if (dir) {
      while (dirent* e = readdir(dir)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        RemoveItem(path + "\\" + e->d_name, leftOver);
      }
      closedir(dir);
    }
    gone = rmdir(host) == 0;
  } else if (s.heldTries && path == s.heldFile) {
    gone = false;
  } else {
    gone = unlink(host) == 0;
  }
  if (!gone && leftOver->empty()) *leftOver = path;
  return gone;
}

}  // namespace

bool PlatRemoveTree(const char* folder, char* leftOver, u32 size) {
  std::string path = folder, left;
  while (!path.empty() && IsSep(path.back())) path.pop_back();
  bool gone = !path.empty() && RemoveItem(path, &left);
  if (State().heldTries) State().heldTries--;
  StrCopy(leftOver, size, left.c_str());
  return gone;
}

bool PlatConsoleWrite(const char* text, bool standardOutput) {
  PosixState& s = State();
  if (s.noConsole) return false;
  s.console += text;
  return true;
}

bool PlatRunProgram(const char* program, const char* arguments, const char* folder, u32 options,
                    u32* exitCode) {
  *exitCode = 0;
  State().runOptions = options;
  char hostProgram[kHostPathSize], hostFolder[kHostPathSize];
  if (!ToHost(program, hostProgram, sizeof hostProgram) || !ToHost(folder, hostFolder, sizeof hostFolder))
    return false;
  struct stat st;
  if (stat(hostProgram, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string command = std::string("exec /bin/sh '") + hostProgram + "' " + arguments;
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (chdir(hostFolder) == 0) execl("/bin/sh", "sh", "-c", command.c_str(), (char*)nullptr);
    _exit(127);
  }
  if (!(options & kRunWait)) return true;
  int status;
  if (waitpid(child, &status, 0) != child) return false;
  *exitCode = WIFEXITED(status) ? (u32)WEXITSTATUS(status) : 2;
  return true;
}

void PosixSetConsole(bool present) { State().noConsole = !present; }
const char* PosixConsoleText() { return State().console.c_str(); }
void PosixHoldFile(const char* path, u32 tries) {
  State().heldFile = path;
  State().heldTries = tries;
}
u32 PosixSleptMs() { return State().slept; }
u32 PosixFindCalls() { return State().finds; }
u32 PosixLastRunOptions() { return State().runOptions; }
void PosixSetElevated(bool elevated, u32 privateResult) {
  State().elevated = elevated;
  State().privateResult = privateResult;
}
