// The tar stream of a solid self-extractor; see solid_source.h.
#include "solid_source.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "compressors.h"
#include "progress.h"
#include "reproducible.h"

namespace mksfx {

namespace {

const size_t kBlock = 512;
const size_t kPiece = 1u << 20;
const u64 kUstarSizeLimit = 077777777777ull;   // 11 octal digits
const char kEntryName[] = "payload.tar";
const char kPaxHeaderName[] = "PaxHeader";  // the name of every pax extended header
const u32 kDosAttrArchive = 0x20;
const size_t kTextSniffBytes = 4096;  // the bytes of each file that decide "text"

std::string Extension(const std::string& name) {
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string() : name.substr(dot);
}

bool IsAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// One pax record "LENGTH KEY=VALUE\n", LENGTH counting itself.
std::string PaxRecord(const std::string& key, const std::string& value) {
  size_t body = key.size() + value.size() + 3;   // blank, "=", newline
  size_t length = body + 1;
  while (std::to_string(length).size() + body != length) length = std::to_string(length).size() + body;
  return std::to_string(length) + " " + key + "=" + value + "\n";
}

void PutOctal(u8* field, size_t width, u64 value) {
  // width - 1 digits and a NUL.
  std::snprintf((char*)field, width, "%0*llo", (int)(width - 1), (unsigned long long)value);
}

// The name fields of a ustar header: a name of up to 100 bytes, behind a
// prefix of up to 155 (the name is PREFIX/NAME).
struct UstarName {
  std::string prefix, name;
};

// How a member's name fits into ustar: false when it cannot (too long, or
// not ASCII: names are UTF-8, and only a pax path says so).  A file's name
// is split at the last "/" that fits, its folder in the prefix (after LZMA
// 0.15% smaller on a folder of documentation than whole names); a folder's
// stays whole when it can.
bool FitsUstar(const std::string& whole, bool folder, UstarName* u) {
  if (!IsAscii(whole)) return false;
  if (folder && whole.size() <= 100) {
    u->prefix.clear();
    u->name = whole;
    return true;
  }
  // A folder's own trailing "/" is no split point.
  size_t end = folder ? whole.size() - 1 : whole.size();
  for (size_t slash = whole.rfind('/', end - 1); slash != std::string::npos && slash > 0;
       slash = whole.rfind('/', slash - 1)) {
    if (whole.size() - slash - 1 > 100) break;
    if (slash <= 155 && slash + 1 < end) {
      u->prefix = whole.substr(0, slash);
      u->name = whole.substr(slash + 1);
      return true;
    }
  }
  if (whole.size() > 100) return false;
  u->prefix.clear();
  u->name = whole;
  return true;
}

// A ustar header block.
Bytes Header(const UstarName& u, char type, u64 size, u64 mtime) {
  Bytes h(kBlock, 0);
  std::memcpy(&h[0], u.name.data(), std::min<size_t>(u.name.size(), 100));
  PutOctal(&h[100], 8, type == '5' ? 0755 : 0644);
  PutOctal(&h[108], 8, 0);
  PutOctal(&h[116], 8, 0);
  PutOctal(&h[124], 12, std::min(size, kUstarSizeLimit));
  PutOctal(&h[136], 12, std::min<u64>(mtime, kUstarSizeLimit));
  h[156] = (u8)type;
  std::memcpy(&h[257], "ustar", 6);
  h[263] = '0';
  h[264] = '0';
  std::memcpy(&h[345], u.prefix.data(), std::min<size_t>(u.prefix.size(), 155));
  std::memset(&h[148], ' ', 8);
  unsigned sum = 0;
  for (u8 b : h) sum += b;
  std::snprintf((char*)&h[148], 8, "%06o", sum);
  h[155] = ' ';
  return h;
}

void Pad(Bytes& b) { b.resize((b.size() + kBlock - 1) / kBlock * kBlock, 0); }

// A member's headers: a pax extended header when there are records, then
// its ustar header.  The pax header is the same block for every member
// whose records have the same length (a fixed name, time 0), so that the
// encoder finds it whole in the member before.
Bytes MemberHeaders(const std::string& name, char type, u64 size, u64 mtime, std::string records) {
  UstarName u;
  if (!FitsUstar(name, type == '5', &u)) {
    records += PaxRecord("path", name);
    u.name = "PaxHeader/" + std::to_string(std::hash<std::string>()(name) % 1000000000);
  }
  if (size >= kUstarSizeLimit) records += PaxRecord("size", std::to_string(size));
  Bytes member;
  if (!records.empty()) {
    member = Header(UstarName{"", kPaxHeaderName}, 'x', records.size(), 0);
    PutBytes(member, records.data(), records.size());
    Pad(member);
  }
  Bytes h = Header(u, type, size, mtime);
  member.insert(member.end(), h.begin(), h.end());
  return member;
}

u32 FileCrc(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) Fail("cannot open file '" + path + "': " + std::strerror(errno));
  Bytes buffer(kPiece);
  u32 crc = (u32)crc32(0L, Z_NULL, 0);
  for (;;) {
    ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      Fail("cannot read file '" + path + "': " + std::strerror(errno));
    }
    if (n == 0) break;
    crc = (u32)crc32(crc, buffer.data(), (uInt)n);
  }
  close(fd);
  return crc;
}

