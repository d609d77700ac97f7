// The unzip-to folder and the dialog texts derived from the program's name;
// portable so that native tests cover them.  None of these unwinds.
#pragma once

#include "../rt/rt.h"

// TMP, TEMP, then the Windows folder's TEMP (with systemOnly, only the
// latter): true and the folder in destination (kPathSize bytes), or false
// with destination unchanged.
bool ChooseTempFolder(char* destination, bool systemOnly);
// The dialog's first value: "." becomes the current folder, empty becomes
// ChooseTempFolder's choice.
void PrepareUnzipToFolder(char* folder);
// Message 22 with the file name part of ArchivePath (message 51 when longer
// than 24 characters).
void FormatIntroText(char* buffer, u32 size);
// "Ambrel Self-Extractor - NAME", or the caption / "Setup" with SFXF_TITLE.
void FormatDialogTitle(char* buffer, u32 size);
// Message 38 with the file name part of ArchivePath, the name cut so that
// the whole text fits.
void FormatHelpText(char* buffer, u32 size);
// Formats a message with one "%s" into buffer, cutting name (at a character
// boundary) so that the rest of the message always fits.
u32 FormatWithName(char* buffer, u32 size, const char* format, const char* name);
// An error box (ShowErrorBox) of a message with one "%s" and name, formatted
// by FormatWithName.  Never unwinds.
void ShowErrorWithName(const char* format, const char* name);
