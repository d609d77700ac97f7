// Entry records and split plans; see zip_entry.h.
#include "zip_entry.h"

#include "name_encoding.h"

#include "extract/safety.h"

#include <algorithm>

namespace mksfx {

bool Entry::IsDirectory() const {
  // A trailing backslash counts as well as a slash, because names from wrapped zips may use
  // backslashes.
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

namespace {

const size_t kZip64LocalFieldSize = kExtraHeaderSize + kZip64SizesLength;

// A value equal to the marker also counts as too large, since the marker in a 32-bit field tells
// readers to look in the ZIP64 field.
bool Over32(u64 v) { return v >= kZip64Marker; }

u32 Field32(u64 v) { return Over32(v) ? kZip64Marker : (u32)v; }

}  // namespace

Bytes Zip64Field(const std::vector<u64>& values) {
  Bytes b;
  PutLe16(b, kZip64ExtraId);
  // The length counts only the data, 8 bytes per value. Each value is then written as its low 32
  // bits followed by its high 32 bits.
  PutLe16(b, (u16)(8 * values.size()));
  for (u64 v : values) {
    PutLe32(b, (u32)v);
    PutLe32(b, (u32)(v >> 32));
  }
  return b;
}

size_t DescriptorSize(const Entry& e) { return e.zip64Local ? kZip64DescriptorSize : kDescriptorSize; }

SplitPlan PlanEntry(const Entry& e) {
  SplitPlan plan;
  // Example: a 10-byte name, no extra field, no ZIP64 and encryption on give kLocalHeaderSize +
  // 10, and the encryption header is added below.
  plan.lead = kLocalHeaderSize + e.name.size() + e.local.extra.size() + (e.zip64Local ? kZip64LocalFieldSize : 0);
  u64 data = e.local.compressedSize;
  size_t descriptor = e.HasDescriptor() ? DescriptorSize(e) : 0;
  if (e.IsDirectory()) {
    // The reader moves over a folder's data without a volume change.
    plan.lead += data + descriptor;
    return plan;
  }
  if (e.Encrypted()) {
    // Counted even before a folder entry's data exists (its size is still 0).
    plan.lead += kEncryptionHeaderSize;
    // min keeps data from wrapping below zero when compressedSize is still smaller than the
    // header. For example, 112 stored bytes leave 100 data bytes, while 0 leaves 0.
    data -= std::min<u64>(data, kEncryptionHeaderSize);
  }
  // With no data to cut, the descriptor must sit with the header. Otherwise it travels behind the
  // last data byte as the trailer.
  if (data == 0) {
    plan.lead += descriptor;
  } else {
    plan.splittable = data;
    plan.trailer = descriptor;
  }
  return plan;
}

Bytes BuildLocalHeader(const Entry& e) {
  Bytes b;
  PutLe32(b, kLocalHeaderSig);
  Bytes extra = e.local.extra;
  if (e.zip64Local) {
    // The ZIP64 field holds the uncompressed size first, then the compressed size, while both
    // 32-bit size fields below carry the marker.
    Bytes field = Zip64Field({e.local.uncompressedSize, e.local.compressedSize});
    extra.insert(extra.end(), field.begin(), field.end());
  } else if (Over32(e.local.compressedSize) || Over32(e.local.uncompressedSize)) {
    Fail("internal error: entry '" + Printable(e.name) + "' needs ZIP64 in its local header");
  }
  // The extra-field length is a 16-bit field, so a longer extra field could not be described.
  if (extra.size() > 0xFFFF) Fail("entry '" + Printable(e.name) + "': its extra field would exceed 65535 bytes");
  // A ZIP64 local header raises "version needed" to at least kZip64Version, but never lowers a
  // higher value the entry already has.
  PutLe16(b, e.zip64Local ? std::max(e.local.versionNeeded, kZip64Version) : e.local.versionNeeded);
  PutLe16(b, e.local.flags);
  PutLe16(b, e.local.method);
  PutLe16(b, e.local.time);
  PutLe16(b, e.local.date);
  PutLe32(b, e.local.crc);
  PutLe32(b, e.zip64Local ? kZip64Marker : (u32)e.local.compressedSize);
  PutLe32(b, e.zip64Local ? kZip64Marker : (u32)e.local.uncompressedSize);
  PutLe16(b, (u16)e.name.size());
  PutLe16(b, (u16)extra.size());
  PutBytes(b, e.name.data(), e.name.size());
  PutBytes(b, extra.data(), extra.size());
  return b;
}

// The descriptor takes the central values, which Stream has made final, since the local sizes may
// not be known when the header goes out.
Bytes BuildDescriptor(const Entry& e) {
  Bytes b;
  PutLe32(b, kDescriptorSig);
  PutLe32(b, e.central.crc);
  // 8-byte sizes go with a ZIP64 local header, so readers see the same width the local header
  // announced.
  if (e.zip64Local) {
    PutLe32(b, (u32)e.central.compressedSize);
    PutLe32(b, (u32)(e.central.compressedSize >> 32));
    PutLe32(b, (u32)e.central.uncompressedSize);
    PutLe32(b, (u32)(e.central.uncompressedSize >> 32));
  } else {
    PutLe32(b, (u32)e.central.compressedSize);
    PutLe32(b, (u32)e.central.uncompressedSize);
  }
  return b;
}

namespace {

// The central record's extra field: as given, plus a ZIP64 field with the
// values that do not fit their 32-bit fields.
Bytes CentralExtra(const Entry& e, u64 localOffset) {
  // Only the values that overflow are stored, in the fixed order uncompressed, compressed, offset.
  // For example, if only the offset is too large, the field holds just that one value.
  std::vector<u64> wide;
  if (Over32(e.central.uncompressedSize)) wide.push_back(e.central.uncompressedSize);
  if (Over32(e.central.compressedSize)) wide.push_back(e.central.compressedSize);
  if (Over32(localOffset)) wide.push_back(localOffset);
  Bytes extra = e.central.extra;
  if (!wide.empty()) {
    Bytes field = Zip64Field(wide);
    extra.insert(extra.end(), field.begin(), field.end());
  }
  return extra;
}

}  // namespace

size_t CentralRecordSize(const Entry& e, u64 localOffset) {
  // Builds the same extra field as BuildCentralRecord, so the size computed here matches the
  // record later written.
  return kCentralRecordSize + e.name.size() + CentralExtra(e, localOffset).size() + e.comment.size();
}

Bytes BuildCentralRecord(const Entry& e, u16 disk, u64 localOffset) {
  Bytes extra = CentralExtra(e, localOffset);
  if (extra.size() > 0xFFFF) Fail("entry '" + Printable(e.name) + "': its extra field would exceed 65535 bytes");
  // ZIP64 is in use exactly when CentralExtra appended a field, which is seen from the extra field
  // having grown.
  bool zip64 = extra.size() != e.central.extra.size();
  Bytes b;
  PutLe32(b, kCentralRecordSig);
  PutLe16(b, VersionMadeByForName(e.versionMadeBy, e.central.flags));
  PutLe16(b, zip64 ? std::max(e.central.versionNeeded, kZip64Version) : e.central.versionNeeded);
  PutLe16(b, e.central.flags);
  PutLe16(b, e.central.method);
  PutLe16(b, e.central.time);
  PutLe16(b, e.central.date);
  PutLe32(b, e.central.crc);
  // Field32 writes the marker for each size that was moved into the ZIP64 field.
  PutLe32(b, Field32(e.central.compressedSize));
  PutLe32(b, Field32(e.central.uncompressedSize));
  PutLe16(b, (u16)e.name.size());
  PutLe16(b, (u16)extra.size());
  PutLe16(b, (u16)e.comment.size());
  PutLe16(b, disk);
  PutLe16(b, e.internalAttr);
  PutLe32(b, e.externalAttr);
  // The local header offset follows the same rule, so an offset of 4 GiB or more is written as the
  // marker.
  PutLe32(b, Field32(localOffset));
  PutBytes(b, e.name.data(), e.name.size());
  PutBytes(b, extra.data(), extra.size());
  PutBytes(b, e.comment.data(), e.comment.size());
  return b;
}

void CheckEntryName(const std::string& name, bool allowBackslash, const std::string& hostPath) {
  // Entry names in messages are cut to 80 bytes plus "..."; a given hostPath is shown whole.
  const std::string shown = hostPath.empty()
                                ? "entry '" + Printable(name.size() > 80 ? name.substr(0, 80) + "..." : name) + "'"
                                : "'" + Printable(hostPath) + "'";
  if (name.empty()) Fail("an entry has an empty name");
  if (name.size() > kMaxNameBytes)
    Fail(shown + ": its name is " + std::to_string(name.size()) + " bytes long; the self-extractor accepts at most " +
         std::to_string(kMaxNameBytes));
  // A NUL would hide the rest of the name from the rules below.
  if (name.find('\0') != std::string::npos) Fail(shown + ": its name holds a control character");
  if (!allowBackslash && name.find('\\') != std::string::npos)
    Fail(shown + ": its name holds a backslash, which Windows takes as a folder separator");
  if (name[0] == '/' || name[0] == '\\') Fail(shown + ": its name is an absolute path");

  // The self-extractor's own rule, from the same source.
  const char* at = nullptr;
  // at is set to where the fault lies in the name, and is used below to name the offending part.
  EntryNameFault fault = CheckNameRules(name.c_str(), &at);
  if (fault == kNameOk) return;
  // Example: for the name "a/con.txt/b" with at on "con", part becomes 'con.txt', the component up
  // to the next separator.
  std::string part = name.substr((size_t)(at - name.c_str()));
  part = "'" + Printable(part.substr(0, part.find_first_of("/\\"))) + "'";
  std::string why;
  switch (fault) {
    case kNameControlCharacter: why = "its name holds a control character"; break;
    case kNameColon: why = "its name holds a colon, which Windows does not allow in names"; break;
    case kNameReservedCharacter:
      why = "its name holds one of < > \" | ? *, which Windows does not allow in names";
      break;
    case kNameDotsAndBlanks:
      why = "its name has the component " + part + ", made only of dots and blanks, which Windows would "
            "shorten so that it climbs out of the target folder";
      break;
    case kNameTrailingDotOrBlank:
      why = "its name has the component " + part + " ending in a dot or blank, which Windows drops";
      break;
    case kNameDeviceName: why = "its name has the component " + part + ", a Windows device name"; break;
    default: why = "its name is not a relative path"; break;
  }
  // Every fault the name rules report ends the build here; only kNameOk returns normally.
  Fail(shown + ": " + why + "; the self-extractor would refuse it as unsafe");
}

}  // namespace mksfx