// Whether a file's first bytes look like text: no NUL among them.
bool LooksLikeText(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  u8 head[kTextSniffBytes];
  ssize_t n = read(fd, head, sizeof head);
  close(fd);
  return n > 0 && std::memchr(head, 0, (size_t)n) == nullptr;
}

}  // namespace

SolidSource::SolidSource(const FolderSource& folder, const PackSettings& settings) : settings_(settings) {
  std::vector<FolderSource::Item> files;
  for (const FolderSource::Item& item : folder.Items()) (item.directory ? order_ : files).push_back(item);
  std::stable_sort(files.begin(), files.end(), [](const FolderSource::Item& a, const FolderSource::Item& b) {
    std::string ea = Extension(a.name), eb = Extension(b.name);
    return ea != eb ? ea < eb : a.name < b.name;
  });
  order_.insert(order_.end(), files.begin(), files.end());
  estimatedSize_ = 2 * kBlock;
  for (const FolderSource::Item& item : order_) estimatedSize_ += 3 * kBlock + item.size;
}

Entry SolidSource::Headers(size_t) const {
  Entry e;
  e.name = kEntryName;
  // The entry is mksfx's own: its time is now, or SOURCE_DATE_EPOCH
  // (the members' times in the tar are the files', clamped to it).
  ToDosTime(BuildTime(), &e.local.time, &e.local.date);
  e.externalAttr = kDosAttrArchive;
  e.local.method = kMethodLzma;
  e.local.versionNeeded = kLzmaVersionNeeded;
  e.zip64Local = estimatedSize_ >= kZip64Marker / 2;
  e.central = e.local;
  return e;
}

Entry SolidSource::Prepare(size_t) { Fail("--solid cannot be written as a spanned set; leave out --span"); }

void SolidSource::WriteTar(const std::function<void(const u8*, size_t)>& put) const {
  for (const FolderSource::Item& item : order_) {
    u64 mtime = item.mtime < 0 ? 0 : (u64)item.mtime;
    if (item.directory) {
      Bytes member = MemberHeaders(item.name, '5', 0, mtime, std::string());
      put(member.data(), member.size());
      continue;
    }
    progress::StartEntry(item.name, item.size);
    // The time's fraction in 100 ns steps (the self-extractor's resolution,
    // the finest a Windows file time holds), always seven digits, so that
    // the pax header's size seldom changes; none for a whole second, which
    // ustar's field holds.
    std::string records;
    long ticks = item.mtime < 0 ? 0 : item.mtimeNanoseconds / 100;
    if (ticks) {
      char time[48];
      std::snprintf(time, sizeof time, "%llu.%07ld", (unsigned long long)mtime, ticks);
      records += PaxRecord("mtime", time);
    }
    char crc[24];
    std::snprintf(crc, sizeof crc, "crc32 %08x", FileCrc(item.path));
    records += PaxRecord("comment", crc);
    Bytes member = MemberHeaders(item.name, '0', item.size, mtime, records);
    put(member.data(), member.size());

    int fd = open(item.path.c_str(), O_RDONLY);
    if (fd < 0) Fail("cannot open file '" + item.path + "': " + std::strerror(errno));
    Bytes buffer(kPiece);
    u64 done = 0;
    while (done < item.size) {
      ssize_t n = read(fd, buffer.data(), (size_t)std::min<u64>(buffer.size(), item.size - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(fd);
        Fail("'" + item.path + "' changed while being packed");
      }
      put(buffer.data(), (size_t)n);
      progress::Advance((u64)n);
      done += (u64)n;
    }
    close(fd);
    static const u8 zeros[kBlock] = {};
    if (item.size % kBlock) put(zeros, kBlock - item.size % kBlock);
  }
  static const u8 end[2 * kBlock] = {};
  put(end, sizeof end);
}

void SolidSource::Stream(size_t, Entry& e, DataOut& out) {
  // Text settings for the encoder when files that look like text hold most
  // of the bytes.
  u64 textBytes = 0, allBytes = 0;
  for (const FolderSource::Item& item : order_) {
    if (item.directory) continue;
    allBytes += item.size;
    if (LooksLikeText(item.path)) textBytes += item.size;
  }
  std::unique_ptr<Compressor> c = MakeCompressor(kMethodLzma, 0, estimatedSize_, settings_.dictionaryLimit,
                                                 2 * textBytes > allBytes ? kLzmaSolidText : kLzmaSolid);
  u32 crc = (u32)crc32(0L, Z_NULL, 0);
  u64 plain = 0, packed = 0;
  auto sink = [&](const u8* p, size_t k) {
    out.Put(p, k);
    packed += k;
  };
  // Pieces are gathered so that the encoder is fed in large steps.
  Bytes pending;
  WriteTar([&](const u8* p, size_t k) {
    crc = (u32)crc32(crc, p, (uInt)k);
    plain += k;
    PutBytes(pending, p, k);
    if (pending.size() >= kPiece) {
      c->Feed(pending.data(), pending.size(), false, sink);
      pending.clear();
    }
  });
  c->Feed(pending.data(), pending.size(), true, sink);
  e.local.crc = crc;
  e.local.uncompressedSize = plain;
  e.local.compressedSize = packed;
  if (!e.zip64Local && (plain >= kZip64Marker || packed >= kZip64Marker))
    Fail("the folder grew past 2 GiB while being packed");
  e.central = e.local;
}

}  // namespace mksfx
