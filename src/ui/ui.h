// The Win32 user interface: main dialog, Meter, password dialog, folder
// choice and archiver launch.
#pragma once

#include <windows.h>

#include "../container/format.h"
#include "../rt/rt.h"

enum : UINT { MM_SETRANGE = 0x400, MM_GETRANGE = 0x401, MM_SETPOS = 0x402, MM_GETPOS = 0x403 };
const UINT_PTR kProgressTimerId = 69;
// A run's message pump, Meter repaints and status line texts happen at most
// once per this many milliseconds; see ui_seam_win32.cpp.
const DWORD kPumpIntervalMs = 40;
const u32 kPendingStatusSize = 512;   // "Unzipping " and a file name

struct UiState {
  HINSTANCE AppInstance;
  bool WindowsStarted;   // StartWindows has run
  HWND MainDialogHandle;
  bool UseSubstituteFont;
  HFONT SubstituteFont;
  HCURSOR WaitCursor, ArrowCursor;
  bool Version4OrLater;
  UINT_PTR ProgressTimer;
  bool MeterShown;       // the Meter stands in place of the status line
  const char* Password;  // the typed password (GlobalAlloc), null until typed
  // The outcome of the dialog's last unzip (UiRunMainDialog answers it):
  // its exit code, EXIT_DONE before any, and whether it finished.
  i32 ExitCode;
  bool Unzipped;
  bool AbortConfirmed;   // a close request during a run was answered Yes
  // What a run asked of the window that waits for the next pump
  // (ui_seam_win32.cpp).
  DWORD LastPumpTick;         // GetTickCount at the last pump
  bool MeterDue;              // a Meter refresh waits
  bool MeterPositionDue;      // ... with a new position
  u16 MeterPosition;
  bool StatusDue;             // a status line text waits
  char StatusText[kPendingStatusSize];
};
extern UiState Ui;

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void RegisterMeterClass(HINSTANCE instance);
// Loads USER32 and GDI32 and prepares fonts, cursors and the Meter's class,
// the first time a window is about to be shown.
void StartWindows();
// True when the Unzip command may go on.
bool AskPassword(HWND owner);
// The overwrite question as a small dialog (overwrite_dialog.cpp): the id of
// the button pressed (UiAskOverwrite's answers).  Where the dialog cannot
// be made, a Yes/No/Cancel message box asks instead.
i32 AskOverwriteDialog(HWND owner, const char* text);
// Runs a dialog from a template that fill writes into a zero-filled
// moveable global block of size bytes (4-byte aligned, as the dialog
// manager wants it): the dialog's result, -1 when the dialog could not be
// made, kNoDialogMemory when the block could not be had.
const INT_PTR kNoDialogMemory = -2;
INT_PTR RunDialogFrom(void (*fill)(u8* block), u32 size, HWND owner, DLGPROC procedure, LPARAM parameter);
// True when the archiver was started.
bool RunArchiver();
// "Abort unzip operation?" owned by the main dialog; true for Yes.
bool AskAbortQuestion();
// Carries out the Meter refresh and the status line text that wait for the
// next pump, at once.
void UiFlushPending();
// Centres a window on the screen without activating it.
void CentreOnScreen(HWND window);

LRESULT CALLBACK MeterWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// With create set: makes the Meter's painting font, selects it into dc and
// answers the font it replaced (null when no font was made).  Without:
// selects previous back into dc and deletes the painting font; answers null.
HFONT SelectMeterFont(HDC dc, HFONT previous, bool create);
INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The Browse command: the system's folder browser fills the folder edit.
void BrowseForFolder(HWND dialog);
// What every dialog does first: takes the substitute dialog font when one
// is in use, centres itself on the screen and puts the file's replaced
// texts of dialog `which` (kDialogMain, ...) in place of its template's
// English.
void PrepareDialog(HWND dialog, u32 which);
// Sends the substitute dialog font to a control when one is in use.
void ApplySubstituteFont(HWND dialog, int controlId);
