// The user-interface seam: what the start-up and extraction code needs from a
// person.  src/ui/ui_seam_win32.cpp implements it with real windows owned by
// the main dialog; native tests link a scripted fake that records every box
// and answers from a queue.  None of these functions unwinds.
//
// The message-box styles and answers are Windows' own values: Win32 files
// take them from the system headers, portable files from ui_codes.h.
#pragma once

#include "../rt/rt.h"

// A style bit of our own for UiMessageBox: the box is shown even in a silent
// run (the LIST command's lines when there is no console).  It lies above
// every style bit Windows defines and is taken off before the box is made.
const u32 kBoxEvenWhenSilent = 0x80000000u;

// Shows a message box owned by the main dialog (no owner before it exists)
// and returns the button pressed.
i32 UiMessageBox(const char* text, const char* caption, u32 style);

// Asks the overwrite question (text names the file) with five answers:
// IDYES, IDNO, IDCANCEL, or IDC_YES_TO_ALL or IDC_NO_TO_ALL (format.h) for
// this file and every later one of the run.  Unattended, it answers as a
// Yes/No/Cancel box would.
i32 UiAskOverwrite(const char* text);

// Runs the main dialog to its end; the dialog unzips (UnzipArchive) as
// often as the user asks.  Answers the exit code of its last unzip
// (EXIT_DONE when there was none) and sets *unzipped when that unzip
// finished; -1 when the dialog could not be shown at all.  Later boxes have
// no owner.
i32 UiRunMainDialog(bool* unzipped);

// Drains the thread's message queue during a run; true when the user has
// confirmed the abort question.
bool UiPollForAbort();

// True while the Meter stands in place of the status line.
bool UiMeterShown();

// Brings the Meter up to date: when sendPosition is set, the Meter is sent
// the position first; in every case the Meter is repainted and the dialog
// updated at once.
void UiRefreshMeter(bool sendPosition, u16 position);

// Puts a text on the status line and repaints it.
void UiSetStatusLine(const char* text);

// Shows the hourglass (true) or the arrow (false).
void UiSetWaitCursor(bool wait);
