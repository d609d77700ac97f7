// The Meter: the progress bar of the main dialog, a window class of its own.
//
// A Meter keeps two 16-bit words in its window extra bytes, the range at
// offset 0 and the position at offset 2, and answers four messages that set
// and read them.  Setting either repaints at once.  The bar shows the
// current status text ("Unzipping NAME") twice, centred on the whole control:
// once clipped to the filled part, in highlight-text colour on the highlight
// colour, and once clipped to the empty part with the two colours exchanged,
// so the text seems to change colour where the bar ends.  Both parts are
// filled opaquely by the text output itself, so the class needs no
// background brush and nothing is ever erased.
//
// The Meter keeps no drawing objects between paints: each paint makes its
// font from a display context and deletes both again.
#include "wide_text.h"
#include "../extract/entry.h"
#include "ui.h"

namespace {

const char kMeterClassName[] = "Meter";
const int kRangeOffset = 0;          // window extra bytes: the range word
const int kPositionOffset = 2;       // and the position word
const int kMeterExtraBytes = 4;
static_assert(kPositionOffset + 2 == kMeterExtraBytes, "two 16-bit words");
const WPARAM kCreatedRange = 100;
const WPARAM kCreatedPosition = 50;
const u32 kMeterTextSize = 100;
const int kFontPoints = 6;           // height: points x pixels per inch / 72
const int kPointsPerInch = 72;
const BYTE kMeterCharSet = 128;      // the Shift-JIS character set
const char kMeterFace[] = "MS Sans Serif";
const char kMeasureText[] = "X";

void StoreWord(HWND window, int offset, WPARAM value) {
  SetWindowWord(window, offset, (WORD)(value & 0xFFFF));
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
}

LRESULT ReadWord(HWND window, int offset) { return (LRESULT)(u16)GetWindowWord(window, offset); }

// Exchanges the text and background colours of dc.
void ExchangeColours(HDC dc) {
  COLORREF previousText = SetTextColor(dc, GetBkColor(dc));
  SetBkColor(dc, previousText);
}

void Paint(HWND window) {
  i32 range = (i32)SendMessageA(window, MM_GETRANGE, 0, 0);
  i32 position = (i32)SendMessageA(window, MM_GETPOS, 0, 0);
  if (range == 0) {
    range = 1;
    position = 0;
  }
  char text[kMeterTextSize];
  FormatStatusText(text, sizeof text);

  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  HFONT previousFont = SelectMeterFont(dc, nullptr, true);
  SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHT));
  SetTextAlign(dc, TA_CENTER);
  ExchangeColours(dc);

  RECT client;
  GetClientRect(window, &client);
  i32 width = client.right;
  i32 height = client.bottom;
  RECT filled = {0, 0, width * position / range, height};
  int x = width / 2;
  int y = 0;  // the top edge when the text cannot be measured
  SIZE extent;
  if (GetTextExtentPoint32A(dc, kMeasureText, 1, &extent)) {
    y = (height - extent.cy) >> 2;
    DrawTextOut(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &filled, text);
  }
  // A position above the range fills past the control; the empty part is
  // then empty rather than reversed.
  RECT empty = {filled.right < width ? filled.right : width, 0, width, height};
  ExchangeColours(dc);
  DrawTextOut(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &empty, text);

  SelectMeterFont(dc, previousFont, false);
  EndPaint(window, &paint);
}

}  // namespace

HFONT SelectMeterFont(HDC dc, HFONT previous, bool create) {
  if (!create) {
    HGDIOBJ paintingFont = SelectObject(dc, previous);
    if (paintingFont) DeleteObject(paintingFont);
    return nullptr;
  }
  LOGFONTA font;
  memset(&font, 0, sizeof font);
  StrCopy(font.lfFaceName, sizeof font.lfFaceName, kMeterFace);
  HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  if (display) {
    font.lfHeight = GetDeviceCaps(display, LOGPIXELSY) * -kFontPoints / kPointsPerInch;
    DeleteDC(display);
  }
  font.lfCharSet = kMeterCharSet;
  HFONT made = CreateFontIndirectA(&font);
  if (!made) return nullptr;
  return (HFONT)SelectObject(dc, made);
}

LRESULT CALLBACK MeterWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      SendMessageA(window, MM_SETRANGE, kCreatedRange, 0);
      SendMessageA(window, MM_SETPOS, kCreatedPosition, 0);
      return 0;
    case MM_SETRANGE:
      StoreWord(window, kRangeOffset, wParam);
      return 0;
    case MM_GETRANGE:
      return ReadWord(window, kRangeOffset);
    case MM_SETPOS:
      StoreWord(window, kPositionOffset, wParam);
      return 0;
    case MM_GETPOS:
      return ReadWord(window, kPositionOffset);
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_PAINT:
      Paint(window);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterMeterClass(HINSTANCE instance) {
  WNDCLASSA meterClass;
  memset(&meterClass, 0, sizeof meterClass);
  meterClass.style = CS_HREDRAW | CS_VREDRAW;
  meterClass.lpfnWndProc = MeterWndProc;
  meterClass.cbWndExtra = kMeterExtraBytes;
  meterClass.hInstance = instance;
  meterClass.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
  meterClass.lpszClassName = kMeterClassName;
  RegisterClassA(&meterClass);
}
