// Traditional ZIP encryption; see zip_crypto.h.
#include "zip_crypto.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace mksfx {

namespace {

const u32 kCrcPolynomial = 0xEDB88320;
const u32 kKeyMultiplier = 134775813;
const u32 kInitialKeys[3] = {0x12345678, 0x23456789, 0x34567890};

// The reflected CRC-32 table. It is built once, on the first CrcStep, through the function-local
// static there.
struct CrcTable {
  u32 entry[256];
  CrcTable() {
    for (u32 n = 0; n < 256; ++n) {
      u32 c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? kCrcPolynomial ^ (c >> 1) : c >> 1;
      entry[n] = c;
    }
  }
};

// One byte of the CRC-32 register update, with no inversion before or after, as the key schedule
// uses it.
u32 CrcStep(u32 reg, u8 byte) {
  static const CrcTable table;
  return (reg >> 8) ^ table.entry[(reg ^ byte) & 0xFF];
}

}  // namespace

ZipEncryptor::ZipEncryptor(const std::string& password) {
  for (int i = 0; i < 3; ++i) keys_[i] = kInitialKeys[i];
  // The password bytes go through Update like plain text, which turns the fixed starting keys into
  // the password's keys.
  for (unsigned char c : password) Update(c);
}

void ZipEncryptor::Update(u8 plain) {
  keys_[0] = CrcStep(keys_[0], plain);
  keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * kKeyMultiplier + 1;
  keys_[2] = CrcStep(keys_[2], (u8)(keys_[1] >> 24));
}

void ZipEncryptor::Encrypt(u8* data, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // The stream byte depends only on keys_[2] and is taken before Update. Update is then fed the
    // plain byte, not the encrypted one, so a reader must feed back each byte it recovers.
    u16 t = (u16)((keys_[2] & 0xFFFF) | 2);
    u8 streamByte = (u8)(((u32)t * (t ^ 1)) >> 8);
    u8 plain = data[i];
    data[i] = plain ^ streamByte;
    Update(plain);
  }
}

void FillRandom(u8* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t got = getrandom(data + done, count - done, 0);
    // An interrupted call is retried. Any other failure, or a zero return, leaves the rest to
    // /dev/urandom, which continues from done.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += (size_t)got;
  }
  if (done == count) return;
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  // Without either source the build stops rather than write predictable header bytes.
  if (fd < 0) Fail("no source of random bytes for the encryption headers");
  while (done < count) {
    ssize_t got = read(fd, data + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      close(fd);
      Fail("no source of random bytes for the encryption headers");
    }
    done += (size_t)got;
  }
  close(fd);
}

Bytes MakeEncryptionHeader(u32 crc) {
  Bytes header(kEncryptionHeaderSize);
  // Only the first 11 bytes are random; the last one is the check byte. The whole header is
  // encrypted later together with the data.
  FillRandom(header.data(), kEncryptionHeaderSize - 1);
  header[kEncryptionHeaderSize - 1] = (u8)(crc >> 24);
  return header;
}

}  // namespace mksfx
