// Entries taken from an existing zip archive, to be rewritten behind the
// self-extractor's prefix.
//
// The constructor reads the end record and the whole central directory, and
// each entry's local header, and refuses (naming the entry and the reason)
// everything the self-extractor cannot unzip or this rewriting cannot keep
// intact: methods other than stored, deflated and LZMA, names that the self-extractor would refuse, multi-disk archives, strong
// encryption, and local headers
// that disagree with their central records on name, method, encryption or
// (without a descriptor) CRC and sizes.  Offsets in the input may count from
// the start of the file or from the start of the zip (an input with a prefix
// of its own); the difference is found the usual way, from where the central
// directory really lies.
//
// ZIP64 input is read: a ZIP64 end record (found through its locator, never
// by stray signature bytes) gives the central directory's place and count,
// and 32-bit fields at their maximum take their values from the entry's
// ZIP64 field.  The ZIP64 fields themselves are dropped; the writer adds
// fresh ones where the new archive needs them.
//
// The last end record in the file is the one used (or, before it, one whose
// comment ends exactly at the end of the file, since a comment may hold the
// signature bytes); a comment said to run past the end of the file is cut
// there with a warning.  The central directory is walked record by record
// up to the end record; when the end record counts a different number of
// entries, a warning says so and every record found is kept.
//
// Names: see name_encoding.h; an unmarked non-ASCII name is decoded by the
// host that made it and written as UTF-8 with bit 11 (one line says how
// many), and a marked name that is not valid UTF-8 is refused.
//
// Entries keep their central directory order.  A descriptor entry (flag bit
// 3) keeps the bit, gets its CRC and sizes copied into the local header, and
// is given a descriptor with signature when written (8-byte sizes when its
// local header carries a ZIP64 field); the original descriptor is not
// copied.  Stream() copies one entry's data at a time, in pieces.
#pragma once

#include <memory>
#include <string>

#include "file_io.h"
#include "zip_entry.h"

namespace mksfx {

class ZipSource : public EntrySource {
 public:
  // nameCodePage: the Windows code page of the archive's unmarked names
  // (--name-codepage), or 0 to decode them by the host that made them.
  ZipSource(const std::string& path, int nameCodePage);
  size_t Count() const override { return entries_.size(); }
  Entry Headers(size_t index) const override { return entries_[index].entry; }
  Entry Prepare(size_t index) override { return entries_[index].entry; }
  void Stream(size_t index, Entry& e, DataOut& out) override;
  Bytes Comment() const override { return comment_; }
  bool AnyEncrypted() const;

 private:
  struct Item {
    Entry entry;  // without data
    u64 dataOffset;
  };
  bool FindZip64EndRecord(u64 eocd, u64* at) const;
  void ReadEntries(u64 cdStart, u64 cdSize, u64 delta);
  void ReadEntry(const u8* record, u64 cdStart, u64 delta);

  std::unique_ptr<InputFile> in_;
  std::vector<Item> entries_;
  Bytes comment_;
  int nameCodePage_;
  size_t recodedNames_ = 0;  // unmarked names decoded and marked as UTF-8
};

}  // namespace mksfx
