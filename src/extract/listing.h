// The LIST command: one line per entry, on the caller's console, or (when
// there is none) in one message box at the end.
#pragma once

#include "../rt/rt.h"

// Lists the entry the walker has just read (Entry: its name, sizes and DOS
// time): size, date, time, name.
void ListEntry();
// Shows what could not go to a console, in one box.
void FinishListing();
// Empties the lines gathered for the box.  Never unwinds.
void ResetListing();
