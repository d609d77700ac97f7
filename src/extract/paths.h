// Path helpers shared by the extraction and the dialogs.
#pragma once

#include "../rt/rt.h"

bool PathExists(const char* path, bool* isFolder);
// true when the creation failed.
bool MakeFolder(const char* path);
void AppendBackslash(char* path, u32 size);
void TrimTrailingBackslash(char* path);
char* GetCurrentFolder(char* buffer, u32 size);
