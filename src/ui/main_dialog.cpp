// The main dialog: the self-extractor's only window.
//
// The dialog is built from the template unpacked at start-up and run modally
// by start-up.  Initialisation fills in the texts that depend on the
// program's name and the settings, pre-fills the folder and, in automatic
// mode, presses Unzip by posting the command to itself.
//
// The Unzip command runs a whole ExtractionRun inside its own handler.  While
// the run works, its message pump dispatches painting and the one-shot
// 500 ms ProgressTimer to this procedure; everything the user clicks or types
// is turned into the abort question instead (ui_seam_win32.cpp), so no other
// command can arrive in the middle of a run.
//
// Progress is shown either by the status line (control 109, "Unzipping ...")
// or by the Meter (control 201) in the same strip, never both.  A spanned set
// or an archive whose end record lies at or past 512 KiB shows the Meter at
// once; a smaller archive starts the timer, and the first tick at which no
// message box is open decides: the Meter comes only when less than a third of
// the total has been written by then.  After a run the Meter goes away and
// the status line comes back, so that the result text is seen.
//
// A request to close the dialog while a run is writing files (Alt+F4, the
// system menu's Close, the Close command) asks the abort question like a
// click into the dialog does; the dialog stays until the run has ended.
//
// When the file starts a program after unzipping, a finished run ends the
// dialog without its result box; start-up then starts the program.  A
// temporary unzip shows no folder choice.
//
// Each Unzip goes through UnzipArchive, the same call an unattended run
// makes; the dialog keeps the outcome of the last one (Ui.ExitCode and
// Ui.Unzipped) for UiRunMainDialog to answer: 0 after a finished run (or
// none), 1 when the user cancelled at an overwrite prompt, 2 after a failure
// or an abort.
#include "../app/folder.h"
#include "../app/unattended.h"
#include "../app/unzip.h"
#include "../container/container.h"
#include "../container/messages.h"
#include "../container/settings.h"
#include "../container/texts.h"
#include "../extract/state.h"
#include "ui.h"
#include "wide_text.h"

