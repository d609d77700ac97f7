// Unattended and installer-style runs: the silent run and its console, the
// temporary unzip folder, folder variables and the program started after
// unzipping.  Portable, over the platform and UI seams.
#pragma once

#include "../rt/rt.h"

// True when the file starts a program after unzipping from a temporary
// folder (SFXF_TEMP with SFXF_RUN).
bool TemporaryUnzip();

// Writes "Ambrel Self-Extractor: TEXT" and a line break to the console of
// the calling process (PlatConsoleWrite), when there is one.
void ConsoleMessage(const char* text);
// The answer a silent run gives to a message box of this style: OK, or the
// answer that stops (No, Cancel, Abort) for a question.
i32 SilentAnswer(u32 style);

// Expands %NAME% variables in UnzipToFolder (SFXF_EXPAND_FOLDER); a result
// longer than a folder text is cut to whole characters like every folder.
void ExpandDefaultFolder();
// Makes a new, uniquely named folder below the temporary folder and puts
// its path into UnzipToFolder; false, after its message, when none could be
// made.  An elevated process makes it below the Windows folder's TEMP where
// only administrators and the system can change it (PlatCreatePrivateFolder).
bool MakeTemporaryFolder();
// Removes the temporary unzip folder (UnzipToFolder) with everything in
// it, trying again for a few seconds while something still holds a file.
// When something stays, a message names it and a code of EXIT_DONE becomes
// EXIT_LEFT_OVER; any other code is answered as it is.
i32 RemoveTemporaryFolder(i32 code);

// The silent run (also EXTRACT, LIST and TEST): no window, existing files
// replaced; answers the exit code (EXIT_DONE when the run finished).
i32 SilentUnzip();
// Starts Container.RunCommand, followed by the words after "--", from
// UnzipToFolder with it as the current folder.  With wait (an unattended
// run), waits for the program and what it started, shares the caller's
// console with it and answers its exit code; without, answers 0 once it is
// started.  A program that cannot be started
// gets a message and the answer 2.
i32 RunAfterUnzip(bool wait);
// The unzip with or without the dialog (a temporary folder made first and
// removed last) and the program started after it; answers the exit code.
// Start-up calls it once the Options are decided.  May unwind (to
// start-up's target).
i32 UnzipAndRun();
