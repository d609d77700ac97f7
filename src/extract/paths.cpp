// Path helpers shared by the extraction and the dialogs.
#include "paths.h"

#include "../platform/platform.h"

// Missing path returns false and leaves *isFolder untouched; isFolder may be null.
bool PathExists(const char* path, bool* isFolder) {
  bool folder = false;
  if (!PlatFindPath(path, &folder, nullptr, 0)) return false;
  if (isFolder) *isFolder = folder;
  return true;
}

bool MakeFolder(const char* path) { return PlatCreateFolder(path); }

void AppendBackslash(char* path, u32 size) {
  u32 n = StrLen(path);
  // An empty path stays empty rather than becoming the root "\".
  if (n > 0 && IsSeparator(path[n - 1])) return;
  StrAppend(path, size, "\\");
}

void TrimTrailingBackslash(char* path) {
  u32 n = StrLen(path);
  // For example, "C:\a\" becomes "C:\a", while "C:\" (":" before it) and "\\" (n is 2) keep
  // theirs.
  if (n > 2 && path[n - 1] == '\\' && path[n - 2] != '\\' && path[n - 2] != ':') path[n - 1] = 0;
}

char* GetCurrentFolder(char* buffer, u32 size) {
  u32 n = PlatCurrentFolder(buffer, size);
  // A result of 0, or one not below size, empties the buffer; with size 0 nothing is written.
  if ((n == 0 || n >= size) && size) buffer[0] = 0;
  return buffer;
}
