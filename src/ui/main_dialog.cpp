// PLACEHOLDER: the main dialog; to be implemented.
#include "ui.h"
INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && wParam == IDCANCEL) { EndDialog(dialog, 1); return TRUE; }
  return FALSE;
}
void CentreOnScreen(HWND window) {}
