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
// its path into UnzipToFolder; false when none could be made.
bool MakeTemporaryFolder();
// Removes a folder with everything in it; best effort.
void RemoveFolderTree(const char* folder);

// The silent run: no window; the exit code in Sfx.ExitCode.
void SilentUnzip();
// Starts Container.RunCommand from UnzipToFolder with it as the current
// folder.  With wait, waits for the program and answers its exit code;
// without, answers 0 once it is started.  A program that cannot be started
// gets a message and the answer 2.
i32 RunAfterUnzip(bool wait);
