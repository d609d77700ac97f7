// The settings record that the builder patches into every self-extractor,
// and its flag bits.
//
// The record sits in the stub's initialised data.  The stub reads the fields
// from its loaded image; only the self-check looks at the record's bytes in
// the file.  The builder finds the record by its 8-byte Signature.
#pragma once

#include "format.h"

#pragma pack(push, 1)
struct StubSettingsRecord {
  u8 Signature[8];        // "KVX" 0x01 "sfx" 0x02
  u32 StubCrc;            // CRC-32 of the checked stub region; 0 = no check
  u32 ArchiveStart;       // file offset of the archive = end of the checked region
  u32 TextBlockOffset;    // file offset of the text block; 0 = none
  u32 EndRecordOffset;    // file offset of the end-of-central-directory record; 0 = unknown
  u32 TotalUncompressed;  // sum of all entries' uncompressed sizes
  u32 Flags;              // SFXF_ bits
  // With SFXF_PAYLOAD_CRC: the CRC-32 of the archive, from ArchiveStart to
  // the end of the end record (its comment included).  Older builders left
  // it zero; older stubs ignore it and the flag.
  u32 PayloadCrc;
  u8 Reserved1[6];
  u16 CompleteMarker;     // non-zero once the builder has completed the file
  u16 Reserved2;
  // With SFXF_LARGE: the high 32 bits of EndRecordOffset and of
  // TotalUncompressed, for archives past 4 GiB.  Without the flag these
  // bytes are not read (older builders left them zero, older stubs ignore
  // them and the flag).
  u32 EndRecordOffsetHigh;
  u32 TotalUncompressedHigh;
  u8 EntryPointRva[4];    // unaligned: read with ReadLe32
  u16 Reserved4;
};
#pragma pack(pop)

static_assert(sizeof(StubSettingsRecord) == 60, "the settings record is 60 bytes");
static_assert(__builtin_offsetof(StubSettingsRecord, CompleteMarker) == 42, "CompleteMarker at 42");
static_assert(__builtin_offsetof(StubSettingsRecord, EntryPointRva) == 54, "EntryPointRva at 54");
static_assert(__builtin_offsetof(StubSettingsRecord, EndRecordOffsetHigh) == 46, "high words at 46");
static_assert(__builtin_offsetof(StubSettingsRecord, PayloadCrc) == 32, "PayloadCrc at 32");

// Offsets of the fields within the record, for the builder and the self-check.
const u32 kStubCrcFieldOffset = 8;

enum : u32 {
  SFXF_OVERWRITE = 0x2,
  SFXF_PAYLOAD_CRC = 0x4,   // PayloadCrc holds the archive's CRC-32, checked before anything lands
  SFXF_CAPTION = 0x10,
  SFXF_PASSWORD = 0x100,
  SFXF_AUTO = 0x200,
  SFXF_CRC_SKIP_HEADERS = 0x800,
  SFXF_SPANNED = 0x1000,
  SFXF_SPANNED_EXE = 0x8000,
  SFXF_TITLE = 0x40000,
  SFXF_STARTMSG_ASK = 0x80000,
  SFXF_STARTMSG_OKCANCEL = 0x100000,
  SFXF_RUN = 0x400000,             // the text block's second field is a program to start after unzipping
  SFXF_TEMP = 0x800000,            // with SFXF_RUN: unzip into a new temporary folder, removed afterwards
  SFXF_EXPAND_FOLDER = 0x1000000,  // %NAME% in the default folder is expanded at start-up
  SFXF_LARGE = 0x2000000,   // the high words of the record are valid
  SFXF_NO_ARCHIVER_BUTTON = 0x4000000,  // the "Run Ambrel" button is hidden
  SFXF_RUN_HIDDEN = 0x8000000,          // the program started after unzipping gets no window
  SFXF_SOLID = 0x10000000,  // each file entry is a tar stream of the files (older stubs refuse its method)
  SFXF_LAND_EACH = 0x20000000,  // each entry takes its name once checked, not all at the end (older stubs
                                // land each entry anyway)
  // The text block's fields are UTF-8; without it they are in the ANSI code
  // page (earlier builders), which older stubs assume whatever the flag.
  SFXF_UTF8_TEXTS = 0x40000000,
};

// The record itself.  It is not const: the values come from the file, and the
// compiler must never fold the build-time placeholders into the code.
extern StubSettingsRecord StubSettings;

inline bool HasFlag(u32 flag) { return (StubSettings.Flags & flag) != 0; }

// EndRecordOffset and TotalUncompressed with their high words when
// SFXF_LARGE says they are there.
inline u64 EndRecordPosition() {
  u64 high = HasFlag(SFXF_LARGE) ? StubSettings.EndRecordOffsetHigh : 0;
  return high << 32 | StubSettings.EndRecordOffset;
}
inline u64 TotalUncompressedBytes() {
  u64 high = HasFlag(SFXF_LARGE) ? StubSettings.TotalUncompressedHigh : 0;
  return high << 32 | StubSettings.TotalUncompressed;
}
