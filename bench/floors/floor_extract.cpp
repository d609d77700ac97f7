// The floor of the whole-extraction benchmark: the least a Windows program
// must do to put a stored zip's files on disk, so that the stub's time can be
// read against what the system itself costs under the same Wine.
//
//     floor-extract.exe ARCHIVE FOLDER [rename]
//
// Same work as the stub (same bytes in and out, each CRC-32 computed and
// compared) with the fewest system calls:
//   - no C runtime: the program starts at ProgramEntry and imports KERNEL32
//     only;
//   - the central directory in one read; the entries' data through a 1 MiB
//     read-ahead window over the archive, so that small files cost no read
//     of their own;
//   - per file: CreateFileW (CREATE_ALWAYS into a folder the run made),
//     WriteFile, SetFileTime on the open handle, CloseHandle; a file larger
//     than the window is copied in 1 MiB reads and writes;
//   - each folder made once (a folder entry, or the parents of a file when
//     they differ from the last one made);
//   - with a third argument ("rename"), each file is written under a
//     temporary name in its folder and then given its name with MoveFileExW,
//     as the stub does so that no file is ever half-written under its own
//     name: the difference between the two floors is what that rename costs.
// Only stored, unencrypted entries with ASCII names are handled: the floor
// measures I/O, not decoding.  Exit code 0 when every file was written and
// its CRC matched, 1 otherwise.
#include <windows.h>

