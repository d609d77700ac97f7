// Entries made from a folder on disk.
//
// The constructor walks the whole tree first (names sorted byte by byte in
// each folder, a folder's entry "name/" right before its contents), so that
// every name, the entry count and the header sizes are checked before any
// output exists.  Load() then reads one file, deflates it with zlib's raw
// deflate (or stores it when that is not smaller), and encrypts it when a
// password is set.  Files are read whole, one at a time.
//
// Symbolic links to files are followed; links to folders and special files
// are skipped with a warning (following folder links could loop).  The
// output file itself is skipped when it lies inside the folder.
#pragma once

#include <sys/types.h>

#include <string>

#include "zip_entry.h"

namespace mksfx {

class FolderSource : public EntrySource {
 public:
  // skipDevice/skipInode name a file to leave out (the previous output);
  // skipInode 0 leaves out nothing.
  FolderSource(const std::string& root, int level, const std::string& password, dev_t skipDevice,
               ino_t skipInode);
  size_t Count() const override { return items_.size(); }
  Entry Headers(size_t index) const override;
  Entry Load(size_t index) override;

 private:
  struct Item {
    std::string name;  // relative, "/" separated, "/" at the end for folders
    std::string path;
    bool directory;
    time_t mtime;
  };
  void Walk(const std::string& path, const std::string& prefix);

  std::string root_;
  int level_;
  std::string password_;
  dev_t skipDevice_;
  ino_t skipInode_;
  std::vector<Item> items_;
};

// DOS date and time of a host time stamp, in local time, clamped to the
// years 1980 to 2107 that the format can hold.
void ToDosTime(time_t when, u16* dosTime, u16* dosDate);

}  // namespace mksfx
