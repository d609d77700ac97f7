// Entry extraction: from a local entry that the walker has just read to a
// file or folder below the UnzipToFolder.
//
// The walker calls, for a file entry, BuildOutputPath, CreateFolders,
// ConfirmOverwrite, then (after the password check) ExtractEntry; for a
// directory entry BuildOutputPath and CreateFolders.  Every failure shows its message and
// unwinds (abort.h); nothing here returns an error code.
//
// Paths: the output path is UnzipToFolder, one "\", and the entry name
// without one leading separator, with every "/" turned into "\", all UTF-8.
// It must fit OutputPath and be a path the system takes (PlatCheckPath: the
// NT family's 32,767 units, Windows 9x's 259 characters of its code page),
// and so must the entry's temporary file beside it.  A path that does not is
// never cut or written past the buffer: the run ends with message 67 (too
// long) or 41 (not in the code page), before any folder of the entry is
// made.
//
// Folder creation walks the path one component at a time and creates what
// is missing.  Empty components (doubled separators) and "." components are
// passed over: they name a folder that is already on the way, and creating
// them would fail on a folder that exists.  The run remembers the last
// entry's folder (KnownFolder): a component whose path is that folder or one
// above it exists already and is not looked up again, so the entries of one
// folder cost no folder look-ups at all after the first.
//
// Data: ExtractEntry resets the per-entry stream state, creates the output
// file and moves the entry's bytes to it: a stored entry chunk by chunk as
// read, a deflated one through the InputStream and the Inflater, whose
// Window goes to the file each time it fills and once at the end, an LZMA
// one through the LZMA decoder, whose model and window (as large as the
// entry asks for) are allocated before the file is created and freed after
// the stream (entry_io.cpp reads and writes them).
//
// Entries land whole or not at all.  The output file is a new file under a
// temporary name in the entry's own folder (so that the final rename never
// crosses volumes); it gets the entry's DOS time and is judged by
// CommitEntry, which renames it to the entry's path only when every check
// passed, replacing a file of that name in the same step.  Whatever ends
// the entry early (a failed check, a read error, a full disk, an abort, a
// disk prompt given up) unwinds to the run's landing, which removes the
// temporary file; a file that had the entry's name stays as it was.  The
// entry counts in FilesUnzipped once it has its name.
#include "entry.h"

#include "../codec/crc32.h"
#include "../codec/inflate.h"
#include "../codec/lzma.h"
#include "../codec/streams.h"
#include "../container/container.h"
#include "../container/errors.h"
#include "../container/messages.h"
#include "../container/settings.h"
#include "../platform/ui_codes.h"
#include "../platform/ui_seam.h"
#include "landing.h"
#include "paths.h"
#include "state.h"

// Shows the status text unless the Meter is shown.
static void ShowStatusText();

// Gives the OutputFile the entry's DOS date and time, out-of-range fields clamped.
static void SetOutputFileTime();

EntryState Entry;

namespace {

static_assert(kEntryPathSize >= kPathSize, "OutputPath holds at least a folder path");
static_assert(kMaxEntryName < kEntryPathSize, "an entry name fits RawName");

const u32 kStatusTextSize = 512;   // "Unzipping " and a file name, cut to fit

// The entry's file as messages name it: its output path, or in a test
// (which builds none) its name.
const char* EntryFileName() { return Options.Command == COMMAND_TEST ? Entry.RawName : Entry.OutputPath; }

// UnzipToFolder, "\" unless it ends in a separator, and the name without one
// leading separator, into out (kEntryPathSize bytes), every "/" made a "\"
// (so that the folders a file and a folder entry name are spelled alike).
// False when the whole path did not fit; out then holds it cut to the buffer.
bool JoinTargetPath(char* out, const char* name) {
  StrCopy(out, kEntryPathSize, Container.UnzipToFolder);
  AppendBackslash(out, kEntryPathSize);
  if (IsSeparator(name[0])) name++;
  u32 needed = StrLen(out) + StrLen(name);
  StrAppend(out, kEntryPathSize, name);
  for (char* p = out; *p; p++)
    if (*p == '/') *p = '\\';
  return needed < kEntryPathSize;
}

// The component [p, end) needs no folder of its own.
bool IsPassOverComponent(const char* p, const char* end) {
  return p == end || (end - p == 1 && p[0] == '.');
}

// Passes over the server and share names of a network path.
char* SkipNetworkRoot(char* p) {
  p += 2;
  while (*p && !IsSeparator(*p)) p++;   // the server
  if (*p) p++;
  while (*p && !IsSeparator(*p)) p++;   // the share
  return p;
}

// [path, cut) is KnownFolder or a folder on its way.
bool IsKnownFolder(const char* path, const char* cut) {
  u32 n = (u32)(cut - path);
  const char* known = Entry.KnownFolder;
  for (u32 i = 0; i < n; i++)
    if (known[i] != path[i]) return false;   // also stops at the end of known
  return known[n] == 0 || IsSeparator(known[n]);
}

u16 Clamp(u16 value, u16 low, u16 high) { return value < low ? low : value > high ? high : value; }

}  // namespace

