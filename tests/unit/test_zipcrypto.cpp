// Traditional ZIP decryption: the header check and the decryption of entry
// data in Refill, against an encryptor written here from the ZIP
// application note's description (with zlib's CRC table), and against
// archives encrypted by Info-ZIP zip and 7-Zip.
#include <zlib.h>

#include <cstdio>

// The test support first: it brings in the C library's declarations before
// the stub's own.
#include "codec_support.h"
#include "codec/zipcrypto.h"
#include "container/format.h"
#include "container/messages.h"
#include "extract/entry.h"

namespace {

// The cipher as the application note describes it, for encrypting.
struct Encryptor {
  u32 k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
  const z_crc_t* table = get_crc_table();

  explicit Encryptor(const std::string& password) {
    for (unsigned char c : password) Update(c);
  }
  void Update(u8 p) {
    k0 = (k0 >> 8) ^ table[(k0 ^ p) & 0xFF];
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    k2 = (k2 >> 8) ^ table[(k2 ^ (k1 >> 24)) & 0xFF];
  }
  u8 Stream() const {
    u16 t = (u16)(k2 | 2);
    return (u8)(((u32)t * (u32)(t ^ 1)) >> 8);
  }
  u8 Encrypt(u8 p) {
    u8 c = p ^ Stream();
    Update(p);
    return c;
  }
};

// The encryption header (its last byte the check byte) and the data,
// encrypted in one pass.
Bytes EncryptEntry(const std::string& password, u8 checkByte, const Bytes& data) {
  Encryptor e(password);
  Bytes out;
  for (u32 i = 0; i < kEncryptionHeaderSize - 1; i++) out.push_back(e.Encrypt((u8)(i * 37 + 11)));
  out.push_back(e.Encrypt(checkByte));
  for (u8 b : data) out.push_back(e.Encrypt(b));
  return out;
}

Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = (u8)(i * 29 + (i >> 7));
  return b;
}

class ZipCryptoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RunGuarded([] { UnpackMessageTable(); }); }
  void SetUp() override {
    ResetCodecState();
    folder_ = MakeScratchFolder();
    StrCopy(Container.ArchivePath, kPathSize, "C:\\SFX\\SETUP.EXE");
    Entry.LocalHeader = LocalHeaderRecord();
    Entry.EntryHasDescriptor = 0;
  }
  void TearDown() override {
    if (Container.ArchiveFile > 0 && Container.ArchiveFile != kBadHandle) PlatClose(Container.ArchiveFile);
    Container.ArchiveFile = kNoFile;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  void OpenArchive(const Bytes& data) {
    std::string path = folder_ + "/archive.bin";
    WriteHostFile(path, data);
    Container.ArchiveFile = PlatOpenRead(path.c_str(), false);
  }
  // The header check, then the entry's data through the InputStream, as
  // the walker and entry extraction use them.
  int CheckAndRead(u32 compressedSize, Bytes* data) {
    Entry.EntryBytesLeft = compressedSize;
    ResetEntryStreams();
    int ok = CheckEncryptionHeader();
    if (!ok) return 0;
    u16 cell = 0;
    while (NextByte(&cell)) data->push_back((u8)cell);
    return ok;
  }

  static const FileHandle kBadHandle = 9999;
  std::string folder_;
};

