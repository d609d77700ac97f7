// The platform seam on Windows, with the KERNEL32 services that Windows 95
// already offered.  Files use the 16-bit-style handle calls (_lopen and
// friends), which answer with counts and HFILE_ERROR just as the portable
// core expects.
#include <windows.h>

#include "platform.h"
#include "replace_steps.h"
#include "system_calls_win32.h"

#include "../rt/utf8.h"

namespace {

// Wide-character paths, for entry names marked as UTF-8, through the
// run-time table (Windows 95 has none of these calls).
const u32 kWidePathSize = 1024;

bool Utf8PathsOn;

// The ANSI file calls that ReplaceInSteps runs on.
struct AnsiFileCalls {
  static bool Move(const char* from, const char* to) { return MoveFileA(from, to) != 0; }
  static bool Delete(const char* path) { return DeleteFileA(path) != 0; }
};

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

// The path as UTF-16 when UTF-8 paths are on and usable; false otherwise.
bool WidePath(const char* path, WCHAR* wide) {
  return Utf8PathsOn && Sys.WideFiles && Utf8ToUtf16(path, (u16*)wide, kWidePathSize) >= 0;
}

}  // namespace

FileHandle PlatOpenRead(const char* path, bool shareAll) {
  HFILE h = _lopen(path, OF_READ | (shareAll ? OF_SHARE_DENY_NONE : OF_SHARE_DENY_WRITE));
  return h == HFILE_ERROR ? kFileError : (FileHandle)h;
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

// The handle value serves as the HFILE, as _lcreat's does.
FileHandle PlatCreateNew(const char* path) {
  WCHAR wide[kWidePathSize];
  HANDLE file = WidePath(path, wide)
                    ? Sys.CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)
                    : CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? kFileError : (FileHandle)(INT_PTR)file;
}