namespace {

// Intro text, title, result text: the longest translation with a name.
const u32 kTextBufferSize = kMessageLimit + 200;
const u32 kHelpBufferSize = kLongTextLimit + 200;
const u64 kLargeArchiveEnd = 0x80000; // end record at or past 512 KiB: Meter at once
const UINT kProgressTimerMs = 500;
const u32 kMeterRange = 100;

void ShowControl(HWND dialog, int id, bool show) {
  HWND control = GetDlgItem(dialog, id);
  if (control) ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

void EnableUnzip(HWND dialog, bool enable) { EnableWindow(GetDlgItem(dialog, IDOK), enable); }

void InfoBox(HWND dialog, const char* text) { ShowMessageBox(dialog, text, MessageText(MSG_CAPTION), MB_OK); }

void DestroyControl(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  if (control) DestroyWindow(control);
}

void InitDialog(HWND dialog) {
  PrepareDialog(dialog, kDialogMain);
  // The program's icon, when the builder gave it one (icon group 1).
  HICON icon = LoadIconA(Ui.AppInstance, MAKEINTRESOURCEA(1));
  if (icon) {
    SendMessageA(dialog, WM_SETICON, ICON_BIG, (LPARAM)icon);
    SendMessageA(dialog, WM_SETICON, ICON_SMALL, (LPARAM)icon);
  }
  // Buttons without a use here go entirely (also from the tab order).
  if (!Ui.Version4OrLater) DestroyControl(dialog, IDC_BROWSE);
  if (HasFlag(SFXF_NO_ARCHIVER_BUTTON)) DestroyControl(dialog, IDC_RUN_ARCHIVER);
  CheckDlgButton(dialog, IDC_OVERWRITE, Options.OverwriteFiles ? BST_CHECKED : BST_UNCHECKED);
  ShowControl(dialog, IDC_METER, false);
  CurrentRun.RunInProgress = false;

  char text[kTextBufferSize];
  FormatIntroText(text, sizeof text);
  SetItemText(dialog, IDC_INTRO, text);
  FormatDialogTitle(text, sizeof text);
  SetTextOf(dialog, text);

  // The folder box takes any folder the system could take.
  SendDlgItemMessageA(dialog, IDC_FOLDER, EM_LIMITTEXT, kMaxSystemPathUnits, 0);
  PrepareUnzipToFolder(Container.UnzipToFolder);
  SetItemText(dialog, IDC_FOLDER, Container.UnzipToFolder);
  Ui.MainDialogHandle = dialog;
  ShowControl(dialog, IDC_HIDDEN_CHECK, false);
  if (TemporaryUnzip()) {
    ShowControl(dialog, IDC_FOLDER_LABEL, false);
    ShowControl(dialog, IDC_FOLDER, false);
    ShowControl(dialog, IDC_BROWSE, false);
  }
  if (Options.AutoMode) PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  SetForegroundWindow(dialog);
  SetActiveWindow(dialog);
}

// Reads and checks the folder; false (after its message) when it is refused.
bool AcceptFolder(HWND dialog) {
  GetItemText(dialog, IDC_FOLDER, Container.UnzipToFolder, kPathSize);
  const char* refusal = nullptr;
  if (!Container.UnzipToFolder[0]) refusal = MessageText(MSG_NO_FOLDER);
  if (!refusal) return true;
  ShowMessageBox(dialog, refusal, MessageText(MSG_CAPTION), MB_OK | MB_ICONHAND);
  return false;
}

// Shows the Meter in place of the status line.
void ShowMeter(HWND dialog, HWND meter) {
  ShowControl(dialog, IDC_STATUS, false);
  ShowWindow(meter, SW_SHOW);
  Ui.MeterShown = true;
}

// Prepares the Meter and decides whether it comes at once or the timer
// decides later.
void PrepareProgress(HWND dialog) {
  Ui.MeterShown = false;
  HWND meter = GetDlgItem(dialog, IDC_METER);
  if (!meter) return;
  SendMessageA(meter, MM_SETPOS, 0, 0);
  SendMessageA(meter, MM_SETRANGE, kMeterRange, 0);
  Ui.ProgressTimer = 0;
  if (EndRecordPosition() < kLargeArchiveEnd && !HasFlag(SFXF_SPANNED))
    Ui.ProgressTimer = SetTimer(dialog, kProgressTimerId, kProgressTimerMs, nullptr);
  if (!Ui.ProgressTimer) ShowMeter(dialog, meter);
}

void StopProgressTimer(HWND dialog) {
  if (Ui.ProgressTimer) KillTimer(dialog, kProgressTimerId);
  Ui.ProgressTimer = 0;
}

void RepaintNow(HWND dialog) {
  InvalidateRect(dialog, nullptr, FALSE);
  UpdateWindow(dialog);
}

// The clean-up after a run: the Meter full, then hidden again.
void EndProgress(HWND dialog) {
  UiFlushPending();
  StopProgressTimer(dialog);
  SendDlgItemMessageA(dialog, IDC_METER, MM_SETPOS, kMeterRange, 0);
  RepaintNow(dialog);
  HWND meter = GetDlgItem(dialog, IDC_METER);
  if (meter && Ui.MeterShown) {
    ShowWindow(meter, SW_HIDE);
    ShowControl(dialog, IDC_STATUS, true);
  }
  RepaintNow(dialog);
  SetDlgItemTextA(dialog, IDC_STATUS, "");
}

// The Unzip command; answers the dialog procedure's result.
INT_PTR UnzipCommand(HWND dialog) {
  SendMessageA(dialog, DM_SETDEFID, IDCANCEL, 0);
  SendDlgItemMessageA(dialog, IDOK, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  SendDlgItemMessageA(dialog, IDCANCEL, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EnableUnzip(dialog, false);
  bool overwrite = IsDlgButtonChecked(dialog, IDC_OVERWRITE) == BST_CHECKED;

  if (AcceptFolder(dialog)) {
    SetDlgItemTextA(dialog, IDC_STATUS, "");
    if (!AskPassword(dialog)) {
      EnableUnzip(dialog, true);
      return TRUE;
    }
    PrepareProgress(dialog);
    i32 code = UnzipArchive(overwrite, Ui.Password);
    EndProgress(dialog);
    Ui.ExitCode = code;
    Ui.Unzipped = code == EXIT_DONE;
    if (code == EXIT_DONE) {
      char text[kTextBufferSize];
      // A run that wrote nothing says so rather than count none.
      if (CurrentRun.FilesUnzipped) FormatText(text, sizeof text, MessageText(MSG_UNZIPPED_COUNT), CurrentRun.FilesUnzipped);
      else FormatText(text, sizeof text, MessageText(MSG_NOTHING_CHANGED), Container.UnzipToFolder);
      SetItemText(dialog, IDC_STATUS, text);
      if (Options.AutoMode || HasFlag(SFXF_RUN)) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      else InfoBox(dialog, text);
    } else {
      SetItemText(dialog, IDC_STATUS, MessageText(MSG_UNZIP_ABORTED));
      EndDialog(dialog, 1);
    }
  }
  EnableUnzip(dialog, true);
  return FALSE;
}

// The one-shot ProgressTimer: shows the Meter when the run is still in its
// first third.  A tick while a message box is open waits for a later one.
void ProgressTick(HWND dialog) {
  if (GetLastActivePopup(dialog) != dialog) return;
  StopProgressTimer(dialog);
  HWND meter = GetDlgItem(dialog, IDC_METER);
  if (!meter || !CurrentRun.RunInProgress) return;
  // BytesWritten < total / 3, without a 64-bit division in the stub.
  if (!((CurrentRun.BytesWritten + 1) * 3 <= TotalUncompressedBytes())) return;
  ShowMeter(dialog, meter);
  InvalidateRect(meter, nullptr, FALSE);
}

void HelpCommand(HWND dialog) {
  char text[kHelpBufferSize];
  FormatHelpText(text, sizeof text);
  InfoBox(dialog, text);
}

void AboutCommand(HWND dialog) {
  // The About text has no arguments, so it is shown as it is, never
  // formatted: a stray "%" can do no harm.
  InfoBox(dialog, MessageText(MSG_ABOUT));
}

INT_PTR Command(HWND dialog, WPARAM command) {
  switch (command) {
    case IDOK:
      return UnzipCommand(dialog);
    case IDCANCEL:
      // During a run the dialog stays: the run goes on or is aborted.
      if (CurrentRun.RunInProgress) {
        if (AskAbortQuestion()) Ui.AbortConfirmed = true;
        return TRUE;
      }
      EndDialog(dialog, 1);
      return TRUE;
    case IDC_HELP_BUTTON:
      HelpCommand(dialog);
      break;
    case IDC_ABOUT:
      AboutCommand(dialog);
      break;
    case IDC_RUN_ARCHIVER:
      if (RunArchiver()) EndDialog(dialog, 1);
      break;
    case IDC_BROWSE:
      BrowseForFolder(dialog);
      break;
  }
  return FALSE;
}

}  // namespace

void CentreOnScreen(HWND window) {
  RECT r;
  if (!GetWindowRect(window, &r)) return;
  int x = (GetSystemMetrics(SM_CXSCREEN) + r.left - r.right) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) + r.top - r.bottom) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR RunDialogFrom(void (*fill)(u8* block), u32 size, HWND owner, DLGPROC procedure, LPARAM parameter) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  u8* copy = block ? (u8*)GlobalLock(block) : nullptr;
  INT_PTR result = kNoDialogMemory;
  if (copy) {
    fill(copy);
    result = RunDialog(copy, owner, procedure, parameter);
    GlobalUnlock(block);
  }
  if (block) GlobalFree(block);
  return result;
}

void PrepareDialog(HWND dialog, u32 which) {
  if (Ui.UseSubstituteFont && Ui.SubstituteFont)
    SendMessageA(dialog, WM_SETFONT, (WPARAM)Ui.SubstituteFont, TRUE);
  CentreOnScreen(dialog);
  u32 cursor = 0, control;
  const char* text;
  while (NextDialogText(which, &cursor, &control, &text)) {
    if (control) SetItemText(dialog, (int)control, text);
    else SetTextOf(dialog, text);
  }
}

void ApplySubstituteFont(HWND dialog, int controlId) {
  if (!Ui.UseSubstituteFont || !Ui.SubstituteFont) return;
  HWND control = GetDlgItem(dialog, controlId);
  if (control) SendMessageA(control, WM_SETFONT, (WPARAM)Ui.SubstituteFont, TRUE);
}

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitDialog(dialog);
      return TRUE;
    case WM_COMMAND:
      return Command(dialog, wParam);
    case WM_TIMER:
      if (wParam == kProgressTimerId) ProgressTick(dialog);
      return FALSE;
    case WM_SETFONT:
      ApplySubstituteFont(dialog, IDC_INTRO);
      ApplySubstituteFont(dialog, IDC_STATUS);
      return FALSE;
  }
  return FALSE;
}

