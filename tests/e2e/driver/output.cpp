// Plain-line output: UTF-8 text with backslash escapes, so that any window
// text, line breaks included, fits on one line and can be decoded exactly.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "driver.h"

// Console output in binary mode: no "\n" to "\r\n" translation, so that the
// reader sees exactly the bytes written.
void SetBinaryOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], n, nullptr, nullptr);
  return out;
}

// "\" becomes "\\", CR "\r", LF "\n", TAB "\t", other control characters
// "\xHH"; everything else is copied as UTF-8.
std::string Escape(const std::wstring& text) {
  std::string in = Narrow(text), out;
  for (unsigned char c : in) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char hex[8];
          snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += (char)c;
        }
    }
  }
  return out;
}

void PrintLine(const std::string& line) {
  fwrite(line.data(), 1, line.size(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

void PrintError(const std::string& line) {
  fputs("uidriver: ", stderr);
  fwrite(line.data(), 1, line.size(), stderr);
  fputc('\n', stderr);
  fflush(stderr);
}

std::string HandleText(HWND window) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "0x%llx", (unsigned long long)(UINT_PTR)window);
  return buffer;
}

void PrintWindowList(bool toStderr) {
  int hidden = 0;
  for (HWND window : TopLevelWindows()) {
    bool visible = IsWindowVisible(window) != 0;
    std::string line = HandleText(window) + "\t" + (visible ? "1" : "0") + "\t" +
                       Escape(WindowClass(window)) + "\t" + Escape(WindowTitle(window));
    if (!toStderr) {
      PrintLine(line);
    } else if (!visible) {
      hidden++;  // Wine's own hidden helper windows are noise in a diagnosis
    } else {
      fputs("  ", stderr);
      fwrite(line.data(), 1, line.size(), stderr);
      fputc('\n', stderr);
    }
  }
  if (toStderr) fprintf(stderr, "  (and %d hidden windows)\n", hidden);
  fflush(stderr);
}