// Entries encrypted here decrypt to their plain bytes: exactly n bytes for n
// + 12 stored, across several chunks (so the keys run on from chunk to
// chunk), with the check byte from the CRC or, with a data descriptor, from
// the DOS time, and with password bytes of 128 and above.
TEST_F(ZipCryptoTest, EncryptedEntriesRoundTrip) {
  struct Case {
    std::string password;
    u32 size;
    bool descriptor;
  };
  const std::vector<Case> cases = {
      {"secret", 0, false},      {"secret", 1, false},          {"secret", 2048, true},
      {"secret", 5000, false},   {"\xE4\xF6\xFC\xFF\x80", 3000, true},
      {std::string(kMaxPasswordLength, 'p'), 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password.substr(0, 8) + " " + std::to_string(c.size));
    Entry.LocalHeader.Crc32 = 0xA1B2C3D4;
    Entry.LocalHeader.DosTime = 0x5E6F;
    Entry.EntryHasDescriptor = c.descriptor;
    Bytes plain = Pattern(c.size);
    OpenArchive(EncryptEntry(c.password, c.descriptor ? 0x5E : 0xA1, plain));
    CurrentRun.Password = c.password.c_str();
    Entry.Encrypted = 1;
    Bytes got;
    int ok = 0;
    EXPECT_EQ(RunGuarded([&] { ok = CheckAndRead(c.size + 12, &got); }), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(Entry.EntryBytesLeft, 0u);
    EXPECT_TRUE(got == plain) << got.size();
    PlatClose(Container.ArchiveFile);
    Container.ArchiveFile = kNoFile;
  }
}

// The check byte is taken from the DOS time only with a data descriptor;
// a wrong password does not match; without a password nothing is read.
TEST_F(ZipCryptoTest, HeaderCheckFailures) {
  Entry.LocalHeader.Crc32 = 0x11223344;
  Entry.LocalHeader.DosTime = 0x9900;
  Entry.Encrypted = 1;
  struct Case {
    const char* name;
    const char* password;  // held by the stub
    u8 checkByte;          // written by the encryptor
    bool descriptor;
    int expected;
  };
  const std::vector<Case> cases = {
      {"time byte without descriptor", "pw", 0x99, false, 0},
      {"CRC byte with descriptor", "pw", 0x11, true, 0},
      {"time byte with descriptor", "pw", 0x99, true, 1},
      {"wrong password", "pW", 0x11, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Entry.EntryHasDescriptor = c.descriptor;
    OpenArchive(EncryptEntry("pw", c.checkByte, Pattern(10)));
    CurrentRun.Password = c.password;
    Entry.EntryBytesLeft = 22;
    int result = -1;
    EXPECT_EQ(RunGuarded([&] { result = CheckEncryptionHeader(); }), 0);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(Entry.EntryBytesLeft, 10u);
    PlatClose(Container.ArchiveFile);
    Container.ArchiveFile = kNoFile;
  }

  CurrentRun.Password = nullptr;
  Container.ArchiveFile = kBadHandle;
  Entry.EntryBytesLeft = 22;
  EXPECT_EQ(CheckEncryptionHeader(), 0);
  EXPECT_EQ(Entry.EntryBytesLeft, 22u);
  EXPECT_TRUE(Fake.boxes.empty());
  Container.ArchiveFile = kNoFile;
}

// Fewer than 12 header bytes: message 36 with code 14.  A damaged size below
// 12 leaves no data rather than wrapping around.
TEST_F(ZipCryptoTest, ShortHeaderAndTinySizes) {
  CurrentRun.Password = "pw";
  OpenArchive(Bytes(11, 0));
  Entry.EntryBytesLeft = 12;
  EXPECT_EQ(RunGuarded([] { CheckEncryptionHeader(); }), ABORT_FAILED);
  ASSERT_EQ(Fake.boxes.size(), 1u);
  EXPECT_EQ(Fake.boxes[0].text,
            "Error reading C:\\SFX\\SETUP.EXE.  Possible cause: bad disk or file transfer error. <14>");
  PlatClose(Container.ArchiveFile);

  OpenArchive(EncryptEntry("pw", 0, Pattern(20)));
  Entry.EntryBytesLeft = 5;
  EXPECT_EQ(RunGuarded([] { CheckEncryptionHeader(); }), 0);
  EXPECT_EQ(Entry.EntryBytesLeft, 0u);
}

// Decrypting in pieces gives what one pass gives; a plain entry between two
// encrypted ones is read as it is.
TEST_F(ZipCryptoTest, ChunkedDecryptionAndPlainEntriesBetween) {
  Bytes plain = Pattern(1000);
  Bytes cipher = EncryptEntry("key", 0, plain);
  Bytes once = cipher, pieces = cipher;
  InitKeys("key");
  DecryptBuffer(once.data(), (u32)once.size());
  InitKeys("key");
  for (size_t at = 0, step = 1; at < pieces.size(); at += step, step = step * 2 + 1)
    DecryptBuffer(pieces.data() + at, (u32)std::min(step, pieces.size() - at));
  EXPECT_TRUE(once == pieces);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), once.begin() + 12));

  CurrentRun.Password = "key";
  Entry.LocalHeader.Crc32 = 0;
  Bytes archive = cipher;
  archive.insert(archive.end(), plain.begin(), plain.end());
  archive.insert(archive.end(), cipher.begin(), cipher.end());
  OpenArchive(archive);
  for (u32 entry = 0; entry < 3; entry++) {
    SCOPED_TRACE(entry);
    Entry.Encrypted = entry != 1;
    Bytes got;
    EXPECT_EQ(RunGuarded([&] {
                if (Entry.Encrypted) {
                  EXPECT_EQ(CheckAndRead((u32)cipher.size(), &got), 1);
                } else {
                  Entry.EntryBytesLeft = (u32)plain.size();
                  ResetEntryStreams();
                  u16 cell;
                  while (NextByte(&cell)) got.push_back((u8)cell);
                }
              }),
              0);
    EXPECT_TRUE(got == plain);
  }
}

