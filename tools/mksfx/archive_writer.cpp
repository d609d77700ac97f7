// The archive writer and its two sinks; see archive_writer.h.
#include "archive_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace mksfx {

namespace {

// A volume's offsets are 32-bit fields (a spanned set has no ZIP64);
// 0xFFFFFFFF itself would mean ZIP64.
const u64 kMaxAddressable = 0xFFFFFFFEull;
// The end record's entry counts are 16-bit; a larger count makes WriteArchive add the ZIP64 end
// record, and field16 writes this value in its place.
const u16 kMaxEndRecordEntries = 0xFFFF;
// Disk numbers are 16-bit, and the label number 65535 means "no label".
const u32 kMaxVolumes = 65534;
// Written into each disk folder, holding that disk's SetLabel text.
const char kLabelFileName[] = ".windows-label";

// Four bytes, low byte first; WriteArchive uses it for the spanning marker at the start of a set.
Bytes Le32Bytes(u32 v) {
  Bytes b;
  PutLe32(b, v);
  return b;
}

}  // namespace

// The label counts disks from 1 while disk is zero-based; disk 0 gives the prefix followed by "
// 001".
std::string SetLabel(u32 disk) {
  char label[32];
  std::snprintf(label, sizeof label, SET_LABEL_PREFIX " %03u", disk + 1);
  return label;
}

// A single file never changes volume, so the place is disk 0 at the current file size, which
// includes the prefix already written.
Position SingleFileSink::Reserve(u64) { return Position{0, file_.Size()}; }

Position SingleFileSink::PutWhole(const Bytes& bytes) {
  Position at = Reserve(bytes.size());
  Append(bytes.data(), bytes.size());
  return at;
}

// The trailer count is ignored because one file has no volume end to keep it from.
void SingleFileSink::PutSplittable(const u8* data, u64 count, size_t) { Append(data, count); }

void SingleFileSink::Append(const u8* data, u64 count) { file_.Write(data, count); }

std::string SpannedSink::DiskFolderName(u32 disk) { return "disk" + std::to_string(disk + 1); }

std::string SpannedSink::VolumePath(u32 disk) const {
  return folder_ + "/" + DiskFolderName(disk) + "/" + volumeName_;
}

// Clamping capacity to 0xFFFFFFFF keeps every offset that Reserve returns at or below
// kMaxAddressable, so it fits the 32-bit fields.
SpannedSink::SpannedSink(const std::string& folder, const std::string& volumeName, u64 capacity,
                         const Bytes& firstPrefix)
    : folder_(folder), volumeName_(volumeName), capacity_(std::min(capacity, kMaxAddressable + 1)) {
  disk_ = 0;
  std::string diskFolder = folder_ + "/" + DiskFolderName(0);
  // Only the first disk folder may already exist; NextVolume refuses an existing one.
  if (mkdir(diskFolder.c_str(), 0777) != 0 && errno != EEXIST)
    Fail("cannot create '" + diskFolder + "': " + std::strerror(errno));
  std::string label = SetLabel(0);
  WriteWholeFile(diskFolder + "/" + kLabelFileName, Bytes(label.begin(), label.end()));
  file_.reset(new OutputFile);
  file_->Create(VolumePath(0));
  // used_ starts at the prefix size, so offsets on disk 0 count from the start of the volume file.
  if (firstPrefix.size() > capacity_) Fail("internal error: the first volume cannot hold the stub");
  file_->Write(firstPrefix);
  used_ = firstPrefix.size();
}

void SpannedSink::NextVolume() {
  // Moving on from an empty volume would not give a piece more room, so this stops an endless run
  // of empty volumes.
  if (used_ == 0) Fail("internal error: an empty volume cannot take the next piece");
  // disk_ + 1 is the zero-based number of the new volume; with disk_ at 65533 it would be 65534,
  // so at most 65534 volumes are made.
  if (disk_ + 1 >= kMaxVolumes)
    Fail("the set would need more than " + std::to_string(kMaxVolumes) + " volumes; raise --span");
  file_->Close();
  ++disk_;
  std::string diskFolder = folder_ + "/" + DiskFolderName(disk_);
  if (mkdir(diskFolder.c_str(), 0777) != 0) Fail("cannot create '" + diskFolder + "': " + std::strerror(errno));
  std::string label = SetLabel(disk_);
  WriteWholeFile(diskFolder + "/" + kLabelFileName, Bytes(label.begin(), label.end()));
  file_.reset(new OutputFile);
  file_->Create(VolumePath(disk_));
  used_ = 0;
}

