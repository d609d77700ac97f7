// Traditional ZIP decryption: the check of the 12-byte encryption header
// against the entry's CRC or time, then the entry's data read through the
// InputStream, decrypted chunk by chunk.
//
// Input: a byte of options (bit 0: the entry has a descriptor, so the check
// byte comes from the time), 6 bytes of CRC-32 and DOS time, the password
// up to a zero byte (at most kMaxPasswordLength bytes), then the entry's stored bytes.
#include <cstring>
#include <string>

#include "codec/streams.h"
#include "codec/zipcrypto.h"
#include "container/format.h"
#include "extract/entry.h"
#include "extract/state.h"
#include "fake_ui.h"
#include "fuzz_support.h"
#include "platform/platform_posix_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  PrepareStubTablesOnce();
  PosixResetPlatform();
  Fake.Reset();
  ResetStubState();
  const char* rest = (const char*)data + 7;
  size_t restSize = size - 7;
  const char* zero = (const char*)std::memchr(rest, 0, restSize);
  size_t passwordSize = zero ? (size_t)(zero - rest) : restSize;
  if (passwordSize > kMaxPasswordLength) passwordSize = kMaxPasswordLength;
  std::string password(rest, passwordSize);
  size_t stored = zero ? restSize - (size_t)(zero - rest) - 1 : 0;
  const std::string path = fuzz::ScratchFolder() + "/entry.bin";
  fuzz::WriteBytes(path, (const uint8_t*)(zero ? zero + 1 : rest), stored);

  Entry.EntryHasDescriptor = data[0] & 1;
  Entry.LocalHeader.Crc32 = ReadLe32(data + 1);
  Entry.LocalHeader.DosTime = ReadLe16(data + 5);
  CurrentRun.Password = password.c_str();
  Container.ArchiveFile = PlatOpenRead(path.c_str(), false);
  if (Container.ArchiveFile == kFileError) abort();
  Output.MemoryMode = 0;
  Entry.EntryBytesLeft = (u32)stored;
  ResetEntryStreams();

  RunGuarded([&] {
    if (CheckEncryptionHeader()) {
      Entry.Encrypted = 1;
      u16 cell = 0;
      u32 count = 0;
      while (NextByte(&cell)) count++;
      if (count + kEncryptionHeaderSize != stored && stored >= kEncryptionHeaderSize) abort();
    }
  });
  PlatClose(Container.ArchiveFile);
  Container.ArchiveFile = kNoFile;
  ResetStubState();
  return 0;
}
