// The scripted user interface of native tests; see fake_ui.h.
#include "fake_ui.h"

#include "app/unattended.h"
#include "container/messages.h"
#include "extract/state.h"

FakeUi Fake;

static i32 FirstButton(u32 style) {
  switch (style & 0xF) {
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
      return IDYES;
    default:
      return IDOK;
  }
}

i32 UiMessageBox(const char* text, const char* caption, u32 style) {
  Fake.boxes.push_back({text ? text : "", caption ? caption : "", style & ~kBoxEvenWhenSilent});
  if (Fake.onBox) Fake.onBox(Fake.boxes.back());
  // A silent run answers as the Win32 side does: on the console, with the
  // answer that stops.
  if (Options.SilentMode && !(style & kBoxEvenWhenSilent)) {
    ConsoleMessage(text);
    return SilentAnswer(style);
  }
  if (Fake.answers.empty()) return FirstButton(style);
  i32 answer = Fake.answers.front();
  Fake.answers.erase(Fake.answers.begin());
  return answer;
}

// Recorded as a Yes/No/Cancel box; the answers may be the two "to all" ids.
i32 UiAskOverwrite(const char* text) { return UiMessageBox(text, MessageText(MSG_CAPTION), MB_YESNOCANCEL); }

bool UiPollForAbort() {
  u32 index = Fake.polls++;
  if (Fake.abortAtPoll < 0 || index != (u32)Fake.abortAtPoll) return false;
  return UiMessageBox(MessageText(MSG_ABORT_QUESTION), MessageText(MSG_CAPTION),
                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

bool UiMeterShown() { return Fake.meterShown; }

void UiRefreshMeter(bool sendPosition, u16 position) {
  Fake.meterRefreshes++;
  if (sendPosition) Fake.meterPositions.push_back(position);
}

void UiSetStatusLine(const char* text) { Fake.statusTexts.push_back(text); }

void UiSetWaitCursor(bool wait) {}


i32 UiRunMainDialog(bool* unzipped) {
  Fake.dialogs++;
  if (Fake.dialogFails) return -1;
  if (Fake.dialog) Fake.dialog();
  *unzipped = Fake.dialogUnzipped;
  return Fake.dialogExitCode;
}
