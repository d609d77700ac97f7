// Solid payloads: with SFXF_SOLID, each file entry of the archive holds a
// POSIX tar stream (ustar headers, pax extended headers) of the whole
// folder, usually as one LZMA entry, and the stub unpacks the stream's
// members straight into files.
#pragma once

#include "../container/format.h"

const u32 kTarBlock = 512;
// The most pax data one member may carry: a path of the longest entry name
// and room for its other records.
const u32 kPaxDataMax = kMaxEntryName + 512;

// What the bytes of the current member are.
enum : u8 { TAR_SKIP = 0, TAR_FILE = 1, TAR_PAX = 2 };

struct SolidState {
  u8 Header[kTarBlock];     // the header block being gathered
  u32 HeaderFill;
  u8 Pax[kPaxDataMax];      // the pending pax data
  u32 PaxFill;
  u64 DataLeft;             // data bytes of the current member still to come
  u32 PadLeft;              // bytes up to the next block boundary after them
  u8 Kind;                  // TAR_ kind of the current member's data
  bool Ended;               // the end-of-archive block has been seen
  // From the pax header that applies to the next member.
  bool PaxPath;             // Entry.RawName already holds the member's name
  bool PaxCrc, PaxTime, PaxSize;
  u32 PathLength;
  u32 MemberCrc;
  u64 Size;
  // The member's time: seconds since 1970 (UTC) and 100 ns units.
  u64 Seconds;
  u32 Ticks;
  // The whole stream's CRC-32, judged at its end against the entry's.
  u32 StreamCrc;
};
extern SolidState Solid;

// Unpacks the current entry's data as a tar stream, every member through
// the same name rules, folders, overwrite question and landing as a ZIP
// entry (each file is judged by the CRC-32 its pax header records).  A
// stream that is damaged, cut short or whose CRC-32 differs from the
// entry's ends the run with message 39.  May unwind.
void ExtractSolidEntry();
// Takes the next count bytes of the tar stream (from WriteEntryChunk).
// May unwind.
void TakeSolidData(const u8* data, u32 count);
