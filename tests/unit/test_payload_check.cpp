// The check of the whole payload before anything lands: self-extractors
// built by mksfx around a minimal stub image, one file each (stored,
// deflated, LZMA, AES, AES with LZMA), damaged in one byte of one header
// field at a time.  With the archive's CRC-32 (the builder's default) every
// row fails; without it (--no-payload-crc, as files of earlier builders and
// archives the builder did not write) every row of a field that the local
// header and its central record share fails.  A failing run exits with 2
// after a message that says the file is damaged, and the target folder,
// which holds an older a.txt, is as it was.  -test says the same.
#include "extract_harness.h"
#include "minimal_pe.h"

namespace {

using zipb::Bytes;

// Offsets within a local header (and, behind its first field, a central
// record, which is 2 bytes longer at the front).
const size_t kFlags = 6, kMethod = 8, kCrc = 14, kCompressed = 18, kUncompressed = 22, kExtraLength = 28,
             kLocalName = 30, kCentralName = 46, kEndCount = 10;

struct Kind {
  const char* name;
  const char* options;
  const char* password;
};

enum Where { kLocal, kCentral, kEnd, kDigest };

struct Damage {
  const char* field;
  Where where;
  size_t offset;       // within the record; for kLocal from kLocalName on: into the name and extra field
  u8 mask;
  bool withoutDigest;  // the header comparison finds it too
};

class PayloadCheck : public ExtractHarness {
 protected:
  // Builds the self-extractor and takes its settings as start-up would.
  Bytes BuildSfx(const Kind& k, bool digest) {
    fs::path src = root / "src";
    std::string text;
    for (int i = 0; i < 400; i++) text += "line " + std::to_string(i) + " of a.txt\n";
    WriteHostFile(src / "a.txt", text);
    contents = text;
    WriteHostFile(root / "stub.exe", minimal_pe::Build());
    fs::remove(root / "sfx.exe");
    std::string command = std::string("cd '") + src.string() + "' && '" + AMBREL_MKSFX +
                          "' --stub ../stub.exe --languages none -o ../sfx.exe --folder . " + k.options +
                          (digest ? "" : " --no-payload-crc") + " > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::string sfx = ReadHostFile(root / "sfx.exe");
    memcpy(&record, sfx.data() + minimal_pe::kSettingsOffset, sizeof record);
    return Bytes(sfx.begin(), sfx.end());
  }

  // Runs over file with the record's settings into a folder holding an
  // older a.txt.
  i32 RunOver(const Bytes& file, u32 payloadCrc) {
    fs::remove_all(outHost);
    WriteHostFile(outHost / "a.txt", std::string("older"));
    Fake.Reset();
    StubSettings.ArchiveStart = record.ArchiveStart;
    StubSettings.TotalUncompressed = record.TotalUncompressed;
    StubSettings.Flags = record.Flags;
    StubSettings.PayloadCrc = payloadCrc;
    overwrite = true;
    WriteHostFile(root / "damaged.exe", file);
    return RunArchivePath((root / "damaged.exe").string());
  }

  size_t Offset(const Bytes& f, const Damage& d) const {
    size_t local = record.ArchiveStart;
    size_t central = local + kLocalName + ReadLe16(&f[local + 26]) + ReadLe16(&f[local + kExtraLength]) +
                     ReadLe32(&f[local + kCompressed]);
    size_t end = central + kCentralName + ReadLe16(&f[central + 28]) + ReadLe16(&f[central + 30]) +
                 ReadLe16(&f[central + 32]);
    return (d.where == kLocal ? local : d.where == kCentral ? central : end) + d.offset;
  }

  std::string contents;
  StubSettingsRecord record{};
};

const Kind kKinds[] = {
    {"stored", "--method store", nullptr},
    {"deflated", "", nullptr},
    {"lzma", "--method lzma", nullptr},
    {"aes", "--password pw", "pw"},
    {"aes lzma", "--method lzma --password pw", "pw"},
};

const Damage kDamages[] = {
    {"local name", kLocal, kLocalName, 0x02, true},   // a.txt becomes c.txt
    {"local flags", kLocal, kFlags, 0x04, true},
    {"local method", kLocal, kMethod, 0x01, true},
    {"local CRC-32", kLocal, kCrc, 0x01, true},
    {"local compressed size", kLocal, kCompressed, 0x01, true},
    {"local uncompressed size", kLocal, kUncompressed, 0x01, true},
    {"local uncompressed size, high byte", kLocal, kUncompressed + 1, 0x01, true},
    {"local extra length", kLocal, kExtraLength, 0x01, true},
    {"local time", kLocal, 10, 0x01, false},
    {"central name", kCentral, kCentralName, 0x02, true},
    {"central flags", kCentral, kFlags + 2, 0x04, true},
    {"central method", kCentral, kMethod + 2, 0x01, true},
    {"central CRC-32", kCentral, kCrc + 2, 0x01, true},
    {"central compressed size", kCentral, kCompressed + 2, 0x01, true},
    {"central uncompressed size", kCentral, kUncompressed + 2, 0x01, true},
    {"central local header offset", kCentral, 42, 0x01, false},
    {"end record's entry count", kEnd, kEndCount, 0x01, false},
    {"end record's directory offset", kEnd, 16, 0x01, false},
    {"archive's CRC-32 in the settings", kDigest, 0, 0x01, false},
};

bool SaysDamaged(const std::string& box) {
  for (const char* start : {"Zip file is damaged", "ZIP damaged: ", "Invalid ZIP header", "Error reading",
                            "Incorrect password", "Unsupported compression method"})
    if (box.compare(0, strlen(start), start) == 0) return true;
  return false;
}

TEST_F(PayloadCheck, EveryDamagedFieldLeavesTheFolderAsItWas) {
  if (!fs::exists(AMBREL_MKSFX)) GTEST_SKIP() << "mksfx is not built";
  for (const Kind& k : kKinds) {
    password = k.password;
    for (bool digest : {true, false}) {
      SCOPED_TRACE(testing::Message() << k.name << (digest ? ", with" : ", without") << " the archive's CRC-32");
      Bytes file = BuildSfx(k, digest);
      ASSERT_EQ((record.Flags & SFXF_PAYLOAD_CRC) != 0, digest);
      // The file as built lands.
      ASSERT_EQ(RunOver(file, record.PayloadCrc), 0) << LastBox();
      ASSERT_EQ(Out("a.txt"), contents);
      for (const Damage& d : kDamages) {
        if (!digest && !d.withoutDigest) continue;
        Bytes damaged = file;
        u32 payloadCrc = record.PayloadCrc;
        if (d.where == kDigest) payloadCrc ^= d.mask;
        else damaged[Offset(file, d)] ^= d.mask;
        for (u8 command : {COMMAND_UNZIP, COMMAND_TEST}) {
          SCOPED_TRACE(testing::Message() << d.field << (command == COMMAND_TEST ? ", -test" : ""));
          Options.Command = command;
          EXPECT_EQ(RunOver(damaged, payloadCrc), ABORT_FAILED);
          EXPECT_TRUE(SaysDamaged(LastBox())) << LastBox();
          EXPECT_EQ(Out("a.txt"), "older");
          std::set<std::string> expected = {"c/out/a.txt", "damaged.exe", "sfx.exe", "stub.exe", "src/a.txt"};
          EXPECT_EQ(FilesBelowRoot(), expected);
        }
        Options.Command = COMMAND_UNZIP;
      }
    }
  }
}

}  // namespace
