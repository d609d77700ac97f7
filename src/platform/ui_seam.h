// The user-interface seam: what the start-up and extraction code needs from a
// person.  src/ui/ui_seam_win32.cpp implements it with real windows owned by
// the main dialog; native tests link a scripted fake that records every box
// and answers from a queue.  None of these functions unwinds.
//
// The message-box styles and answers are Windows' own values: Win32 files
// take them from the system headers, portable files from ui_codes.h.
#pragma once

#include "../rt/rt.h"

// Shows a message box owned by the main dialog (no owner before it exists)
// and returns the button pressed.
i32 UiMessageBox(const char* text, const char* caption, u32 style);

// Runs the main dialog to its end (it does the unzip and sets Sfx.ExitCode
// and Sfx.UnzipDone); false when it could not be shown at all.  Later boxes
// have no owner.
bool UiRunMainDialog();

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
