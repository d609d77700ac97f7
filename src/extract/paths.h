// Path helpers shared by the extraction and the dialogs.  None of them unwinds.
#pragma once

#include "../rt/rt.h"

// True when path names an existing file or folder; *isFolder (when given) says which.
bool PathExists(const char* path, bool* isFolder);
// Creates one folder; true on success.
bool MakeFolder(const char* path);
// Appends "\" unless path (size bytes) is empty or already ends in a separator.
void AppendBackslash(char* path, u32 size);
// Drops one trailing "\" unless it belongs to a root ("C:\", "\\").
void TrimTrailingBackslash(char* path);
// The current folder into buffer (size bytes); "" when it does not fit.
char* GetCurrentFolder(char* buffer, u32 size);