namespace {

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;

const u32 kWindow = 1 << 20;          // read-ahead window and copy piece
const u32 kEndRecord = 22;            // end of central directory record
const u32 kTailRead = 65535 + kEndRecord;
const u32 kCentralHeader = 46;
const u32 kLocalHeader = 30;
const u32 kPathRoom = 1024;

u32 CrcTable[4][256];

void BuildCrcTables() {
  for (u32 n = 0; n < 256; n++) {
    u32 c = n;
    for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    CrcTable[0][n] = c;
  }
  for (u32 n = 0; n < 256; n++)
    for (int t = 1; t < 4; t++)
      CrcTable[t][n] = (CrcTable[t - 1][n] >> 8) ^ CrcTable[0][CrcTable[t - 1][n] & 0xFF];
}

u32 Crc32(u32 crc, const u8* p, u32 n) {
  crc = ~crc;
  for (; n >= 4; n -= 4, p += 4) {
    crc ^= (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
    crc = CrcTable[3][crc & 0xFF] ^ CrcTable[2][(crc >> 8) & 0xFF] ^
          CrcTable[1][(crc >> 16) & 0xFF] ^ CrcTable[0][crc >> 24];
  }
  while (n--) crc = (crc >> 8) ^ CrcTable[0][(crc ^ *p++) & 0xFF];
  return ~crc;
}

u32 Get16(const u8* p) { return (u32)p[0] | (u32)p[1] << 8; }
u32 Get32(const u8* p) { return Get16(p) | Get16(p + 2) << 16; }

HANDLE Archive;
u8* Window;           // kWindow bytes of the archive from WindowStart
u32 WindowStart;
u32 WindowLength;

bool ReadAt(u32 offset, u8* into, u32 length) {
  DWORD got = 0;
  LONG high = 0;
  return SetFilePointer(Archive, (LONG)offset, &high, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
         ReadFile(Archive, into, length, &got, 0) && got == length;
}

// The archive's bytes [offset, offset + length) through the window, which
// is refilled from offset when they are not all in it; 0 if they cannot be.
const u8* View(u32 offset, u32 length) {
  if (offset >= WindowStart && offset - WindowStart + length <= WindowLength)
    return Window + (offset - WindowStart);
  if (length > kWindow) return 0;
  DWORD got = 0;
  LONG high = 0;
  if (SetFilePointer(Archive, (LONG)offset, &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !ReadFile(Archive, Window, kWindow, &got, 0) || got < length)
    return 0;
  WindowStart = offset;
  WindowLength = got;
  return Window;
}

bool WriteAll(HANDLE file, const u8* data, u32 length) {
  DWORD put = 0;
  return length == 0 || (WriteFile(file, data, length, &put, 0) && put == length);
}

// The command line's first count arguments after the program's name (false
// when there are fewer); quotes group blanks, nothing else is special.
bool SplitArguments(wchar_t* line, wchar_t** args, int count) {
  int found = -1;
  wchar_t* p = line;
  while (found < count) {
    while (*p == L' ' || *p == L'\t') p++;
    if (!*p) return false;
    bool quoted = *p == L'"';
    if (quoted) p++;
    wchar_t* start = p;
    while (*p && (quoted ? *p != L'"' : (*p != L' ' && *p != L'\t'))) p++;
    if (*p) *p++ = 0;
    if (found >= 0) args[found] = start;
    found++;
  }
  return true;
}

wchar_t Path[kPathRoom];
u32 RootLength;               // Path starts with the output folder and a backslash
wchar_t Made[kPathRoom];      // the last folder made, and its parents
u32 MadeLength;
bool Rename;                  // write under Temp, then rename to Path
wchar_t Temp[kPathRoom + 16];

// Puts name after the root, '/' turned into '\\'; false if it does not fit
// or is not plain ASCII.
bool SetName(const u8* name, u32 length) {
  if (RootLength + length >= kPathRoom) return false;
  for (u32 i = 0; i < length; i++) {
    if (name[i] >= 0x80 || name[i] == 0 || name[i] == ':') return false;
    Path[RootLength + i] = name[i] == '/' ? L'\\' : (wchar_t)name[i];
  }
  Path[RootLength + length] = 0;
  return true;
}

// Makes the folder Path[0, end) and those of its parents that are not the
// last folder made or one of its parents.
void MakeFolders(u32 end) {
  u32 same = 0;
  while (same < end && same < MadeLength && Path[same] == Made[same]) same++;
  for (u32 i = RootLength + 1; i <= end; i++) {
    if (i != end && Path[i] != L'\\') continue;
    if (i <= same && (i == MadeLength || Made[i] == L'\\')) continue;
    wchar_t keep = Path[i];
    Path[i] = 0;
    CreateDirectoryW(Path, 0);
    Path[i] = keep;
  }
  for (u32 i = 0; i < end; i++) Made[i] = Path[i];
  MadeLength = end;
}

bool Extract() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(Archive, &size) || size.QuadPart < kEndRecord || size.QuadPart >= 0xFFFFFFFFu)
    return false;
  u32 total = (u32)size.QuadPart;
  u32 tail = total < kTailRead ? total : kTailRead;
  if (!ReadAt(total - tail, Window, tail)) return false;
  const u8* end = 0;
  for (u32 i = tail - kEndRecord + 1; i-- > 0;)
    if (Get32(Window + i) == 0x06054b50) {
      end = Window + i;
      break;
    }
  if (!end) return false;
  u32 count = Get16(end + 10);
  u32 centralSize = Get32(end + 12);
  u32 centralOffset = Get32(end + 16);
  if (centralOffset > total || centralSize > total - centralOffset) return false;
  u8* central = (u8*)VirtualAlloc(0, centralSize + 1, MEM_COMMIT, PAGE_READWRITE);
  if (!central || !ReadAt(centralOffset, central, centralSize)) return false;
  WindowLength = 0;

  const u8* record = central;
  const u8* centralEnd = central + centralSize;
  for (u32 e = 0; e < count; e++) {
    if ((u32)(centralEnd - record) < kCentralHeader || Get32(record) != 0x02014b50) return false;
    u32 flags = Get16(record + 8), method = Get16(record + 10);
    u32 crc = Get32(record + 16), length = Get32(record + 20);
    u32 nameLength = Get16(record + 28);
    u32 skip = kCentralHeader + nameLength + Get16(record + 30) + Get16(record + 32);
    u32 local = Get32(record + 42);
    if ((u32)(centralEnd - record) < skip || (flags & 1) || method != 0 ||
        Get32(record + 24) != length)
      return false;
    const u8* name = record + kCentralHeader;
    record += skip;
    if (!SetName(name, nameLength)) return false;
    u32 pathEnd = RootLength + nameLength;
    if (nameLength && name[nameLength - 1] == '/') {
      MakeFolders(pathEnd - 1);
      continue;
    }
    u32 folderEnd = pathEnd;
    while (folderEnd > RootLength && Path[folderEnd - 1] != L'\\') folderEnd--;
    if (folderEnd > RootLength) MakeFolders(folderEnd - 1);

    const u8* header = View(local, kLocalHeader);
    if (!header || Get32(header) != 0x04034b50) return false;
    u32 data = local + kLocalHeader + Get16(header + 26) + Get16(header + 28);
    if (Rename) {
      const wchar_t kTempName[] = L"~floor.tmp";
      for (u32 i = 0; i < folderEnd; i++) Temp[i] = Path[i];
      for (u32 i = 0; i < sizeof kTempName / sizeof kTempName[0]; i++) Temp[folderEnd + i] = kTempName[i];
    }
    HANDLE file = CreateFileW(Rename ? Temp : Path, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) return false;
    u32 sum = 0;
    bool ok = true;
    if (length <= kWindow) {
      const u8* bytes = View(data, length);
      ok = bytes && WriteAll(file, bytes, length);
      if (ok) sum = Crc32(0, bytes, length);
    } else {
      // One big file: a plain copy loop in window-sized pieces.
      u32 left = length;
      LONG high = 0;
      ok = SetFilePointer(Archive, (LONG)data, &high, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
      while (ok && left) {
        u32 piece = left < kWindow ? left : kWindow;
        DWORD got = 0;
        ok = ReadFile(Archive, Window, piece, &got, 0) && got == piece && WriteAll(file, Window, piece);
        if (ok) sum = Crc32(sum, Window, piece);
        left -= piece;
      }
      WindowLength = 0;
    }
    FILETIME local_time, utc;
    if (ok && DosDateTimeToFileTime((WORD)Get16(record - skip + 14), (WORD)Get16(record - skip + 12),
                                    &local_time) &&
        LocalFileTimeToFileTime(&local_time, &utc))
      SetFileTime(file, 0, 0, &utc);
    CloseHandle(file);
    if (!ok || sum != crc) return false;
    if (Rename && !MoveFileExW(Temp, Path, MOVEFILE_REPLACE_EXISTING)) return false;
  }
  return true;
}

}  // namespace

extern "C" void __stdcall ProgramEntry() {
  BuildCrcTables();
  wchar_t* args[3] = {0, 0, 0};
  UINT code = 1;
  if (SplitArguments(GetCommandLineW(), args, 3) || args[1]) {
    Rename = args[2] != 0;
    u32 n = 0;
    while (args[1][n] && n + 2 < kPathRoom) Path[n] = args[1][n], n++;
    if (n && Path[n - 1] != L'\\') Path[n++] = L'\\';
    RootLength = n;
    Window = (u8*)VirtualAlloc(0, kWindow, MEM_COMMIT, PAGE_READWRITE);
    Archive = CreateFileW(args[0], GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, 0);
    if (Window && Archive != INVALID_HANDLE_VALUE && Extract()) code = 0;
  }
  ExitProcess(code);
}
