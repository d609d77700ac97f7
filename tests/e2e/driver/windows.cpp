// Finding top-level windows and reading or writing control texts across
// processes.
#include "driver.h"

#include <cwchar>

namespace {

// EnumWindows callback: TopLevelWindows passes its vector through the LPARAM, and returning TRUE
// keeps the enumeration going so that every top-level window is appended.
BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

// The size check comes first so compare never reads past text; an empty prefix matches any text,
// so "prefix=" picks the first visible window.
bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool ParseSelector(const std::wstring& arg, WindowSelector* selector) {
  static const std::wstring kTitle = L"title=", kPrefix = L"prefix=", kHandle = L"hwnd=";
  // Cleared up front so that the title kinds also leave a defined handle.
  selector->handle = nullptr;
  if (StartsWith(arg, kTitle)) {
    selector->kind = WindowSelector::kExactTitle;
    selector->text = arg.substr(kTitle.size());
    return true;
  }
  if (StartsWith(arg, kPrefix)) {
    selector->kind = WindowSelector::kTitlePrefix;
    selector->text = arg.substr(kPrefix.size());
    return true;
  }
  if (StartsWith(arg, kHandle)) {
    selector->kind = WindowSelector::kHandle;
    wchar_t* end = nullptr;
    // Base 0 reads "0x1a2b" as hex (6699), plain digits as decimal and a leading 0 as octal;
    // trailing characters or a zero value reject the selector, so an empty "hwnd=" fails too.
    unsigned long long value = wcstoull(arg.c_str() + kHandle.size(), &end, 0);
    if (!end || *end || value == 0) return false;
    selector->handle = reinterpret_cast<HWND>(static_cast<UINT_PTR>(value));
    return true;
  }
  return false;
}

std::wstring DescribeSelector(const WindowSelector& selector) {
  switch (selector.kind) {
    case WindowSelector::kExactTitle: return L"a window titled \"" + selector.text + L"\"";
    case WindowSelector::kTitlePrefix: return L"a window whose title starts with \"" + selector.text + L"\"";
    // Only kHandle reaches the code below.
    default: break;
  }
  wchar_t buffer[32];
  swprintf(buffer, 32, L"window 0x%llx", (unsigned long long)(UINT_PTR)selector.handle);
  return buffer;
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> list;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&list));
  return list;
}

std::wstring WindowTitle(HWND window) {
  // GetWindowText reads a top-level window's title without a message, so a
  // busy target cannot block it.
  int length = GetWindowTextLengthW(window);
  // One extra character for the terminator; the title may shrink between the two calls, so the
  // text is cut to the count actually copied, or to empty when that count is not positive.
  std::wstring text(length + 1, L'\0');
  int n = GetWindowTextW(window, &text[0], length + 1);
  text.resize(n > 0 ? n : 0);
  return text;
}

std::wstring WindowClass(HWND window) {
  wchar_t name[256];
  // Longer class names come back cut to 255 characters.
  int n = GetClassNameW(window, name, 256);
  return std::wstring(name, n > 0 ? n : 0);
}

HWND FindWindowBySelector(const WindowSelector& selector) {
  if (selector.kind == WindowSelector::kHandle) return IsWindow(selector.handle) ? selector.handle : nullptr;
  for (HWND window : TopLevelWindows()) {
    if (!IsWindowVisible(window)) continue;
    std::wstring title = WindowTitle(window);
    // When several windows match, the first one EnumWindows reports wins.
    bool match = selector.kind == WindowSelector::kExactTitle ? title == selector.text : StartsWith(title, selector.text);
    if (match) return window;
  }
  return nullptr;
}

bool ReadControlText(HWND control, std::wstring* text) {
  DWORD_PTR length = 0;
  // Two round trips: the length first, then the text; SMTO_ABORTIFHUNG makes a hung target fail at
  // once instead of after the full timeout.
  if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &length))
    return false;
  std::wstring buffer(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(&buffer[0]),
                           SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied))
    return false;
  // Clamped so a reply larger than the length asked for cannot reach the terminator slot: with
  // length 5, a reported 7 still gives 5 characters.
  buffer.resize(copied <= length ? copied : length);
  *text = buffer;
  return true;
}

bool WriteControlText(HWND control, const std::wstring& text) {
  DWORD_PTR result = 0;
  // Success means only that the target answered in time; the message's own result is not looked
  // at.
  return SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                             SMTO_ABORTIFHUNG, kSendTimeoutMs, &result) != 0;
}
