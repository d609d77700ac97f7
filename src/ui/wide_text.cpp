// The texts of windows, boxes and drawings; see wide_text.h.
#include "wide_text.h"

#include "../platform/system_calls_win32.h"
#include "../platform/text_win32.h"
#include "ui.h"

void SetTextOf(HWND window, const char* text) {
  void* shown = SystemText(text);
  if (shown) WideSystem() ? Sys.SetWindowTextW(window, (WCHAR*)shown) : SetWindowTextA(window, (char*)shown);
  PlatFree(shown);
}

void SetItemText(HWND dialog, int id, const char* text) { SetTextOf(GetDlgItem(dialog, id), text); }

void Wipe(void* block, u32 size) {
  volatile u8* p = (volatile u8*)block;
  while (size--) *p++ = 0;
}

void GetItemText(HWND dialog, int id, char* buffer, u32 size) {
  // A unit of UTF-16 (and a byte of an ANSI text) takes at most three bytes
  // of UTF-8, so the units read always fit buffer once converted.
  u32 units = (size - 1) / 3 + 1;
  void* read = PlatAlloc(units * sizeof(WCHAR));
  buffer[0] = 0;
  if (!read) return;
  if (WideSystem()) Sys.GetDlgItemTextW(dialog, id, (WCHAR*)read, (int)units);
  else GetDlgItemTextA(dialog, id, (char*)read, (int)units);
  AnswerSystemText(read, buffer, size);
  // The text may be a password: no copy of it is left behind.
  Wipe(read, units * sizeof(WCHAR));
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
