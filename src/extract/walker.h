// The archive walker: reads the payload's ZIP records front to back.
#pragma once

#include "../rt/rt.h"

void WalkArchive();
void ProcessLocalEntry();
void SkipCentralRecord();
void ReadEndRecord();
// Reads a name of count bytes and terminates it; buffer holds at least
// kMaxEntryName + 1 bytes.  A count above kMaxEntryName is message 50.
void ReadEntryName(u32 count, char* buffer);
