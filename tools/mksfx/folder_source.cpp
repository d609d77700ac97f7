// Entries made from a folder; see folder_source.h.
#include "folder_source.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "compressors.h"
#include "file_io.h"
#include "progress.h"
#include "name_encoding.h"
#include "reproducible.h"
#include "zip_aes.h"
#include "zip_crypto.h"

namespace mksfx {

namespace {

const size_t kPiece = 1u << 20;              // reads and deflate output, 1 MiB at a time
const u64 kWholeFileLimit = 8u << 20;        // packed in memory up to this size
const u64 kProbeBytes = kWholeFileLimit;     // the bytes that decide for a larger file
const u64 kProbeMargin = 64u << 10;          // "clearly less": by this many bytes at least
const u64 kAheadBudget = 16u << 20;          // sizes of the files packed ahead and not yet written
const int kDefaultMaxThreads = 4;
const u32 kDosAttrDirectory = 0x10;
const u32 kDosAttrArchive = 0x20;
const int kDosFirstYear = 1980;
const int kDosLastYear = 2107;

// The most the stored bytes of a file of this size can take: deflate's
// worst case (stored blocks of at most 16383 bytes, 5 bytes of overhead
// each, plus its end) and the encryption header.
u64 StoredBound(u64 plain) { return plain + (plain / 16383 + 2) * 5 + 64 + kEncryptionHeaderSize; }

// A file read front to back in pieces.  Read grows its buffer by what the
// file still holds (as its size was at opening, plus one byte to see the
// end), never by the whole count asked: growing a vector fills the new room
// with zeros, and a request of 8 MiB for a file of 3 KiB would clear 8 MiB.
class PieceReader {
 public:
  explicit PieceReader(const std::string& path) : path_(path) {
    fd_ = open(path.c_str(), O_RDONLY);
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) Fail("cannot open file '" + path + "': " + std::strerror(errno));
    left_ = st.st_size > 0 ? (u64)st.st_size : 0;
  }
  ~PieceReader() { close(fd_); }
  // Appends up to count bytes to out; returns how many (0 at the end).
  size_t Read(Bytes& out, size_t count) {
    size_t old = out.size();
    size_t done = 0;
    while (done < count) {
      size_t step = (size_t)std::min<u64>(count - done, std::max<u64>(left_ + 1, kMinStep));
      out.resize(old + done + step);
      size_t got = Fill(out.data() + old + done, step);
      done += got;
      left_ -= std::min<u64>(left_, got);
      if (got < step) break;
    }
    out.resize(old + done);
    return done;
  }

