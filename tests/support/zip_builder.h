// A byte builder for hand-made ZIP records, for tests of the archive walker
// and the extraction.
//
// ZipBuilder appends local entries, central records and end records one by
// one and remembers where each field of each record lies (Layout), so that a
// test can cut an archive at any offset and know what the walker was reading
// there.  Entries can be stored, deflated (raw DEFLATE from the system zlib)
// or given any other method number, encrypted with the traditional ZIP
// cipher (written here from the application note's description, so that the
// stub's decryption is checked against code of its own), and followed by a
// data descriptor.  Nothing here shares code with the stub.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zipb {

typedef std::vector<uint8_t> Bytes;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline uint32_t Crc32(const Bytes& data) {
  return (uint32_t)crc32(0, data.empty() ? nullptr : data.data(), (uInt)data.size());
}

inline Bytes RawDeflate(const Bytes& data, int level = 6, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
  Bytes out(deflateBound(&z, (uLong)data.size()) + 16);
  z.next_in = (Bytef*)data.data();
  z.avail_in = (uInt)data.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The traditional ZIP cipher, encrypting side.
class ZipCryptoWriter {
 public:
  explicit ZipCryptoWriter(const std::string& password) {
    for (unsigned char c : password) Update(c);
  }
  uint8_t Encrypt(uint8_t plain) {
    uint32_t t = (k2_ & 0xFFFF) | 2;
    uint8_t cipher = (uint8_t)(plain ^ (uint8_t)((t * (t ^ 1)) >> 8));
    Update(plain);
    return cipher;
  }

 private:
  static uint32_t CrcStep(uint32_t crc, uint8_t b) {
    crc ^= b;
    for (int i = 0; i < 8; i++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    return crc;
  }
  void Update(uint8_t p) {
    k0_ = CrcStep(k0_, p);
    k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
    k2_ = CrcStep(k2_, (uint8_t)(k1_ >> 24));
  }
  uint32_t k0_ = 0x12345678, k1_ = 0x23456789, k2_ = 0x34567890;
};

struct EntryOptions {
  uint16_t method = 0;            // 0 stored, 8 deflated, anything else as given
  uint16_t flags = 0;             // bit 3 adds a data descriptor
  uint16_t dosTime = 0x6000;      // 12:00:00
  uint16_t dosDate = 0x5A21;      // 2025-01-01
  bool encrypt = false;
  std::string password;
  bool overrideCrc = false;
  uint32_t crc = 0;               // used when overrideCrc
  bool overrideSizes = false;     // write the sizes below instead of the real ones
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  Bytes extra;
  bool zeroHeaderSizes = false;   // bit-3 style: sizes and CRC only in the descriptor
};

// Where the parts of one record lie in the archive.
struct RecordLayout {
  enum Kind { kLocal, kCentral, kEnd, kRaw } kind;
  size_t start;         // the signature
  size_t header;        // behind the signature
  size_t name;          // the name (central and local)
  size_t extra;         // the extra field
  size_t data;          // local: the data (encryption header first); central: the comment
  size_t dataEnd;       // behind the data; end record: behind its comment
  size_t end;           // behind the whole record (descriptor included)
  bool encrypted;
};

class ZipBuilder {
 public:
  Bytes bytes;
  std::vector<RecordLayout> layout;

  void U16(uint16_t v) {
    bytes.push_back((uint8_t)v);
    bytes.push_back((uint8_t)(v >> 8));
  }
  void U32(uint32_t v) {
    U16((uint16_t)v);
    U16((uint16_t)(v >> 16));
  }
  void Raw(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
  void Raw(const std::string& s) { Raw(ToBytes(s)); }
  void Signature(uint8_t third, uint8_t fourth) {
    bytes.push_back('P');
    bytes.push_back('K');
    bytes.push_back(third);
    bytes.push_back(fourth);
  }

  // Appends one local entry and returns its layout.
  RecordLayout Local(const std::string& name, const Bytes& content, const EntryOptions& o = {}) {
    Bytes data = o.method == 8 ? RawDeflate(content) : content;
    uint32_t crc = o.overrideCrc ? o.crc : Crc32(content);
    uint16_t flags = o.flags | (o.encrypt ? 1 : 0);
    if (o.encrypt) {
      ZipCryptoWriter w(o.password);
      Bytes enc;
      // Eleven arbitrary bytes, then the check byte.
      for (int i = 0; i < 11; i++) enc.push_back(w.Encrypt((uint8_t)(0x5A + 7 * i)));
      uint8_t check = (flags & 8) ? (uint8_t)(o.dosTime >> 8) : (uint8_t)(crc >> 24);
      enc.push_back(w.Encrypt(check));
      for (uint8_t b : data) enc.push_back(w.Encrypt(b));
      data = enc;
    }
    uint32_t csize = o.overrideSizes ? o.compressedSize : (uint32_t)data.size();
    uint32_t usize = o.overrideSizes ? o.uncompressedSize : (uint32_t)content.size();
    RecordLayout r{RecordLayout::kLocal, bytes.size(), 0, 0, 0, 0, 0, 0, o.encrypt};
    Signature(3, 4);
    r.header = bytes.size();
    U16(20);
    U16(flags);
    U16(o.method);
    U16(o.dosTime);
    U16(o.dosDate);
    U32(o.zeroHeaderSizes ? 0 : crc);
    U32(o.zeroHeaderSizes ? 0 : csize);
    U32(o.zeroHeaderSizes ? 0 : usize);
    U16((uint16_t)name.size());
    U16((uint16_t)o.extra.size());
    r.name = bytes.size();
    Raw(name);
    r.extra = bytes.size();
    Raw(o.extra);
    r.data = bytes.size();
    Raw(data);
    r.dataEnd = bytes.size();
    if (flags & 8) {
      Signature(7, 8);
      U32(crc);
      U32((uint32_t)data.size());
      U32((uint32_t)content.size());
    }
    r.end = bytes.size();
    layout.push_back(r);
    return r;
  }

  // A central record for the last local entry of that name, with its flags,
  // method, time, CRC-32 and sizes (zeros when there is none).
  RecordLayout Central(const std::string& name, const Bytes& extra = {}, const std::string& comment = "") {
    Bytes facts(20, 0);   // flags to uncompressed size
    for (const RecordLayout& l : layout)
      if (l.kind == RecordLayout::kLocal && l.extra - l.name == name.size() &&
          std::equal(name.begin(), name.end(), bytes.begin() + l.name))
        facts.assign(bytes.begin() + l.header + 2, bytes.begin() + l.header + 22);
    RecordLayout r{RecordLayout::kCentral, bytes.size(), 0, 0, 0, 0, 0, 0, false};
    Signature(1, 2);
    r.header = bytes.size();
    U16(20);
    U16(20);
    Raw(facts);
    U16((uint16_t)name.size());
    U16((uint16_t)extra.size());
    U16((uint16_t)comment.size());
    U16(0);
    U16(0);
    U32(0);
    U32(0);
    r.name = bytes.size();
    Raw(name);
    r.extra = bytes.size();
    Raw(extra);
    r.data = bytes.size();
    Raw(comment);
    r.dataEnd = r.end = bytes.size();
    layout.push_back(r);
    return r;
  }

  RecordLayout End(uint16_t entries, const std::string& comment = "") {
    RecordLayout r{RecordLayout::kEnd, bytes.size(), 0, 0, 0, 0, 0, 0, false};
    Signature(5, 6);
    r.header = bytes.size();
    U16(0);
    U16(0);
    U16(entries);
    U16(entries);
    U32(0);
    U32(0);
    U16((uint16_t)comment.size());
    r.name = r.extra = r.data = bytes.size();
    Raw(comment);
    r.dataEnd = r.end = bytes.size();
    layout.push_back(r);
    return r;
  }
};

}  // namespace zipb
