// Entries made from a folder; see folder_source.h.
#include "folder_source.h"

#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "file_io.h"
#include "zip_crypto.h"

namespace mksfx {

namespace {

const int kRawDeflateWindowBits = -15;
const int kDeflateMemLevel = 8;
const size_t kZlibChunk = 1u << 30;  // zlib counts in 32-bit units
// The largest file we store: a size of 0xFFFFFFFF would read as a ZIP64
// marker to other tools.
const u64 kMaxFileSize = 0xFFFFFFFEull;
const u32 kDosAttrDirectory = 0x10;
const u32 kDosAttrArchive = 0x20;
const int kDosFirstYear = 1980;
const int kDosLastYear = 2107;

u32 Crc32Of(const Bytes& data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  for (size_t pos = 0; pos < data.size(); pos += kZlibChunk)
    crc = crc32(crc, data.data() + pos, (uInt)std::min(kZlibChunk, data.size() - pos));
  return (u32)crc;
}

// Raw deflate into out; false when the result would not be smaller than
// the input (the caller then stores the file).
bool DeflateSmaller(const Bytes& in, int level, Bytes* out) {
  if (in.empty()) return false;
  z_stream s;
  std::memset(&s, 0, sizeof s);
  if (deflateInit2(&s, level, Z_DEFLATED, kRawDeflateWindowBits, kDeflateMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    Fail("zlib could not start deflating");
  out->assign(in.size() - 1, 0);  // anything longer is not worth it
  size_t inPos = 0, outPos = 0;
  int rc = Z_OK;
  while (rc == Z_OK || rc == Z_BUF_ERROR) {
    if (s.avail_in == 0 && inPos < in.size()) {
      size_t n = std::min(kZlibChunk, in.size() - inPos);
      s.next_in = const_cast<u8*>(in.data() + inPos);
      s.avail_in = (uInt)n;
      inPos += n;
    }
    if (s.avail_out == 0) {
      if (outPos == out->size()) break;  // not smaller
      size_t n = std::min(kZlibChunk, out->size() - outPos);
      s.next_out = out->data() + outPos;
      s.avail_out = (uInt)n;
      outPos += n;
    }
    rc = deflate(&s, inPos == in.size() ? Z_FINISH : Z_NO_FLUSH);
  }
  bool done = rc == Z_STREAM_END;
  size_t produced = (size_t)s.total_out;
  deflateEnd(&s);
  if (!done) return false;
  out->resize(produced);
  return true;
}

}  // namespace

void ToDosTime(time_t when, u16* dosTime, u16* dosDate) {
  struct tm t;
  if (!localtime_r(&when, &t) || t.tm_year + 1900 < kDosFirstYear) {
    *dosTime = 0;
    *dosDate = (u16)((0 << 9) | (1 << 5) | 1);
    return;
  }
  if (t.tm_year + 1900 > kDosLastYear) {
    *dosTime = (u16)((23 << 11) | (59 << 5) | 29);
    *dosDate = (u16)(((kDosLastYear - kDosFirstYear) << 9) | (12 << 5) | 31);
    return;
  }
  int seconds = std::min(t.tm_sec, 59);  // a leap second still fits the field
  *dosTime = (u16)((t.tm_hour << 11) | (t.tm_min << 5) | (seconds / 2));
  *dosDate = (u16)(((t.tm_year + 1900 - kDosFirstYear) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

FolderSource::FolderSource(const std::string& root, int level, const std::string& password, dev_t skipDevice,
                           ino_t skipInode)
    : root_(root), level_(level), password_(password), skipDevice_(skipDevice), skipInode_(skipInode) {
  struct stat st;
  if (stat(root.c_str(), &st) != 0) Fail("cannot open folder '" + root + "': " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) Fail("'" + root + "' is not a folder");
  Walk(root, "");
}

void FolderSource::Walk(const std::string& path, const std::string& prefix) {
  DIR* dir = opendir(path.c_str());
  if (!dir) Fail("cannot read folder '" + path + "': " + std::strerror(errno));
  std::vector<std::string> names;
  errno = 0;
  while (struct dirent* d = readdir(dir)) {
    std::string name = d->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  int readErr = errno;
  closedir(dir);
  if (readErr) Fail("cannot read folder '" + path + "': " + std::strerror(readErr));
  std::sort(names.begin(), names.end());

  for (const std::string& name : names) {
    std::string full = path + "/" + name;
    struct stat st;
    if (lstat(full.c_str(), &st) != 0) Fail("cannot examine '" + full + "': " + std::strerror(errno));
    if (S_ISLNK(st.st_mode)) {
      struct stat target;
      if (stat(full.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) {
        std::fprintf(stderr, "mksfx: skipping '%s': a link to something other than a file\n", full.c_str());
        continue;
      }
      st = target;
    }
    bool directory = S_ISDIR(st.st_mode);
    if (!directory && !S_ISREG(st.st_mode)) {
      std::fprintf(stderr, "mksfx: skipping '%s': neither a file nor a folder\n", full.c_str());
      continue;
    }
    if (!directory && skipInode_ != 0 && st.st_dev == skipDevice_ && st.st_ino == skipInode_) continue;
    std::string entryName = prefix + name + (directory ? "/" : "");
    CheckEntryName(entryName, false, full);
    if (!directory && (u64)st.st_size > kMaxFileSize)
      Fail("'" + full + "' is larger than 4 GiB - 2 bytes, the most an entry can hold without ZIP64");
    if (items_.size() >= kMaxEntries)
      Fail("the folder holds more than " + std::to_string(kMaxEntries) + " files and folders, the most a zip "
           "without ZIP64 can hold");
    items_.push_back(Item{entryName, full, directory, st.st_mtime});
    if (directory) Walk(full, entryName);
  }
}

Entry FolderSource::Headers(size_t index) const {
  const Item& item = items_[index];
  Entry e;
  e.name = item.name;
  ToDosTime(item.mtime, &e.local.time, &e.local.date);
  e.externalAttr = item.directory ? kDosAttrDirectory : kDosAttrArchive;
  if (!item.directory && !password_.empty()) e.local.flags |= kFlagEncrypted;
  e.central = e.local;
  return e;
}

Entry FolderSource::Load(size_t index) {
  Entry e = Headers(index);
  const Item& item = items_[index];
  if (item.directory) return e;

  Bytes plain = ReadWholeFile(item.path, "file");
  if (plain.size() > kMaxFileSize) Fail("'" + item.path + "' grew beyond 4 GiB - 2 bytes while being read");
  e.local.crc = Crc32Of(plain);
  e.local.uncompressedSize = (u32)plain.size();
  Bytes packed;
  if (level_ > 0 && DeflateSmaller(plain, level_, &packed)) {
    e.local.method = kMethodDeflated;
    e.data.swap(packed);
  } else {
    e.local.method = kMethodStored;
    e.data.swap(plain);
  }
  if (e.Encrypted()) {
    Bytes header = MakeEncryptionHeader(e.local.crc);
    e.data.insert(e.data.begin(), header.begin(), header.end());
    ZipEncryptor cipher(password_);
    cipher.Encrypt(e.data.data(), e.data.size());
  }
  if (e.data.size() > kMaxFileSize)
    Fail("'" + item.path + "' would take more than 4 GiB - 2 bytes in the archive");
  e.local.compressedSize = (u32)e.data.size();
  e.central = e.local;
  return e;
}

}  // namespace mksfx
