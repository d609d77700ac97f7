// Message-box styles and answers for portable code, with the values Windows
// gives them.  Win32 files take the same names from the system headers and
// never include this one (scripts/check-includes.py checks both sides).
#pragma once

#include "../rt/rt.h"

enum : u32 {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_ICONHAND = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_DEFBUTTON2 = 0x100,
  MB_TASKMODAL = 0x2000,
};
enum : i32 { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };
