// PLACEHOLDER: the user-interface seam with real windows; to be completed.
#include "../platform/ui_seam.h"
#include "ui.h"

UiState Ui;

i32 UiMessageBox(const char* text, const char* caption, u32 style) {
  return MessageBoxA(Ui.MainDialogHandle, text, caption, style);
}
bool UiPollForAbort() { return false; }
void UiRefreshMeter(bool sendPosition, u16 position) {}
void UiSetStatusLine(const char* text) {}
void UiSetWaitCursor(bool wait) { SetCursor(wait ? Ui.WaitCursor : Ui.ArrowCursor); }