// Ends the run unless the system takes path, a file's output path, and the
// entry's temporary file beside it (whose name may be the longer one).  A
// path the code page cannot hold is named by the part that cannot be held,
// characters outside ASCII shown as "?".
static void CheckSystemPath(const char* path) {
  u32 result = PlatCheckPath(path);
  if (result == kPathFits) {
    u32 folderLength = (u32)(FileNamePart(path) - path);
    memcpy(Entry.TempPath, path, folderLength);
    StrCopy(Entry.TempPath + folderLength, kTempNameLength + 1, "~sfx0000.tmp");
    result = PlatCheckPath(Entry.TempPath);
    Entry.TempPath[0] = 0;
  }
  if (result == kPathTooLong) FailWithText(MSG_PATH_TOO_LONG, path);
  if (result == kPathNotInCodePage) {
    const char* named = PlatCheckPath(Container.UnzipToFolder) == kPathFits ? Entry.RawName
                                                                             : Container.UnzipToFolder;
    char* shown = Entry.TempPath;
    u32 n = 0;
    for (const u8* p = (const u8*)named; *p; p++)
      if (*p < 0x80 || (*p & 0xC0) != 0x80) shown[n++] = *p < 0x80 ? (char)*p : '?';
    shown[n] = 0;
    FailWithText(MSG_NAME_NOT_IN_CODE_PAGE, shown);
  }
}

void BuildOutputPath() {
  if (!JoinTargetPath(Entry.OutputPath, Entry.RawName)) FailWithText(MSG_PATH_TOO_LONG, Entry.OutputPath);
  CheckSystemPath(Entry.OutputPath);
}

// True when the drive letter at the start of path names an existing drive.
static bool DriveIsValid(const char* path) {
  char root[kDriveRootSize] = {path[0], ':', '\\', 0};
  return PlatDriveType(root) > 1;
}

void CreateFolders() {
  char* path = Entry.PathWork;
  StrCopy(path, kEntryPathSize, Entry.OutputPath);

  // A drive that holds the KnownFolder was checked earlier in this run.
  bool knownDrive = path[0] && path[1] == ':' && Entry.KnownFolder[0] == path[0] &&
                    Entry.KnownFolder[1] == ':';
  if (path[0] && path[1] == ':' && !knownDrive && !DriveIsValid(path)) {
    path[1] = 0;
    FailWithText(MSG_BAD_DRIVE, path);
  }

  char* p = path;
  if (path[0] == '\\' && path[1] == '\\') p = SkipNetworkRoot(path);
  if (IsSeparator(*p)) p++;

  // For a directory entry the end is the end of the path, so its own folder
  // is made too; for a file entry it is the start of the file name.
  const char* end = FileNamePart(path);
  while (p < end) {
    char* cut = p;
    while (*cut && !IsSeparator(*cut)) cut++;
    if (!IsPassOverComponent(p, cut)) {
      char separator = *cut;
      *cut = 0;
      bool bareDrive = cut - path == 2 && path[1] == ':';
      // Made first and looked for only when that fails: looking for a name
      // that does not exist yet costs a scan of the whole parent folder
      // on some systems.
      if (!bareDrive && !IsKnownFolder(path, cut)) {
        if (MakeFolder(path)) NoteFolderMade(path);
        else if (!PathExists(path, nullptr)) FailWithText(MSG_CANT_CREATE_FOLDER, path);
      }
      *cut = separator;
    }
    if (!*cut) break;
    p = cut + 1;
  }
  // Every folder up to end now exists.
  u32 folderLength = (u32)(end - path);
  while (folderLength > 0 && IsSeparator(path[folderLength - 1])) folderLength--;
  path[folderLength] = 0;
  StrCopy(Entry.KnownFolder, kEntryPathSize, path);
}

void ResetEntryState() {
  memset(&Entry, 0, sizeof Entry);
  Entry.OutputFile = kNoFile;
}

