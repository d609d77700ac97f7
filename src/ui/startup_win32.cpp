// The process entry and the system's part of start-up.
//
// ProgramEntry calls SfxMain, which makes the system calls start-up needs
// (the error mode, the version, the table of functions looked up at run
// time with the DLL search order, the program's own path, the current
// folder, the command line as UTF-8 without the program name) and then runs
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
#include "../platform/text_win32.h"
#include "../rt/long_path.h"
#include "../platform/ui_seam.h"
#include "ui.h"
#include "wide_text.h"

namespace {

// Start-up's texts from the system are read into memory of kPathSize bytes
// (room for a path of any length in its wide form and in UTF-8).
const u32 kScratchUnits = kPathSize / sizeof(WCHAR);
static_assert(kScratchUnits > kMaxSystemPathUnits, "the scratch holds any path in its wide form");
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

// ArchivePath: the program's full path with the long form of its file name,
// as UTF-8, from the wide call on the NT family (any path, any characters).
void FindArchivePath(WCHAR* scratch) {
  char* path = Container.ArchivePath;
  DWORD n = WideSystem() ? Sys.GetModuleFileNameW(nullptr, scratch, kScratchUnits)
                         : GetModuleFileNameA(nullptr, (char*)scratch, kScratchUnits);
  if (n == 0 || n >= kScratchUnits || AnswerSystemText(scratch, path, kPathSize) >= kPathSize) {
    path[0] = 0;
    return;
  }
  char* longName = (char*)scratch;  // the wide text is no longer needed
  if (!PlatFindPath(path, nullptr, longName, kPathSize)) return;
  char* namePart = (char*)FileNamePart(path);
  u32 room = kPathSize - (u32)(namePart - path);
  if (StrLen(longName) < room) StrCopy(namePart, room, longName);
}

// Makes the program's folder the current directory.
void EnterProgramFolder(WCHAR* scratch) {
  char* folder = (char*)scratch;
  StrCopy(folder, kPathSize, Container.ArchivePath);
  char* cut = (char*)FileNamePart(folder);
  // A path without a folder leaves the current directory alone.
  if (cut == folder) return;
  cut[-1] = 0;
  if (cut - 1 == folder + 2 && folder[1] == ':') StrCopy(cut - 1, 2, "\\");  // a drive's root keeps its "\"
  void* form = SystemText(folder);
  if (form) WideSystem() ? Sys.SetCurrentDirectoryW((WCHAR*)form) : SetCurrentDirectoryA((char*)form);
  PlatFree(form);
}

// The command line as UTF-8 (the wide one on the NT family), in memory of
// its own, which lasts the process; null when none could be had.
char* CommandLineText() {
  void* line = WideSystem() ? (void*)Sys.GetCommandLineW() : (void*)GetCommandLineA();
  u32 size = AnswerSystemText(line, nullptr, 0);
  char* text = size ? (char*)PlatAlloc(size) : nullptr;
  if (text && AnswerSystemText(line, text, size) >= size) text[0] = 0;
  return text;
}

// The main dialog's template sits at an arbitrary offset of the message
// table; the dialog manager wants it on a 4-byte boundary, so it is copied
// into a block of its own (never reading past the table).
void CopyMainTemplate(u8* block) {
  const u8* source = (const u8*)MessageText(MAIN_DIALOG_SLOT);
  u32 available = kMessageWorkSize - (u32)(source - MessageTable);
  memcpy(block, source, available < kMainTemplateCopy ? available : kMainTemplateCopy);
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
  INT_PTR result = RunDialogFrom(CopyMainTemplate, kMainTemplateCopy, nullptr, MainDialogProc, 0);
  // The dialog is gone; later boxes have no owner.
  Ui.MainDialogHandle = nullptr;
  // The dialog ends only with EndDialog(1); -1 means it was never created.
  if (result == -1 || result == kNoDialogMemory) return -1;
  *unzipped = Ui.Unzipped;
  return Ui.ExitCode;
}

int SfxMain(HINSTANCE instance) {
  Ui.AppInstance = instance;
  SetErrorMode(kErrorMode);
  DWORD version = GetVersion();
  Ui.Version4OrLater = IsVersion4OrLater(version);
  // DLLs are loaded by their full paths, so the current folder does not
  // matter to the look-ups.
  LoadSystemCalls();
  WCHAR* scratch = (WCHAR*)PlatAlloc(kPathSize);
  if (scratch) {
    FindArchivePath(scratch);
    EnterProgramFolder(scratch);
  }
  PlatFree(scratch);
  char* commandLine = CommandLineText();
  char empty[1] = "";

  i32 exitCode = RunStartup(commandLine ? CommandTailOf(commandLine) : empty, version);

  ReleaseSystemCalls();
  return exitCode;
}

extern "C" RT_EXTERNAL void __stdcall ProgramEntry() { ExitProcess((UINT)SfxMain(GetModuleHandleA(nullptr))); }
