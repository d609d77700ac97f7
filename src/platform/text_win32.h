// The Win32 edge of the program's texts.  Inside, every text is UTF-8; the
// NT family is given UTF-16 through the wide-character calls, Windows 9x
// its ANSI code page.  Each conversion answers memory of its own, sized by
// need (free it with PlatFree), or null when the text cannot be converted
// or no memory is left.
#pragma once

#include <windows.h>

#include "../rt/rt.h"

// The units of a wide text before its terminator (lstrlenW, which is never
// imported: check-stub.sh refuses every wide-character import).
u32 WideLength(const WCHAR* text);
// True on the NT family, where every text goes through the wide calls.
bool WideSystem();
// text (UTF-8) as UTF-16; null when it is not valid UTF-8.
WCHAR* WideText(const char* text);
// text (UTF-8) in the ANSI code page.  With exact, null when the code page
// cannot hold it exactly; otherwise a character it lacks becomes the code
// page's default character (for texts that are only shown).
char* AnsiText(const char* text, bool exact);
// The form a call of either width takes for a text that is only shown or
// passed on: WideText on the NT family, AnsiText (not exact) on Windows 9x.
void* SystemText(const char* text);
// A text in the system's form (UTF-16 on the NT family, ANSI on Windows 9x)
// as UTF-8 into buffer (size bytes); answered like PlatGetEnv: the length
// when it fits, the size needed (terminator included) when it does not,
// and then the buffer is left alone; 0 when it cannot be converted.
u32 AnswerSystemText(const void* text, char* buffer, u32 size);
// The system form of a file or folder path: on the NT family "\\?\" and the
// absolute, normalised path in UTF-16, on Windows 9x the exact ANSI text of
// at most 259 characters.  *form receives it (null unless kPathFits is
// answered); the answer is PlatCheckPath's, or kPathInvalid for a path that
// has no normalised form (the call that needs it then fails as for a path
// that does not exist).
const u32 kPathInvalid = 3;
u32 SystemPath(const char* path, void** form);