bool ConfirmOverwrite() {
  // A name this run already wrote (two entries that are one file on
  // Windows) is never replaced without asking.
  bool wrote = RunWroteFile(EntryFileName(), false);
  if (wrote && CurrentRun.OverwriteFiles) FailWithText(MSG_SAME_FILE_TWICE, EntryFileName());
  if (CurrentRun.OverwriteFiles) return true;
  if (!wrote && !PathExists(Entry.OutputPath, nullptr)) return true;
  i32 answer = CurrentRun.OverwriteForAll;
  if (!answer) {
    if (UiMeterShown()) UiRefreshMeter(true, MeterPosition());
    StrCopy(Entry.CurrentFileName, kEntryPathSize, Entry.OutputPath);
    answer = UiAskOverwrite(FormatBoxText(MessageText(MSG_OVERWRITE), Entry.OutputPath));
    if (answer == IDC_YES_TO_ALL || answer == IDC_NO_TO_ALL) CurrentRun.OverwriteForAll = answer;
  }
  if (answer == IDYES || answer == IDC_YES_TO_ALL) {
    // The file this run wrote under the name gives way to this entry.
    if (wrote) RunWroteFile(EntryFileName(), true);
    return true;
  }
  if (answer == IDNO || answer == IDC_NO_TO_ALL) return false;
  UnzipAbort(ABORT_CANCELLED);
}

// Creates the OutputFile under a temporary name in the entry's folder
// (TempPath).  A name that exists is passed over for the next one, so
// nothing that was there is ever opened.  May unwind (message 28, naming
// the entry's own path).  A test has no OutputFile: its sink only counts
// and checks.
static void CreateOutputFile() {
  const u32 kTempNameTries = 64;
  StrCopy(Entry.CurrentFileName, kEntryPathSize, EntryFileName());
  if (Options.Command == COMMAND_TEST) return;
  u32 folderLength = (u32)(FileNamePart(Entry.OutputPath) - Entry.OutputPath);
  memcpy(Entry.TempPath, Entry.OutputPath, folderLength);
  for (u32 tries = 0; tries < kTempNameTries; tries++) {
    FormatText(Entry.TempPath + folderLength, kTempNameLength + 1, "~sfx%04x.tmp",
               Entry.TempCounter++ & 0xFFFF);
    FileHandle file = PlatCreateNew(Entry.TempPath);
    if (file != kFileError) {
      Entry.OutputFile = file;
      return;
    }
  }
  Entry.TempPath[0] = 0;
  FailWithText(MSG_CANT_CREATE, Entry.OutputPath);
}

void ReleaseCodecMemory() {
  if (Entry.CodecMemory) PlatFree(Entry.CodecMemory);
  Entry.CodecMemory = nullptr;
}

// Reads an LZMA entry's header and allocates the model and window its
// stream needs, before the output file exists.  A header that is damaged
// leaves the entry without data (CommitEntry then refuses it); memory
// that cannot be had ends the run with message 64 and the amount needed.
static bool PrepareLzmaEntry(LzmaProperties* props, u64* outSize, u32* windowBytes) {
  if (!ReadLzmaHeader(props)) return false;
  // A descriptor entry may leave its uncompressed size to the descriptor:
  // then the stream's end marker ends it.
  bool sizeUnknown = Entry.EntryHasDescriptor && Entry.UncompressedSize == 0;
  *outSize = sizeUnknown ? kLzmaSizeUnknown : Entry.UncompressedSize;
  u32 modelBytes = LzmaModelBytes(*props);
  *windowBytes = LzmaWindowSize(*props, *outSize);
  u64 total = (u64)modelBytes + *windowBytes;
  if (total <= 0xFFFFFFFF) Entry.CodecMemory = PlatAlloc((u32)total);
  if (!Entry.CodecMemory) {
    u32 kib = (u32)((total + 1023) >> 10);
    ShowErrorAndAbort(FormatBoxText(MessageText(MSG_NO_MEMORY_FOR_ENTRY), EntryFileName(), kib));
  }
  return true;
}

void BeginOutputFile() {
  CreateOutputFile();
  ShowStatusText();
}