// Moves on at most once: if even a new volume cannot hold count bytes, the build fails with the
// capacity in the message.
Position SpannedSink::Reserve(u64 count) {
  if (count > Room()) {
    NextVolume();
    if (count > Room())
      Fail("a record of " + std::to_string(count) + " bytes does not fit in a volume of " +
           std::to_string(capacity_) + " bytes; raise --span");
  }
  return Position{disk_, used_};
}

Position SpannedSink::PutWhole(const Bytes& bytes) {
  Position at = Reserve(bytes.size());
  file_->Write(bytes);
  used_ += bytes.size();
  return at;
}

// Example: capacity 100, used 90, count 25, trailer 16; 41 bytes exceed the 10 left, so 10 bytes
// are written here and the remaining 15 go on the next volume, where 15 + 16 fit, so the trailer
// follows them there.
void SpannedSink::PutSplittable(const u8* data, u64 count, size_t trailer) {
  while (count > 0) {
    if (count + trailer <= Room()) {
      file_->Write(data, count);
      used_ += count;
      return;
    }
    // Leave at least one byte for the next volume when a trailer must
    // follow the last byte there.
    u64 part = std::min(Room(), trailer ? count - 1 : count);
    file_->Write(data, part);
    used_ += part;
    data += part;
    count -= part;
    if (count > 0) NextVolume();
  }
}

// Moves on only when the group fits on an empty volume and this one already holds something;
// otherwise Reserve places the pieces one by one.
void SpannedSink::KeepTogether(u64 count) {
  if (count > Room() && count <= capacity_ && used_ > 0) NextVolume();
}

// Closes the last volume; the caller calls it after WriteArchive, before using the volume files.
void SpannedSink::Finish() { file_->Close(); }

// Build uses this to refuse a --span value too small before any volume is written; the result is
// the end record with its comment, or the largest entry lead or central record.
u64 LargestWholePiece(const EntrySource& source, std::string* which) {
  u64 largest = kEndRecordSize + source.Comment().size();
  *which = "the end record";
  for (size_t i = 0; i < source.Count(); ++i) {
    Entry e = source.Headers(i);
    u64 lead = PlanEntry(e).lead, central = CentralRecordSize(e, 0);
    if (std::max(lead, central) > largest) {
      largest = std::max(lead, central);
      *which = "the header of entry '" + Printable(e.name) + "'";
    }
  }
  return largest;
}

namespace {

// Hands an entry's stored bytes to the sink.  The first inLead of them join
// the header group (lead) that one volume must hold whole; the rest is data
// that may be cut anywhere.  When a trailer must share a volume with the
// last data byte, the latest piece is held back until the end so that it is
// put with the trailer rule.
class EntryWriter : public DataOut {
 public:
  // leadWanted_ is the header size plus the inLead leading stream bytes that must be written with
  // it.
  EntryWriter(Sink& sink, Bytes lead, size_t inLead, size_t trailer)
      : sink_(sink), lead_(std::move(lead)), leadWanted_(lead_.size() + inLead), trailer_(trailer) {}

  // Bytes fill the lead first; with a trailer, the latest chunk is held in pending_ and the one
  // before it is put without the trailer rule, so only the final chunk is split with room left for
  // the trailer.
  void Put(const u8* data, size_t count) override {
    count_ += count;
    if (lead_.size() < leadWanted_) {
      size_t take = std::min(count, leadWanted_ - lead_.size());
      PutBytes(lead_, data, take);
      data += take;
      count -= take;
    }
    // While the lead is still incomplete nothing is written.
    if (count == 0) return;
    FlushLead(Bytes());
    if (trailer_ == 0) {
      sink_.PutSplittable(data, count, 0);
      return;
    }
    if (!pending_.empty()) sink_.PutSplittable(pending_.data(), pending_.size(), 0);
    pending_.assign(data, data + count);
  }

