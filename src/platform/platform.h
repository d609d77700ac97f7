// The platform seam: every file-system and system service the portable core
// uses.  platform_win32.cpp implements it on Windows with the KERNEL32 calls
// that Windows 95 already had; platform_posix.cpp implements it on the build
// host so that the whole extraction runs in native tests.
//
// Conventions shared by both sides:
// - Paths are UTF-8 texts (see Texts below) with "\" (and "/") as separators.  The POSIX side
//   maps a drive letter ("C:") to a host folder from a table that tests fill,
//   and a path without a drive letter is relative to the current folder.
// - A file handle is a small positive integer; kNoFile (0) means no file and
//   kFileError (-1) is what a failed open or create returns.
// - Read and write return a count, seek a position, or -1 on failure.
//   Positions are 64-bit: an archive may reach past 4 GiB.
// - Memory blocks are zero-filled.
// - No function here unwinds: failures are answered, never aborted.
#pragma once

#include "../rt/rt.h"

typedef i32 FileHandle;
const FileHandle kNoFile = 0;
const FileHandle kFileError = -1;
const u32 kDriveRootSize = 4;   // "X:\" and the terminator

enum SeekOrigin { kSeekSet = 0, kSeekCurrent = 1, kSeekEnd = 2 };

// Files.  OpenRead denies other writers unless shareAll is set.
FileHandle PlatOpenRead(const char* path, bool shareAll);
i32 PlatRead(FileHandle file, void* buffer, u32 count);
i64 PlatSeek(FileHandle file, i64 offset, SeekOrigin origin);
i32 PlatWrite(FileHandle file, const void* data, u32 count);
void PlatClose(FileHandle file);
// Sets creation, access and write time from a DOS date and time taken as
// local time.  The fields are used as given (callers clamp them).
void PlatSetFileTime(FileHandle file, u16 dosDate, u16 dosTime);
// The same from a time in seconds since 1970 (UTC) and 100 ns units within
// the second.
void PlatSetFileTimeUtc(FileHandle file, u64 seconds, u32 ticks);

// Output files that land whole.  An entry is written to a new file under a
// temporary name in its own folder and takes its real name only after its
// checks passed; a file that was there before is replaced by that one rename
// or, when the entry fails, left untouched while the temporary file goes.
//
// PlatCreateNew creates path as a new, empty, normal file for writing; it
// never opens or truncates anything that exists (kFileError then, as for
// any other failure).
FileHandle PlatCreateNew(const char* path);
// Gives the closed file from the name to, replacing a file named to.  On the
// NT family (and the POSIX host) that is one rename that replaces: to names
// either the old file or the new one at every moment.  Windows 9x has no
// such call: the old file is set aside under a name of its own, the new one
// moved in and the old one deleted last, each step undone when a later one
// fails (ReplaceInSteps, replace_steps.h).  False when the file could not
// take the name; to then names what it named before, unchanged, and from
// is still there.  A folder or a read-only file named to is never removed.
bool PlatReplaceFile(const char* from, const char* to);
// Removes a file; false when it could not.
bool PlatDeleteFile(const char* path);
// Gives the closed file (or an empty folder) from the name to; false, with
// nothing changed, when anything is named to or the move fails (a file in
// use).  Never replaces.  The run's pass of renames is made of these.
bool PlatMoveFile(const char* from, const char* to);
// What a path names.
enum : u32 { kPathNothing = 0, kPathFile = 1, kPathReadOnlyFile = 2, kPathFolder = 3 };
u32 PlatPathKind(const char* path);
// Removes an empty folder; false when it could not (not empty, in use).
bool PlatRemoveFolder(const char* path);
// The bytes free for this program on the volume that holds path (which
// need not exist yet: its nearest existing folder is asked).  False when
// the system does not say.
bool PlatFreeSpace(const char* path, u64* bytes);

// Looks a path up.  Returns false when nothing is found.  When found and
// isFolder is given, it receives whether the item is a folder; when longName
// is given (longNameSize bytes), it receives the item's long file name.
bool PlatFindPath(const char* path, bool* isFolder, char* longName, u32 longNameSize);
// Creates one folder; true on success.
bool PlatCreateFolder(const char* path);

// Drives.  root is "X:\".  DriveType answers like GetDriveTypeA: 0 unknown,
// 1 no root folder, 2 removable, 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk.
u32 PlatDriveType(const char* root);
// Reads the volume label of root into label (size bytes); false on failure.
bool PlatVolumeLabel(const char* root, char* label, u32 size);

