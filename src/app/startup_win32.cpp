// The process entry and the start-up sequence.
//
// ProgramEntry cuts the program name off the command line and hands the rest
// to SfxMain, which prepares the global state in a fixed order, opens and
// checks the program's own file, honours "-info" and the start-up checks,
// runs the main dialog and releases everything again.  A fatal error before
// the dialog exists shows one message box and ends the program through the
// unwind target armed here.
//
// A silent run ("-silent", recognised before anything could be shown) shows
// no window at all: its boxes go to the console (unattended_win32.cpp), the
// start-up message counts as answered Yes/OK, and the unzip runs without the
// dialog.  After a finished run, a file built with a program to start runs
// it from the unzip folder; a temporary unzip folder is removed afterwards,
// also after a failure.
#include <windows.h>

#include "../codec/crc32.h"
#include "../container/container.h"
#include "../container/messages.h"
#include "../container/settings.h"
#include "../rt/abort.h"
#include "../extract/paths.h"
#include "../extract/state.h"
#include "../platform/ui_seam.h"
#include "../ui/ui.h"
#include "cmdline.h"
#include "unattended.h"

namespace {

const u32 kModulePathSize = 512;
const DWORD kErrorMode = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;  // 0x8001
const DWORD kSearchSystem32 = 0x800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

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

// DLLs are searched in the system folder only where the system allows it;
// Windows 95 to XP lack the function and keep their usual order.
void RestrictDllSearch() {
  typedef BOOL(WINAPI * SetDirsFn)(DWORD);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  SetDirsFn setDirs = kernel ? (SetDirsFn)(void*)GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;
  if (setDirs) setDirs(kSearchSystem32);
}

// The shell is loaded from the system folder by full path, never by a bare
// name that the program's own folder could answer.
void LoadShellFunctions() {
  char path[MAX_PATH + 16];
  UINT n = GetSystemDirectoryA(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  AppendBackslash(path, sizeof path);
  StrAppend(path, sizeof path, "Shell32.dll");
  Ui.Shell32 = LoadLibraryA(path);
  if (!Ui.Shell32) return;
  Ui.SHBrowseForFolder = GetProcAddress(Ui.Shell32, "SHBrowseForFolderA");
  if (!Ui.SHBrowseForFolder) Ui.SHBrowseForFolder = GetProcAddress(Ui.Shell32, "SHBrowseForFolder");
  Ui.SHGetMalloc = GetProcAddress(Ui.Shell32, "SHGetMalloc");
  Ui.SHGetPathFromIDList = GetProcAddress(Ui.Shell32, "SHGetPathFromIDListA");
  if (!Ui.SHGetPathFromIDList) Ui.SHGetPathFromIDList = GetProcAddress(Ui.Shell32, "SHGetPathFromIDList");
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

int ErrorBox(MsgId id, UINT icon) { return UiMessageBox(MessageText(id), kCaption, MB_OK | icon); }

void StartupMessageBox() {
  if (Sfx.SilentMode) {
    ConsoleMessage(Container.StartupMessage);
    Container.StartupMessage = nullptr;
    return;
  }
  UINT buttons = MB_OK;
  if (HasFlag(SFXF_STARTMSG_ASK)) buttons = HasFlag(SFXF_STARTMSG_OKCANCEL) ? MB_OKCANCEL : MB_YESNO;
  const char* caption =
      HasFlag(SFXF_CAPTION) && Container.CaptionText[0] ? Container.CaptionText : kCaption;
  int answer = MessageBoxA(nullptr, Container.StartupMessage, caption, MB_TASKMODAL | buttons);
  if (answer == IDNO || answer == IDCANCEL) Sfx.ExitCode = 1;
  Container.StartupMessage = nullptr;
}

// Runs the main dialog to its end; false when it could not be shown at all.
bool RunMainDialog() {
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
  // The dialog ends only with EndDialog(1); -1 means it was never created.
  return result != -1;
}

void Shutdown() {
  ReleaseArchiveResources();
  if (MessageTable) PlatFree(MessageTable);
  MessageTable = nullptr;
  if (Ui.Shell32) FreeLibrary(Ui.Shell32);
  Ui.Shell32 = nullptr;
}

}  // namespace

// Unzips (with or without the dialog) and starts the program that follows,
// if any; answers the exit code.
int UnzipAndRun() {
  bool temporary = TemporaryUnzip();
  if (temporary) {
    if (!MakeTemporaryFolder()) {
      UiMessageBox(kNoTempFolderText, kCaption, MB_OK | MB_ICONHAND);
      return 2;
    }
    Sfx.AutoMode = 1;
  }
  if (Sfx.SilentMode) {
    SilentUnzip();
  } else if (!RunMainDialog()) {
    // A dialog that cannot be shown must not end as a quiet success.
    UiMessageBox(kNoMemoryForResources, kCaption, MB_OK | MB_ICONHAND);
    Sfx.ExitCode = 2;
  }
  // The dialog is gone; later boxes have no owner.
  Ui.MainDialogHandle = nullptr;
  int code = Sfx.ExitCode;
  if (Sfx.UnzipDone && HasFlag(SFXF_RUN)) code = RunAfterUnzip(Sfx.AutoMode != 0);
  if (temporary) {
    // Nothing of the run may stay open inside the folder.
    ReleaseArchiveResources();
    RemoveFolderTree(Container.UnzipToFolder);
  }
  return code;
}

int SfxMain(HINSTANCE instance, int unused1, char* commandTail, int unused2) {
  Sfx.SilentMode = HasSilentSwitch(commandTail) ? 1 : 0;
  PrepareFonts();
  Ui.WaitCursor = LoadCursorA(nullptr, (LPCSTR)IDC_WAIT);
  Ui.ArrowCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
  EnterProgramFolder();
  Ui.AppInstance = instance;
  SetErrorMode(kErrorMode);
  DWORD version = GetVersion();
  RestrictDllSearch();
  LoadShellFunctions();
  FindArchivePath();

  if (ARM_UNWIND_TARGET()) return Abort.Code == ABORT_CANCELLED ? 1 : 2;
  OpenArchive();

  if (!CheckEntryPoint()) {
    ErrorBox(MSG_DAMAGED, MB_ICONHAND);
    return 2;
  }
  if (HasInfoSwitch(commandTail)) {
    UiMessageBox(Container.InfoText, kCaption, MB_OK);
    return 0;
  }
  Ui.Version4OrLater = false;
  u32 major = version & 0xFF;
  if (version & 0x80000000) {
    if (major < 4) {
      ErrorBox(MSG_NEEDS_WIN95, 0);
      return 2;
    }
    Ui.Version4OrLater = true;
  } else if (major >= 4) {
    Ui.Version4OrLater = true;
  }
  if (StubSettings.CompleteMarker == 0) {
    ErrorBox(MSG_INCOMPLETE, MB_ICONHAND);
    return 2;
  }
  Sfx.OverwriteFiles = HasFlag(SFXF_OVERWRITE) ? 1 : 0;
  Sfx.PasswordNeeded = HasFlag(SFXF_PASSWORD) ? 1 : 0;
  RegisterMeterClass(instance);
  if (Container.StartupMessage) {
    StartupMessageBox();
    if (Sfx.ExitCode) return Sfx.ExitCode;
  }
  if (HasFlag(SFXF_EXPAND_FOLDER)) ExpandDefaultFolder();
  if (HasFlag(SFXF_AUTO)) Sfx.AutoMode = 1;
  ParseCommandLine(commandTail);

  int code = UnzipAndRun();
  Shutdown();
  return code;
}

extern "C" void __stdcall ProgramEntry() {
  char* tail = CommandTailOf(GetCommandLineA());
  ExitProcess((UINT)SfxMain(GetModuleHandleA(nullptr), 0, tail, 0));
}
