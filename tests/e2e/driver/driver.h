// The UI driver: a small console program that finds the windows of another
// program running in the same Wine prefix and reads or operates their
// controls, the way Windows UI automation does.
//
// Design: one command per invocation (see main.cpp for the list).  Windows
// are named by a "window selector": title=TEXT (exact title), prefix=TEXT
// (title prefix) or hwnd=0xHEX (a handle printed by an earlier command).  Searches
// by title look at visible top-level windows only, so that a dialog is found
// once it is shown, not while it is still being built.
//
// Everything that crosses into the other process is a message: texts are
// read with WM_GETTEXT and set with WM_SETTEXT (which the system marshals
// between processes), buttons are pressed with posted messages so that a
// modal loop in the target can never block the driver.  Sent messages use
// SendMessageTimeout for the same reason.
//
// Output is plain lines for a script to parse: texts are UTF-8 with
// backslash escapes for "\", control characters and line breaks (see
// Escape), so every value fits on one line.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// How long a sent message may take before the driver gives up on it.
const UINT kSendTimeoutMs = 5000;
// The pause between two looks while waiting for a window.
const DWORD kPollIntervalMs = 50;
// The default time to wait for a window to appear or disappear.
const DWORD kDefaultWaitMs = 10000;

struct WindowSelector {
  enum Kind { kExactTitle, kTitlePrefix, kHandle } kind;
  std::wstring text;  // for the title kinds
  HWND handle;        // for kHandle
};

// Parses "title=...", "prefix=..." or "hwnd=0x...".  False for anything else.
bool ParseSelector(const std::wstring& arg, WindowSelector* selector);
std::wstring DescribeSelector(const WindowSelector& selector);

// All top-level windows, in z-order.
std::vector<HWND> TopLevelWindows();
std::wstring WindowTitle(HWND window);
std::wstring WindowClass(HWND window);
// The first visible top-level window that matches, or null.  A handle selector
// matches its window whether it is visible or not, as long as it exists.
HWND FindWindowBySelector(const WindowSelector& selector);

// A control's text through WM_GETTEXT.  False when the target did not answer.
bool ReadControlText(HWND control, std::wstring* text);
bool WriteControlText(HWND control, const std::wstring& text);

// Output helpers.
void SetBinaryOutput();
std::string Escape(const std::wstring& text);
void PrintLine(const std::string& line);
void PrintError(const std::string& line);
std::string Narrow(const std::wstring& text);  // UTF-8
std::string HandleText(HWND window);           // "0x1a2b"
// One line per top-level window: handle, visible flag, class, title (tabs).
// The stderr form, for diagnoses, shows the visible windows and a count of
// the hidden ones.
void PrintWindowList(bool toStderr);
