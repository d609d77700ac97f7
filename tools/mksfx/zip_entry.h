// One archive entry as the builder writes it, and where its bytes may be
// split between the volumes of a spanned set.
//
// An Entry keeps the fields of its local header and of its central record
// apart: when a zip is wrapped, both are copied as they were (only offsets,
// disk numbers and the sizes of a descriptor entry change), so nothing the
// original writer chose is lost.  A built entry uses the same values twice.
//
// EntrySource is what the archive writer pulls entries from: a folder being
// zipped or a zip being wrapped.  Headers() answers without data (for the
// size checks made before anything is written); Stream() hands the entry's
// stored bytes on in pieces and completes its CRC-32, sizes and method, so
// that no entry is ever held in memory whole.  Prepare() gives the complete
// header fields before the data is written, at the price of a first pass
// over the data where they are not known otherwise (the spanned writer,
// which cannot go back to a header, needs it).
//
// ZIP64: sizes are 64-bit values here.  An entry whose local header must be
// able to hold sizes of 4 GiB or more (zip64Local, decided before its data
// exists) gets a ZIP64 extra field with both sizes there, and its descriptor
// has 8-byte sizes; a central record gets a ZIP64 field holding just the
// values that do not fit 32 bits.  Every other entry is written exactly as
// without ZIP64.
//
// SplitPlan describes how the self-extractor reads an entry: its local
// header, name, extra field and encryption header are read in one piece from
// one volume, while its data may continue on the next volume.  A descriptor
// is passed over with a relative move, so it stays on the volume that holds
// the last data byte; a folder entry's data is passed over the same way, so it
// stays with its header.
#pragma once

#include <string>

#include "common.h"

namespace mksfx {

struct EntryFields {
  u16 versionNeeded = 20;
  u16 flags = 0;
  u16 method = kMethodStored;
  u16 time = 0;
  u16 date = 0;
  u32 crc = 0;
  u64 compressedSize = 0;
  u64 uncompressedSize = 0;
  Bytes extra;
};

struct Entry {
  std::string name;
  EntryFields local;
  EntryFields central;
  u16 versionMadeBy = 20;
  u16 internalAttr = 0;
  u32 externalAttr = 0;
  Bytes comment;
  bool zip64Local = false;  // the local header carries a ZIP64 field

  bool IsDirectory() const;
  bool Encrypted() const { return (local.flags & kFlagEncrypted) != 0; }
  bool HasDescriptor() const { return (local.flags & kFlagDescriptor) != 0; }
};

struct SplitPlan {
  size_t lead = 0;        // bytes from the header on that one volume must hold
  u64 splittable = 0;     // data bytes behind them that may be cut anywhere
  size_t trailer = 0;     // descriptor bytes that follow the last data byte
};

// Computed from the header fields alone (compressedSize must be final for
// folder entries and descriptor entries).
SplitPlan PlanEntry(const Entry& e);

Bytes BuildLocalHeader(const Entry& e);
Bytes BuildDescriptor(const Entry& e);
size_t DescriptorSize(const Entry& e);
Bytes BuildCentralRecord(const Entry& e, u16 disk, u64 localOffset);
size_t CentralRecordSize(const Entry& e, u64 localOffset);
// A ZIP64 extra field holding the given 64-bit values in order.
Bytes Zip64Field(const std::vector<u64>& values);

// Refuses a name the self-extractor cannot or must not write: empty, over
// 65,535 bytes, absolute, or refused by the self-extractor's own name rules
// (CheckNameRules, the same source).  `allowBackslash` is false for names
// made from host file names, where a backslash would silently become a
// folder separator.  The message names hostPath when given, else the entry.
void CheckEntryName(const std::string& name, bool allowBackslash, const std::string& hostPath = "");

// Where Stream() puts an entry's stored bytes.
class DataOut {
 public:
  virtual ~DataOut() = default;
  virtual void Put(const u8* data, size_t count) = 0;
};

class EntrySource {
 public:
  virtual ~EntrySource() = default;
  virtual size_t Count() const = 0;
  // The entry without its data; zip64Local is final, the CRC-32, sizes and
  // method may not be.
  virtual Entry Headers(size_t index) const = 0;
  // The entry with every header field final.
  virtual Entry Prepare(size_t index) = 0;
  // Writes the stored bytes (encryption header included) to out and makes
  // the CRC-32, sizes and method of e final.
  virtual void Stream(size_t index, Entry& e, DataOut& out) = 0;
  virtual Bytes Comment() const { return Bytes(); }
};

}  // namespace mksfx
