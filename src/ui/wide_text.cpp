// The texts of windows, boxes and drawings; see wide_text.h.
#include "wide_text.h"

#include "../container/container.h"
#include "../platform/system_calls_win32.h"
#include "../platform/text_win32.h"
#include "../rt/utf8.h"
#include "ui.h"

void SetTextOf(HWND window, const char* text) {
  void* shown = SystemText(text);
  if (shown) WideSystem() ? Sys.SetWindowTextW(window, (WCHAR*)shown) : SetWindowTextA(window, (char*)shown);
  PlatFree(shown);
}

void SetItemText(HWND dialog, int id, const char* text) {
  void* shown = SystemText(text);
  if (shown) WideSystem() ? Sys.SetDlgItemTextW(dialog, id, (WCHAR*)shown) : SetDlgItemTextA(dialog, id, (char*)shown);
  PlatFree(shown);
}

void Wipe(void* block, u32 size) {
  volatile u8* p = (volatile u8*)block;
  while (size--) *p++ = 0;
}

void GetItemText(HWND dialog, int id, char* buffer, u32 size) {
  // A character of UTF-8 takes at least one byte: size units hold the text
  // that can fit, and more are cut below.
  void* read = PlatAlloc(size * sizeof(WCHAR));
  buffer[0] = 0;
  if (!read) return;
  if (WideSystem()) Sys.GetDlgItemTextW(dialog, id, (WCHAR*)read, (int)size);
  else GetDlgItemTextA(dialog, id, (char*)read, (int)size);
  char* whole = (char*)PlatAlloc(size * 3);
  if (whole && AnswerSystemText(read, whole, size * 3) < size * 3) CopyWholeCharacters(buffer, size, whole);
  // The text may be a password: no copy of it is left behind.
  Wipe(read, size * sizeof(WCHAR));
  if (whole) Wipe(whole, size * 3);
  PlatFree(whole);
  PlatFree(read);
}

i32 ShowMessageBox(HWND owner, const char* text, const char* caption, u32 style) {
  void* shownText = SystemText(text);
  void* shownCaption = SystemText(caption);
  i32 answer = !shownText || !shownCaption ? 0
               : WideSystem() ? Sys.MessageBoxW(owner, (WCHAR*)shownText, (WCHAR*)shownCaption, style)
                              : MessageBoxA(owner, (char*)shownText, (char*)shownCaption, style);
  PlatFree(shownText);
  PlatFree(shownCaption);
  return answer;
}

void DrawTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text) {
  void* shown = SystemText(text);
  if (shown) {
    if (WideSystem()) Sys.ExtTextOutW(dc, x, y, options, rect, (WCHAR*)shown, WideLength((WCHAR*)shown), nullptr);
    else ExtTextOutA(dc, x, y, options, rect, (char*)shown, StrLen((char*)shown), nullptr);
  }
  PlatFree(shown);
}

INT_PTR RunDialog(const void* dialogTemplate, HWND owner, DLGPROC procedure, LPARAM parameter) {
  return WideSystem()
             ? Sys.DialogBoxIndirectParamW(Ui.AppInstance, (LPCDLGTEMPLATEW)dialogTemplate, owner, procedure, parameter)
             : DialogBoxIndirectParamA(Ui.AppInstance, (LPCDLGTEMPLATEA)dialogTemplate, owner, procedure, parameter);
}
