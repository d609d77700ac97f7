// Writes the ZIP archive of a self-extractor, into one file or over the
// volumes of a spanned set.
//
// WriteArchive pulls the entries from an EntrySource one at a time and hands
// their bytes to a Sink as the source streams them, in two kinds: pieces that must stay on one volume
// (headers, names, extra fields, encryption headers, descriptors, central
// records, the end record) and entry data, which may be cut anywhere.  The
// SingleFileSink simply appends; the SpannedSink starts a new volume when a
// piece does not fit in the rest of the current one (padding nothing), cuts
// data at the volume end, and keeps a descriptor on the volume that holds
// the last data byte it follows.  It also tries to keep the central
// directory and end record together on one volume.
//
// Positions are (disk, offset within that disk's volume file); a single
// file is disk 0, and its offsets count from the start of the whole file.
// The central records and the end record carry these values.
//
// Memory stays bounded whatever the entries' sizes: into a single file an
// entry's local header is written with the fields known beforehand, the
// data follows piece by piece, and the header is written again in place
// once the CRC-32 and sizes are known (its length never changes, because
// whether it carries a ZIP64 field is settled first).  A spanned set cannot
// go back to a header on an earlier volume, so there each entry is prepared
// first (a pass over its data where needed) and then streamed.
//
// ZIP64 records appear only where needed: a ZIP64 field for an entry whose
// sizes or offset do not fit 32 bits, and the ZIP64 end record and locator
// when the entry count, the central directory's size or its offset do not
// fit the end record.  A spanned set never uses ZIP64.
#pragma once

#include <memory>
#include <string>

#include "file_io.h"
#include "zip_entry.h"

namespace mksfx {

struct Position {
  u32 disk = 0;
  u64 offset = 0;
};

class Sink {
 public:
  virtual ~Sink() = default;
  // Makes sure that count bytes fit before the end of the current volume,
  // moving to the next one if they do not, and returns where they would go.
  virtual Position Reserve(u64 count) = 0;
  // Writes bytes that must not be cut; returns where they start.
  virtual Position PutWhole(const Bytes& bytes) = 0;
  // Writes data that may be cut; the last byte must share its volume with
  // the trailer bytes that the caller writes next.
  virtual void PutSplittable(const u8* data, u64 count, size_t trailer) = 0;
  // Moves to a fresh volume when count bytes fit on one but not in the rest
  // of the current volume.
  virtual void KeepTogether(u64 count) { (void)count; }
  virtual bool Spanned() const = 0;
  // Writes bytes again over earlier ones (a single file only).
  virtual void Patch(Position at, const Bytes& bytes) {
    (void)at, (void)bytes;
    Fail("internal error: this output cannot be patched");
  }
};

// Appends to an open file whose first `start` bytes hold the prefix.
class SingleFileSink : public Sink {
 public:
  explicit SingleFileSink(OutputFile& file) : file_(file) {}
  Position Reserve(u64 count) override;
  Position PutWhole(const Bytes& bytes) override;
  void PutSplittable(const u8* data, u64 count, size_t trailer) override;
  bool Spanned() const override { return false; }
  void Patch(Position at, const Bytes& bytes) override { file_.WriteAt(at.offset, bytes); }

 private:
  void Append(const u8* data, u64 count);
  OutputFile& file_;
};

// Volume files in folder/disk1, folder/disk2, ...; each disk folder also
// gets its ".windows-label" file.  The first volume starts with
// firstPrefix (the stub and text block for .EXE volumes, else nothing).
class SpannedSink : public Sink {
 public:
  SpannedSink(const std::string& folder, const std::string& volumeName, u64 capacity, const Bytes& firstPrefix);
  Position Reserve(u64 count) override;
  Position PutWhole(const Bytes& bytes) override;
  void PutSplittable(const u8* data, u64 count, size_t trailer) override;
  void KeepTogether(u64 count) override;
  bool Spanned() const override { return true; }
  void Finish();
  u32 VolumeCount() const { return disk_ + 1; }
  std::string VolumePath(u32 disk) const;
  static std::string DiskFolderName(u32 disk);

 private:
  void NextVolume();
  u64 Room() const { return capacity_ - used_; }

  std::string folder_;
  std::string volumeName_;
  u64 capacity_;
  u32 disk_ = 0;  // zero-based, as in the records
  u64 used_ = 0;
  bool fresh_ = true;  // nothing of the archive on this volume yet
  std::unique_ptr<OutputFile> file_;
};

struct ArchiveSummary {
  u64 endRecordOffset = 0;  // within the last volume
  u64 totalUncompressed = 0;
  bool anyEncrypted = false;
};

ArchiveSummary WriteArchive(EntrySource& source, Sink& sink);

// The most bytes that one volume must hold in one piece for this source:
// the largest header group, central record or end record.
u64 LargestWholePiece(const EntrySource& source, std::string* which);

// The label of a disk folder, "PKBACK# 001" for the first.
std::string SetLabel(u32 disk);

}  // namespace mksfx
