// The archive walker: reads the payload's ZIP records front to back.
#pragma once

#include "../rt/rt.h"

// Reads the archive from the ArchiveFile's position to its end record (or
// the first central record of a spanned set), handling each local entry as
// it meets it.  May unwind (every failure, Cancel at a prompt).
void WalkArchive();
// Reads count bytes of the archive at the ArchiveFile's position into
// buffer, and into the archive's CRC-32 when the run keeps one; every read
// of the run goes through it.  Returns what PlatRead returns.  Never
// unwinds.
i32 ReadPayload(void* buffer, u32 count);
// The check before anything lands, after the walk: the archive's CRC-32
// against PayloadCrc where the run kept it (SFXF_PAYLOAD_CRC), and each
// local header's facts (name, CRC-32, sizes, method, flags, AES strength
// and version) against its central record's, as a sum over all records, so
// that the order of the central directory does not matter.  An archive
// without a central record, and a spanned set (whose walk ends at the
// central directory), has no facts to compare.  May unwind (message 39).
void CheckPayload();
// Applies the entry-name rules to Entry.RawName (nameLength bytes as
// read), as UTF-8 when utf8 is set, and sets up the paths for a UTF-8
// name.  May unwind (messages 40 and 41).
void ApplyNameRules(u32 nameLength, bool utf8);