  // Puts what is still held, leadTail joining the lead; returns where the
  // lead starts.
  Position Finish(const Bytes& leadTail) {
    // Writes the lead now when no byte beyond it arrived, for example an empty entry, with
    // leadTail joining it.
    FlushLead(leadTail);
    // The held last chunk is put so that its last byte shares a volume with the trailer that
    // follows.
    if (!pending_.empty()) sink_.PutSplittable(pending_.data(), pending_.size(), trailer_);
    pending_.clear();
    return at_;
  }

  u64 Count() const { return count_; }

 private:
  void FlushLead(const Bytes& leadTail) {
    // The lead is put once; at_ keeps its start for the central record.
    if (leadPut_) return;
    PutBytes(lead_, leadTail.data(), leadTail.size());
    at_ = sink_.PutWhole(lead_);
    leadPut_ = true;
  }

  Sink& sink_;
  Bytes lead_;
  size_t leadWanted_;
  size_t trailer_;
  Bytes pending_;
  bool leadPut_ = false;
  Position at_;
  u64 count_ = 0;
};

// A spanned header is written from the prepared values and cannot be rewritten, so the streamed
// results must match them.
bool SameFinalFields(const Entry& a, const Entry& b) {
  return a.local.crc == b.local.crc && a.local.compressedSize == b.local.compressedSize &&
         a.local.uncompressedSize == b.local.uncompressedSize && a.local.method == b.local.method;
}

}  // namespace