// Environment and folders.  Each answers like its Win32 counterpart: the
// length copied (without terminator) when it fits, the size needed (with
// terminator) when it does not (the buffer is then left alone), 0 on failure.
u32 PlatGetEnv(const char* name, char* buffer, u32 size);
u32 PlatWindowsFolder(char* buffer, u32 size);
u32 PlatCurrentFolder(char* buffer, u32 size);
// Expands %NAME% variables of text into buffer; answers like
// ExpandEnvironmentStringsA: the size needed with the terminator (more than
// size when it did not fit), 0 on failure.
u32 PlatExpandEnv(const char* text, char* buffer, u32 size);
// The full form of path (relative to the current folder) into buffer;
// answers like PlatGetEnv.
u32 PlatFullPath(const char* path, char* buffer, u32 size);
// A number that differs between processes and between calls of one
// process (a seed for names that must not collide).
u32 PlatUniqueNumber();

// Folders made by the program.
// Removes folder with everything in it, links removed as links and never
// followed.  True when the folder is gone; otherwise leftOver (size bytes)
// receives the path of one item that is still there.
bool PlatRemoveTree(const char* folder, char* leftOver, u32 size);
// True when the program runs with an elevated token (Windows Vista and
// later); false on systems without one.
bool PlatElevated();
// Creates a folder that only administrators and the system can change:
// owner Administrators, a protected access list (nothing inherited) that
// allows Administrators and SYSTEM alone.  The access list is read back
// before the answer: kPrivateMade only when the folder is made and reads
// back so.  kPrivateUnsupported: the folder kept no access list at all (a
// system or volume without them, where no folder can be private);
// kPrivateFailed: anything else.  A folder made that is not kPrivateMade is
// removed again.
enum : u32 { kPrivateMade = 0, kPrivateUnsupported = 1, kPrivateFailed = 2 };
u32 PlatCreatePrivateFolder(const char* path);
// Waits about this many milliseconds.
void PlatSleep(u32 milliseconds);

// The console of the caller: writes text (no line break added) to the
// standard error handle the program was given (with standardOutput, the
// standard output handle), else to the console of the process that started
// it.  False when there is neither.
bool PlatConsoleWrite(const char* text, bool standardOutput);

// Starting a program.  program is a full path,
// arguments the rest of its command line as written (may be empty, shorter
// than kRunArgumentsSize); folder becomes its current folder.  The system
// never searches for program.  Options:
const u32 kRunArgumentsSize = 1024;
enum : u32 {
  kRunWait = 1,          // wait for the program and every process it starts to end
  kRunHidden = 2,        // no window at all
  kRunShareConsole = 4,  // the caller's console and standard handles, when it has any
};
// True when the program started; with kRunWait, *exitCode is its exit code
// (2 when it cannot be read), else 0.  The POSIX side runs program as a
// shell script, for tests.
bool PlatRunProgram(const char* program, const char* arguments, const char* folder, u32 options,
                    u32* exitCode);

// Zero-filled memory from the process heap; null when none is left.
void* PlatAlloc(u32 size);
void PlatFree(void* block);

// Texts.  The program's one text type is UTF-8: every text that crosses
// this seam (paths, variables, the console's text) is UTF-8, and so are the
// texts the seam answers.  Windows converts at its edge: the NT family takes
// UTF-16 through the wide-character calls (files and folders through "\\?\"
// paths, so that their length is not bound to 260 characters), Windows 9x
// its ANSI code page, which cannot hold every text.
//
// The UTF-8 form of a text in the system's ANSI code page (an entry name
// that is not marked UTF-8, the texts of a file whose builder did not mark
// them): a terminated text of at most size bytes; false when it does not fit.
bool PlatAnsiToUtf8(const char* ansi, char* out, u32 size);
// The other way (a password for keys that earlier builds made from its ANSI
// bytes): false when the code page cannot hold the text exactly or the
// result does not fit.
bool PlatUtf8ToAnsi(const char* utf8, char* out, u32 size);
// Whether path can be given to the file calls above: kPathFits, or
// kPathTooLong when it is longer than the system takes (32,767 UTF-16 units
// in its "\\?\" form on the NT family, 259 characters on Windows 9x), or
// kPathNotInCodePage when the ANSI code page of Windows 9x cannot hold it
// exactly.  The POSIX side takes any path unless a test says otherwise.
enum : u32 { kPathFits = 0, kPathTooLong = 1, kPathNotInCodePage = 2 };
u32 PlatCheckPath(const char* path);
// Whether the system can show the text as it is: always on the NT family;
// on Windows 9x when the ANSI code page holds every character of it.
bool PlatCanShowText(const char* utf8);

// The user's language, a Windows language id: the user-interface language
// where the system has one (Windows 2000 and later), else the language of
// the user's locale.
u16 PlatUserLanguage();
// The program's texts block (container/texts.h), the resource of its own
// image of that type and id: *data and *size, or false when the file
// carries none.
const u32 kTextsResourceType = 10;  // RT_RCDATA
const u32 kTextsResourceId = 1;
bool PlatTextsBlock(const u8** data, u32* size);