 private:
  static constexpr size_t kMinStep = 64u << 10;  // growth past the size at opening
  // Reads up to count bytes into p; fewer only at the end of the file.
  size_t Fill(u8* p, size_t count) {
    size_t done = 0;
    while (done < count) {
      ssize_t n = read(fd_, p + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail("cannot read file '" + path_ + "': " + std::strerror(errno));
      if (n == 0) break;
      done += (size_t)n;
    }
    return done;
  }

  std::string path_;
  int fd_ = -1;
  u64 left_ = 0;
};

u32 Crc(u32 crc, const Bytes& data) { return (u32)crc32(crc, data.data(), (uInt)data.size()); }

u32 CrcOfFile(const std::string& path) {
  PieceReader in(path);
  u32 crc = (u32)crc32(0L, Z_NULL, 0);
  Bytes piece;
  piece.reserve(kPiece);
  for (;;) {
    piece.clear();
    if (in.Read(piece, kPiece) == 0) return crc;
    crc = Crc(crc, piece);
  }
}

// A whole buffer compressed into out; false when the result would not be
// smaller than the input (the caller then stores the file).
bool CompressSmaller(const Bytes& in, const PackSettings& settings, Bytes* out) {
  if (in.empty()) return false;
  if (settings.method == kMethodDeflated && StrongDeflateEnabled())
    return DeflateWhole(in.data(), in.size(), settings.level, out);
  out->clear();
  std::unique_ptr<Compressor> c = MakeCompressor(settings.method, settings.level, in.size(), settings.dictionaryLimit,
                                                 kLzmaOneFile, settings.lzmaEndMarker);
  bool smaller = true;
  size_t pos = 0;
  do {
    size_t n = std::min(kPiece, in.size() - pos);
    c->Feed(in.data() + pos, n, pos + n == in.size(), [&](const u8* p, size_t k) {
      if (out->size() + k >= in.size()) smaller = false;
      if (smaller) PutBytes(*out, p, k);
    });
    pos += n;
  } while (pos < in.size() && smaller);
  return smaller;
}

// Packs a file's bytes (not yet encrypted) into out: stored or deflated as
// described in folder_source.h.
// Progress is shown unless quiet (a worker thread packing ahead; the writer
// reports the file when it takes the result).
FolderSource::Packed PackFile(const std::string& path, const PackSettings& settings, u64 sizeHint, DataOut& out,
                              bool quiet = false) {
  FolderSource::Packed r;
  auto advance = [quiet](u64 bytes) {
    if (!quiet) progress::Advance(bytes);
  };
  PieceReader in(path);
  Bytes head;
  in.Read(head, kWholeFileLimit + 1);
  r.crc = Crc((u32)crc32(0L, Z_NULL, 0), head);
  r.plainSize = head.size();
  if (head.size() <= kWholeFileLimit) {
    advance(head.size());
    Bytes packed;
    if (settings.Compresses() && CompressSmaller(head, settings, &packed)) {
      r.method = settings.method;
      head.swap(packed);
    }
    out.Put(head.data(), head.size());
    r.packedSize = head.size();
    return r;
  }

  auto put = [&](const u8* p, size_t k) {
    out.Put(p, k);
    r.packedSize += k;
  };
  Bytes piece;
  piece.reserve(kPiece);
  // Reads the next piece into `piece`; false at the end of the file.
  auto next = [&]() {
    piece.clear();
    if (in.Read(piece, kPiece) == 0) return false;
    r.crc = Crc(r.crc, piece);
    r.plainSize += piece.size();
    advance(piece.size());
    return true;
  };

  Bytes probe;
  if (settings.Compresses()) {
    std::unique_ptr<Compressor> d = MakeCompressor(settings.method, settings.level, sizeHint, settings.dictionaryLimit,
                                                   kLzmaOneFile, settings.lzmaEndMarker);
    const size_t probeLength = (size_t)std::min<u64>(kProbeBytes, head.size());
    for (size_t pos = 0; pos < probeLength; pos += kPiece)
      d->Feed(head.data() + pos, std::min(kPiece, probeLength - pos), false,
              [&](const u8* p, size_t k) { PutBytes(probe, p, k); });
    if (probe.size() + kProbeMargin < probeLength) {
      r.method = settings.method;
      advance(head.size());
      put(probe.data(), probe.size());
      Bytes().swap(probe);
      // The rest of the head, then the rest of the file; the last call
      // finishes the stream.
      Bytes rest(head.begin() + probeLength, head.end());
      Bytes().swap(head);
      bool more = next();
      d->Feed(rest.data(), rest.size(), !more, put);
      while (more) {
        Bytes current;
        current.swap(piece);
        piece.reserve(kPiece);
        more = next();
        d->Feed(current.data(), current.size(), !more, put);
      }
      return r;
    }
    Bytes().swap(probe);
  }
  // Stored: the head as read, then the rest.
  advance(head.size());
  put(head.data(), head.size());
  Bytes().swap(head);
  while (next()) put(piece.data(), piece.size());
  return r;
}

// Keeps the bytes of a small file for the Stream() after Prepare(); only
// counts the bytes of a large one.
class KeepSmall : public DataOut {
 public:
  void Put(const u8* data, size_t count) override {
    total += count;
    if (total <= 2 * kWholeFileLimit) PutBytes(kept, data, count);
    else Bytes().swap(kept);
  }
  u64 total = 0;
  Bytes kept;
};

// The number of deflate threads for settings.threads (0: one per
// processor, at most kDefaultMaxThreads).
int PackThreads(const PackSettings& settings) {
  if (settings.threads > 0) return settings.threads;
  return (int)std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), kDefaultMaxThreads);
}

}  // namespace

// Worker threads that pack the files held whole in memory before the
// writer asks for them.  Workers take such files strictly in the order of
// the walk and start one only while the files taken and not yet handed out
// come to at most kAheadBudget bytes (or none is out), so the file the
// writer waits for is always being packed or next in line.  A failure is
// kept with its file and raised when the writer reaches it, as if the
// writer had packed the file itself.
class PackAhead {
 public:
  PackAhead(const std::vector<FolderSource::Item>& items, const PackSettings& settings, int threads)
      : items_(items), settings_(settings) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~PackAhead() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  bool Eligible(size_t index) const { return !items_[index].directory && items_[index].size <= kWholeFileLimit; }

