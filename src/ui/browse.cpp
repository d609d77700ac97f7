// The Browse command: the system's folder browser chooses the unzip-to
// folder.
//
// The Browse button exists on a platform of version 4 or later.  The
// shell's functions are looked up when it is first pressed
// (system_calls_win32.h); where they are missing, the button is disabled.
// A chosen folder goes straight into UnzipToFolder and the edit; cancelling
// the browser changes nothing.  Since every Unzip command reads the edit
// back, the edit is what counts.
#include <shlobj.h>

#include "../container/container.h"
#include "../container/messages.h"
#include "../platform/system_calls_win32.h"
#include "ui.h"

namespace {

const u32 kDisplayNameSize = 512;   // the browser's display-name buffer
const UINT kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
static_assert(kBrowseFlags == 9, "file-system folders and their ancestors only");
static_assert(kPathSize >= MAX_PATH, "the folder takes any path the shell answers");

}  // namespace

void BrowseForFolder(HWND dialog) {
  if (!LoadShellCalls()) {
    EnableWindow(GetDlgItem(dialog, IDC_BROWSE), FALSE);
    return;
  }
  IMalloc* allocator = nullptr;
  if (Sys.SHGetMalloc(&allocator) != 0 || !allocator) return;

  char displayName[kDisplayNameSize];
  BROWSEINFOA info;
  memset(&info, 0, sizeof info);
  info.hwndOwner = dialog;
  info.pszDisplayName = displayName;
  info.lpszTitle = MessageText(MSG_BROWSE_TITLE);
  info.ulFlags = kBrowseFlags;
  LPITEMIDLIST chosen = Sys.SHBrowseForFolderA(&info);
  if (chosen) {
    if (Sys.SHGetPathFromIDListA(chosen, Container.UnzipToFolder))
      SetDlgItemTextA(dialog, IDC_FOLDER, Container.UnzipToFolder);
    allocator->Free(chosen);
  }
  allocator->Release();
}
