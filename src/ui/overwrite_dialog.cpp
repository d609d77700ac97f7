// The overwrite question: "File ... already exists.  Overwrite file?" with
// Yes, Yes to All, No, No to All and Cancel, which a message box cannot
// hold.  Its template travels packed in the stub (tools/packres) and is
// unpacked each time it is asked, as the password dialog's is.  Its text
// control has a message box's id, so a reader finds the question where a
// box would have it; Escape and Alt+F4 answer Cancel.
#include "../container/container.h"
#include "../container/messages.h"
#include "../container/texts.h"
#include "../platform/platform.h"
#include "../platform/ui_seam.h"
#include "ui.h"
#include "wide_text.h"

namespace {

INT_PTR CALLBACK OverwriteDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      PrepareDialog(dialog, kDialogOverwrite);
      const char* text = (const char*)lParam;
      HWND control = GetDlgItem(dialog, IDC_QUESTION_TEXT);
      SetTextOf(control, text);
      SetForegroundWindow(dialog);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDYES:
        case IDNO:
        case IDCANCEL:
        case IDC_YES_TO_ALL:
        case IDC_NO_TO_ALL:
          EndDialog(dialog, LOWORD(wParam));
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace

i32 AskOverwriteDialog(HWND owner, const char* text) {
  INT_PTR result = RunDialogFrom(UnpackOverwriteTemplate, kPasswordTemplateSize, owner, OverwriteDialogProc,
                                 (LPARAM)text);
  if (result > 0) return (i32)result;
  // No dialog: the three answers of a box still serve.
  return UiMessageBox(text, MessageText(MSG_CAPTION), MB_YESNOCANCEL);
}
