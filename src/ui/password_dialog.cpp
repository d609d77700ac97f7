// The password dialog, shown before a run when the archive needs one.
//
// Its template travels packed in the stub and is unpacked into a moveable
// global block of 600 bytes each time the dialog is shown, which the dialog
// manager builds the dialog from (RunDialogFrom).  Nothing of it is kept.
//
// The password typed is kept, as UTF-8, for the whole process in a global
// block of exactly its length plus one, at most 254 characters; only a new
// password replaces it, Cancel keeps the old one.  The password is never logged or
// shown: the edit masks it, and the copies that pass through the stack and
// the old block are wiped before they are given up.
#include "../container/container.h"
#include "../container/messages.h"
#include "../container/settings.h"
#include "../container/texts.h"
#include "../rt/utf8.h"
#include "ui.h"
#include "wide_text.h"

namespace {

// 254 characters of two units each (GetItemText reads a third of the size
// in units) and the terminator.
const u32 kPasswordReadSize = kMaxPasswordLength * 6 + 1;
static_assert(kPasswordTemplateSize == 600, "the password template block holds 600 bytes");

void ForgetPassword() {
  if (!Ui.Password) return;
  char* old = (char*)Ui.Password;
  Wipe(old, StrLen(old));
  HGLOBAL block = GlobalHandle(old);
  GlobalUnlock(block);
  GlobalFree(block);
  Ui.Password = nullptr;
}

// OK: keeps a non-empty password and ends the dialog.
void AcceptPassword(HWND dialog) {
  char typed[kPasswordReadSize];
  GetItemText(dialog, IDC_PASSWORD, typed, sizeof typed);
  // Only the first kMaxPasswordLength characters count.
  char* end = typed;
  for (u32 i = 0; i < kMaxPasswordLength && *end; i++) end = (char*)Utf8Next(end);
  *end = 0;
  if (!typed[0]) return;
  u32 length = StrLen(typed);
  ForgetPassword();
  HGLOBAL block = GlobalAlloc(GPTR, length + 1);
  char* copy = block ? (char*)GlobalLock(block) : nullptr;
  if (copy) {
    memcpy(copy, typed, length + 1);
    Ui.Password = copy;
    EndDialog(dialog, 1);
  } else if (block) {
    GlobalFree(block);
  }
  Wipe(typed, sizeof typed);
}

}  // namespace

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      PrepareDialog(dialog, kDialogPassword);
      return TRUE;
    case WM_SETFONT:
      ApplySubstituteFont(dialog, IDC_PASSWORD);
      return FALSE;
    case WM_COMMAND:
      if (wParam == IDOK) AcceptPassword(dialog);
      else if (wParam == IDCANCEL) EndDialog(dialog, 0);
      return FALSE;
  }
  return FALSE;
}

bool AskPassword(HWND owner) {
  if (!HasFlag(SFXF_PASSWORD)) return true;
  INT_PTR result = RunDialogFrom(UnpackPasswordTemplate, kPasswordTemplateSize, owner, PasswordDialogProc, 0);
  if (result == kNoDialogMemory) {
    ShowMessageBox(Ui.MainDialogHandle, MessageText(MSG_NO_MEMORY), MessageText(MSG_CAPTION), MB_OK | MB_ICONHAND);
    return false;
  }
  // A dialog that could not be made answers -1, whose low byte lets the
  // Unzip command go on with the password it has.
  return (result & 0xFF) != 0;
}
