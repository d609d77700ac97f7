// Texts that hold a UTF-8 entry name, shown through the wide-character
// calls.  While the paths of an entry are UTF-8 (PlatUtf8Paths), the
// messages and the status line that name it are UTF-8 too; on the NT family
// they are shown with MessageBoxW, SetWindowTextW and ExtTextOutW, looked up
// at run time so that Windows 95, which lacks them or has only stubs, still
// loads the program.  Every other text goes through the ANSI calls as before.
#pragma once

#include <windows.h>

#include "../rt/rt.h"

// Room for a message or a status text in UTF-16 units.
const u32 kWideTextSize = 1024;

// True when text, which is UTF-8 when utf8 is set (the texts of an entry
// whose paths are UTF-8, see PlatUtf8Paths), is to be shown wide; wide then
// holds it (terminated) and *length its length in units.
bool WideTextFor(const char* text, bool utf8, WCHAR* wide, u32* length);

// The wide-character forms; each answers false when it was not used (the
// caller then uses the ANSI call).
bool ShowMessageBoxWide(HWND owner, const char* text, const char* caption, u32 style, bool utf8, i32* answer);
bool SetWindowTextWide(HWND window, const char* text, bool utf8);
bool ExtTextOutWide(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, bool utf8);
