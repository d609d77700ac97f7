// The archive writer and its two sinks; see archive_writer.h.
#include "archive_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace mksfx {

namespace {

// Offsets and sizes are 32-bit fields, and the reader's file positions are
// 32-bit too; 0xFFFFFFFF itself would mean ZIP64.
const u64 kMaxAddressable = 0xFFFFFFFEull;
// Disk numbers are 16-bit, and the label number 65535 means "no label".
const u32 kMaxVolumes = 65534;
const char kLabelFileName[] = ".windows-label";

Bytes Le32Bytes(u32 v) {
  Bytes b;
  PutLe32(b, v);
  return b;
}

}  // namespace

std::string SetLabel(u32 disk) {
  char label[32];
  std::snprintf(label, sizeof label, "PKBACK# %03u", disk + 1);
  return label;
}

Position SingleFileSink::Reserve(u64) { return Position{0, file_.Size()}; }

Position SingleFileSink::PutWhole(const Bytes& bytes) {
  Position at = Reserve(bytes.size());
  Append(bytes.data(), bytes.size());
  return at;
}

void SingleFileSink::PutSplittable(const u8* data, u64 count, size_t) { Append(data, count); }

void SingleFileSink::Append(const u8* data, u64 count) {
  if (file_.Size() + count > kMaxAddressable + 1)
    Fail("the self-extractor would exceed 4 GiB - 1 bytes, the most it can address without ZIP64 "
         "(use --span for a spanned set)");
  file_.Write(data, count);
}

std::string SpannedSink::DiskFolderName(u32 disk) { return "disk" + std::to_string(disk + 1); }

std::string SpannedSink::VolumePath(u32 disk) const {
  return folder_ + "/" + DiskFolderName(disk) + "/" + volumeName_;
}

SpannedSink::SpannedSink(const std::string& folder, const std::string& volumeName, u64 capacity,
                         const Bytes& firstPrefix)
    : folder_(folder), volumeName_(volumeName), capacity_(std::min(capacity, kMaxAddressable + 1)) {
  disk_ = 0;
  std::string diskFolder = folder_ + "/" + DiskFolderName(0);
  if (mkdir(diskFolder.c_str(), 0777) != 0 && errno != EEXIST)
    Fail("cannot create '" + diskFolder + "': " + std::strerror(errno));
  std::string label = SetLabel(0);
  WriteWholeFile(diskFolder + "/" + kLabelFileName, Bytes(label.begin(), label.end()));
  file_.reset(new OutputFile);
  file_->Create(VolumePath(0));
  if (firstPrefix.size() > capacity_) Fail("internal error: the first volume cannot hold the stub");
  file_->Write(firstPrefix);
  used_ = firstPrefix.size();
}

void SpannedSink::NextVolume() {
  if (used_ == 0) Fail("internal error: an empty volume cannot take the next piece");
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

void SpannedSink::KeepTogether(u64 count) {
  if (count > Room() && count <= capacity_ && used_ > 0) NextVolume();
}

void SpannedSink::Finish() { file_->Close(); }

u64 LargestWholePiece(const EntrySource& source, std::string* which) {
  u64 largest = kEndRecordSize + source.Comment().size();
  *which = "the end record";
  for (size_t i = 0; i < source.Count(); ++i) {
    Entry e = source.Headers(i);
    u64 lead = PlanEntry(e).lead, central = CentralRecordSize(e);
    if (std::max(lead, central) > largest) {
      largest = std::max(lead, central);
      *which = "the header of entry '" + Printable(e.name) + "'";
    }
  }
  return largest;
}

ArchiveSummary WriteArchive(EntrySource& source, Sink& sink) {
  ArchiveSummary summary;
  u64 total = 0;
  if (sink.Spanned()) sink.PutWhole(Le32Bytes(kDescriptorSig));  // the spanning marker

  std::vector<Bytes> centralRecords;
  for (size_t i = 0; i < source.Count(); ++i) {
    Entry e = source.Load(i);
    if (e.data.size() != e.local.compressedSize) Fail("internal error: entry data and size disagree");
    SplitPlan plan = PlanEntry(e);
    size_t inLead = e.data.size() - plan.splittable;
    Bytes lead = BuildLocalHeader(e);
    PutBytes(lead, e.data.data(), inLead);
    if (e.HasDescriptor() && plan.trailer == 0) PutBytes(lead, BuildDescriptor(e).data(), kDescriptorSize);
    if (lead.size() != plan.lead) Fail("internal error: the entry's header size is miscounted");

    Position at = sink.PutWhole(lead);
    sink.PutSplittable(e.data.data() + inLead, plan.splittable, plan.trailer);
    if (plan.trailer) sink.PutWhole(BuildDescriptor(e));

    centralRecords.push_back(BuildCentralRecord(e, (u16)at.disk, (u32)at.offset));
    total += e.central.uncompressedSize;
    summary.anyEncrypted = summary.anyEncrypted || e.Encrypted();
  }

  Bytes comment = source.Comment();
  u64 cdSize = 0;
  for (const Bytes& r : centralRecords) cdSize += r.size();
  if (cdSize > kMaxAddressable) Fail("the central directory would exceed 4 GiB");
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

  // The end record names its own disk, so its place is settled first.
  const u64 endSize = kEndRecordSize + comment.size();
  Position endAt = sink.Reserve(endSize);
  if (first) cdStart = endAt;
  u16 onLastDisk = (u16)std::count(recordDisks.begin(), recordDisks.end(), endAt.disk);
  Bytes end;
  PutLe32(end, kEndSig);
  PutLe16(end, (u16)endAt.disk);
  PutLe16(end, (u16)cdStart.disk);
  PutLe16(end, onLastDisk);
  PutLe16(end, (u16)centralRecords.size());
  PutLe32(end, (u32)cdSize);
  PutLe32(end, (u32)cdStart.offset);
  PutLe16(end, (u16)comment.size());
  PutBytes(end, comment.data(), comment.size());
  Position at = sink.PutWhole(end);
  if (at.disk != endAt.disk || at.offset != endAt.offset) Fail("internal error: the end record moved");

  summary.endRecordOffset = at.offset;
  summary.totalUncompressed = (u32)std::min<u64>(total, 0xFFFFFFFFull);
  return summary;
}

}  // namespace mksfx
