// AES entries through whole extraction runs: archives written by 7-Zip
// (AES-128 and AES-256, stored and deflated), and entries written here with
// the builder's encryptor (nettle's cryptography) for what 7-Zip does not
// write: version 1 with its CRC, 192-bit keys, data past one read chunk,
// damaged fields.  The right password gives the exact bytes; a wrong one
// writes nothing; a changed byte anywhere in the data, salt or code is
// caught by the authentication code.
#include <cstdlib>
#include <random>

#include "extract_harness.h"
#include "zip_aes.h"

using zipb::Bytes;
using zipb::EntryOptions;
using zipb::ToBytes;
using zipb::ZipBuilder;

namespace {

const char kWrongPassword[] = "Incorrect password specified";
const char kNoPassword[] = "No password specified";
const char kBadMethod[] = "Unsupported compression method";

std::string CodeMessage(const std::string& path) {
  return "ZIP damaged: file " + path + ": its authentication code does not match.  "
         "The file has been changed or damaged, or the password is wrong.";
}

Bytes Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = (u8)rng();
  return b;
}

// What an AES entry is made of; the defaults are a stored AES-256 entry of
// version 2.
struct AesEntry {
  int strength = 3;
  u16 version = 2;
  u16 method = 0;                 // the real method: 0 stored, 8 deflated
  std::string password = "pw";
  int flip = -1;                  // a stored byte to change (counted from the salt)
  Bytes field;                    // replaces the AES extra field when not empty
  u16 flags = 1;
};

// Appends one AES entry made with the builder's encryptor.
void AddAesEntry(ZipBuilder& z, const std::string& name, const Bytes& content, const AesEntry& a) {
  Bytes data = a.method == 8 ? zipb::RawDeflate(content) : content;
  Bytes salt = Random(mksfx::AesSaltSize(a.strength), (unsigned)content.size());
  mksfx::AesEncryptor e(a.password, a.strength, salt.data());
  e.Encrypt(data.data(), data.size());
  Bytes stored = e.Header();
  stored.insert(stored.end(), data.begin(), data.end());
  Bytes code = e.Code();
  stored.insert(stored.end(), code.begin(), code.end());
  if (a.flip >= 0) stored[(size_t)a.flip] ^= 0x01;
  EntryOptions o;
  o.method = kMethodAes;
  o.flags = a.flags;
  o.overrideCrc = true;
  o.crc = a.version == 2 ? 0 : zipb::Crc32(content);
  o.overrideSizes = true;
  o.compressedSize = (u32)stored.size();
  o.uncompressedSize = (u32)content.size();
  o.extra = a.field.empty() ? mksfx::AesExtraField(a.version, a.strength, a.method) : a.field;
  z.Local(name, stored, o);
}

class AesEntries : public ExtractHarness {
 protected:
  // One AES entry followed by a plain one, run with the password given.
  i32 RunOne(const Bytes& content, const AesEntry& a, const char* password) {
    ZipBuilder z;
    AddAesEntry(z, "secret.bin", content, a);
    z.Local("after.txt", ToBytes("plain after"));
    z.End(2);
    this->password = password;
    return Run(z);
  }
};

// Entries of every strength and both versions, stored and deflated, empty,
// a few bytes, and past one 64 KiB read chunk (so the counter and the code
// run on from chunk to chunk), each followed by a plain entry.
TEST_F(AesEntries, RoundTrips) {
  const size_t sizes[] = {0, 1, 15, 16, 17, 150000};
  for (int strength = 1; strength <= 3; strength++)
    for (u16 version : {1, 2})
      for (u16 method : {0, 8})
        for (size_t size : sizes) {
          SCOPED_TRACE(std::to_string(strength) + " AE-" + std::to_string(version) + " method " +
                       std::to_string(method) + " size " + std::to_string(size));
          Fake.Reset();
          fs::remove_all(outHost);
          AesEntry a;
          a.strength = strength;
          a.version = version;
          a.method = method;
          Bytes content = method == 8 ? ToBytes(std::string(size, 'z')) : Random(size, 3);
          ASSERT_EQ(RunOne(content, a, "pw"), 0) << LastBox();
          EXPECT_TRUE(Out("secret.bin") == std::string(content.begin(), content.end()));
          EXPECT_EQ(Out("after.txt"), "plain after");
        }
}

