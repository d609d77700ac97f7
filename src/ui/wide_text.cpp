// Texts that hold a UTF-8 entry name; see wide_text.h.
#include "wide_text.h"

#include "../platform/system_calls_win32.h"
#include "../rt/utf8.h"

bool WideTextFor(const char* text, bool utf8, WCHAR* wide, u32* length) {
  // UTF-8 texts exist only where the wide-character calls work (NT).
  if (!utf8 || IsAsciiText(text)) return false;
  i32 n = Utf8ToUtf16(text, (u16*)wide, kWideTextSize);
  if (n < 0) return false;
  *length = (u32)n;
  return true;
}

bool ShowMessageBoxWide(HWND owner, const char* text, const char* caption, u32 style, bool utf8, i32* answer) {
  static WCHAR wide[kWideTextSize];
  WCHAR wideCaption[kWideTextSize];
  u32 length;
  if (!Sys.MessageBoxW || !WideTextFor(text, utf8, wide, &length)) return false;
  if (MultiByteToWideChar(CP_ACP, 0, caption, -1, wideCaption, (int)kWideTextSize) <= 0) return false;
  *answer = Sys.MessageBoxW(owner, wide, wideCaption, style);
  return true;
}

bool SetWindowTextWide(HWND window, const char* text, bool utf8) {
  WCHAR wide[kWideTextSize];
  u32 length;
  if (!Sys.SetWindowTextW || !WideTextFor(text, utf8, wide, &length)) return false;
  return Sys.SetWindowTextW(window, wide) != 0;
}

bool ExtTextOutWide(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, bool utf8) {
  WCHAR wide[kWideTextSize];
  u32 length;
  if (!Sys.ExtTextOutW || !WideTextFor(text, utf8, wide, &length)) return false;
  return Sys.ExtTextOutW(dc, x, y, options, rect, wide, length, nullptr) != 0;
}