void DecodeEntryData(bool toFile) {
  ResetEntryStreams();
  bool hasData = Entry.EntryBytesLeft > 0;
  LzmaProperties props;
  u64 lzmaSize = 0;
  u32 windowBytes = 0;
  bool lzmaReady =
      hasData && Entry.LocalHeader.Method == kMethodLzma && PrepareLzmaEntry(&props, &lzmaSize, &windowBytes);
  if (toFile) CreateOutputFile();
  if (!hasData) return;
  if (toFile) ShowStatusText();
  // The codec's result is kept for CommitEntry, which judges the entry
  // (its code and CRC-32 first, so that a damaged stream is named as it
  // always was where they see it).
  static_assert(INFLATE_OK == 0 && LZMADEC_OK == 0, "one value for a stream that ended well");
  i32 result = 0;
  switch (Entry.LocalHeader.Method) {
    case kMethodStored:
      CopyStoredData();
      break;
    case kMethodDeflated:
      result = Inflate();
      break;
    case kMethodLzma:
      result = LZMADEC_BAD_DATA;
      if (lzmaReady) {
        u8* memory = (u8*)Entry.CodecMemory;
        result = LzmaDecode(props, (u16*)memory, memory + LzmaModelBytes(props), windowBytes, lzmaSize);
        ReleaseCodecMemory();
      }
      // A stream that stopped early leaves data behind: it is read and
      // dropped, so that an AES entry's code sees all of it.
      while (ReadEntryChunk(Input.InputBuffer, kChunkSize)) {
      }
      break;
    default:
      ShowErrorAndAbort(MessageText(MSG_BAD_METHOD));
  }
  Entry.StreamDamaged = result != 0;
}

void ExtractEntry() {
  Entry.Crc = kCrcStart;
  Entry.EntryBytesOut = 0;
  DecodeEntryData(true);
  if (Entry.OutputFile != kNoFile) SetOutputFileTime();
  CommitEntry();
  CurrentRun.FilesUnzipped++;
}

void CommitEntry() {
  // An AES entry's code is checked first: it tells a changed file from a
  // damaged one, and for version 2 it is the only check.
  if (Entry.AesStrength && !CheckAuthenticationCode()) FailWithText(MSG_BAD_CODE, Entry.CurrentFileName);
  u32 crc = ~Entry.Crc;
  if (Entry.AesVersion != kAesVersionNoCrc && crc != Entry.LocalHeader.Crc32) {
    u32 stored = Entry.LocalHeader.Crc32;
    ShowErrorAndAbort(FormatBoxText(MessageText(MSG_BAD_CRC), Entry.CurrentFileName, crc, stored));
  }
  // A stream that did not end exactly where its data does: the sizes the
  // decoder was given are wrong, even where the code or CRC-32 agrees.
  if (Entry.StreamDamaged) ShowErrorAndAbort(MessageText(MSG_DAMAGED));
  // Every check passed: the file waits for the run's pass of renames, or
  // takes its name at once, replacing what had it.  A test's sink has no
  // file; its name is remembered all the same, so that a test finds two
  // entries of one name as a run does.
  CloseOutputFile();
  bool test = Options.Command == COMMAND_TEST;
  if (!test && LandingAtEnd()) {
    ListWrittenFile(Entry.TempPath, Entry.OutputPath, false);
  } else {
    if (!test && !PlatReplaceFile(Entry.TempPath, Entry.OutputPath)) FailWithText(MSG_CANT_CREATE, Entry.OutputPath);
    Entry.TempPath[0] = 0;   // it has its name: nothing to discard
    ListWrittenFile("", EntryFileName(), true);
  }
  Entry.TempPath[0] = 0;
}

static void SetOutputFileTime() {
  u16 time = Entry.LocalHeader.DosTime;
  u16 date = Entry.LocalHeader.DosDate;
  u16 seconds = Clamp(time & 31, 0, 29);
  u16 minutes = Clamp((time >> 5) & 63, 0, 59);
  u16 hours = Clamp(time >> 11, 0, 23);
  u16 day = Clamp(date & 31, 1, 31);
  u16 month = Clamp((date >> 5) & 15, 1, 12);
  u16 year = date >> 9;
  PlatSetFileTime(Entry.OutputFile, (u16)(year << 9 | month << 5 | day),
                  (u16)(hours << 11 | minutes << 5 | seconds));
}

void FormatStatusText(char* buffer, u32 size) {
  FormatText(buffer, size, MessageText(MSG_UNZIPPING), FileNamePart(Entry.CurrentFileName));
}

static void ShowStatusText() {
  if (UiMeterShown()) return;   // the Meter paints the same text
  char text[kStatusTextSize];
  FormatStatusText(text, sizeof text);
  UiSetStatusLine(text);
}