// Archives encrypted by other tools (stored, so the data is the file
// itself): Info-ZIP zip sets the data-descriptor bit on encrypted entries
// and checks against the DOS time, 7-Zip checks against the CRC.  The header
// check passes with the right password, and the data decrypts to the file;
// a wrong password does not give the file.
TEST_F(ZipCryptoTest, DecryptsArchivesMadeByOtherTools) {
  Bytes plain = Pattern(7000);
  WriteHostFile(folder_ + "/data.bin", plain);
  // 7-Zip turns its password into Unicode first, so it gets a plain one.
  struct Tool {
    const char* name;
    const char* command;
    bool descriptor;
    const char* password;
    const char* wrongPassword;
  };
  const Tool tools[] = {
      {"zip", "zip -q -0 -P \xE4g3 a.zip data.bin", true, "\xE4g3", "\xE4G3"},
      {"7z", "7z a -tzip -mx=0 -mem=ZipCrypto -pSecret a.zip data.bin >/dev/null", false, "Secret", "secret"},
  };
  u32 ran = 0;
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    if (system((std::string("command -v ") + tool.name + " >/dev/null 2>&1").c_str()) != 0) continue;
    ran++;
    std::string zipPath = folder_ + "/a.zip";
    std::remove(zipPath.c_str());
    ASSERT_EQ(system(("cd " + folder_ + " && " + tool.command).c_str()), 0);
    Bytes zip = ReadHostFile(zipPath);
    ASSERT_GT(zip.size(), 30u);
    ASSERT_EQ(ReadLe32(zip.data()), 0x04034B50u);
    u16 flags = ReadLe16(zip.data() + 6);
    ASSERT_EQ(flags & 1, 1);
    ASSERT_EQ((flags & 8) != 0, tool.descriptor);
    Entry.LocalHeader.DosTime = ReadLe16(zip.data() + 10);
    Entry.LocalHeader.Crc32 = ReadLe32(zip.data() + 14);
    Entry.EntryHasDescriptor = (flags & 8) != 0;
    u32 nameLength = ReadLe16(zip.data() + 26), extraLength = ReadLe16(zip.data() + 28);
    u32 size = ReadLe32(zip.data() + 18);
    if (size == 0) size = (u32)plain.size() + kEncryptionHeaderSize;  // sizes only behind the data
    OpenArchive(Bytes(zip.begin() + 30 + nameLength + extraLength, zip.end()));
    Entry.Encrypted = 1;

    CurrentRun.Password = tool.password;
    Bytes got;
    int ok = 0;
    EXPECT_EQ(RunGuarded([&] { ok = CheckAndRead(size, &got); }), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_TRUE(got == plain);

    // The tools' headers are random: one time in 256 a wrong password
    // passes the check, and only the data (the CRC, in a run) tells.
    PlatSeek(Container.ArchiveFile, 0, kSeekSet);
    CurrentRun.Password = tool.wrongPassword;
    got.clear();
    EXPECT_EQ(RunGuarded([&] { ok = CheckAndRead(size, &got); }), 0);
    EXPECT_TRUE(ok == 0 || got != plain);
    PlatClose(Container.ArchiveFile);
    Container.ArchiveFile = kNoFile;
  }
  if (!ran) GTEST_SKIP() << "neither zip nor 7z is installed";
}

}  // namespace