  bool Take(size_t index, FolderSource::Packed* packed, Bytes* bytes) {
    if (!Eligible(index)) return false;
    std::unique_lock<std::mutex> lock(m_);
    if (index < next_ && results_.count(index) == 0) return false;  // handed out already
    std::map<size_t, Result>::iterator it;
    for (;;) {
      // Results of files the writer passed by are dropped as they come.
      for (auto passed = results_.begin(); passed != results_.end() && passed->first < index;)
        passed->second.done ? Release(passed++) : (void)++passed;
      it = results_.find(index);
      if (it != results_.end() && it->second.done) break;
      changed_.wait(lock);
    }
    Result r = std::move(it->second);
    Release(it);
    lock.unlock();
    if (!r.error.empty()) Fail(r.error);
    if (!r.whole) return false;
    *packed = r.packed;
    bytes->swap(r.bytes);
    return true;
  }

 private:
  struct Result {
    bool done = false;
    bool whole = false;  // false when the file had grown past what is kept
    std::string error;
    FolderSource::Packed packed;
    Bytes bytes;
  };

  void Release(std::map<size_t, Result>::iterator it) {
    taken_ -= items_[it->first].size;
    results_.erase(it);
    changed_.notify_all();
  }

  void Work() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      while (next_ < items_.size() && !Eligible(next_)) ++next_;
      if (stop_ || next_ == items_.size()) return;
      const FolderSource::Item& item = items_[next_];
      if (taken_ != 0 && taken_ + item.size > kAheadBudget) {
        changed_.wait(lock);
        continue;
      }
      size_t index = next_++;
      taken_ += item.size;
      results_[index];
      lock.unlock();
      Result r;
      try {
        KeepSmall keep;
        r.packed = PackFile(item.path, settings_, item.size, keep, true);
        r.whole = keep.total == keep.kept.size();
        r.bytes.swap(keep.kept);
      } catch (const std::exception& e) {
        r.error = e.what();
      }
      r.done = true;
      lock.lock();
      results_[index] = std::move(r);
      changed_.notify_all();
    }
  }

  const std::vector<FolderSource::Item>& items_;
  const PackSettings settings_;
  std::mutex m_;
  std::condition_variable changed_;
  size_t next_ = 0;  // the next file a worker may take
  u64 taken_ = 0;    // sizes of the files taken and not yet handed out
  std::map<size_t, Result> results_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

namespace {

// Passes data on to out encrypted, a piece at a time through buffer.
template <class Cipher>
void EncryptInPieces(Cipher& cipher, Bytes& buffer, DataOut& out, const u8* data, size_t count) {
  while (count > 0) {
    size_t n = std::min(count, kPiece);
    buffer.assign(data, data + n);
    cipher.Encrypt(buffer.data(), n);
    out.Put(buffer.data(), n);
    data += n;
    count -= n;
  }
}

// Encrypts what passes through, behind the encryption header.
class EncryptingOut : public DataOut {
 public:
  EncryptingOut(DataOut& out, const std::string& password, u32 crc) : out_(out), cipher_(password) {
    Bytes header = MakeEncryptionHeader(crc);
    cipher_.Encrypt(header.data(), header.size());
    out_.Put(header.data(), header.size());
  }
  void Put(const u8* data, size_t count) override { EncryptInPieces(cipher_, buffer_, out_, data, count); }

 private:
  DataOut& out_;
  ZipEncryptor cipher_;
  Bytes buffer_;
};

// Encrypts what passes through with AES-256: the salt and verification
// value first, the authentication code when Finish() is called.
class AesEncryptingOut : public DataOut {
 public:
  AesEncryptingOut(DataOut& out, const std::string& password) : out_(out), cipher_(password, kAesStrength256, Salt().data()) {
    out_.Put(cipher_.Header().data(), cipher_.Header().size());
  }
  void Put(const u8* data, size_t count) override { EncryptInPieces(cipher_, buffer_, out_, data, count); }
  void Finish() {
    Bytes code = cipher_.Code();
    out_.Put(code.data(), code.size());
  }

 private:
  // A fresh salt from the system's random source for every entry.
  static Bytes Salt() {
    Bytes salt(AesSaltSize(kAesStrength256));
    FillRandom(salt.data(), salt.size());
    return salt;
  }
  DataOut& out_;
  AesEncryptor cipher_;
  Bytes buffer_;
};

// Files and folders below a folder that is left out, for the count of what
// was left out (links are not followed; what cannot be read counts as
// nothing).
void CountBelow(const std::string& path, u64* files, u64* folders) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return;
  while (struct dirent* d = readdir(dir)) {
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    std::string full = path + "/" + name;
    struct stat st;
    if (lstat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      ++*folders;
      CountBelow(full, files, folders);
    } else {
      ++*files;
    }
  }
  closedir(dir);
}

}  // namespace

