// Entries made from a folder on disk.
//
// The constructor walks the whole tree first (names sorted byte by byte in
// each folder, a folder's entry "name/" right before its contents), so that
// every name and the header sizes are checked before any output exists.
// Stream() then reads one file in pieces, compresses it (raw deflate, or
// LZMA with --method lzma; compressors.h), or stores it when that is not
// smaller, and encrypts it when a password is set, so memory stays bounded
// whatever the file's size (beyond what the LZMA encoder needs for its
// dictionary):
//
// - A file of up to 8 MiB is read and compressed in memory (deflate with
//   the stronger whole-buffer encoder, compressors.h) and stored when
//   compressing does not make it smaller.
// - A larger file is compressed piece by piece (deflate with zlib) when its first 8 MiB
//   compress to clearly less than they are; otherwise it is stored.  The choice is
//   made once, from those bytes, so nothing is read twice.
// - An encrypted file is read once more before packing: its encryption
//   header carries a byte of its CRC-32.
// - Deflating files of up to 8 MiB is the slow part (the stronger encoder
//   takes several times zlib's time), so with more than one thread
//   (--threads) worker threads pack the files that come next while the
//   archive is written, in the order of the walk, holding at most 16 MiB of
//   such files (plus one) at a time.  Each file's bytes are what one thread
//   would make, so the output does not depend on the thread count.
//
// A file whose stored size could reach 4 GiB gets a ZIP64 local header;
// this is decided from its size when the folder is walked.
//
// Symbolic links to files are followed; links to folders and special files
// are skipped with a warning (following folder links could loop).  The
// output file itself is skipped when it lies inside the folder.
//
// --exclude patterns leave out every file and folder they match (and all
// below a matched folder), before any other check; the walk counts what was
// left out.  File times newer than SOURCE_DATE_EPOCH are taken as it
// (reproducible.h).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "zip_entry.h"

namespace mksfx {

const int kMaxPackThreads = 16;

// How files are packed.
struct PackSettings {
  u16 method = kMethodDeflated;   // kMethodStored, kMethodDeflated or kMethodLzma
  int level = 9;                  // deflate's level; 0 stores
  u32 dictionaryLimit = 0;        // LZMA: the largest dictionary (0: the preset's)
  int threads = 0;                // deflate threads for files held in memory (0: as many as processors, at most 4)
  bool lzmaEndMarker = false;     // LZMA streams end with an end marker (AES entries: their size is not authenticated)
  bool Compresses() const { return method == kMethodLzma || (method == kMethodDeflated && level > 0); }
};

class PackAhead;

class FolderSource : public EntrySource {
 public:
  // skipDevice/skipInode name a file to leave out (the previous output);
  // skipInode 0 leaves out nothing.  A symbolic link is packed as the file
  // it leads to; one that leads outside root is refused unless followLinks.
  // A folder with nothing to pack is refused.
  // A non-empty password encrypts every file: with AES-256 (version 2, no
  // CRC stored), or with traditional ZIP encryption when zipCrypto.
  // excludes: shell patterns (fnmatch) matched against each path relative
  // to root and against each name; a pattern ending in "/" matches folders
  // only.
  FolderSource(const std::string& root, const PackSettings& settings, const std::string& password, bool zipCrypto,
               dev_t skipDevice, ino_t skipInode, bool followLinks, const std::vector<std::string>& excludes);
  ~FolderSource() override;
  size_t Count() const override { return items_.size(); }
  Entry Headers(size_t index) const override;
  Entry Prepare(size_t index) override;
  void Stream(size_t index, Entry& e, DataOut& out) override;

  struct Packed {
    u32 crc = 0;
    u64 plainSize = 0;
    u64 packedSize = 0;  // before encryption
    u16 method = kMethodStored;
  };

  struct Item {
    std::string name;  // relative, "/" separated, "/" at the end for folders
    std::string path;
    bool directory;
    time_t mtime;
    long mtimeNanoseconds;
    u64 size;
  };
  // Every file and folder, in the order of the walk.
  const std::vector<Item>& Items() const { return items_; }
  // What the exclude patterns left out, everything below a matched folder
  // included.
  u64 ExcludedFiles() const { return excludedFiles_; }
  u64 ExcludedFolders() const { return excludedFolders_; }

 private:
  void Walk(const std::string& path, const std::string& prefix);
  void Complete(const Item& item, const Packed& packed, Entry& e) const;
  // The packed bytes of file index made ahead by a worker thread; false when
  // there are none (the caller packs the file itself).
  bool TakeAhead(size_t index, Packed* packed, Bytes* bytes);

  // The packed (not yet encrypted) bytes of one small file that Prepare()
  // made, for the Stream() that follows it.
  size_t cachedIndex_ = SIZE_MAX;
  Bytes cachedBytes_;
  Packed cachedPacked_;

  std::string root_;
  std::string rootReal_;  // root with every link resolved
  bool followLinks_;
  PackSettings settings_;
  std::string password_;
  bool aes_;
  dev_t skipDevice_;
  ino_t skipInode_;
  std::vector<std::string> excludes_;
  u64 excludedFiles_ = 0, excludedFolders_ = 0;
  std::vector<Item> items_;
  std::unique_ptr<PackAhead> ahead_;  // started by the first TakeAhead
};

// The folders of version control systems that --exclude-vcs leaves out.
const size_t kVcsFolderCount = 5;
extern const char* const kVcsFolders[kVcsFolderCount];

// Whether one of the patterns matches a path relative to the folder
// ("sub/name", no "/" at the end) or its last name.
bool Excluded(const std::vector<std::string>& patterns, const std::string& relative, bool directory);

// DOS date and time of a host time stamp, in local time (UTC with
// SOURCE_DATE_EPOCH), clamped to the years 1980 to 2107 that the format can
// hold.
void ToDosTime(time_t when, u16* dosTime, u16* dosDate);

}  // namespace mksfx
