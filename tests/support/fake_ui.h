// A scripted stand-in for the user interface in native tests.  It records
// every message box (text, caption, style) and answers each from a queue of
// answers; when the queue is empty it answers the first button of the box
// (OK, Yes or Abort).  It also records status texts, Meter refreshes and
// abort polls, and can answer a poll with an abort after a number of polls.
// In a silent run every box goes to the console and gets the answer that
// stops, as on Windows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui_codes.h"
#include "platform/ui_seam.h"

struct FakeBox {
  std::string text;
  std::string caption;
  u32 style;
};

struct FakeUi {
  std::vector<FakeBox> boxes;
  std::vector<i32> answers;       // consumed front to back
  std::vector<std::string> statusTexts;
  std::vector<u16> meterPositions;  // positions sent with a refresh
  u32 meterRefreshes = 0;
  u32 polls = 0;
  // When non-negative, the poll with this index (0-based) asks the abort
  // question; its answer comes from the queue like any box.
  i32 abortAtPoll = -1;
  // When set, runs for every box after it is recorded and before it is
  // answered (a test can change disks or files between prompts).
  std::function<void(const FakeBox&)> onBox;
  // The main dialog: how often it ran, what it does (it may set the
  // outcome below or abort), the outcome it answers (its last unzip's exit
  // code and whether that unzip finished), and whether it cannot be shown.
  u32 dialogs = 0;
  std::function<void()> dialog;
  i32 dialogExitCode = 0;
  bool dialogUnzipped = false;
  bool dialogFails = false;
  // What UiMeterShown answers: the Meter stands in place of the status line.
  bool meterShown = false;

  void Reset() { *this = FakeUi(); }
  void Answer(std::initializer_list<i32> list) { answers.insert(answers.end(), list); }
};

extern FakeUi Fake;