const char* const kVcsFolders[kVcsFolderCount] = {".git", ".svn", ".hg", ".bzr", "CVS"};

bool Excluded(const std::vector<std::string>& patterns, const std::string& relative, bool directory) {
  size_t slash = relative.find_last_of('/');
  std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
  for (const std::string& pattern : patterns) {
    std::string p = pattern;
    // "NAME/" matches folders only.
    if (p.size() > 1 && p.back() == '/') {
      if (!directory) continue;
      p.pop_back();
    }
    if (fnmatch(p.c_str(), relative.c_str(), 0) == 0 || fnmatch(p.c_str(), name.c_str(), 0) == 0) return true;
  }
  return false;
}

void ToDosTime(time_t when, u16* dosTime, u16* dosDate) {
  struct tm t;
  bool converted = DosTimesInUtc() ? gmtime_r(&when, &t) != nullptr : localtime_r(&when, &t) != nullptr;
  if (!converted || t.tm_year + 1900 < kDosFirstYear) {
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

FolderSource::FolderSource(const std::string& root, const PackSettings& settings, const std::string& password,
                           bool zipCrypto, dev_t skipDevice, ino_t skipInode, bool followLinks,
                           const std::vector<std::string>& excludes)
    : root_(root), followLinks_(followLinks), settings_(settings), password_(password),
      aes_(!password.empty() && !zipCrypto), skipDevice_(skipDevice), skipInode_(skipInode), excludes_(excludes) {
  // An AES entry's sizes are not authenticated (its code covers the data
  // alone), so its LZMA stream ends with a marker: a changed size then
  // never matches where the stream ends.
  settings_.lzmaEndMarker = aes_;
  struct stat st;
  if (stat(root.c_str(), &st) != 0) Fail("cannot open folder '" + root + "': " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) Fail("'" + root + "' is not a folder");
  char* real = realpath(root.c_str(), nullptr);
  if (!real) Fail("cannot open folder '" + root + "': " + std::strerror(errno));
  rootReal_ = real;
  free(real);
  Walk(root, "");
  if (items_.empty())
    Fail("'" + root + "': nothing to pack (the folder is empty" +
         (excludedFiles_ + excludedFolders_ ? std::string(", or everything in it was left out by --exclude)") : ")"));
}

FolderSource::~FolderSource() = default;

bool FolderSource::TakeAhead(size_t index, Packed* packed, Bytes* bytes) {
  if (settings_.method != kMethodDeflated || settings_.level == 0 || PackThreads(settings_) < 2) return false;
  if (!ahead_) ahead_.reset(new PackAhead(items_, settings_, PackThreads(settings_)));
  if (!ahead_->Take(index, packed, bytes)) return false;
  progress::Advance(packed->plainSize);
  return true;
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
    // Left out before any other check: nothing below a matched folder is
    // looked at, so it cannot fail the build.
    if (!excludes_.empty() && Excluded(excludes_, prefix + name, S_ISDIR(st.st_mode))) {
      if (S_ISDIR(st.st_mode)) {
        ++excludedFolders_;
        CountBelow(full, &excludedFiles_, &excludedFolders_);
      } else {
        ++excludedFiles_;
      }
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      struct stat target;
      if (stat(full.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) {
        std::fprintf(stderr, "mksfx: skipping '%s': a link to something other than a file\n", full.c_str());
        continue;
      }
      // A link may lead anywhere on this system: only the folder's own
      // files go into the archive unless asked otherwise.
      char* real = realpath(full.c_str(), nullptr);
      std::string leadsTo = real ? real : "";
      free(real);
      bool inside = leadsTo.compare(0, rootReal_.size() + 1, rootReal_ + "/") == 0 || rootReal_ == "/";
      if (!inside && !followLinks_)
        Fail("'" + Printable(full) + "' is a symbolic link to '" + Printable(leadsTo) +
             "', outside the folder; remove it, or give --follow-links to pack what it leads to");
      st = target;
    }
    bool directory = S_ISDIR(st.st_mode);
    if (!directory && !S_ISREG(st.st_mode)) {
      std::fprintf(stderr, "mksfx: skipping '%s': neither a file nor a folder\n", full.c_str());
      continue;
    }
    if (!directory && skipInode_ != 0 && st.st_dev == skipDevice_ && st.st_ino == skipInode_) continue;
    std::string entryName = prefix + name + (directory ? "/" : "");
    // Names on this host are UTF-8; the self-extractor is told so by bit 11.
    if (!IsAsciiName(entryName) && !IsValidUtf8(entryName))
      Fail("'" + Printable(full) + "': its name is not valid UTF-8, the encoding of names on this system; rename it");
    CheckEntryName(entryName, false, full);
    time_t mtime = st.st_mtime;
    long nanoseconds = st.st_mtim.tv_nsec;
    ClampToEpoch(&mtime, &nanoseconds);
    items_.push_back(Item{entryName, full, directory, mtime, nanoseconds, directory ? 0 : (u64)st.st_size});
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
  // The AES field's size is final here; its real method comes with the data.
  if (!item.directory && aes_) e.local.extra = AesExtraField(kAesVersionNoCrc, kAesStrength256, kMethodStored);
  e.zip64Local = !item.directory && StoredBound(item.size) >= kZip64Marker;
  if (!IsAsciiName(item.name)) e.local.flags |= kFlagUtf8Name;
  e.central = e.local;
  return e;
}

void FolderSource::Complete(const Item& item, const Packed& packed, Entry& e) const {
  e.local.crc = packed.crc;
  e.local.method = packed.method;
  if (packed.method == kMethodLzma) e.local.versionNeeded = kLzmaVersionNeeded;
  e.local.uncompressedSize = packed.plainSize;
  e.local.compressedSize = packed.packedSize + (e.Encrypted() ? kEncryptionHeaderSize : 0);
  if (aes_) {
    // Version 2: the CRC field stays 0, so nothing about the plain bytes is
    // stored; the authentication code is the check.
    e.local.extra = AesExtraField(kAesVersionNoCrc, kAesStrength256, packed.method);
    if (packed.method == kMethodLzma) e.local.flags |= kFlagLzmaEndMarker;
    e.local.method = kMethodAes;
    e.local.versionNeeded = kAesVersionNeeded;
    e.local.crc = 0;
    e.local.compressedSize = packed.packedSize + AesOverhead(kAesStrength256);
  }
  if (!e.zip64Local && (e.local.uncompressedSize >= kZip64Marker || e.local.compressedSize >= kZip64Marker))
    Fail("'" + item.path + "' grew past 4 GiB while being read");
  e.central = e.local;
}

Entry FolderSource::Prepare(size_t index) {
  Entry e = Headers(index);
  const Item& item = items_[index];
  if (item.directory) return e;
  progress::StartEntry(item.name, item.size);
  if (TakeAhead(index, &cachedPacked_, &cachedBytes_)) {
    cachedIndex_ = index;
  } else {
    KeepSmall keep;
    cachedPacked_ = PackFile(item.path, settings_, item.size, keep);
    cachedIndex_ = keep.total == keep.kept.size() ? index : SIZE_MAX;
    cachedBytes_.swap(keep.kept);
  }
  Complete(item, cachedPacked_, e);
  return e;
}

void FolderSource::Stream(size_t index, Entry& e, DataOut& out) {
  const Item& item = items_[index];
  if (item.directory) return;
  progress::StartEntry(item.name, item.size);
  // The packed bytes when they are at hand: from Prepare(), or made ahead.
  if (index != cachedIndex_ && TakeAhead(index, &cachedPacked_, &cachedBytes_)) cachedIndex_ = index;
  const bool cached = index == cachedIndex_;
  std::unique_ptr<EncryptingOut> encrypting;
  std::unique_ptr<AesEncryptingOut> aesEncrypting;
  u32 crcBefore = 0;
  if (aes_) {
    aesEncrypting.reset(new AesEncryptingOut(out, password_));
  } else if (e.Encrypted()) {
    crcBefore = cached ? cachedPacked_.crc : CrcOfFile(item.path);
    encrypting.reset(new EncryptingOut(out, password_, crcBefore));
  }
  DataOut& target = aesEncrypting ? *aesEncrypting : encrypting ? (DataOut&)*encrypting : out;
  Packed packed;
  if (cached) {
    packed = cachedPacked_;
    target.Put(cachedBytes_.data(), cachedBytes_.size());
  } else {
    packed = PackFile(item.path, settings_, item.size, target);
  }
  cachedIndex_ = SIZE_MAX;
  Bytes().swap(cachedBytes_);
  if (aesEncrypting) aesEncrypting->Finish();
  if (encrypting && packed.crc != crcBefore) Fail("'" + item.path + "' changed while being read");
  Complete(item, packed, e);
}

}  // namespace mksfx
