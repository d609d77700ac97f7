// Spanned disk sets: the disk prompts and the switch to the next volume.
#pragma once

#include "../rt/rt.h"

const u16 kNoSetLabel = 0xFFFF;

struct SpanState {
  u16 CurrentDisk;   // 1 at load
};
extern SpanState Span;
// The state at load: disk 1.  Never unwinds.
void ResetSpanState();

// Makes sure the wanted disk is in the drive and reopens ArchiveFile on its
// volume file at position 0.  exeNames picks ".EXE" over ".ZIP".  May
// unwind (the prompt given up, the volume file missing).
void RequestDisk(u16 wanted, bool exeNames);
// The disk number in the set label of drive ("A:"), or kNoSetLabel.  Never unwinds.
u16 ReadSetLabelNumber(const char* drive);
