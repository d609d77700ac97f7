// The ExtractionRun: one pass over the whole archive, with its own unwind
// target.
//
// The run arms the shared unwind slot for itself, so every UnzipAbort taken
// inside it (an error box, Cancel at the overwrite prompt, Yes to the abort
// question, an abandoned disk prompt) lands here with its code.  The target
// that was in force before (start-up's) is saved first and put back before
// the run returns, so that an abort taken later, outside any run, reaches a
// frame that is still alive rather than this finished one.
//
// Between the armed target and the calls that may abort, no object with a
// non-trivial destructor lives on the stack.  What must be cleaned up after
// an abort is module state, released by the landing: the open OutputFile is
// closed and its temporary file removed (the entry's name keeps whatever it
// named before), and an LZMA entry's memory is freed.  The Inflater holds
// nothing to release.  The ArchiveFile is left as it is.
#include "run.h"

#include "../codec/crc32.h"
#include "../codec/inflate.h"
#include "../container/container.h"
#include "../container/errors.h"
#include "../container/messages.h"
#include "../container/settings.h"
#include "../container/spanned.h"
#include "../platform/ui_seam.h"
#include "entry.h"
#include "landing.h"
#include "state.h"
#include "walker.h"

namespace {

// Refuses a run whose files cannot fit the target's volume, before anything
// is written: the bytes the entries hold (TotalUncompressed, clusters not
// counted) against the volume's free space.  A volume that does not say
// how much is free lets the run go on.
void CheckFreeSpace() {
  if (Options.Command >= COMMAND_LIST) return;
  u64 needed = TotalUncompressedBytes(), free;
  if (needed == 0 || !PlatFreeSpace(Container.UnzipToFolder, &free) || free >= needed) return;
  // In KB, so that any figure up to 4 TB fits the message; the need
  // rounded up and the free space down, so the figures never look equal.
  const u64 kMaxShown = 0xFFFFFFFF;
  u64 neededKb = (needed + 1023) >> 10, freeKb = free >> 10;
  ShowErrorAndAbort(FormatBoxText(MessageText(MSG_NO_SPACE), Container.UnzipToFolder,
                                  (u32)(neededKb > kMaxShown ? kMaxShown : neededKb), (u32)freeKb));
}

// Moves the ArchiveFile to the first record and walks the archive.
void WalkFromArchiveStart() {
  bool spanned = HasFlag(SFXF_SPANNED);
  bool exeVolumes = HasFlag(SFXF_SPANNED_EXE);
  if (spanned) RequestDisk(1, exeVolumes);
  // A .ZIP volume holds the archive from its first byte; the program's own
  // file holds it from ArchiveStart.
  if (!spanned || exeVolumes) {
    u32 start = StubSettings.ArchiveStart;
    if (PlatSeek(Container.ArchiveFile, start, kSeekSet) != (i64)start)
      ShowErrorAndAbort(MessageText(MSG_IO_ERROR));
  }
  WalkArchive();
}

// Gives every file the run wrote its name, in one pass, once the payload
// has passed its check; a step that fails undoes the others and ends the
// run with message 28 naming its entry.
void LandRun() {
  CheckPayload();
  const char* failed;
  if (!LandPendingEntries(&failed)) FailWithText(MSG_CANT_CREATE, failed);
}

}  // namespace

__attribute__((noinline)) i32 ExtractionRun() {
  CurrentRun.RunInProgress = true;
  // The archive's CRC-32 is kept over every byte the run reads, which is
  // the whole archive unless the run only lists (which passes over the
  // data) or reads a spanned set (whose walk ends at the central
  // directory; the builder never marks one).
  CurrentRun.Check = PayloadCheck();
  CurrentRun.Check.Crc = kCrcStart;
  CurrentRun.Check.Hashing = (StubSettings.Flags & (SFXF_PAYLOAD_CRC | SFXF_SPANNED)) == SFXF_PAYLOAD_CRC &&
                             Options.Command != COMMAND_LIST;
  ResetEntryState();
  ResetLanding();
  UnwindTarget previous = Abort.Target;
  i32 result = 0;
  if (ARM_UNWIND_TARGET() == 0) {
    UiSetWaitCursor(true);
    CheckFreeSpace();
    WalkFromArchiveStart();
    LandRun();
    result = 0;
  } else {
    UiSetWaitCursor(true);
    result = Abort.Code;
  }
  DiscardOutputFile();
  ReleaseCodecMemory();
  // After a failure or an abort, nothing the run wrote stays.
  if (result != 0) DiscardLanding();
  ResetLanding();
  Abort.Target = previous;
  UiSetWaitCursor(false);
  CurrentRun.RunInProgress = false;
  return result;
}

bool PollForAbort() { return UiPollForAbort(); }
