// The process entry and the system's part of start-up.
//
// ProgramEntry cuts the program name off the command line and hands the rest
// to SfxMain, which makes the system calls start-up needs (the current
// folder, the error mode, the version, the table of functions looked up at
// run time with the DLL search order, the program's own path) and then runs
// the portable start-up sequence (startup.cpp).  The window side (USER32 and
// GDI32, fonts, cursors, the Meter's window class) is set up by
// StartWindows when the first window is about to be shown, so that a run
// that shows none never loads it.  The main dialog runs from here
// (UiRunMainDialog) when the portable unattended code (app/unattended.cpp)
// asks for it.
#include <windows.h>

#include "../app/cmdline.h"
#include "../app/startup.h"
#include "../container/container.h"
#include "../container/messages.h"
#include "../container/settings.h"
#include "../extract/paths.h"
#include "../platform/system_calls_win32.h"
#include "../platform/ui_seam.h"
#include "ui.h"

namespace {

const u32 kModulePathSize = 512;
const DWORD kErrorMode = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;  // 0x8001

bool NeedsSubstituteFont(UINT codePage) {
  return codePage == 874 || codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

void PrepareFonts() {
  Ui.UseSubstituteFont = NeedsSubstituteFont(GetACP());
  if (!Ui.UseSubstituteFont) return;
  LOGFONTA font;
  memset(&font, 0, sizeof font);
  font.lfHeight = 14;
  font.lfCharSet = 128;
  font.lfClipPrecision = 0x12;
  font.lfQuality = 2;
  font.lfPitchAndFamily = 2;
  StrCopy(font.lfFaceName, sizeof font.lfFaceName, "Helv");
  Ui.SubstituteFont = CreateFontIndirectA(&font);
}

// Makes the program's folder the current directory.
void EnterProgramFolder() {
  char path[kModulePathSize];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  char* cut = nullptr;
  for (char* p = path; *p; p++)
    if (*p == '\\') cut = p;
  if (!cut) return;  // a path without a folder leaves the current directory alone
  *cut = 0;
  SetCurrentDirectoryA(path);
}

// ArchivePath: the program's full path with the long form of its file name.
void FindArchivePath() {
  char* path = Container.ArchivePath;
  DWORD n = GetModuleFileNameA(nullptr, path, kPathSize);
  path[kPathSize - 1] = 0;
  if (n == 0) return;
  char longName[MAX_PATH];
  if (!PlatFindPath(path, nullptr, longName, sizeof longName)) return;
  char* namePart = (char*)FileNamePart(path);
  u32 room = kPathSize - (u32)(namePart - path);
  if (StrLen(longName) < room) StrCopy(namePart, room, longName);
}

}  // namespace

void StartWindows() {
  if (Ui.WindowsStarted) return;
  Ui.WindowsStarted = true;
  LoadWindowCalls();
  PrepareFonts();
  Ui.WaitCursor = LoadCursorA(nullptr, (LPCSTR)IDC_WAIT);
  Ui.ArrowCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
  RegisterMeterClass(Ui.AppInstance);
}

i32 UiRunMainDialog(bool* unzipped) {
  StartWindows();
  Ui.ExitCode = EXIT_DONE;
  Ui.Unzipped = false;
  INT_PTR result = -1;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kMainTemplateCopy);
  void* copy = block ? GlobalLock(block) : nullptr;
  if (copy) {
    // The template sits at an arbitrary offset of the table; the dialog
    // manager wants it on a 4-byte boundary, so it is copied into a block of
    // its own (never reading past the table).
    const u8* source = (const u8*)MessageText(MAIN_DIALOG_SLOT);
    u32 available = kMessageWorkSize - (u32)(source - MessageTable);
    memcpy(copy, source, available < kMainTemplateCopy ? available : kMainTemplateCopy);
    result = DialogBoxIndirectParamA(Ui.AppInstance, (LPCDLGTEMPLATEA)copy, nullptr, MainDialogProc, 0);
    GlobalUnlock(block);
  }
  if (block) GlobalFree(block);
  // The dialog is gone; later boxes have no owner.
  Ui.MainDialogHandle = nullptr;
  // The dialog ends only with EndDialog(1); -1 means it was never created.
  if (result == -1) return -1;
  *unzipped = Ui.Unzipped;
  return Ui.ExitCode;
}

int SfxMain(HINSTANCE instance, int unused1, char* commandTail, int unused2) {
  EnterProgramFolder();
  Ui.AppInstance = instance;
  SetErrorMode(kErrorMode);
  DWORD version = GetVersion();
  Ui.Version4OrLater = IsVersion4OrLater(version);
  LoadSystemCalls();
  FindArchivePath();

  i32 exitCode = RunStartup(commandTail, version);

  ReleaseSystemCalls();
  return exitCode;
}

extern "C" RT_EXTERNAL void __stdcall ProgramEntry() {
  char* tail = CommandTailOf(GetCommandLineA());
  ExitProcess((UINT)SfxMain(GetModuleHandleA(nullptr), 0, tail, 0));
}
