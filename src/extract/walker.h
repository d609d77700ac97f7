// The archive walker: reads the payload's ZIP records front to back.
#pragma once

#include "../rt/rt.h"

void WalkArchive();
void ProcessLocalEntry();
void SkipCentralRecord();
void ReadEndRecord();
void ReadEntryName(u32 count, char* buffer);
