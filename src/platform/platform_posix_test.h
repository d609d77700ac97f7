// Test controls of the POSIX platform: how drive letters, network paths and
// the Windows folder map onto the host, and fault injection.
#pragma once

#include "platform.h"

// Maps drive letter (A to Z) to a host folder with a GetDriveTypeA answer;
// a null folder removes the mapping.  The volume label of a mapped drive is
// read from the file .windows-label in its folder, fresh on every call.
void PosixMapDrive(char letter, const char* hostFolder, u32 driveType);
// Maps network paths \\server\share\... to hostFolder/server/share/...
void PosixMapNetwork(const char* hostFolder);
void PosixSetWindowsFolder(const char* path);
// From now on writes succeed for budget more bytes in all, then fall short;
// a negative budget switches the fault off.
void PosixLimitWrites(i64 budget);
// Stands for Windows 9x with the Latin-1 code page: paths are converted to
// it (a path it cannot hold is refused, and PlatCheckPath says so), ANSI
// texts are Latin-1, and paths hold at most 259 characters.
void PosixSetLatin1Only(bool on);
// PlatCheckPath answers kPathTooLong for a path of more than bytes bytes
// (0: no limit), as a system with that limit would.
void PosixSetPathLimit(u32 bytes);
// Stands for Windows 9x in PlatReplaceFile (on) or not (off): a rename
// refuses a target that exists, so a file is replaced in steps
// (ReplaceInSteps); with failStepAt non-negative, the step (a rename or a
// delete, counted from 0 from this call on) with that number fails.
void PosixSetNoReplaceRename(bool on, i32 failStepAt);
// From now on, the call of PlatMoveFile or PlatDeleteFile with number at
// (counted from 0 from this call on) fails; a negative at fails none.
// PosixFileCalls answers how many such calls were made since.
void PosixFailFileCall(i32 at);
u32 PosixFileCalls();
// What PlatFreeSpace answers from now on: bytes free, or, with known
// false, that the volume does not say; PosixResetPlatform goes back to the
// host's own figure.
void PosixSetFreeSpace(bool known, u64 bytes);
// What PlatUserLanguage answers (a Windows language id; 0: 0x0409), and
// the texts block PlatTextsBlock answers (empty: none), kept as a copy.
void PosixSetLanguage(u16 language);
void PosixSetTextsBlock(const u8* data, u32 size);
// Removes every mapping and fault.
void PosixResetPlatform();
// The host path a Windows path stands for (for tests that inspect files).
void PosixHostPath(const char* path, char* out, u32 size);
// A console present (the default: PlatConsoleWrite collects its text, read
// back with PosixConsoleText) or absent (PlatConsoleWrite answers false).
void PosixSetConsole(bool present);
const char* PosixConsoleText();
// The next tries calls of PlatRemoveTree cannot remove the file at path
// (a Windows path, as the program names it), as if something held it open.
void PosixHoldFile(const char* path, u32 tries);
// The milliseconds PlatSleep was asked to wait for in all (it does not wait).
u32 PosixSleptMs();
// The calls of PlatFindPath since the last reset.
u32 PosixFindCalls();
// The options of the last PlatRunProgram.
u32 PosixLastRunOptions();
// An elevated process, whose private folders read back as privateResult.
void PosixSetElevated(bool elevated, u32 privateResult);
