// The platform seam on Windows.  Every text crosses it as UTF-8 and is
// converted here, at the edge (text_win32.h): the NT family takes UTF-16
// through the wide-character calls, which come from the run-time table
// (Windows 95 lacks them), and files and folders through "\\?\" paths, so
// that a path is bound only by the system's 32,767 units; Windows 9x takes
// its ANSI code page through the calls it has.  Files are read and written
// with the 16-bit-style handle calls (_lread, _lwrite), which answer with
// counts and HFILE_ERROR just as the portable core expects; a handle from
// CreateFile serves as their HFILE.
#include <windows.h>

#include "platform.h"
#include "replace_steps.h"
#include "system_calls_win32.h"
#include "text_win32.h"

#include "../rt/long_path.h"
#include "../rt/utf8.h"

namespace {

// The ANSI file calls that ReplaceInSteps runs on.
struct AnsiFileCalls {
  static bool Move(const char* from, const char* to) { return MoveFileA(from, to) != 0; }
  static bool Delete(const char* path) { return DeleteFileA(path) != 0; }
};

// The calls that exist in both widths, taking a path in the system's form.
typedef HANDLE(WINAPI* CreateFileCall)(const void*, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
typedef BOOL(WINAPI* PathCall)(const void*);
typedef BOOL(WINAPI* CreateFolderCall)(const void*, LPSECURITY_ATTRIBUTES);
typedef HANDLE(WINAPI* FindFirstCall)(const void*, void*);
typedef BOOL(WINAPI* FreeSpaceCall)(const void*, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

// What the system answers for a text (a folder, a variable) before it is
// converted: units on the NT family, bytes on Windows 9x.  Every such
// answer is bounded by the longest path.
const u32 kAnswerUnits = kMaxSystemPathUnits + 1;
WCHAR SystemAnswer[kAnswerUnits];

// Answers the text the system wrote to SystemAnswer; n is what its call
// answered (its length, or more than the buffer when it did not fit).
u32 AnswerFromSystem(u32 n, char* buffer, u32 size) {
  if (n == 0 || n >= kAnswerUnits) return 0;
  return AnswerSystemText(SystemAnswer, buffer, size);
}

// Reads go through a read-ahead buffer.  The walker reads each record in
// small pieces (signature, fixed part, name, each extra field, then a
// small file's data); one system read of kReadAhead bytes serves them all.
// A read at least as large as the buffer goes to the system directly after
// the buffered bytes.  One file is buffered at a time: before another file
// is read, the first one's position moves back to where its reader is; a
// seek drops the buffered bytes (a relative one counts from the reader's
// position), and so does closing the file.  The size keeps a read of a
// floppy disk in a spanned set short.
const u32 kReadAhead = 16384;

struct ReadAheadState {
  FileHandle File;  // the file buffered, or 0
  u32 Length, At;   // bytes in Bytes, and how many of them were handed out
  u8 Bytes[kReadAhead];
} Ahead;

// Moves the buffered file back to where its reader is and empties the
// buffer.
void DropReadAhead() {
  LONG high = -1;
  if (Ahead.At < Ahead.Length)
    SetFilePointer((HANDLE)(INT_PTR)Ahead.File, -(LONG)(Ahead.Length - Ahead.At), &high, FILE_CURRENT);
  Ahead.Length = Ahead.At = 0;
}

// Opens or creates path through CreateFile of the system's width.
FileHandle OpenPath(const char* path, DWORD access, DWORD share, DWORD disposition) {
  void* form;
  HANDLE file = INVALID_HANDLE_VALUE;
  if (SystemPath(path, &form) == kPathFits)
    file = (WideSystem() ? (CreateFileCall)Sys.CreateFileW : (CreateFileCall)CreateFileA)(
        form, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  PlatFree(form);
  return file == INVALID_HANDLE_VALUE ? kFileError : (FileHandle)(INT_PTR)file;
}

// Runs a call of one path in the system's width; false when it failed or
// the path has no system form.
bool OnPath(const char* path, PathCall wide, PathCall ansi) {
  void* form;
  bool done = SystemPath(path, &form) == kPathFits && (WideSystem() ? wide : ansi)(form);
  PlatFree(form);
  return done;
}

// An ANSI text as UTF-16; null when out of memory.
WCHAR* WidenAnsi(const char* ansi) {
  int units = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
  WCHAR* wide = units > 0 ? (WCHAR*)PlatAlloc(units * sizeof(WCHAR)) : nullptr;
  if (wide && MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, units) != units) {
    PlatFree(wide);
    wide = nullptr;
  }
  return wide;
}

}  // namespace

bool WideSystem() { return Sys.WideFiles; }

u32 WideLength(const WCHAR* text) {
  u32 n = 0;
  while (text[n]) n++;
  return n;
}

WCHAR* WideText(const char* text) {
  // A character takes at most one unit per byte of UTF-8.
  u32 units = StrLen(text) + 1;
  WCHAR* wide = (WCHAR*)PlatAlloc(units * sizeof(WCHAR));
  if (wide && Utf8ToUtf16(text, (u16*)wide, units) < 0) {
    PlatFree(wide);
    wide = nullptr;
  }
  return wide;
}

char* AnsiText(const char* text, bool exact) {
  WCHAR* wide = WideText(text);
  if (!wide) return nullptr;
  // Two bytes at most for each unit; the round trip below proves exactness,
  // since a best-fit mapping ("a" for "a with macron") would name another
  // file.
  int units = (int)WideLength(wide) + 1;
  char* ansi = (char*)PlatAlloc(units * 2);
  WCHAR* back = (WCHAR*)PlatAlloc(units * sizeof(WCHAR));
  BOOL usedDefault = FALSE;
  bool ok = ansi && back && WideCharToMultiByte(CP_ACP, 0, wide, units, ansi, units * 2, nullptr, &usedDefault) > 0;
  if (ok && exact)
    ok = !usedDefault && MultiByteToWideChar(CP_ACP, 0, ansi, -1, back, units) == units &&
         memcmp(back, wide, units * sizeof(WCHAR)) == 0;
  PlatFree(wide);
  PlatFree(back);
  if (!ok) {
    PlatFree(ansi);
    ansi = nullptr;
  }
  return ansi;
}

void* SystemText(const char* text) { return WideSystem() ? (void*)WideText(text) : (void*)AnsiText(text, false); }

u32 AnswerSystemText(const void* text, char* buffer, u32 size) {
  WCHAR* made = WideSystem() ? nullptr : WidenAnsi((const char*)text);
  const u16* wide = (const u16*)(made ? made : text);
  u32 needed = made || WideSystem() ? Utf8SizeOf(wide) : 0;
  u32 answer = needed == 0 ? 0 : needed > size ? needed : needed - 1;
  if (needed && answer == needed - 1) Utf16ToUtf8(wide, buffer, size);
  // The text may be a password: its copy is wiped.
  if (made) memset(made, 0, WideLength(made) * sizeof(WCHAR));
  PlatFree(made);
  return answer;
}

u32 SystemPath(const char* path, void** form) {
  *form = nullptr;
  if (!WideSystem()) {
    char* ansi = AnsiText(path, true);
    if (!ansi) return kPathNotInCodePage;
    if (StrLen(ansi) >= MAX_PATH) {
      PlatFree(ansi);
      return kPathTooLong;
    }
    *form = ansi;
    return kPathFits;
  }
  // A path with a root of its own needs no current folder.
  char current[4 * MAX_PATH] = "";
  bool absolute = (path[0] && path[1] == ':' && IsSeparator(path[2])) || (IsSeparator(path[0]) && IsSeparator(path[1]));
  if (!absolute && PlatCurrentFolder(current, sizeof current) >= sizeof current) return kPathInvalid;
  u32 size = StrLen(path) + StrLen(current) + 4;
  char* normal = (char*)PlatAlloc(size);
  // "\\?\" and "UNC" before a network path's "\server": 7 units more.
  WCHAR* wide = (WCHAR*)PlatAlloc((size + 7) * sizeof(WCHAR));
  u32 result = kPathInvalid;
  if (normal && wide && NormalisePath(path, current, normal, size)) {
    bool network = normal[0] == '\\';
    u32 prefix = network ? 7 : 4;
    memcpy(wide, network ? L"\\\\?\\UNC" : L"\\\\?\\", prefix * sizeof(WCHAR));
    i32 n = Utf8ToUtf16(normal + network, (u16*)wide + prefix, size);
    result = n < 0 ? kPathInvalid : n + prefix >= kMaxSystemPathUnits ? kPathTooLong : kPathFits;
  }
  PlatFree(normal);
  if (result == kPathFits) *form = wide;
  else PlatFree(wide);
  return result;
}

bool PlatUtf8ToAnsi(const char* utf8, char* out, u32 size) {
  char* ansi = AnsiText(utf8, true);
  bool ok = ansi && StrLen(ansi) < size;
  if (ok) StrCopy(out, size, ansi);
  PlatFree(ansi);
  return ok;
}

bool PlatCanShowText(const char* utf8) {
  if (WideSystem()) return true;
  char* ansi = AnsiText(utf8, true);
  PlatFree(ansi);
  return ansi != nullptr;
}

u16 PlatUserLanguage() {
  return Sys.GetUserDefaultUILanguage ? Sys.GetUserDefaultUILanguage() : GetUserDefaultLangID();
}

bool PlatTextsBlock(const u8** data, u32* size) {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(kTextsResourceId), MAKEINTRESOURCEA(kTextsResourceType));
  HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
  *data = loaded ? (const u8*)LockResource(loaded) : nullptr;
  *size = *data ? SizeofResource(nullptr, found) : 0;
  return *data != nullptr;
}

u32 PlatCheckPath(const char* path) {
  void* form;
  u32 result = SystemPath(path, &form);
  PlatFree(form);
  return result == kPathInvalid ? kPathFits : result;
}

bool PlatAnsiToUtf8(const char* ansi, char* out, u32 size) {
  WCHAR* wide = WidenAnsi(ansi);
  bool ok = wide && Utf16ToUtf8((const u16*)wide, out, size);
  PlatFree(wide);
  if (!ok && size) out[0] = 0;
  return ok;
}

FileHandle PlatOpenRead(const char* path, bool shareAll) {
  return OpenPath(path, GENERIC_READ, shareAll ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ, OPEN_EXISTING);
}

__attribute__((noinline)) i32 PlatRead(FileHandle file, void* buffer, u32 count) {
  if (file != Ahead.File) {
    DropReadAhead();
    Ahead.File = file;
  }
  u8* out = (u8*)buffer;
  for (;;) {
    u32 n = Ahead.Length - Ahead.At;
    if (n > count) n = count;
    memcpy(out, Ahead.Bytes + Ahead.At, n);
    Ahead.At += n;
    out += n;
    count -= n;
    if (count == 0) break;
    // The buffer is empty here.
    bool direct = count >= kReadAhead;
    UINT got = _lread((HFILE)file, direct ? out : Ahead.Bytes, direct ? count : kReadAhead);
    if (got == (UINT)HFILE_ERROR) return -1;
    if (direct) {
      out += got;
      break;
    }
    Ahead.Length = got;
    Ahead.At = 0;
    if (got == 0) break;
  }
  return (i32)(out - (u8*)buffer);
}

// _llseek takes and answers a signed 32-bit position, which cannot reach the
// upper half of a 4 GiB file; SetFilePointer with its high word (present
// since Windows 95) reaches every 64-bit position.  A low word of
// 0xFFFFFFFF is a failure only when GetLastError says so.
i64 PlatSeek(FileHandle file, i64 offset, SeekOrigin origin) {
  if (file == Ahead.File) {
    if (origin == kSeekCurrent) offset -= Ahead.Length - Ahead.At;
    Ahead.Length = Ahead.At = 0;
  }
  LONG high = (LONG)(offset >> 32);
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer((HANDLE)(INT_PTR)file, (LONG)(u32)offset, &high, (DWORD)origin);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
  return (i64)((u64)(u32)high << 32 | low);
}

FileHandle PlatCreateNew(const char* path) { return OpenPath(path, GENERIC_WRITE, 0, CREATE_NEW); }

bool PlatReplaceFile(const char* from, const char* to) {
  void *fromForm = nullptr, *toForm = nullptr;
  bool done = false;
  if (SystemPath(from, &fromForm) == kPathFits && SystemPath(to, &toForm) == kPathFits) {
    if (WideSystem())
      done = Sys.MoveFileExW((WCHAR*)fromForm, (WCHAR*)toForm, MOVEFILE_REPLACE_EXISTING) != 0;
    else
      // Windows 9x, where MoveFileExA is missing or fails: MoveFileA refuses
      // an existing target, so the old file is set aside first and deleted
      // last.
      done = (Sys.MoveFileExA && Sys.MoveFileExA((char*)fromForm, (char*)toForm, MOVEFILE_REPLACE_EXISTING)) ||
             ReplaceInSteps<AnsiFileCalls>((char*)fromForm, (char*)toForm);
  }
  PlatFree(fromForm);
  PlatFree(toForm);
  return done;
}

bool PlatDeleteFile(const char* path) { return OnPath(path, (PathCall)Sys.DeleteFileW, (PathCall)DeleteFileA); }

i32 PlatWrite(FileHandle file, const void* data, u32 count) {
  UINT n = _lwrite((HFILE)file, (LPCCH)data, count);
  return n == (UINT)HFILE_ERROR ? -1 : (i32)n;
}

void PlatClose(FileHandle file) {
  if (file == Ahead.File) Ahead.File = Ahead.Length = Ahead.At = 0;
  if (file > 0) _lclose((HFILE)file);
}

void PlatSetFileTime(FileHandle file, u16 dosDate, u16 dosTime) {
  FILETIME local, utc;
  // A date that does not exist (the 30th of February) is refused by the
  // conversion, which then leaves its output unset; the file keeps the
  // times it was written with rather than whatever the stack held.
  if (!DosDateTimeToFileTime(dosDate, dosTime, &local) || !LocalFileTimeToFileTime(&local, &utc)) return;
  // An HFILE from _lopen/_lcreat is the file's handle value.
  SetFileTime((HANDLE)(INT_PTR)file, &utc, &utc, &utc);
}

void PlatSetFileTimeUtc(FileHandle file, u64 seconds, u32 ticks) {
  // FILETIME counts 100 ns units from 1601, 11644473600 seconds before 1970.
  u64 t = (seconds + 11644473600ull) * 10000000u + ticks;
  FILETIME utc = {(DWORD)t, (DWORD)(t >> 32)};
  SetFileTime((HANDLE)(INT_PTR)file, &utc, &utc, &utc);
}

namespace {

// Looks path up into found; the ANSI find record is the wide one up to the
// name, in bytes, and found holds the system's width.
bool FindItem(const char* path, WIN32_FIND_DATAW* found) {
  void* form;
  HANDLE search = INVALID_HANDLE_VALUE;
  if (SystemPath(path, &form) == kPathFits)
    search = (WideSystem() ? (FindFirstCall)Sys.FindFirstFileW : (FindFirstCall)FindFirstFileA)(form, found);
  PlatFree(form);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

}  // namespace

bool PlatFindPath(const char* path, bool* isFolder, char* longName, u32 longNameSize) {
  WIN32_FIND_DATAW found;
  if (!FindItem(path, &found)) return false;
  if (isFolder) *isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (longName && AnswerSystemText(found.cFileName, longName, longNameSize) >= longNameSize && longNameSize)
    longName[0] = 0;
  return true;
}

u32 PlatPathKind(const char* path) {
  WIN32_FIND_DATAW found;
  if (!FindItem(path, &found)) return kPathNothing;
  if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return kPathFolder;
  return (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? kPathReadOnlyFile : kPathFile;
}

bool PlatMoveFile(const char* from, const char* to) {
  void *fromForm = nullptr, *toForm = nullptr;
  bool moved = SystemPath(from, &fromForm) == kPathFits && SystemPath(to, &toForm) == kPathFits &&
               (WideSystem() ? Sys.MoveFileExW((WCHAR*)fromForm, (WCHAR*)toForm, 0) : MoveFileA((char*)fromForm, (char*)toForm));
  PlatFree(fromForm);
  PlatFree(toForm);
  return moved;
}

bool PlatRemoveFolder(const char* path) {
  return OnPath(path, (PathCall)Sys.RemoveDirectoryW, (PathCall)RemoveDirectoryA);
}

bool PlatFreeSpace(const char* path, u64* bytes) {
  FreeSpaceCall ask = WideSystem() ? (FreeSpaceCall)Sys.GetDiskFreeSpaceExW : (FreeSpaceCall)Sys.GetDiskFreeSpaceExA;
  ULARGE_INTEGER available, total, free;
  bool known = false;
  // The folder need not exist yet: it and then each folder above it (with
  // its separator, so that a drive's root is "X:\") is asked until one
  // answers.  A network share's root, which the system wants with a
  // trailing "\", does not answer: its volume then does not say.
  u32 n = StrLen(path);
  char* folder = ask ? (char*)PlatAlloc(n + 1) : nullptr;
  if (folder) memcpy(folder, path, n + 1);
  while (folder && n && !known) {
    void* form;
    known = SystemPath(folder, &form) == kPathFits && ask(form, &available, &total, &free);
    PlatFree(form);
    do n--;
    while (n && !IsSeparator(folder[n - 1]));
    folder[n] = 0;
  }
  PlatFree(folder);
  // Windows 95 before OSR2 answers for a drive's root only ("X:\").
  if (!ask && path[0] && path[1] == ':') {
    char root[kDriveRootSize] = {path[0], ':', '\\', 0};
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
    known = GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters);
    available.QuadPart = (u64)freeClusters * sectorsPerCluster * bytesPerSector;
  }
  if (known) *bytes = available.QuadPart;
  return known;
}

bool PlatCreateFolder(const char* path) {
  void* form;
  bool made = SystemPath(path, &form) == kPathFits &&
              (WideSystem() ? (CreateFolderCall)Sys.CreateDirectoryW : (CreateFolderCall)CreateDirectoryA)(form, nullptr);
  PlatFree(form);
  return made;
}

u32 PlatDriveType(const char* root) { return GetDriveTypeA(root); }

bool PlatVolumeLabel(const char* root, char* label, u32 size) {
  // GetVolumeInformationA wants the root as "X:\".  The labels looked for
  // are ASCII ("PKBACK# 001").
  char volumeRoot[4] = {root[0], ':', '\\', 0};
  return GetVolumeInformationA(volumeRoot, label, size, nullptr, nullptr, nullptr, nullptr, 0) != 0;
}

u32 PlatGetEnv(const char* name, char* buffer, u32 size) {
  void* systemName = SystemText(name);
  u32 n = !systemName ? 0
          : WideSystem() ? Sys.GetEnvironmentVariableW((WCHAR*)systemName, SystemAnswer, kAnswerUnits)
                         : GetEnvironmentVariableA((char*)systemName, (char*)SystemAnswer, kAnswerUnits);
  PlatFree(systemName);
  return AnswerFromSystem(n, buffer, size);
}

u32 PlatWindowsFolder(char* buffer, u32 size) {
  u32 n = WideSystem() ? Sys.GetWindowsDirectoryW(SystemAnswer, kAnswerUnits)
                       : GetWindowsDirectoryA((char*)SystemAnswer, kAnswerUnits);
  return AnswerFromSystem(n, buffer, size);
}

u32 PlatCurrentFolder(char* buffer, u32 size) {
  u32 n = WideSystem() ? Sys.GetCurrentDirectoryW(kAnswerUnits, SystemAnswer)
                       : GetCurrentDirectoryA(kAnswerUnits, (char*)SystemAnswer);
  return AnswerFromSystem(n, buffer, size);
}

void* PlatAlloc(u32 size) { return (void*)LocalAlloc(LPTR, size); }

void PlatFree(void* block) {
  if (block) LocalFree((HLOCAL)block);
}

u32 PlatExpandEnv(const char* text, char* buffer, u32 size) {
  void* systemText = SystemText(text);
  u32 n = !systemText ? 0
          : WideSystem() ? Sys.ExpandEnvironmentStringsW((WCHAR*)systemText, SystemAnswer, kAnswerUnits)
                         : ExpandEnvironmentStringsA((char*)systemText, (char*)SystemAnswer, kAnswerUnits);
  PlatFree(systemText);
  // The system's answer counts the terminator, and so does this one.
  u32 answer = AnswerFromSystem(n, buffer, size);
  return answer && answer < size ? answer + 1 : answer;
}

u32 PlatFullPath(const char* path, char* buffer, u32 size) {
  void* systemPath = SystemText(path);
  u32 n = !systemPath ? 0
          : WideSystem() ? Sys.GetFullPathNameW((WCHAR*)systemPath, kAnswerUnits, SystemAnswer, nullptr)
                         : GetFullPathNameA((char*)systemPath, kAnswerUnits, (char*)SystemAnswer, nullptr);
  PlatFree(systemPath);
  return AnswerFromSystem(n, buffer, size);
}
