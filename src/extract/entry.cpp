// PLACEHOLDER: to be implemented.
#include "entry.h"
EntryState Entry;
void BuildOutputPath() {}
void CreateFolders() {}
bool DriveIsValid(const char* path) { return true; }
bool ConfirmOverwrite() { return true; }
void CreateOutputFile() {}
void ExtractEntry() {}
void SetOutputFileTime() {}
void FormatStatusText(char* buffer, u32 size) { if (size) buffer[0] = 0; }
void ShowStatusText() {}
