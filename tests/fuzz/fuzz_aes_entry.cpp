// AES entries: the check of the salt and verification value, the entry's
// data read through the InputStream (counter mode and the code over the
// stored bytes, chunk by chunk), then the authentication code behind it.
//
// Input: a byte of options (bits 0-1: strength - 1, taken modulo 3; bit 2:
// version 2), the password up to a zero byte (at most kMaxPasswordLength
// bytes), then the entry's stored bytes (salt, verification value, data,
// code).
#include <cstring>
#include <string>

#include "codec/aes.h"
#include "codec/streams.h"
#include "container/format.h"
#include "extract/entry.h"
#include "extract/state.h"
#include "fake_ui.h"
#include "fuzz_support.h"
#include "platform/platform_posix_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  PrepareStubTablesOnce();
  PosixResetPlatform();
  Fake.Reset();
  ResetStubState();
  const char* rest = (const char*)data + 1;
  size_t restSize = size - 1;
  const char* zero = (const char*)std::memchr(rest, 0, restSize);
  size_t passwordSize = zero ? (size_t)(zero - rest) : restSize;
  if (passwordSize > kMaxPasswordLength) passwordSize = kMaxPasswordLength;
  std::string password(rest, passwordSize);
  size_t stored = zero ? restSize - (size_t)(zero - rest) - 1 : 0;
  const std::string path = fuzz::ScratchFolder() + "/entry.bin";
  fuzz::WriteBytes(path, (const uint8_t*)(zero ? zero + 1 : rest), stored);

  Entry.AesStrength = (u32)(data[0] & 3) % 3 + 1;
  Entry.AesVersion = (data[0] & 4) ? 2 : 1;
  CurrentRun.Password = password.c_str();
  Container.ArchiveFile = PlatOpenRead(path.c_str(), false);
  if (Container.ArchiveFile == kFileError) abort();
  Entry.EntryBytesLeft = (u32)stored;
  ResetEntryStreams();

  i32 result = RunGuarded([&] {
    if (!CheckEncryptionHeader()) return;
    Entry.Encrypted = 1;
    // Part of the data goes through the InputStream, the rest is left for
    // the code check to take in, as after a decoder that stopped early.
    u16 cell = 0;
    u32 count = 0;
    while (count < stored / 2 && NextByte(&cell)) count++;
    bool matches = CheckAuthenticationCode();
    u32 overhead = AesSaltSize((u8)Entry.AesStrength) + kAesVerifierSize + kAesCodeSize;
    if (matches && stored < overhead) abort();   // a code cannot match bytes that are not there
  });
  fuzz::CheckFailureHasMessage(result, Fake.boxes);
  PlatClose(Container.ArchiveFile);
  Container.ArchiveFile = kNoFile;
  ResetStubState();
  return 0;
}
