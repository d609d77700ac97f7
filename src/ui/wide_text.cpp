// Texts that hold a UTF-8 entry name; see wide_text.h.
#include "wide_text.h"

#include "../rt/utf8.h"

namespace {

typedef int(WINAPI* MessageBoxWFn)(HWND, LPCWSTR, LPCWSTR, UINT);
typedef BOOL(WINAPI* SetWindowTextWFn)(HWND, LPCWSTR);
typedef BOOL(WINAPI* ExtTextOutWFn)(HDC, int, int, UINT, const RECT*, LPCWSTR, UINT, const INT*);

struct WideUi {
  bool looked;
  MessageBoxWFn messageBox;
  SetWindowTextWFn setWindowText;
  ExtTextOutWFn extTextOut;
};
WideUi Calls;

const WideUi& Look() {
  if (!Calls.looked) {
    Calls.looked = true;
    HMODULE user = GetModuleHandleA("USER32.DLL");
    HMODULE gdi = GetModuleHandleA("GDI32.DLL");
    if (user) Calls.messageBox = (MessageBoxWFn)GetProcAddress(user, "MessageBoxW");
    if (user) Calls.setWindowText = (SetWindowTextWFn)GetProcAddress(user, "SetWindowTextW");
    if (gdi) Calls.extTextOut = (ExtTextOutWFn)GetProcAddress(gdi, "ExtTextOutW");
  }
  return Calls;
}

}  // namespace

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
  if (!Look().messageBox || !WideTextFor(text, utf8, wide, &length)) return false;
  if (MultiByteToWideChar(CP_ACP, 0, caption, -1, wideCaption, (int)kWideTextSize) <= 0) return false;
  *answer = Calls.messageBox(owner, wide, wideCaption, style);
  return true;
}

bool SetWindowTextWide(HWND window, const char* text, bool utf8) {
  WCHAR wide[kWideTextSize];
  u32 length;
  if (!Look().setWindowText || !WideTextFor(text, utf8, wide, &length)) return false;
  return Calls.setWindowText(window, wide) != 0;
}

bool ExtTextOutWide(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, bool utf8) {
  WCHAR wide[kWideTextSize];
  u32 length;
  if (!Look().extTextOut || !WideTextFor(text, utf8, wide, &length)) return false;
  return Calls.extTextOut(dc, x, y, options, rect, wide, length, nullptr) != 0;
}
