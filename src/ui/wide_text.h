// The texts of windows, boxes and drawings at the edge.  Inside, every text
// is UTF-8; on the NT family it is shown and read through the wide-character
// calls (looked up at run time, so that Windows 95 still loads the
// program), on Windows 9x through the ANSI calls in its code page, where a
// character the code page lacks shows as its default character.
#pragma once

#include <windows.h>

#include "../rt/rt.h"

// Overwrites a secret; the volatile stores cannot be dropped as dead.
void Wipe(void* block, u32 size);

void SetTextOf(HWND window, const char* text);
void SetItemText(HWND dialog, int id, const char* text);
// The control's text as UTF-8 into buffer (size bytes, terminated): its
// first (size - 1) / 3 units (bytes on Windows 9x), which always fit.  No
// copy of it is left in memory (it may be a password).
void GetItemText(HWND dialog, int id, char* buffer, u32 size);
i32 ShowMessageBox(HWND owner, const char* text, const char* caption, u32 style);
void DrawTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text);
// Runs a modal dialog from a template in memory: a window of the system's
// width, so that its controls keep any text.
INT_PTR RunDialog(const void* dialogTemplate, HWND owner, DLGPROC procedure, LPARAM parameter = 0);