// A wrong password or none writes nothing; a changed byte in the data or
// the code ends the run with the code's message and leaves nothing (a
// changed salt or verifier almost always reads as a wrong password); a
// damaged AES field is an unsupported method; for version 1 the CRC is
// checked too.
TEST_F(AesEntries, Failures) {
  const Bytes content = Random(3000, 9);
  AesEntry base;
  auto with = [&](auto change) {
    AesEntry a = base;
    change(a);
    return a;
  };
  const std::string path = "C:\\out\\secret.bin";
  Bytes otherVendor = mksfx::AesExtraField(2, 3, 0);
  otherVendor[6] = 'X';
  const struct {
    const char* what;
    AesEntry entry;
    const char* password;
    std::string box;
  } cases[] = {
      {"wrong password", base, "pW", kWrongPassword},
      {"no password", base, nullptr, kNoPassword},
      {"salt changed", with([](AesEntry& a) { a.flip = 3; }), "pw", kWrongPassword},
      {"verifier changed", with([](AesEntry& a) { a.flip = 16; }), "pw", kWrongPassword},
      {"data changed", with([](AesEntry& a) { a.flip = 18 + 1234; }), "pw", CodeMessage(path)},
      {"code changed", with([](AesEntry& a) { a.flip = 18 + 3000 + 9; }), "pw", CodeMessage(path)},
      {"vendor not AE", with([&](AesEntry& a) { a.field = otherVendor; }), "pw", kBadMethod},
      {"strength 4", with([](AesEntry& a) { a.field = mksfx::AesExtraField(2, 4, 0); }), "pw", kBadMethod},
      {"version 3", with([](AesEntry& a) { a.field = mksfx::AesExtraField(3, 3, 0); }), "pw", kBadMethod},
      {"real method unknown", with([](AesEntry& a) { a.field = mksfx::AesExtraField(2, 3, 12); }), "pw",
       kBadMethod},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fake.Reset();
    fs::remove_all(outHost);
    EXPECT_EQ(RunOne(content, c.entry, c.password), ABORT_FAILED);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
    // Nothing is left of the entry, not even its temporary file.
    EXPECT_TRUE(FilesBelowRoot().empty());
  }

  // Version 1 keeps the CRC: an entry whose data matches its code but not
  // its CRC field fails the CRC check; version 2 ignores the field.
  for (u16 version : {1, 2}) {
    SCOPED_TRACE(version);
    Fake.Reset();
    ZipBuilder z;
    AesEntry a;
    a.version = version;
    AddAesEntry(z, "secret.bin", content, a);
    z.bytes[z.layout[0].header + 10] ^= 0xFF;   // the CRC field
    z.End(1);
    password = "pw";
    EXPECT_EQ(Run(z), version == 1 ? ABORT_FAILED : 0) << LastBox();
    if (version == 1) EXPECT_NE(LastBox().find("Bad CRC"), std::string::npos) << LastBox();
  }
}

// Method 99 is encrypted whatever the flag says: an entry without bit 0 is
// still decrypted and checked, never written as it is stored.
TEST_F(AesEntries, EncryptedWithoutTheFlagBit) {
  AesEntry a;
  a.flags = 0;
  const Bytes content = ToBytes("without the flag");
  EXPECT_EQ(RunOne(content, a, "pw"), 0) << LastBox();
  EXPECT_EQ(Out("secret.bin"), "without the flag");
}

// Archives written by 7-Zip: AES-128 and AES-256, stored and deflated, with
// the right password, a wrong one and a byte changed in the largest entry's
// data.
TEST_F(AesEntries, ArchivesMadeBy7z) {
  fs::path src = root / "src";
  std::string text;
  while (text.size() < 200000) text += "line " + std::to_string(text.size()) + "\n";
  Bytes random = Random(100000, 5);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"empty.txt", ""}, {"tiny.txt", "hi"}, {"text.txt", text}, {"sub/random.bin", {random.begin(), random.end()}}};
  for (const auto& f : files) WriteHostFile(src / f.first, f.second);
  for (const char* method : {"AES128", "AES256"})
    for (const char* level : {"0", "5"}) {
      SCOPED_TRACE(std::string(method) + " -mx=" + level);
      fs::path zip = root / (std::string(method) + level + ".zip");
      ASSERT_EQ(std::system(("cd '" + src.string() + "' && 7z a -tzip -bd -bso0 -mem=" + method + " -mx=" + level +
                             " -p'pass word' '" + zip.string() + "' . >/dev/null")
                                .c_str()),
                0);
      Fake.Reset();
      fs::remove_all(outHost);
      password = "pass word";
      EXPECT_EQ(RunArchivePath(zip.string()), 0) << LastBox();
      for (const auto& f : files) EXPECT_TRUE(Out(f.first) == f.second) << f.first;

      Fake.Reset();
      fs::remove_all(outHost);
      password = "pass Word";
      EXPECT_EQ(RunArchivePath(zip.string()), ABORT_FAILED);
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{kWrongPassword});
      // Folders may exist; no file does.
      if (fs::exists(outHost))
        for (auto& e : fs::recursive_directory_iterator(outHost)) EXPECT_TRUE(e.is_directory()) << e.path();

      // A byte in the middle of the archive lies in the data of the large
      // entries.
      std::string bytes = ReadHostFile(zip);
      bytes[bytes.size() / 2] ^= 0x10;
      WriteHostFile(zip, bytes);
      Fake.Reset();
      fs::remove_all(outHost);
      password = "pass word";
      EXPECT_EQ(RunArchivePath(zip.string()), ABORT_FAILED);
      ASSERT_EQ(BoxTexts().size(), 1u);
      EXPECT_NE(LastBox().find("authentication code does not match"), std::string::npos) << LastBox();
    }
}

}  // namespace
