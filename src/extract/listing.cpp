// The LIST command; see listing.h.
//
// A line reads "SIZE  YYYY-MM-DD HH:MM  NAME": the uncompressed size (in
// KiB with a "K" right after it from 4 GiB on, where bytes no longer fit 32
// bits) and the
// entry's DOS date and time as stored.  Without a console the lines are
// gathered, as many as fit, for one message box.
#include "listing.h"

#include "../container/container.h"
#include "../container/messages.h"
#include "../platform/platform.h"
#include "../platform/ui_codes.h"
#include "../platform/ui_seam.h"
#include "entry.h"

namespace {

const u32 kListLineSize = 48;  // size, date and time before the name
const u32 kListBoxSize = 4096;

struct ListingState {
  bool NoConsole;
  u32 Used;
  char Box[kListBoxSize];
};
ListingState Listing;

// Writes a piece of a line to the console, or (without one) to the box.
void ListPiece(const char* text) {
  if (!Listing.NoConsole && PlatConsoleWrite(text, true)) return;
  Listing.NoConsole = true;
  // Whole characters only, so that the box's text stays UTF-8.
  CopyWholeCharacters(Listing.Box + Listing.Used, kListBoxSize - Listing.Used, text);
  Listing.Used = StrLen(Listing.Box);
}

}  // namespace

void ListEntry() {
  char line[kListLineSize];
  u64 size = Entry.UncompressedSize;
  u16 date = Entry.LocalHeader.DosDate, time = Entry.LocalHeader.DosTime;
  bool huge = (size >> 32) != 0;
  FormatText(line, kListLineSize, "%11u%c %04u-%02u-%02u %02u:%02u  ", (u32)(huge ? size >> 10 : size),
             huge ? 'K' : ' ', 1980u + (date >> 9), (date >> 5) & 15u, date & 31u, (u32)time >> 11,
             (time >> 5) & 63u);
  // The name goes as it is, however long.
  ListPiece(line);
  ListPiece(Entry.RawName);
  ListPiece("\r\n");
}

void FinishListing() {
  if (!Listing.Used) return;
  // The box shows even though the run is silent.
  UiMessageBox(Listing.Box, MessageText(MSG_CAPTION), MB_OK | kBoxEvenWhenSilent);
  ResetListing();
}

void ResetListing() { memset(&Listing, 0, sizeof Listing); }
