// uidriver: one command per invocation, for the end-to-end tests.
//
//   uidriver list                       every top-level window:
//                                       HWND <tab> visible <tab> class <tab> title
//   uidriver wait WINDOW [MS]           wait for a visible window; prints HWND <tab> title
//   uidriver gone WINDOW [MS]           wait until no visible window matches
//   uidriver children WINDOW            its controls:
//                                       id <tab> HWND <tab> visible <tab> enabled <tab> class <tab> text
//   uidriver text WINDOW [ID]           a control's text (the window's title without ID)
//   uidriver settext WINDOW ID TEXT     set a control's text (WM_SETTEXT)
//   uidriver state WINDOW ID            "exists=0|1 visible=0|1 enabled=0|1"
//   uidriver press WINDOW ID            post WM_COMMAND (BN_CLICKED) with the id
//   uidriver click WINDOW ID            post BM_CLICK to the control
//   uidriver key WINDOW KEY [ID]        post WM_KEYDOWN and WM_KEYUP; KEY is enter,
//                                       escape, space, tab, a letter or digit, or a number
//   uidriver mouse WINDOW [ID [X Y]]    post WM_LBUTTONDOWN and WM_LBUTTONUP
//   uidriver send WINDOW ID MSG WP LP   SendMessageTimeout with numbers; prints the result
//   uidriver post WINDOW ID MSG WP LP   PostMessage with numbers
//   uidriver exec CMDLINE [CWD]         start a program with exactly this command
//                                       line, wait for it and exit with its exit code
//
// WINDOW is title=TEXT, prefix=TEXT or hwnd=0xHEX (see driver.h).  ID is a
// decimal or 0x number (a message box's text is the static 0xFFFF); "-"
// or 0 stands for the window itself where a command allows it.  MS
// defaults to 10000.  Texts are printed escaped (see output.cpp).
//
// Exit codes: 0 done; 1 a window or control was not found or a wait timed
// out (the message and the window list go to stderr); 2 bad usage; 3 the
// target did not answer a sent message.  "exec" exits with the started
// program's code, or 127 when it could not be started.
#include <cwchar>

#include "driver.h"

namespace {

const int kExitNotFound = 1;
const int kExitUsage = 2;
const int kExitNoAnswer = 3;
const int kExitNotStarted = 127;

struct Args {
  int count;
  wchar_t** values;
  const wchar_t* at(int i) const { return i < count ? values[i] : nullptr; }
};

int Usage(const std::string& why) {
  PrintError(why + " (see the comment at the top of tests/e2e/driver/main.cpp)");
  return kExitUsage;
}

bool ParseNumber(const wchar_t* text, unsigned long long* value) {
  if (!text || !*text) return false;
  wchar_t* end = nullptr;
  *value = wcstoull(text, &end, 0);
  return end && *end == 0;
}

// A control id; "-" means the window itself (id 0).
bool ParseId(const wchar_t* text, int* id) {
  if (text && wcscmp(text, L"-") == 0) {
    *id = 0;
    return true;
  }
  unsigned long long value;
  if (!ParseNumber(text, &value) || value > 0xFFFF) return false;
  *id = (int)value;
  return true;
}

int NotFound(const std::string& what) {
  PrintError(what + "; top-level windows:");
  PrintWindowList(true);
  return kExitNotFound;
}

// Finds the window named by argument 2, or explains why not.
bool FindTarget(const Args& args, HWND* window, int* status) {
  WindowSelector selector;
  if (!args.at(2) || !ParseSelector(args.at(2), &selector)) {
    *status = Usage("expected a window selector title=..., prefix=... or hwnd=0x...");
    return false;
  }
  *window = FindWindowBySelector(selector);
  if (!*window) {
    *status = NotFound("no " + Narrow(DescribeSelector(selector)));
    return false;
  }
  return true;
}

// The control with the given id inside window, or the window for id 0.
bool FindControl(HWND window, int id, HWND* control, int* status) {
  *control = id == 0 ? window : GetDlgItem(window, id);
  if (*control) return true;
  char buffer[64];
  snprintf(buffer, sizeof buffer, "no control %d (0x%x) in window ", id, id);
  *status = NotFound(buffer + HandleText(window));
  return false;
}

int Wait(const Args& args, bool untilGone) {
  WindowSelector selector;
  if (!args.at(2) || !ParseSelector(args.at(2), &selector)) return Usage("wait/gone need a window selector");
  unsigned long long limit = kDefaultWaitMs;
  if (args.at(3) && !ParseNumber(args.at(3), &limit)) return Usage("bad timeout");
  ULONGLONG start = GetTickCount64();
  for (;;) {
    HWND window = FindWindowBySelector(selector);
    if (!untilGone && window) {
      PrintLine(HandleText(window) + "\t" + Escape(WindowTitle(window)));
      return 0;
    }
    if (untilGone && !window) return 0;
    if (GetTickCount64() - start >= limit) break;
    Sleep(kPollIntervalMs);
  }
  char buffer[64];
  snprintf(buffer, sizeof buffer, "timeout after %llu ms: ", limit);
  return NotFound(buffer + std::string(untilGone ? "still there: " : "never shown: ") +
                  Narrow(DescribeSelector(selector)));
}

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
  std::wstring text;
  if (!ReadControlText(child, &text)) text = L"?";
  char id[16];
  snprintf(id, sizeof id, "%d", GetDlgCtrlID(child));
  PrintLine(std::string(id) + "\t" + HandleText(child) + "\t" + (IsWindowVisible(child) ? "1" : "0") +
            "\t" + (IsWindowEnabled(child) ? "1" : "0") + "\t" + Escape(WindowClass(child)) + "\t" +
            Escape(text));
  return TRUE;
}

