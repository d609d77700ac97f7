// PLACEHOLDER: to be implemented.
#include "folder.h"
bool HasDbcsSeparator(const char* text) { return false; }
int ChooseTempFolder(char* destination) { return 0; }
void PrepareUnzipToFolder(char* folder) {}
void FormatIntroText(char* buffer, u32 size) { if (size) buffer[0] = 0; }
void FormatDialogTitle(char* buffer, u32 size) { if (size) buffer[0] = 0; }