// Order: the spanning marker, then per entry its lead, data and descriptor; then the central
// records, any ZIP64 end record with its locator, and the end record.
ArchiveSummary WriteArchive(EntrySource& source, Sink& sink) {
  ArchiveSummary summary;
  u64 total = 0;
  const bool spanned = sink.Spanned();
  // Put before any entry, so it is on disk 0 ahead of the first local header.
  if (spanned) sink.PutWhole(Le32Bytes(kDescriptorSig));  // the spanning marker

  std::vector<Bytes> centralRecords;
  for (size_t i = 0; i < source.Count(); ++i) {
    // A spanned set needs the final CRC-32 and sizes before streaming; a single file takes the
    // headers now and patches them later.
    Entry e = spanned ? source.Prepare(i) : source.Headers(i);
    if (spanned && e.zip64Local)
      Fail("entry '" + Printable(e.name) + "' needs ZIP64, which a spanned set cannot use; leave out --span");
    Bytes lead = BuildLocalHeader(e);
    const size_t headerSize = lead.size();
    size_t inLead = 0, trailer = 0;
    Bytes leadTail;
    if (spanned) {
      SplitPlan plan = PlanEntry(e);
      trailer = plan.trailer;
      if (e.HasDescriptor() && trailer == 0) leadTail = BuildDescriptor(e);
      if (plan.lead < headerSize + leadTail.size()) Fail("internal error: the entry's header size is miscounted");
      // Example: plan.lead 80, header 50, leadTail 16 gives inLead 14 data bytes held with the
      // header.
      inLead = plan.lead - headerSize - leadTail.size();
    }

    EntryWriter writer(sink, lead, inLead, trailer);
    Entry done = e;
    source.Stream(i, done, writer);
    Position at = writer.Finish(leadTail);
    if (writer.Count() != done.local.compressedSize) Fail("internal error: entry data and size disagree");
    if (spanned) {
      if (!SameFinalFields(e, done)) Fail("'" + Printable(e.name) + "' changed while being packed");
      if (trailer) sink.PutWhole(BuildDescriptor(done));
    } else {
      // The header again, now with the CRC-32 and sizes.
      Bytes header = BuildLocalHeader(done);
      if (header.size() != headerSize) Fail("internal error: the entry's header changed its size");
      // The rebuilt header has the same length, so it overwrites exactly the bytes written at the
      // lead's start.
      sink.Patch(at, header);
      if (done.HasDescriptor()) sink.PutWhole(BuildDescriptor(done));
    }

    // The u16 cast holds for spanned sets because NextVolume stops the disk number at 65533.
    centralRecords.push_back(BuildCentralRecord(done, (u16)at.disk, at.offset));
    total += done.central.uncompressedSize;
    summary.anyEncrypted = summary.anyEncrypted || done.Encrypted();
  }

  Bytes comment = source.Comment();
  u64 cdSize = 0;
  for (const Bytes& r : centralRecords) cdSize += r.size();
  if (spanned && cdSize > kMaxAddressable) Fail("the central directory would exceed 4 GiB");
  // The group is every central record plus the end record; no ZIP64 records are counted because a
  // spanned set never has them.
  sink.KeepTogether(cdSize + kEndRecordSize + comment.size());

  Position cdStart;
  bool first = true;
  std::vector<u32> recordDisks;
  for (const Bytes& r : centralRecords) {
    Position at = sink.PutWhole(r);
    if (first) cdStart = at;
    first = false;
    recordDisks.push_back(at.disk);
  }

  // The ZIP64 end record and its locator, only when the end record cannot
  // hold the count, size or offset of the central directory.
  const u64 count = centralRecords.size();
  // first still true means no entries, and then no ZIP64 end record is written.
  const bool zip64End =
      !first && (count > kMaxEndRecordEntries || cdSize >= kZip64Marker || cdStart.offset >= kZip64Marker);
  if (zip64End) {
    if (spanned) Fail("the archive needs ZIP64, which a spanned set cannot use; leave out --span");
    Bytes z;
    PutLe32(z, kZip64EndRecordSig);
    PutLe32(z, kZip64EndRecordMinRest);
    PutLe32(z, 0);
    PutLe16(z, kZip64Version);
    PutLe16(z, kZip64Version);
    PutLe32(z, 0);  // this disk
    PutLe32(z, 0);  // the disk where the central directory starts
    // Each value is two 32-bit halves, low first: the entry count for this disk and in total, the
    // directory size, its offset.
    for (u64 v : {count, count, cdSize, cdStart.offset}) {
      PutLe32(z, (u32)v);
      PutLe32(z, (u32)(v >> 32));
    }
    Position zAt = sink.PutWhole(z);
    Bytes locator;
    PutLe32(locator, kZip64LocatorSig);
    PutLe32(locator, 0);
    PutLe32(locator, (u32)zAt.offset);
    PutLe32(locator, (u32)(zAt.offset >> 32));
    PutLe32(locator, 1);  // total disks
    sink.PutWhole(locator);
  }

  // The end record names its own disk, so its place is settled first.
  const u64 endSize = kEndRecordSize + comment.size();
  // Reserve settles the volume first, so the end record can name its own disk; the later PutWhole
  // then needs no more room and lands at this place.
  Position endAt = sink.Reserve(endSize);
  // With no entries, the empty central directory is placed at the end record's position.
  if (first) cdStart = endAt;
  // Counts the central records on the end record's disk; records on disks 3, 3, 4 with the end on
  // 4 give 1.
  u16 onLastDisk = (u16)std::count(recordDisks.begin(), recordDisks.end(), endAt.disk);
  auto field16 = [](u64 v) { return v > kMaxEndRecordEntries ? kMaxEndRecordEntries : (u16)v; };
  // Clamping to kZip64Marker matches the test for zip64End, so a clamped field always comes with a
  // ZIP64 end record.
  auto field32 = [](u64 v) { return v >= kZip64Marker ? kZip64Marker : (u32)v; };
  Bytes end;
  PutLe32(end, kEndRecordSig);
  PutLe16(end, (u16)endAt.disk);
  PutLe16(end, (u16)cdStart.disk);
  // In a single file every record is on disk 0, so both counts are the same.
  PutLe16(end, spanned ? onLastDisk : field16(count));
  PutLe16(end, field16(count));
  PutLe32(end, field32(cdSize));
  PutLe32(end, field32(cdStart.offset));
  PutLe16(end, (u16)comment.size());
  PutBytes(end, comment.data(), comment.size());
  Position at = sink.PutWhole(end);
  if (at.disk != endAt.disk || at.offset != endAt.offset) Fail("internal error: the end record moved");

  // For a spanned set this is an offset within the last volume.
  summary.endRecordOffset = at.offset;
  summary.totalUncompressed = total;
  return summary;
}

}  // namespace mksfx