bool PlatReplaceFile(const char* from, const char* to) {
  WCHAR wideFrom[kWidePathSize], wideTo[kWidePathSize];
  if (WidePath(from, wideFrom) && WidePath(to, wideTo))
    return Sys.MoveFileExW(wideFrom, wideTo, MOVEFILE_REPLACE_EXISTING) != 0;
  if (Sys.MoveFileExA && Sys.MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
  // Windows 9x, where MoveFileExA is missing or fails: MoveFileA refuses an
  // existing target, so the old file is set aside first and deleted last.
  return ReplaceInSteps<AnsiFileCalls>(from, to);
}

bool PlatDeleteFile(const char* path) {
  WCHAR wide[kWidePathSize];
  if (WidePath(path, wide)) return Sys.DeleteFileW(wide) != 0;
  return DeleteFileA(path) != 0;
}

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
// name, in bytes.  *widePath tells which of the two found holds.
bool FindItem(const char* path, WIN32_FIND_DATAW* found, bool* widePath) {
  WCHAR wide[kWidePathSize];
  *widePath = WidePath(path, wide);
  HANDLE search = *widePath ? Sys.FindFirstFileW(wide, found) : FindFirstFileA(path, (WIN32_FIND_DATAA*)found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

}  // namespace

bool PlatFindPath(const char* path, bool* isFolder, char* longName, u32 longNameSize) {
  WIN32_FIND_DATAW found;
  bool widePath;
  if (!FindItem(path, &found, &widePath)) return false;
  if (isFolder) *isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (longName && !widePath) StrCopy(longName, longNameSize, ((WIN32_FIND_DATAA*)&found)->cFileName);
  if (longName && widePath && !Utf16ToUtf8((const u16*)found.cFileName, longName, longNameSize) && longNameSize)
    longName[0] = 0;
  return true;
}

u32 PlatPathKind(const char* path) {
  WIN32_FIND_DATAW found;
  bool widePath;
  if (!FindItem(path, &found, &widePath)) return kPathNothing;
  if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return kPathFolder;
  return (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? kPathReadOnlyFile : kPathFile;
}

bool PlatMoveFile(const char* from, const char* to) {
  WCHAR wideFrom[kWidePathSize], wideTo[kWidePathSize];
  if (WidePath(from, wideFrom) && WidePath(to, wideTo)) return Sys.MoveFileExW(wideFrom, wideTo, 0) != 0;
  return MoveFileA(from, to) != 0;
}

bool PlatRemoveFolder(const char* path) {
  WCHAR wide[kWidePathSize];
  if (WidePath(path, wide)) return Sys.RemoveDirectoryW(wide) != 0;
  return RemoveDirectoryA(path) != 0;
}

bool PlatFreeSpace(const char* path, u64* bytes) {
  // The folder may not exist yet: its parents are asked in turn.
  char folder[MAX_PATH];
  StrCopy(folder, sizeof folder, path);
  for (;;) {
    ULARGE_INTEGER available, total, free;
    if (Sys.GetDiskFreeSpaceExA && Sys.GetDiskFreeSpaceExA(folder, &available, &total, &free)) {
      *bytes = available.QuadPart;
      return true;
    }
    char* name = (char*)FileNamePart(folder);
    if (name == folder) break;
    name[-1] = 0;
  }
  // Windows 95 before OSR2 answers for a drive's root only ("X:\").
  if (!Sys.GetDiskFreeSpaceExA && path[0] && path[1] == ':') {
    char root[kDriveRootSize] = {path[0], ':', '\\', 0};
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
    if (GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) {
      *bytes = (u64)freeClusters * sectorsPerCluster * bytesPerSector;
      return true;
    }
  }
  return false;
}

bool PlatCreateFolder(const char* path) {
  WCHAR wide[kWidePathSize];
  if (WidePath(path, wide)) return Sys.CreateDirectoryW(wide, nullptr) != 0;
  return CreateDirectoryA(path, nullptr) != 0;
}

u32 PlatDriveType(const char* root) { return GetDriveTypeA(root); }

bool PlatVolumeLabel(const char* root, char* label, u32 size) {
  // GetVolumeInformationA wants the root as "X:\".
  char volumeRoot[4] = {root[0], ':', '\\', 0};
  return GetVolumeInformationA(volumeRoot, label, size, nullptr, nullptr, nullptr, nullptr, 0) != 0;
}

u32 PlatGetEnv(const char* name, char* buffer, u32 size) {
  return GetEnvironmentVariableA(name, buffer, size);
}

u32 PlatWindowsFolder(char* buffer, u32 size) { return GetWindowsDirectoryA(buffer, size); }

u32 PlatCurrentFolder(char* buffer, u32 size) { return GetCurrentDirectoryA(size, buffer); }

void* PlatAlloc(u32 size) { return (void*)LocalAlloc(LPTR, size); }

void PlatFree(void* block) {
  if (block) LocalFree((HLOCAL)block);
}

// Through UTF-16, with KERNEL32 only; the bytes of a text keep their places
// as long as both code pages are single-byte or the same (the systems
// there are), and no byte past length is ever written.
void PlatOemToAnsi(char* text, u32 length) {
  WCHAR* wide = (WCHAR*)PlatAlloc(length * sizeof(WCHAR) + 2);
  if (!wide) return;
  int n = MultiByteToWideChar(CP_OEMCP, 0, text, (int)length, wide, (int)length);
  WideCharToMultiByte(CP_ACP, 0, wide, n, text, (int)length, nullptr, nullptr);
  PlatFree(wide);
}

const char* PlatCharNext(const char* p) {
  if (!*p) return p;
  return p + (IsDBCSLeadByte((BYTE)*p) && p[1] ? 2 : 1);
}

bool PlatUtf8PathsWork() { return Sys.WideFiles; }

void PlatSetUtf8Paths(bool on) { Utf8PathsOn = on; }

bool PlatUtf8Paths() { return Utf8PathsOn; }

bool PlatUtf8ToAnsi(const char* utf8, char* out, u32 size) {
  WCHAR wide[kWidePathSize], back[kWidePathSize];
  i32 n = Utf8ToUtf16(utf8, (u16*)wide, kWidePathSize);
  if (n < 0 || size == 0) return false;
  BOOL usedDefault = FALSE;
  int bytes = WideCharToMultiByte(CP_ACP, 0, wide, n + 1, out, (int)size, nullptr, &usedDefault);
  if (bytes <= 0 || usedDefault) return false;
  // A best-fit mapping ("a" for "a with macron") would name another file:
  // only a conversion that comes back unchanged is exact.
  int units = MultiByteToWideChar(CP_ACP, 0, out, -1, back, (int)kWidePathSize);
  if (units != n + 1) return false;
  for (i32 i = 0; i < n; i++)
    if (back[i] != wide[i]) return false;
  return true;
}

bool PlatAnsiToUtf8(const char* ansi, char* out, u32 size) {
  WCHAR wide[kWidePathSize];
  if (size) out[0] = 0;
  if (MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, (int)kWidePathSize) <= 0) return false;
  return Utf16ToUtf8((const u16*)wide, out, size);
}
