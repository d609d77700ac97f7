// The user-interface seam with real windows, all owned by the main dialog.
//
// UiPollForAbort is the message pump of a run.  It empties the queue without
// waiting: mouse movement keeps the hourglass, painting and timers are
// dispatched as usual, and a click or key press aimed at the dialog or one of
// its controls is swallowed and turned into the question whether to abort.
// Input aimed at any other window is dropped, and keys are never translated,
// so a key press during a run leaves no character behind.  A request to
// close the dialog during a run (Alt+F4, the system menu) reaches the dialog
// procedure through that dispatch; the dialog asks the abort question there
// and leaves the answer in Ui.AbortConfirmed for the poll to return.
//
// A run calls UiPollForAbort after every write and asks for a Meter refresh
// or a new status line far more often than anyone can see.  Under Wine each
// pump costs tens of microseconds and each repaint hundreds, so the work is
// done by time: the queue is emptied, and the waiting Meter position and
// status text are painted, at most once per kPumpIntervalMs (GetTickCount).
// Between pumps the latest request is kept, so what is painted is what the
// run last asked for; it is painted at once before any message box, and at
// the end of the run.  An abort click is answered within one interval.
//
// In a silent run there are no windows: every box goes to the console and
// is answered as a silent run answers it, except one marked
// kBoxEvenWhenSilent (a listing without a console).
#include "../app/unattended.h"
#include "wide_text.h"
#include "../container/messages.h"
#include "../extract/state.h"
#include "../platform/platform.h"
#include "../platform/ui_seam.h"
#include "ui.h"

UiState Ui;

namespace {

const LPARAM kTransitionBit = (LPARAM)0x80000000u;   // WM_CHAR: the key is being released

bool AimedAtDialog(HWND window) {
  HWND dialog = Ui.MainDialogHandle;
  return dialog && window && (window == dialog || GetParent(window) == dialog);
}

// True at most once per kPumpIntervalMs.
bool PumpDue() {
  DWORD now = GetTickCount();
  if (now - Ui.LastPumpTick < kPumpIntervalMs) return false;
  Ui.LastPumpTick = now;
  return true;
}

}  // namespace

bool AskAbortQuestion() {
  return ShowMessageBox(Ui.MainDialogHandle, MessageText(MSG_ABORT_QUESTION), MessageText(MSG_CAPTION),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void UiFlushPending() {
  HWND dialog = Ui.MainDialogHandle;
  if (Ui.StatusDue) {
    Ui.StatusDue = false;
    HWND status = dialog ? GetDlgItem(dialog, IDC_STATUS) : nullptr;
    if (status) {
      SetTextOf(status, Ui.StatusText);
      InvalidateRect(status, nullptr, FALSE);
    }
  }
  if (Ui.MeterDue) {
    Ui.MeterDue = false;
    HWND meter = dialog ? GetDlgItem(dialog, IDC_METER) : nullptr;
    if (meter) {
      if (Ui.MeterPositionDue) SendMessageA(meter, MM_SETPOS, Ui.MeterPosition, 0);
      InvalidateRect(meter, nullptr, FALSE);
      UpdateWindow(dialog);
    }
    Ui.MeterPositionDue = false;
  }
}

i32 UiMessageBox(const char* text, const char* caption, u32 style) {
  UiFlushPending();
  if (Options.SilentMode && !(style & kBoxEvenWhenSilent)) {
    ConsoleMessage(text);
    return SilentAnswer(style);
  }
  StartWindows();
  style &= ~kBoxEvenWhenSilent;
  return ShowMessageBox(Ui.MainDialogHandle, text, caption, style);
}

i32 UiAskOverwrite(const char* text) {
  if (Options.SilentMode) return UiMessageBox(text, MessageText(MSG_CAPTION), MB_YESNOCANCEL);
  UiFlushPending();
  StartWindows();
  return AskOverwriteDialog(Ui.MainDialogHandle, text);
}

bool UiPollForAbort() {
  // Without USER32 the run has no window and no queue to empty.
  if (!Ui.WindowsStarted || !PumpDue()) return false;
  UiFlushPending();
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    switch (msg.message) {
      case WM_SETCURSOR:
      case WM_NCMOUSEMOVE:
      case WM_MOUSEMOVE:
        SetCursor(Ui.WaitCursor);
        continue;
      case WM_CHAR:
        if (!(msg.lParam & kTransitionBit)) continue;
        break;
      case WM_VKEYTOITEM:
      case WM_NCLBUTTONDOWN:
      case WM_NCLBUTTONDBLCLK:
      case WM_KEYDOWN:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        break;
      default:
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        if (Ui.AbortConfirmed) {
          Ui.AbortConfirmed = false;
          return true;
        }
        continue;
    }
    // An abort candidate.
    if (AimedAtDialog(msg.hwnd)) return AskAbortQuestion();
  }
  return false;
}

bool UiMeterShown() { return Ui.MeterShown; }

void UiRefreshMeter(bool sendPosition, u16 position) {
  Ui.MeterDue = true;
  if (sendPosition) {
    Ui.MeterPositionDue = true;
    Ui.MeterPosition = position;
  }
}

void UiSetStatusLine(const char* text) {
  CopyWholeCharacters(Ui.StatusText, sizeof Ui.StatusText, text);
  Ui.StatusDue = true;
}

void UiSetWaitCursor(bool wait) {
  if (Ui.WindowsStarted) SetCursor(wait ? Ui.WaitCursor : Ui.ArrowCursor);
}
