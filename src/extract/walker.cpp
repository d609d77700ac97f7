// PLACEHOLDER: to be implemented.
#include "walker.h"
void WalkArchive() {}
void ProcessLocalEntry() {}
void SkipCentralRecord() {}
void ReadEndRecord() {}
void ReadEntryName(u32 count, char* buffer) {}
