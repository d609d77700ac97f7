// The Browse command: the system's folder browser chooses the unzip-to
// folder.
//
// The Browse button exists on a platform of version 4 or later.  The
// shell's functions are looked up when it is first pressed
// (system_calls_win32.h); where they are missing, the button is disabled.
// A chosen folder goes straight into UnzipToFolder (as UTF-8) and the
// edit; cancelling the browser changes nothing.  On the NT family the
// browser's wide form is used, so that any folder name comes back whole.  Since every Unzip command reads the edit
// back, the edit is what counts.
#include <shlobj.h>

#include "../container/container.h"
#include "../container/messages.h"
#include "../platform/system_calls_win32.h"
#include "../platform/text_win32.h"
#include "ui.h"
#include "wide_text.h"

namespace {

const u32 kDisplayNameSize = 512;   // the browser's display-name buffer
const UINT kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
static_assert(kBrowseFlags == 9, "file-system folders and their ancestors only");
static_assert(kPathSize >= MAX_PATH, "the folder takes any path the shell answers");

}  // namespace

void BrowseForFolder(HWND dialog) {
  bool wide = WideSystem();
  if (!LoadShellCalls() || (wide && (!Sys.SHBrowseForFolderW || !Sys.SHGetPathFromIDListW))) {
    EnableWindow(GetDlgItem(dialog, IDC_BROWSE), FALSE);
    return;
  }
  IMalloc* allocator = nullptr;
  if (Sys.SHGetMalloc(&allocator) != 0 || !allocator) return;

  // Room in units of either width; the path is MAX_PATH of them at most.
  WCHAR displayName[kDisplayNameSize], path[MAX_PATH];
  void* title = wide ? (void*)WideText(MessageText(MSG_BROWSE_TITLE)) : (void*)MessageText(MSG_BROWSE_TITLE);
  BROWSEINFOA info;
  memset(&info, 0, sizeof info);
  info.hwndOwner = dialog;
  info.pszDisplayName = (char*)displayName;
  info.lpszTitle = (const char*)title;
  info.ulFlags = kBrowseFlags;
  // BROWSEINFOA and BROWSEINFOW differ only in the width of their texts.
  LPITEMIDLIST chosen = wide ? Sys.SHBrowseForFolderW((BROWSEINFOW*)&info) : Sys.SHBrowseForFolderA(&info);
  if (chosen) {
    // The system's answer is in the system's width.
    bool found = wide ? Sys.SHGetPathFromIDListW(chosen, path) : Sys.SHGetPathFromIDListA(chosen, (char*)path);
    u32 n = found ? AnswerSystemText(path, Container.UnzipToFolder, kPathSize) : 0;
    if (n && n < kPathSize) SetItemText(dialog, IDC_FOLDER, Container.UnzipToFolder);
    allocator->Free(chosen);
  }
  if (wide) PlatFree(title);
  allocator->Release();
}