UINT KeyCode(const wchar_t* name) {
  static const struct { const wchar_t* name; UINT code; } kNames[] = {
      {L"enter", VK_RETURN}, {L"escape", VK_ESCAPE}, {L"space", VK_SPACE},
      {L"tab", VK_TAB},      {L"shift", VK_SHIFT},   {L"f1", VK_F1},
  };
  for (const auto& key : kNames)
    if (_wcsicmp(name, key.name) == 0) return key.code;
  if (name[0] && !name[1] && iswalnum(name[0])) return (UINT)towupper(name[0]);
  unsigned long long value;
  return ParseNumber(name, &value) && value > 0 && value < 256 ? (UINT)value : 0;
}

int PostKey(HWND target, UINT key) {
  UINT scan = MapVirtualKeyW(key, 0 /* MAPVK_VK_TO_VSC */);
  LPARAM down = 1 | (LPARAM)(scan << 16);
  LPARAM up = down | (1u << 30) | (1u << 31);
  return PostMessageW(target, WM_KEYDOWN, key, down) && PostMessageW(target, WM_KEYUP, key, up) ? 0 : kExitNoAnswer;
}

// Starts a program with an exact command line (a host launcher would build
// its own quoting) and waits for it.
int Exec(const Args& args) {
  if (!args.at(2)) return Usage("exec needs a command line");
  std::wstring line = args.at(2);  // CreateProcessW may write into it
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, args.at(3), &startup, &process)) {
    char buffer[64];
    snprintf(buffer, sizeof buffer, "cannot start the program (error %lu)", GetLastError());
    PrintError(buffer);
    return kExitNotStarted;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return (int)code;
}

int Run(const Args& args) {
  if (args.count < 2) return Usage("no command");
  std::wstring command = args.at(1);
  if (command == L"exec") return Exec(args);
  if (command == L"list") {
    PrintWindowList(false);
    return 0;
  }
  if (command == L"wait") return Wait(args, false);
  if (command == L"gone") return Wait(args, true);

  HWND window;
  int status = 0;
  if (!FindTarget(args, &window, &status)) return status;

  if (command == L"children") {
    EnumChildWindows(window, PrintChild, 0);
    return 0;
  }
  if (command == L"mouse") {
    int id = 0;
    if (args.at(3) && !ParseId(args.at(3), &id)) return Usage("bad control id");
    unsigned long long x = 1, y = 1;
    if (args.at(4) && (!ParseNumber(args.at(4), &x) || !ParseNumber(args.at(5), &y))) return Usage("bad point");
    HWND control;
    if (!FindControl(window, id, &control, &status)) return status;
    LPARAM point = MAKELPARAM((WORD)x, (WORD)y);
    return PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, point) &&
                   PostMessageW(control, WM_LBUTTONUP, 0, point) ? 0 : kExitNoAnswer;
  }
  if (command == L"text" && !args.at(3)) {
    PrintLine(Escape(WindowTitle(window)));
    return 0;
  }
  if (command == L"key") {
    UINT key = args.at(3) ? KeyCode(args.at(3)) : 0;
    if (!key) return Usage("bad key name");
    int id = 0;
    if (args.at(4) && !ParseId(args.at(4), &id)) return Usage("bad control id");
    HWND control;
    if (!FindControl(window, id, &control, &status)) return status;
    return PostKey(control, key);
  }

  // The remaining commands all name a control.
  int id;
  if (!ParseId(args.at(3), &id)) return Usage("expected a control id");
  if (command == L"press") {
    // A missing control is allowed: a dialog takes IDCANCEL without a Cancel button.
    HWND control = id ? GetDlgItem(window, id) : nullptr;
    return PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)control) ? 0 : kExitNoAnswer;
  }
  if (command == L"state") {
    HWND control = id ? GetDlgItem(window, id) : window;
    if (!control) {
      PrintLine("exists=0 visible=0 enabled=0");
    } else {
      PrintLine(std::string("exists=1 visible=") + (IsWindowVisible(control) ? "1" : "0") +
                " enabled=" + (IsWindowEnabled(control) ? "1" : "0"));
    }
    return 0;
  }
  HWND control;
  if (!FindControl(window, id, &control, &status)) return status;
  if (command == L"text") {
    std::wstring text;
    if (!ReadControlText(control, &text)) {
      PrintError("the window did not answer WM_GETTEXT");
      return kExitNoAnswer;
    }
    PrintLine(Escape(text));
    return 0;
  }
  if (command == L"settext") {
    if (!args.at(4)) return Usage("settext needs a text");
    return WriteControlText(control, args.at(4)) ? 0 : kExitNoAnswer;
  }
  if (command == L"click") return PostMessageW(control, BM_CLICK, 0, 0) ? 0 : kExitNoAnswer;
  if (command == L"send" || command == L"post") {
    unsigned long long message, wParam, lParam;
    if (!ParseNumber(args.at(4), &message) || !ParseNumber(args.at(5), &wParam) ||
        !ParseNumber(args.at(6), &lParam))
      return Usage("send/post need MSG WPARAM LPARAM as numbers");
    if (command == L"post")
      return PostMessageW(control, (UINT)message, (WPARAM)wParam, (LPARAM)lParam) ? 0 : kExitNoAnswer;
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(control, (UINT)message, (WPARAM)wParam, (LPARAM)lParam, SMTO_ABORTIFHUNG,
                             kSendTimeoutMs, &result)) {
      PrintError("the window did not answer the message");
      return kExitNoAnswer;
    }
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%lld", (long long)(LONG_PTR)result);
    PrintLine(buffer);
    return 0;
  }
  return Usage("unknown command");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetBinaryOutput();
  return Run(Args{argc, argv});
}
