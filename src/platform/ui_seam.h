// The user-interface seam: what the start-up and extraction code needs from a
// person.  src/ui/ui_seam_win32.cpp implements it with real windows owned by
// the main dialog; native tests link a scripted fake that records every box
// and answers from a queue.
#pragma once

#include "../rt/rt.h"

// Message-box styles and answers, with the values Windows gives them (the
// Windows build takes them from the system headers).
#ifdef _WIN32
#include <windows.h>
#else
enum : u32 {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_ICONHAND = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_DEFBUTTON2 = 0x100,
  MB_TASKMODAL = 0x2000,
};
enum : i32 { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };
#endif

// Shows a message box owned by the main dialog (no owner before it exists)
// and returns the button pressed.
i32 UiMessageBox(const char* text, const char* caption, u32 style);

// Drains the thread's message queue during a run; true when the user has
// confirmed the abort question.
bool UiPollForAbort();

// Brings the Meter up to date: when sendPosition is set, the Meter is sent
// the position first; in every case the Meter is repainted and the dialog
// updated at once.
void UiRefreshMeter(bool sendPosition, u16 position);

// Puts a text on the status line and repaints it.
void UiSetStatusLine(const char* text);

// Shows the hourglass (true) or the arrow (false).
void UiSetWaitCursor(bool wait);
