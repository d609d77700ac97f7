// The one entry of a solid self-extractor (--solid): a POSIX tar stream of
// the whole folder, compressed with LZMA (method 14) as one entry named
// "payload.tar", so that any zip tool that reads LZMA gives back a tar that
// any tar unpacks.
//
// The stream: the folders first (ustar type '5'), then the files ordered by
// extension and then by path, so that files of one kind sit together in the
// dictionary.  A name goes into ustar's name field, a file's split at its
// last "/" into prefix and name; a pax extended header comes first only
// with records ustar cannot hold: the path (not ASCII, or no split fits),
// the size from 8 GiB on, the time's fraction ("mtime" in 100 ns steps,
// none for whole seconds), and for every file a "comment" "crc32 XXXXXXXX"
// with the CRC-32 of its data, by which the self-extractor judges each file
// (tar readers ignore comments).  Every pax header block is alike but for
// its size (a fixed name, time 0), so that it costs the encoder little.
// Two zero blocks end the stream.
//
// The files are read twice (the CRC-32 goes in front of the data) and
// streamed through the encoder piece by piece; the dictionary is no larger
// than the stream, at most 64 MiB, and at most --dict.  When files whose
// first 4 KiB hold no NUL byte make up most of the bytes, the encoder gets
// its text settings (compressors.h).
#pragma once

#include <functional>

#include "folder_source.h"

namespace mksfx {

class SolidSource : public EntrySource {
 public:
  SolidSource(const FolderSource& folder, const PackSettings& settings);
  size_t Count() const override { return 1; }
  Entry Headers(size_t index) const override;
  Entry Prepare(size_t index) override;
  void Stream(size_t index, Entry& e, DataOut& out) override;

  // The tar stream of the folder, piece by piece (for the tests).
  void WriteTar(const std::function<void(const u8*, size_t)>& put) const;

 private:
  std::vector<FolderSource::Item> order_;
  PackSettings settings_;
  u64 estimatedSize_ = 0;
};

}  // namespace mksfx
