// The builder, run as a program against a small hand-made stub.
//
// The fixture stub is a minimal PE image: DOS header, PE header with a 32-bit
// optional header, a data section holding the settings record (and, behind
// it, a second copy of the Signature that must stay untouched), and the
// .rsrc section last.  Results are read back by code nobody here wrote
// (Python's zipfile, 7z, zlib) and by a front-to-back walk of the local
// records, which is how the self-extractor itself reads the archive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_command.h"
#include "container/settings.h"
#include "zip_builder.h"

namespace fs = std::filesystem;
typedef std::vector<u8> Bytes;

namespace {

// Fixture stub layout.
const u32 kPeOffset = 0x80;
const u32 kHeadersEnd = kPeOffset + kPeHeaderSize;
const u32 kRecordOffset = 0x240;
const u32 kDecoyOffset = 0x500;  // a second Signature, inside .rsrc
const u32 kEntryRva = 0x1234;
const size_t kStubSize = 0x600;
const u8 kSignature[8] = {'K', 'V', 'X', 1, 's', 'f', 'x', 2};
// The fixture stub has no resource tree for the translations to join, and
// these tests are about everything else.
const std::string kNoTexts = " --languages none";

u32 Le32(const Bytes& b, size_t at) { return ReadLe32(&b.at(at + 3) - 3); }
u16 Le16(const Bytes& b, size_t at) { return ReadLe16(&b.at(at + 1) - 1); }
void Put32(Bytes& b, size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (u8)(v >> (8 * i));
}
void Put16(Bytes& b, size_t at, u16 v) {
  b[at] = (u8)v;
  b[at + 1] = (u8)(v >> 8);
}

Bytes MakeStub(const char* lastSection = ".rsrc", size_t trailing = 0) {
  Bytes b(kStubSize, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 60, kPeOffset);
  Put32(b, kPeOffset, 0x4550);
  Put16(b, kPeOffset + 4, 0x14C);
  Put16(b, kPeOffset + 6, 2);
  Put16(b, kPeOffset + 20, 224);
  Put16(b, kPeOffset + 24, 0x10B);
  Put32(b, kPeOffset + 40, kEntryRva);
  const size_t table = kPeOffset + 24 + 224;
  const char* names[2] = {".data", lastSection};
  for (int s = 0; s < 2; ++s) {
    size_t h = table + 40 * s;
    for (int i = 0; i < 8 && names[s][i]; ++i) b[h + i] = (u8)names[s][i];
    Put32(b, h + 8, 0x200);
    Put32(b, h + 12, 0x1000 * (s + 1));
    Put32(b, h + 16, 0x200);
    Put32(b, h + 20, 0x200 * (s + 1));
  }
  for (size_t i = 0x200; i < 0x600; ++i) b[i] = (u8)(i * 7);
  std::copy(kSignature, kSignature + 8, b.begin() + kRecordOffset);
  std::fill(b.begin() + kRecordOffset + 8, b.begin() + kRecordOffset + 60, 0);
  std::copy(kSignature, kSignature + 8, b.begin() + kDecoyOffset);
  b.resize(kStubSize + trailing, 0xAA);
  return b;
}

Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}
void WriteFile(const fs::path& p, const Bytes& b) { WriteFile(p, std::string(b.begin(), b.end())); }

struct RunResult {
  int code;
  std::string out;
};
RunResult Shell(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}
std::string Repeat(const std::string& s, size_t count) {
  std::string out;
  while (count--) out += s;
  return out;
}

std::string Q(const std::string& s) {  // single-quoted for the shell
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

time_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
  struct tm t = {};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = -1;
  return mktime(&t);
}
void SetTime(const fs::path& p, time_t when) {
  struct utimbuf u = {when, when};
  utime(p.c_str(), &u);
}

u32 Crc(const Bytes& b, size_t from, size_t to) {
  return (u32)crc32(crc32(0, nullptr, 0), b.data() + from, (uInt)(to - from));
}

Bytes InflateRaw(const u8* data, size_t n, size_t expected) {
  Bytes out(expected + 1);
  z_stream s = {};
  inflateInit2(&s, -15);
  s.next_in = const_cast<u8*>(data);
  s.avail_in = (uInt)n;
  s.next_out = out.data();
  s.avail_out = (uInt)out.size();
  int rc = inflate(&s, Z_FINISH);
  out.resize(s.total_out);
  inflateEnd(&s);
  if (rc != Z_STREAM_END) out.push_back(0xEE);  // marks a broken stream
  return out;
}

// One local entry as a front-to-back reader meets it, with the byte
// positions of its pieces in the walked buffer.
struct Walked {
  std::string name;
  u16 flags = 0, method = 0;
  u32 crc = 0, csize = 0, usize = 0;
  size_t start = 0, headEnd = 0, dataEnd = 0, end = 0;  // headEnd: behind name, extra, encryption header
  bool crcVerified = false;
};
struct Central {
  std::string name;
  u16 disk;
  u32 offset;
  size_t start, end;
};
struct Walk {
  std::vector<Walked> entries;
  std::vector<Central> central;
  size_t endRecord = 0;
  std::string error;
};

// Walks local entries from pos (after an optional spanning marker), then
// the central records and the end record, checking what a reader relies on.
Walk WalkArchive(const Bytes& a, size_t pos) {
  Walk w;
  auto fail = [&](const std::string& why) {
    w.error = why + " at " + std::to_string(pos);
    return w;
  };
  if (pos + 4 <= a.size() && Le32(a, pos) == 0x08074b50) pos += 4;
  while (pos + 30 <= a.size() && Le32(a, pos) == 0x04034b50) {
    Walked e;
    e.start = pos;
    e.flags = Le16(a, pos + 6);
    e.method = Le16(a, pos + 8);
    e.crc = Le32(a, pos + 14);
    e.csize = Le32(a, pos + 18);
    e.usize = Le32(a, pos + 22);
    size_t nameLength = Le16(a, pos + 26), extraLength = Le16(a, pos + 28);
    if (Le16(a, pos + 4) > 20 && Le16(a, pos + 4) != 45) return fail("odd version needed");
    if (pos + 30 + nameLength + extraLength + e.csize > a.size()) return fail("entry runs past the end");
    e.name.assign(a.begin() + pos + 30, a.begin() + pos + 30 + nameLength);
    size_t data = pos + 30 + nameLength + extraLength;
    e.headEnd = data + ((e.flags & 1) ? 12 : 0);
    e.dataEnd = data + e.csize;
    if (!(e.flags & 1) && e.name.back() != '/') {
      Bytes plain = e.method == 0 ? Bytes(a.begin() + data, a.begin() + e.dataEnd)
                                  : InflateRaw(&a[data], e.csize, e.usize);
      e.crcVerified = plain.size() == e.usize && Crc(plain, 0, plain.size()) == e.crc;
      if (!e.crcVerified) return fail("entry '" + e.name + "' does not match its local CRC or size");
    }
    pos = e.dataEnd;
    if (e.flags & 8) {
      if (pos + 16 > a.size() || Le32(a, pos) != 0x08074b50 || Le32(a, pos + 4) != e.crc ||
          Le32(a, pos + 8) != e.csize || Le32(a, pos + 12) != e.usize)
        return fail("bad descriptor of '" + e.name + "'");
      pos += 16;
    }
    e.end = pos;
    w.entries.push_back(e);
  }
  while (pos + 46 <= a.size() && Le32(a, pos) == 0x02014b50) {
    Central c;
    c.start = pos;
    size_t n = Le16(a, pos + 28), x = Le16(a, pos + 30), k = Le16(a, pos + 32);
    c.name.assign(a.begin() + pos + 46, a.begin() + pos + 46 + n);
    c.disk = Le16(a, pos + 34);
    c.offset = Le32(a, pos + 42);
    pos += 46 + n + x + k;
    c.end = pos;
    w.central.push_back(c);
  }
  if (pos + 22 > a.size() || Le32(a, pos) != 0x06054b50) return fail("no end record");
  w.endRecord = pos;
  if (pos + 22 + Le16(a, pos + 20) != a.size()) return fail("bytes behind the end record");
  return w;
}

// Lists a zip with Python: comment, then per entry name|time|method|flags|length|crc.
const char kListScript[] = R"(import sys, zipfile, zlib
z = zipfile.ZipFile(sys.argv[1])
pwd = sys.argv[2].encode('utf-8', 'surrogateescape') if len(sys.argv) > 2 else None
print('comment=' + z.comment.decode('latin-1'))
for i in z.infolist():
    data = b'' if i.is_dir() else z.read(i, pwd=pwd)
    print('%s|%04d-%02d-%02d %02d:%02d:%02d|%d|%d|%d|%08x' % ((i.filename,) + i.date_time +
          (i.compress_type, i.flag_bits, len(data), zlib.crc32(data))))
)";

// The interpreter itself, found once: a version-manager shim in front of
// python3 can cost most of a second per start.
const std::string& Python() {
  static const std::string path = [] {
    RunResult r = Shell("python3 -c 'import sys; print(sys.executable)'");
    std::string p = r.out.substr(0, r.out.find('\n'));
    return r.code == 0 && !p.empty() ? p : std::string("python3");
  }();
  return path;
}

struct Record {
  u32 stubCrc, archiveStart, textBlockOffset, endRecordOffset, total, flags;
  u16 complete;
  u32 entryPoint;
};
Record ReadRecord(const Bytes& f) {
  const size_t r = kRecordOffset;
  return {Le32(f, r + 8), Le32(f, r + 12), Le32(f, r + 16), Le32(f, r + 20), Le32(f, r + 24), Le32(f, r + 28),
          Le16(f, r + 42), Le32(f, r + 54)};
}

class MksfxTool : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mksfx-test-XXXXXX").string();
    dir_ = mkdtemp(&pattern[0]);
    stub_ = dir_ / "stub.exe";
    WriteFile(stub_, MakeStub());
  }
  void TearDown() override { fs::remove_all(dir_); }

  RunResult RunMksfx(const std::string& args) { return Shell(std::string(AMBREL_MKSFX) + " " + args); }
  std::string Build(const std::string& args, const std::string& out = "out.exe") {
    RunResult r = RunMksfx("--stub " + Q(stub_) + kNoTexts + " -o " + Q(dir_ / out) + " " + args);
    EXPECT_EQ(r.code, 0) << r.out;
    return (dir_ / out).string();
  }
  std::string List(const std::string& zip, const std::string& password = "") {
    WriteFile(dir_ / "list.py", kListScript);
    RunResult r = Shell(Q(Python()) + " " + Q(dir_ / "list.py") + " " + Q(zip) + (password.empty() ? "" : " " + Q(password)));
    EXPECT_EQ(r.code, 0) << r.out;
    return r.out;
  }
  bool SevenZipOk(const std::string& file, const std::string& password = "") {
    RunResult r = Shell("7z t -p" + Q(password) + " " + Q(file));
    return r.code == 0 && r.out.find("Everything is Ok") != std::string::npos;
  }
  // A small tree with a compressible file, an incompressible one, an empty
  // file and an empty folder, all with known times.
  fs::path MakeTree(const std::string& name, size_t randomBytes = 20000) {
    fs::path root = dir_ / name;
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\n";
    std::mt19937 rng(42);
    std::string noise(randomBytes, 0);
    for (char& c : noise) c = (char)rng();
    WriteFile(root / "a.txt", text);
    WriteFile(root / "bin" / "r.dat", noise);
    WriteFile(root / "bin" / "empty", "");
    fs::create_directories(root / "emptydir");
    WriteFile(root / "z.txt", "zzz\n");
    for (const char* p : {"bin/r.dat", "bin/empty", "z.txt", "bin", "emptydir"})
      SetTime(root / p, LocalTime(2001, 2, 3, 4, 5, 6));
    SetTime(root / "a.txt", LocalTime(2019, 12, 31, 23, 59, 58));
    return root;
  }

  fs::path dir_;
  fs::path stub_;
};

std::string Line(const std::string& name, const char* when, int method, int flags, size_t size, const Bytes& content) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%s|%s|%d|%d|%zu|%08x\n", name.c_str(), when, method, flags, size,
                content.empty() ? 0u : Crc(content, 0, content.size()));
  return buf;
}

TEST_F(MksfxTool, FolderBuildIsAZipBehindThePatchedPrefix) {
  fs::path tree = MakeTree("tree");
  std::string out = Build("--folder " + Q(tree) + " --default-folder 'C:\\Apps' --startup-message " + Q("Line1\nLine2") +
                          " --caption Cap --info Info --overwrite --auto");
  const char* t1 = "2001-02-03 04:05:06";
  // z.txt is too short to shrink, so it is stored; r.dat is noise.
  std::string expected = "comment=\n" +
                         Line("a.txt", "2019-12-31 23:59:58", 8, 0, fs::file_size(tree / "a.txt"), ReadFile(tree / "a.txt")) +
                         Line("bin/", t1, 0, 0, 0, {}) + Line("bin/empty", t1, 0, 0, 0, {}) +
                         Line("bin/r.dat", t1, 0, 0, 20000, ReadFile(tree / "bin/r.dat")) +
                         Line("emptydir/", t1, 0, 0, 0, {}) + Line("z.txt", t1, 0, 0, 4, ReadFile(tree / "z.txt"));
  EXPECT_EQ(List(out), expected);
  EXPECT_TRUE(SevenZipOk(out));

  Bytes f = ReadFile(out);
  Record r = ReadRecord(f);
  const std::string text("C:\\Apps\0\0Line1\nLine2\0Cap\0Info\0", 30);
  EXPECT_EQ(r.textBlockOffset, kStubSize);
  EXPECT_EQ(std::string(f.begin() + kStubSize, f.begin() + kStubSize + text.size()), text);
  // The builder's notes follow as a sixth field, which stubs pass over.
  const Bytes stubBytes = MakeStub();
  char stubIdentity[96];
  std::snprintf(stubIdentity, sizeof stubIdentity, "i686 (PE32), %zu bytes, CRC-32 0x%08X", stubBytes.size(),
                Crc(stubBytes, 0, stubBytes.size()));
  const std::string notes = "mksfx-notes 1\nbuilder=mksfx 1.0\nstub=" + std::string(stubIdentity) + "\n";
  EXPECT_EQ(std::string(f.begin() + kStubSize + text.size(), f.begin() + r.archiveStart), notes + '\0');
  EXPECT_EQ(r.endRecordOffset, f.size() - 22);
  EXPECT_EQ(r.total, fs::file_size(tree / "a.txt") + 20000 + 4);
  EXPECT_EQ(r.flags, (u32)(SFXF_OVERWRITE | SFXF_PAYLOAD_CRC | SFXF_CAPTION | SFXF_AUTO | SFXF_CRC_SKIP_HEADERS | SFXF_UTF8_TEXTS));
  EXPECT_EQ(r.complete, 1);
  EXPECT_EQ(r.entryPoint, kEntryRva);
  EXPECT_TRUE(std::equal(kSignature, kSignature + 8, f.begin() + kDecoyOffset));
  EXPECT_TRUE(std::equal(f.begin() + kRecordOffset + 60, f.begin() + kStubSize, MakeStub().begin() + kRecordOffset + 60))
      << "only the record may change inside the stub";

  Walk w = WalkArchive(f, r.archiveStart);
  ASSERT_EQ(w.error, "");
  ASSERT_EQ(w.entries.size(), 6u);
  EXPECT_EQ(w.entries[0].start, r.archiveStart);
  for (const Walked& e : w.entries) EXPECT_EQ(e.flags & 8, 0) << e.name;

  RunResult show = RunMksfx("--show " + Q(out));
  EXPECT_EQ(show.code, 0);
  for (const char* want : {"(matches the file)", "SFXF_OVERWRITE SFXF_PAYLOAD_CRC SFXF_CAPTION SFXF_AUTO", "(end record found there)",
                           "DefaultFolder       \"C:\\\\Apps\"", "StartupMessage      \"Line1\\nLine2\"",
                           "Caption             \"Cap\"", "InfoText            \"Info\"", "(matches the header)",
                           "Built by            mksfx 1.0", "Left out            0 files, 0 folders"})
    EXPECT_NE(show.out.find(want), std::string::npos) << want << "\n" << show.out;
  EXPECT_NE(show.out.find("Stub                " + std::string(stubIdentity)), std::string::npos) << show.out;
}

// Two entries that would be one file on Windows, from a folder of a
// case-sensitive host and from a zip: refused, naming both.
TEST_F(MksfxTool, RefusesNamesThatAreOneFileOnWindows) {
  struct Case {
    std::vector<std::string> names;   // files; a name ending in "/" is a folder entry (zip only)
    const char* first;
    const char* second;
    const char* said;
    const char* folderFirst = nullptr;   // where a folder walk meets the clash first, if elsewhere
    const char* folderSecond = nullptr;
  } cases[] = {
      {{"README.txt", "readme.txt"}, "README.txt", "readme.txt", "names that Windows takes for one file"},
      {{"Docs/a.txt", "docs/A.TXT"}, "Docs/a.txt", "docs/A.TXT", "names that Windows takes for one file", "Docs/",
       "docs/"},
      {{"\xC3\x84rger.txt", "\xC3\xA4rger.txt"}, "\xC3\x84rger.txt", "\xC3\xA4rger.txt",
       "names that Windows takes for one file"},
      {{"\xD0\xAF.txt", "\xD1\x8F.txt"}, "\xD0\xAF.txt", "\xD1\x8F.txt", "names that Windows takes for one file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    fs::remove_all(dir_ / "in");
    fs::remove(dir_ / "in.zip");
    std::string pyNames;
    for (const std::string& name : c.names) {
      WriteFile(dir_ / "in" / name, "x");
      pyNames += " " + Q(name);
    }
    ASSERT_EQ(Shell("cd " + Q(dir_) + " && " + Q(Python()) + " -c \"import zipfile, sys; "
                    "z = zipfile.ZipFile('in.zip', 'w'); [z.writestr(n, 'y') for n in sys.argv[1:]]\"" + pyNames).code,
              0);
    for (const std::string& input : {"--folder " + Q(dir_ / "in"), "--zip " + Q(dir_ / "in.zip")}) {
      RunResult r = RunMksfx("--stub " + Q(stub_) + kNoTexts + " -o " + Q(dir_ / "out.exe") + " " + input);
      EXPECT_NE(r.code, 0) << input;
      bool walk = input.rfind("--folder", 0) == 0 && c.folderFirst;
      std::string both = "entries '" + std::string(walk ? c.folderFirst : c.first) + "' and '" +
                         (walk ? c.folderSecond : c.second) + "'";
      EXPECT_NE(r.out.find(both), std::string::npos) << input << "\n" << r.out;
      EXPECT_NE(r.out.find(c.said), std::string::npos) << input << "\n" << r.out;
      EXPECT_FALSE(fs::exists(dir_ / "out.exe"));
    }
  }
  // The same name twice can only come from a zip.
  ASSERT_EQ(Shell("cd " + Q(dir_) + " && " + Q(Python()) + " -W ignore -c \"import zipfile; "
                  "z = zipfile.ZipFile('twice.zip', 'w'); z.writestr('a.txt', '1'); z.writestr('a.txt', '2')\"").code,
            0);
  RunResult r = RunMksfx("--stub " + Q(stub_) + kNoTexts + " -o " + Q(dir_ / "out.exe") + " --zip " + Q(dir_ / "twice.zip"));
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.out.find("entries 'a.txt' and 'a.txt': the same name twice"), std::string::npos) << r.out;
}

TEST_F(MksfxTool, FlagOptionsSetTheirBits) {
  WriteFile(dir_ / "one" / "f.txt", "x");
  struct Case {
    const char* args;
    u32 flags;
    const char* shown;
  } cases[] = {
      {"--overwrite", SFXF_OVERWRITE, "SFXF_OVERWRITE"},
      {"--auto", SFXF_AUTO, "SFXF_AUTO"},
      {"--ask-password", SFXF_PASSWORD, "SFXF_PASSWORD"},
      {"--title", SFXF_TITLE, "SFXF_TITLE"},
      {"--startup-ask yes-no", SFXF_STARTMSG_ASK, "SFXF_STARTMSG_ASK"},
      {"--startup-ask=ok-cancel", SFXF_STARTMSG_ASK | SFXF_STARTMSG_OKCANCEL, "SFXF_STARTMSG_ASK SFXF_STARTMSG_OKCANCEL"},
      {"--crc-skip-headers", SFXF_CRC_SKIP_HEADERS, "SFXF_CRC_SKIP_HEADERS"},
      {"--caption ''", SFXF_CAPTION, "SFXF_CAPTION"},
      {"--flags-raw 0x80000001", 0x80000001, "0x80000001"},
      {"", 0, "SFXF_CRC_SKIP_HEADERS"},
      {"--crc-whole-file", 0, "0x40000004 SFXF_PAYLOAD_CRC SFXF_UTF8_TEXTS\n"},
      {"--no-crc", 0, "0x40000004 SFXF_PAYLOAD_CRC SFXF_UTF8_TEXTS\n"},
      {"--no-crc --no-payload-crc", 0, "0x40000000 SFXF_UTF8_TEXTS\n"},
      {"--run 'setup.exe /q' --temp", SFXF_RUN | SFXF_TEMP, "Run                 \"setup.exe /q\""},
      {"--expand-folder --default-folder '%TEMP%\\x'", SFXF_EXPAND_FOLDER, "SFXF_EXPAND_FOLDER"},
      {"--run setup.exe --run-hidden", SFXF_RUN | SFXF_RUN_HIDDEN, "without a window (--run-hidden)"},
      {"--no-archiver-button", SFXF_NO_ARCHIVER_BUTTON, "SFXF_NO_ARCHIVER_BUTTON"},
      {"--land-each", SFXF_LAND_EACH, "SFXF_LAND_EACH"},
  };
  for (const Case& c : cases) {
    std::string out = Build("--folder " + Q(dir_ / "one") + " " + c.args);
    // Leaving the headers out of the self-check is the default, so that signing keeps the file valid.
    bool whole = strstr(c.args, "--crc-whole-file") || strstr(c.args, "--no-crc");
    // The texts are always marked as UTF-8, and the archive's CRC-32 is kept.
    u32 payload = strstr(c.args, "--no-payload-crc") ? 0u : (u32)SFXF_PAYLOAD_CRC;
    EXPECT_EQ(ReadRecord(ReadFile(out)).flags,
              c.flags | payload | SFXF_UTF8_TEXTS | (whole ? 0u : (u32)SFXF_CRC_SKIP_HEADERS))
        << c.args;
    RunResult show = RunMksfx("--show " + Q(out));
    EXPECT_NE(show.out.find(c.shown), std::string::npos) << c.args << "\n" << show.out;
  }
}

TEST_F(MksfxTool, StubCrcMatchesZlibOverTheCheckedRegion) {
  WriteFile(dir_ / "one" / "f.txt", "some data");
  struct Case {
    const char* args;
    size_t start;
    bool zero;
  } cases[] = {{"", kHeadersEnd, false},
               {"--crc-skip-headers", kHeadersEnd, false},
               {"--crc-whole-file", 0, false},
               {"--no-crc", 0, true}};
  for (const Case& c : cases) {
    Bytes f = ReadFile(Build("--folder " + Q(dir_ / "one") + " --info 'checked too' " + c.args));
    Record r = ReadRecord(f);
    Bytes zeroed = f;
    Put32(zeroed, kRecordOffset + 8, 0);
    Put32(zeroed, kPeOffset + kPeChecksumField, 0);  // written after the CRC, so counted as zero
    EXPECT_EQ(r.stubCrc, c.zero ? 0u : Crc(zeroed, c.start, r.archiveStart)) << c.args;
    EXPECT_EQ(r.complete, 1);
  }
}

// The PE checksum against pefile's (code nobody here wrote), on files of
// odd and even lengths, whole and spanned; --show tells a right one from a
// damaged one.
TEST_F(MksfxTool, PeChecksumMatchesPefile) {
  WriteFile(dir_ / "one" / "f.txt", std::string(3000, 'q'));
  const std::string pefile = "/usr/bin/python3";  // Debian's, with python3-pefile (scripts/setup.sh)
  ASSERT_EQ(Shell(Q(pefile) + " -c 'import pefile'").code, 0) << "python3-pefile is missing";
  std::vector<std::string> files;
  for (int length = 1; length <= 4; ++length)
    files.push_back(Build("--folder " + Q(dir_ / "one") + " --info " + std::string(length, 'i') +
                          (length == 4 ? " --crc-whole-file" : ""), "out" + std::to_string(length) + ".exe"));
  fs::create_directories(dir_ / "set");
  Build("--folder " + Q(dir_ / "one") + " --span 2000 --exe-volumes", "set/big.exe");
  files.push_back((dir_ / "set" / "disk1" / "big.EXE").string());
  std::set<u64> parities;
  for (const std::string& file : files) {
    Bytes f = ReadFile(file);
    parities.insert(f.size() % 2);
    RunResult r = Shell(Q(pefile) + " -c 'import pefile, sys; print(pefile.PE(sys.argv[1]).generate_checksum())' " +
                        Q(file));
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(Le32(f, kPeOffset + kPeChecksumField), (u32)std::stoul(r.out)) << file;
    EXPECT_NE(RunMksfx("--show " + Q(file)).out.find("PE checksum         0x"), std::string::npos);
  }
  EXPECT_EQ(parities.size(), 2u) << "odd and even lengths";
  EXPECT_NE(RunMksfx("--show " + Q(files[0])).out.find(" (matches the file)\n  Signature"), std::string::npos);
  Bytes f = ReadFile(files[0]);
  f.back() ^= 1;
  WriteFile(files[0], f);
  EXPECT_NE(RunMksfx("--show " + Q(files[0])).out.find("PE checksum         0x"), std::string::npos);
  EXPECT_NE(RunMksfx("--show " + Q(files[0])).out.find("(BAD: the file gives"), std::string::npos);
}

TEST_F(MksfxTool, WrapsInfoZipArchivesWithOffsetsMoved) {
  fs::path tree = MakeTree("src", 3000);
  WriteFile(dir_ / "comment.txt", "the archive comment\n");
  struct Case {
    const char* make;  // run in the tree; writes ../in.zip
    const char* password;
    bool descriptors;
  } cases[] = {
      {"zip -q -0 -r ../in.zip .", "", false},
      {"zip -q -9 -r -z ../in.zip . < ../comment.txt", "", false},
      // A zip behind 777 bytes of something else, its offsets not adjusted.
      {"zip -q -r ../plain.zip . && head -c 777 /dev/zero | cat - ../plain.zip > ../in.zip", "", false},
      {"zip -q -e -P secret -r ../in.zip .", "secret", true},  // zip -e writes descriptors
      {"zip -q -fd -r ../in.zip .", "", true},
      {"zip -q -r - . | cat > ../in.zip", "", true},
      {"cat a.txt | zip -q -fz- - - | cat > ../in.zip", "", true},
      {"zip -q -e -P secret -r - . | cat > ../in.zip", "secret", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.make);
    fs::remove(dir_ / "in.zip");
    ASSERT_EQ(Shell("cd " + Q(tree) + " && " + c.make).code, 0);
    std::string original = List((dir_ / "in.zip").string(), c.password);
    std::string out = Build("--zip " + Q(dir_ / "in.zip"));
    EXPECT_EQ(List(out, c.password), original);
    EXPECT_TRUE(SevenZipOk(out, c.password));

    Bytes f = ReadFile(out);
    Record r = ReadRecord(f);
    EXPECT_EQ(r.flags, (*c.password ? (u32)SFXF_PASSWORD : 0u) | SFXF_PAYLOAD_CRC | SFXF_CRC_SKIP_HEADERS | SFXF_UTF8_TEXTS);
    Walk w = WalkArchive(f, r.archiveStart);
    ASSERT_EQ(w.error, "");
    EXPECT_EQ(w.entries.size(), w.central.size());
    EXPECT_EQ(r.endRecordOffset, w.endRecord);
    // The walk has checked every plain entry against its local CRC and sizes
    // and every descriptor against its local header: descriptor entries had
    // theirs filled in.
    bool anyDescriptor = false;
    for (const Walked& e : w.entries) anyDescriptor = anyDescriptor || (e.flags & 8);
    EXPECT_EQ(anyDescriptor, c.descriptors);
  }
}

TEST_F(MksfxTool, RefusesWithAMessageAndLeavesNoOutput) {
  WriteFile(dir_ / "big.txt", std::string(5000, 'b'));
  WriteFile(dir_ / "one" / "f.txt", "x");
  WriteFile(dir_ / "badstub.exe", MakeStub("_ambrel_"));
  WriteFile(dir_ / "payload.exe", MakeStub(".rsrc", 100));
  WriteFile(dir_ / "long.pw", Repeat("\xC3\xA4", 255));  // 255 characters of two bytes
  WriteFile(dir_ / "notpe.exe", std::string(600, 'x'));
  ASSERT_EQ(Shell("cd " + Q(dir_) + " && zip -q -Z bzip2 bz.zip big.txt").code, 0);
  ASSERT_EQ(Shell("cd " + Q(dir_) + " && " + Q(Python()) + " -c \"import zipfile; z = zipfile.ZipFile('comment.zip', 'w'); "
                "z.writestr('f.txt', 'x'); z.comment = b'c' * 3000; z.close()\"").code, 0);
  ASSERT_EQ(Shell("cd " + Q(dir_) + " && " + Q(Python()) + " -c \"import zipfile; zipfile.ZipFile('empty.zip', 'w').close()\"").code, 0);
  fs::create_directories(dir_ / "empty");
  WriteFile(dir_ / "linked" / "sub" / "f.txt", "x");
  fs::create_symlink(dir_ / "big.txt", dir_ / "linked" / "sub" / "out.txt");
  WriteFile(dir_ / "loop.args", "# names itself\n@loop.args\n");
  const std::string stub = "--stub " + Q(stub_) + kNoTexts;
  // Version texts of 40,000 characters each: 160,000 bytes of UTF-16.
  const std::string longVersion = " --version CompanyName=" + std::string(40000, 'c') + " --version ProductName=" +
                                  std::string(40000, 'p');
  struct Case {
    std::string args;
    std::vector<std::string> said;
  } cases[] = {
      {stub + " --zip bz.zip", {"entry 'big.txt'", "method 12"}},
      {"--stub badstub.exe --folder one", {"'_ambrel_'", "of this version"}},
      {"--stub payload.exe --folder one", {"100 bytes behind its last section", "payload"}},
      {"--stub notpe.exe --folder one", {"not an executable"}},
      {stub + " --zip bz.zip --password pw", {"--password cannot be used with --zip"}},
      // Limits count characters: 64 of "é" (128 bytes) are a caption, 65 are not.
      {stub + " --folder one --info " + std::string(512, 'i'), {"--info is 512 characters long", "511 characters"}},
      {stub + " --folder one --caption " + Repeat("\xC3\xA9", 65), {"--caption is 65 characters long", "64 characters"}},
      {stub + " --folder one --caption \xC3", {"--caption is not valid UTF-8"}},
      {stub + " --folder one --password-file " + Q(dir_ / "long.pw"), {"password is longer", "254 characters"}},
      {stub + " --folder one --span 1000", {"--span 1000 is too small", "stub"}},
      {stub + " --zip comment.zip --span 2000", {"--span 2000 is too small", "end record takes 3022 bytes"}},
      {stub + " --folder one --zip bz.zip", {"exactly one of"}},
      {stub + " --folder one --crc-whole-file --no-crc", {"--crc-whole-file contradicts --no-crc"}},
      {stub + " --folder one --version=Nope=1", {"--version takes KEY=VALUE", "not 'Nope=1'"}},
      {stub + " --folder one --version Trademarks=x", {"--version takes KEY=VALUE", "SpecialBuild (not 'Trademarks=x')"}},
      {stub + " --folder one --version companyname=x", {"--version takes KEY=VALUE", "not 'companyname=x'"}},
      {stub + " --folder one --version FileVersion=1.2.3.4.5", {"FileVersion=1.2.3.4.5: a version is one to four"}},
      {stub + " --folder one --version ProductVersion=1.65536", {"ProductVersion=1.65536: a version is one to four"}},
      {stub + " --folder one --version FileVersion=1.x", {"FileVersion=1.x: a version is one to four"}},
      {stub + " --folder one" + longVersion, {"--version: the texts add up to more than the 65535 bytes"}},
      {stub + " --folder empty", {"'empty': nothing to pack"}},
      {stub + " --zip empty.zip", {"'empty.zip': nothing to pack"}},
      {stub + " --folder linked", {"'linked/sub/out.txt' is a symbolic link to '" + (dir_ / "big.txt").string() +
                                   "', outside the folder", "--follow-links"}},
      {stub + " --zip bz.zip --follow-links", {"--follow-links applies to --folder only"}},
      {stub + " --folder one --version FileVersion=1 --version FileVersion=2", {"--version FileVersion is given twice"}},
      {stub + " --folder one --elevate", {"the stub has no resource directory entry"}},
      {stub + " --folder one --temp", {"--temp needs --run"}},
      {stub + " --folder one --run-hidden", {"--run-hidden needs --run"}},
      {stub + " --zip missing.zip", {"cannot open zip archive 'missing.zip': "}},
      {stub + " --folder one --run ''", {"--run: ''", "inside the unzip folder"}},
      {stub + " --folder one --run " + std::string(512, 'r'), {"--run is 512 characters long", "511 characters"}},
      {stub + " --folder one --ovewrite", {"did you mean '--overwrite'?"}},
      {stub + " --folder one --exclude '*'", {"'one': nothing to pack", "left out by --exclude"}},
      {stub + " --folder one --exclude ''", {"--exclude needs a pattern"}},
      {stub + " --zip bz.zip --exclude x", {"--exclude applies to --folder only"}},
      {stub + " --zip bz.zip --exclude-vcs", {"--exclude-vcs applies to --folder only"}},
      {stub + " --folder one --execution-level admin",
       {"--execution-level takes asInvoker, highestAvailable or requireAdministrator (not 'admin')"}},
      {stub + " --folder one --elevate --execution-level asInvoker",
       {"--execution-level requireAdministrator and --execution-level asInvoker contradict"}},
      {stub + " --folder one @missing.args", {"cannot read argument file 'missing.args'"}},
      {stub + " --folder one @loop.args", {"'@loop.args': argument files name each other more than 16 deep"}},
      {stub + " --folder one @", {"'@' needs a file name"}},
      {stub + " --folder one --zzzzzzzzzz", {"unknown option '--zzzzzzzzzz' (see --help)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    WriteFile(dir_ / "outdir" / "out.exe", "old");
    RunResult r = Shell("cd " + Q(dir_) + " && " + AMBREL_MKSFX + " -o outdir/out.exe " + c.args);
    EXPECT_NE(r.code, 0);
    for (const std::string& s : c.said) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
    EXPECT_EQ(ReadFile(dir_ / "outdir" / "out.exe"), Bytes({'o', 'l', 'd'}));
    size_t files = 0;
    for (auto& e : fs::directory_iterator(dir_ / "outdir")) files += (e.path().filename() != "out.exe");
    EXPECT_EQ(files, 0u) << "a temporary file or volume was left behind";
  }
}

// Writes hand-made zips whose records differ from the usual ones in one
// way each: python3 craft.py CASE OUT.
const char kCraftScript[] = R"(import struct, sys, zlib
def local(e):
    crc, size = zlib.crc32(e['data']), len(e['data'])
    cs, us = e.get('lsizes', (size, size))
    x = e.get('lextra', b'')
    return struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, e.get('lflags', 0), 0, 0, 0x21, crc, cs, us,
                       len(e['name']), len(x)) + e['name'] + x + e['data']
def central(e, offset):
    x, c = e.get('cextra', b''), e.get('ccomment', b'')
    size = len(e['data'])
    cs, us = e.get('csizes', (size, size))
    return struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, e.get('cflags', 0), 0, 0, 0x21,
                       zlib.crc32(e['data']), cs, us, len(e['name']), len(x), len(c), 0, 0, 0,
                       e.get('coffset', offset)) + e['name'] + x + c
def archive(entries, count=None, comment=b'', comment_len=None, cd_tail=b'', zip64_end=False):
    out, cd = b'', b''
    for e in entries:
        cd += central(e, len(out))
        out += local(e)
    cd += cd_tail
    n = len(entries) if count is None else count
    z = b''
    if zip64_end:
        z = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, n, n, len(cd), len(out))
        z += struct.pack('<IIQI', 0x07064b50, 0, len(out) + len(cd), 1)
    return out + cd + z + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, n, n, len(cd),
                                      0xFFFFFFFF if zip64_end else len(out),
                                      len(comment) if comment_len is None else comment_len) + comment
def one(name, **kw):
    return dict(name=name, data=b'payload of ' + name, **kw)
three = [one(b'a.txt'), one(b'b.txt'), one(b'c.txt')]
z64 = lambda *v: struct.pack('<HH', 1, 8 * len(v)) + b''.join(struct.pack('<Q', x) for x in v)
cases = {
    # a whole zip stored inside, then an end record whose comment runs past the end
    'cut-comment': lambda: archive([dict(name=b'inner.zip', data=archive([one(b'file')]))],
                                   comment=b'0123456789', comment_len=100),
    'count-short': lambda: archive(three, count=2),
    'zip64-field': lambda: archive([one(b'a.txt', lsizes=(0xFFFFFFFF, 0xFFFFFFFF), lextra=z64(16, 16),
                                        cextra=z64(16, 16, 0))]),
    # every central value in ZIP64 fields, and a ZIP64 end record
    'zip64-central': lambda: archive([one(b'a.txt', csizes=(0xFFFFFFFF, 0xFFFFFFFF), coffset=0xFFFFFFFF,
                                          cextra=z64(16, 16, 0))], zip64_end=True),
    'zip64-no-field': lambda: archive([one(b'a.txt', csizes=(0xFFFFFFFF, 0xFFFFFFFF))]),
    'locator-bytes': lambda: archive([one(b'a.txt', ccomment=b'PK\x06\x07' + b'x' * 16)]),
    'bit3-central': lambda: archive([one(b'a.txt', cflags=8)]),
    'dots': lambda: archive([one(b'a/.../b.txt')]),
    'blank': lambda: archive([one(b'a/ /b.txt')]),
    'three-dots': lambda: archive([one(b'...')]),
    'cd-junk': lambda: archive(three[:1], cd_tail=b'JUNKJUNK'),
}
open(sys.argv[2], 'wb').write(cases[sys.argv[1]]())
)";

TEST_F(MksfxTool, ReadsZipsTheWayCarefulReadersDo) {
  WriteFile(dir_ / "craft.py", kCraftScript);
  struct Case {
    const char* craft;
    std::vector<std::string> names;  // empty: refused
    std::vector<std::string> said;
  } cases[] = {
      {"cut-comment", {"inner.zip"}, {"warning", "comment is said to be 100 bytes", "after 10"}},
      {"count-short", {"a.txt", "b.txt", "c.txt"}, {"warning", "counts 2 entries", "holds 3 records"}},
      {"zip64-field", {"a.txt"}, {}},
      {"zip64-central", {"a.txt"}, {}},
      {"zip64-no-field", {}, {"entry 'a.txt'", "no value in a ZIP64 field"}},
      {"locator-bytes", {"a.txt"}, {}},
      {"bit3-central", {"a.txt"}, {}},
      {"dots", {}, {"entry 'a/.../b.txt'", "dots and blanks"}},
      {"blank", {}, {"entry 'a/ /b.txt'", "dots and blanks"}},
      {"three-dots", {}, {"entry '...'", "dots and blanks"}},
      {"cd-junk", {}, {"damaged", "behind record 1 (entry 'a.txt')", "8 bytes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.craft);
    ASSERT_EQ(Shell(Q(Python()) + " " + Q(dir_ / "craft.py") + " " + c.craft + " " + Q(dir_ / "in.zip")).code, 0);
    fs::remove(dir_ / "out.exe");
    RunResult r = RunMksfx("--stub " + Q(stub_) + kNoTexts + " -o " + Q(dir_ / "out.exe") + " --zip " + Q(dir_ / "in.zip"));
    for (const std::string& s : c.said) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
    if (c.names.empty()) {
      EXPECT_EQ(r.code, 1) << r.out;
      EXPECT_FALSE(fs::exists(dir_ / "out.exe"));
      continue;
    }
    ASSERT_EQ(r.code, 0) << r.out;
    if (c.said.empty()) EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
    Bytes f = ReadFile(dir_ / "out.exe");
    Walk w = WalkArchive(f, ReadRecord(f).archiveStart);
    ASSERT_EQ(w.error, "");
    std::vector<std::string> names;
    for (const Walked& e : w.entries) names.push_back(e.name);
    EXPECT_EQ(names, c.names);
    ASSERT_EQ(w.central.size(), w.entries.size());
    for (size_t i = 0; i < w.entries.size(); ++i) {
      // Local and central records agree on the flags, and no ZIP64 field
      // with stale values is left in either.
      EXPECT_EQ(Le16(f, w.central[i].start + 8), w.entries[i].flags);
      EXPECT_EQ(Le16(f, w.entries[i].start + 28), 0u);
      EXPECT_EQ(Le16(f, w.central[i].start + 30), 0u);
    }
    EXPECT_TRUE(SevenZipOk((dir_ / "out.exe").string()));
  }
}

// mksfx refuses the names the self-extractor would refuse, by the same rule,
// naming the host path (--folder) or the entry (--zip), and writes nothing.
TEST_F(MksfxTool, RefusesNamesWindowsCannotHold) {
  struct Case {
    const char* name;
    const char* said;
  } cases[] = {
      {"what?.txt", "one of < > \" | ? *"},
      {"a|b", "one of < > \" | ? *"},
      {"sub/CON", "'CON', a Windows device name"},
      {"sub/nul.txt", "'nul.txt', a Windows device name"},
      {"Lpt3.log", "'Lpt3.log', a Windows device name"},
      {"COM0", "'COM0', a Windows device name"},
      {"lpt\xC2\xB9.txt", "'lpt\xC2\xB9.txt', a Windows device name"},
      {"CONOUT$", "'CONOUT$', a Windows device name"},
      {"trailing.", "'trailing.' ending in a dot or blank"},
      {"blank /x", "'blank ' ending in a dot or blank"},
      {"a/.../x", "'...', made only of dots and blanks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "in");
    fs::remove(dir_ / "in.zip");
    WriteFile(dir_ / "in" / "fine.txt", "x");
    WriteFile(dir_ / "in" / c.name, "y");
    std::string zipName = c.name;
    ASSERT_EQ(Shell("cd " + Q(dir_) + " && " + Q(Python()) + " -c \"import zipfile, sys; "
                    "zipfile.ZipFile('in.zip', 'w').writestr(sys.argv[1], 'y')\" " + Q(zipName)).code, 0);
    for (const std::string& input : {"--folder " + Q(dir_ / "in"), "--zip " + Q(dir_ / "in.zip")}) {
      bool folder = input.rfind("--folder", 0) == 0;
      RunResult r = RunMksfx("--stub " + Q(stub_) + kNoTexts + " -o " + Q(dir_ / "out.exe") + " " + input);
      EXPECT_NE(r.code, 0) << input;
      std::string where = folder ? "'" + (dir_ / "in" / c.name).string() + "'" : "entry '" + zipName + "'";
      // A folder entry is met before the file below it.
      if (folder && zipName.find('/') != std::string::npos && !strstr(c.said, "one of"))
        where = "'" + (dir_ / "in").string() + "/";
      EXPECT_NE(r.out.find(where), std::string::npos) << where << "\n" << r.out;
      EXPECT_NE(r.out.find(c.said), std::string::npos) << input << "\n" << r.out;
      EXPECT_FALSE(fs::exists(dir_ / "out.exe"));
    }
  }
}

// --exclude patterns against paths and names, --exclude-vcs, and the same
// options read from an argument file: the entries left, and the count of
// what was left out in the build's summary and in --show.
TEST_F(MksfxTool, ExcludeAndArgumentFilesChooseWhatIsPacked) {
  const fs::path tree = dir_ / "tree";
  for (const char* file : {"a.txt", "b.o", "sub/c.o", "sub/keep.txt", "build/x.txt", "build/deep/y.txt",
                           ".git/config", "docs/build", "src/CVS/Entries", "src/main.c"})
    WriteFile(tree / file, file);
  WriteFile(dir_ / "vcs.args", "# what a release leaves out\n\n  --exclude-vcs  \n--exclude\n*.o\n@more.args\n");
  WriteFile(dir_ / "more.args", "--default-folder\nC:\\Program Files\\App\n");
  struct Case {
    std::string args;
    const char* entries;  // the names packed, joined by blanks
    const char* leftOut;  // the summary's count, or "" when nothing was left out
  } cases[] = {
      {"--exclude '*.o'", ".git/ .git/config a.txt build/ build/deep/ build/deep/y.txt build/x.txt docs/ docs/build "
                          "src/ src/CVS/ src/CVS/Entries src/main.c sub/ sub/keep.txt", "2 files and 0 folders"},
      {"--exclude 'sub/*.o'", ".git/ .git/config a.txt b.o build/ build/deep/ build/deep/y.txt build/x.txt docs/ "
                              "docs/build src/ src/CVS/ src/CVS/Entries src/main.c sub/ sub/keep.txt",
       "1 file and 0 folders"},
      // A folder matched takes all below it; the name matches the file docs/build too.
      {"--exclude build --exclude a.txt", ".git/ .git/config b.o docs/ src/ src/CVS/ src/CVS/Entries src/main.c "
                                          "sub/ sub/c.o sub/keep.txt", "4 files and 2 folders"},
      {"--exclude build/", ".git/ .git/config a.txt b.o docs/ docs/build src/ src/CVS/ src/CVS/Entries src/main.c "
                           "sub/ sub/c.o sub/keep.txt", "2 files and 2 folders"},
      {"--exclude-vcs", "a.txt b.o build/ build/deep/ build/deep/y.txt build/x.txt docs/ docs/build src/ "
                        "src/main.c sub/ sub/c.o sub/keep.txt", "2 files and 2 folders"},
      {"--exclude 'src/*'", ".git/ .git/config a.txt b.o build/ build/deep/ build/deep/y.txt build/x.txt docs/ "
                            "docs/build src/ sub/ sub/c.o sub/keep.txt", "2 files and 1 folder"},
      {"@" + Q(dir_ / "vcs.args"), "a.txt build/ build/deep/ build/deep/y.txt build/x.txt docs/ docs/build src/ "
                                   "src/main.c sub/ sub/keep.txt", "4 files and 2 folders"},
      {"--exclude nothing", ".git/ .git/config a.txt b.o build/ build/deep/ build/deep/y.txt build/x.txt docs/ "
                            "docs/build src/ src/CVS/ src/CVS/Entries src/main.c sub/ sub/c.o sub/keep.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove(dir_ / "out.exe");
    // The argument files name each other relative to the current folder.
    RunResult r = Shell("cd " + Q(dir_) + " && " + AMBREL_MKSFX + " -o out.exe --stub " + Q(stub_) + kNoTexts + " --folder " +
                        Q(tree) + " " + c.args);
    ASSERT_EQ(r.code, 0) << r.out;
    Bytes f = ReadFile(dir_ / "out.exe");
    Walk w = WalkArchive(f, ReadRecord(f).archiveStart);
    ASSERT_EQ(w.error, "");
    std::string names;
    for (const Walked& e : w.entries) names += (names.empty() ? "" : " ") + e.name;
    EXPECT_EQ(names, c.entries);
    std::string summary = *c.leftOut ? "mksfx: left out " + std::string(c.leftOut) : "mksfx: left out";
    EXPECT_EQ(r.out.find(summary) != std::string::npos, *c.leftOut != 0) << r.out;

    RunResult show = RunMksfx("--show " + Q(dir_ / "out.exe"));
    std::string counted = *c.leftOut ? std::string(c.leftOut) : "0 files and 0 folders";
    counted.replace(counted.find(" and "), 5, ", ");
    EXPECT_NE(show.out.find("Left out            " + counted + " (--exclude)"), std::string::npos) << show.out;
    if (c.args[0] == '@')
      EXPECT_NE(show.out.find("DefaultFolder       \"C:\\\\Program Files\\\\App\""), std::string::npos) << show.out;
  }
}

// With SOURCE_DATE_EPOCH the same folder gives the same bytes whatever its
// files' times (newer ones are clamped to the epoch) and the time zone, for
// separate entries and for --solid's tar; the PE header's time stamp is the
// epoch, and a file older than the epoch keeps its time, in UTC.
TEST_F(MksfxTool, SourceDateEpochGivesTheSameBytesWhateverTheTimesAndZone) {
  const time_t epoch = 1700000000;  // 2023-11-14 22:13:20 UTC
  const fs::path tree = MakeTree("tree");
  WriteFile(tree / "old.txt", "older than the epoch");
  struct utimbuf old = {1600000000, 1600000000};  // 2020-09-13 12:26:40 UTC
  for (const char* mode : {"", "--solid"}) {
    SCOPED_TRACE(mode);
    std::vector<Bytes> builds;
    const char* zones[] = {"UTC0", "JST-9", "UTC0"};
    for (int run = 0; run < 3; ++run) {
      // Every time but old.txt's after the epoch, and different each run.
      for (auto& e : fs::recursive_directory_iterator(tree)) SetTime(e.path(), epoch + 1000 + run * 86399);
      SetTime(tree, epoch + 5);
      utime((tree / "old.txt").c_str(), &old);
      std::string env = std::string("TZ=") + zones[run] + (run < 2 ? " SOURCE_DATE_EPOCH=1700000000 " : " ");
      const fs::path out = dir_ / ("out" + std::to_string(run) + ".exe");
      RunResult r = Shell(env + AMBREL_MKSFX + " --stub " + Q(stub_) + kNoTexts + " -o " + Q(out) + " --folder " + Q(tree) + " " +
                          mode);
      ASSERT_EQ(r.code, 0) << r.out;
      builds.push_back(ReadFile(out));
    }
    EXPECT_TRUE(builds[0] == builds[1]) << "the same folder gave different bytes";
    EXPECT_FALSE(builds[0] == builds[2]) << "without SOURCE_DATE_EPOCH the times are the files'";
    EXPECT_EQ(Le32(builds[0], kPeOffset + 8), (u32)epoch);
    if (!*mode) {
      std::string listed = List((dir_ / "out0.exe").string());
      EXPECT_NE(listed.find("a.txt|2023-11-14 22:13:20|"), std::string::npos) << listed;
      EXPECT_NE(listed.find("bin/|2023-11-14 22:13:20|"), std::string::npos) << listed;
      EXPECT_NE(listed.find("old.txt|2020-09-13 12:26:40|"), std::string::npos) << listed;
    }
  }
  RunResult bad = Shell("SOURCE_DATE_EPOCH=yesterday " + std::string(AMBREL_MKSFX) + " --stub " + Q(stub_) + kNoTexts + " -o " +
                        Q(dir_ / "bad.exe") + " --folder " + Q(tree));
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.out.find("SOURCE_DATE_EPOCH must be a number of seconds since 1970"), std::string::npos) << bad.out;
}

TEST_F(MksfxTool, WarnsWhenTheProgramToRunIsNotInTheArchive) {
  WriteFile(dir_ / "one" / "Bin" / "Setup.exe", "x");
  for (const char* run : {"bin\\setup.EXE /q", "\"Bin/Setup.exe\"", "other.exe"}) {
    SCOPED_TRACE(run);
    RunResult r = RunMksfx("--stub " + Q(stub_) + kNoTexts + " -o " + Q(dir_ / "out.exe") + " --folder " + Q(dir_ / "one") +
                           " --run " + Q(run));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("mksfx: warning: --run names"), strcmp(run, "other.exe") ? std::string::npos : 0u) << r.out;
  }
}

TEST_F(MksfxTool, AnswersHelpAndVersion) {
  RunResult help = RunMksfx("-h");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--expand-folder"), std::string::npos) << help.out;
  RunResult version = RunMksfx("--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "mksfx 1.0 (Ambrel Self-Extractor builder)\n");
}

// The option table of docs/mksfx.md against the builder's own (kOptionTable,
// as --help prints it, one option per line starting with two blanks): each
// option is documented, and each documented option exists.
TEST_F(MksfxTool, DocsListEveryOption) {
  RunResult help = RunMksfx("--help");
  ASSERT_EQ(help.code, 0);
  std::set<std::string> options;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("  -", 0) == 0) options.insert(line.substr(2, line.find(' ', 2) - 2));
  ASSERT_GT(options.size(), 20u) << help.out;

  const std::string docPath = std::string(AMBREL_SOURCE_DIR) + "/docs/mksfx.md";
  std::ifstream doc(docPath);
  ASSERT_TRUE(doc) << docPath;
  std::set<std::string> documented;  // the options named in the first cell of a table row
  for (std::string line; std::getline(doc, line);) {
    if (line.rfind("| `", 0) != 0) continue;
    size_t cellEnd = 1;  // the first "|" that is not written as "\|"
    while ((cellEnd = line.find('|', cellEnd)) != std::string::npos && line[cellEnd - 1] == '\\') cellEnd++;
    std::string cell = line.substr(1, cellEnd - 1);
    for (size_t open = cell.find('`'), close; open != std::string::npos; open = cell.find('`', close + 1)) {
      if ((close = cell.find('`', open + 1)) == std::string::npos) break;
      std::string code = cell.substr(open + 1, close - open - 1);
      if (!code.empty() && code[0] == '-') documented.insert(code.substr(0, code.find(' ')));
    }
  }
  for (const std::string& option : options)
    EXPECT_TRUE(documented.count(option))
        << "mksfx option " << option << " (kOptionTable in tools/mksfx/options.cpp) is missing from " << docPath
        << ": give it a row in the option table, as `" << option << " ...` in the first cell";
  for (const std::string& option : documented)
    EXPECT_TRUE(options.count(option) || help.out.find(" " + option + ")") != std::string::npos)
        << docPath << " documents " << option << ", which mksfx --help does not list";
}

TEST(SplitRunCommand, KeepsTheProgramInsideTheUnzipFolder) {
  struct Case {
    const char* command;
    const char* program;  // null: refused
    const char* arguments;
  } cases[] = {
      {"setup.exe", "setup.exe", ""},
      {"bin\\setup.exe /q  x", "bin\\setup.exe", "/q  x"},
      {"  \"My App\\run me.exe\"   -a \"b c\"", "My App\\run me.exe", "-a \"b c\""},
      {"a/b.exe", "a/b.exe", ""},
      {"\"a.exe\"x", "a.exe", "x"},
      {"", nullptr, nullptr},
      {"\"\" x", nullptr, nullptr},
      {"\"never closed.exe", nullptr, nullptr},
      {"..\\evil.exe", nullptr, nullptr},
      {"sub\\..\\..\\evil.exe", nullptr, nullptr},
      {"sub\\. .\\x.exe", nullptr, nullptr},
      {".\\x.exe", nullptr, nullptr},
      {"C:\\Windows\\evil.exe", nullptr, nullptr},
      {"\\\\server\\share\\x.exe", nullptr, nullptr},
      {"\\x.exe", nullptr, nullptr},
      {"a\\\\b.exe", nullptr, nullptr},
      {"dir\\", nullptr, nullptr},
      {"x\tz.exe", nullptr, nullptr},
      {"file.exe:stream", nullptr, nullptr},
      {"sub\\CON.exe", nullptr, nullptr},
      {"what?.exe", nullptr, nullptr},
      {"trailing.exe. x", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    RunCommandParts parts;
    bool ok = SplitRunCommand(c.command, &parts);
    ASSERT_EQ(ok, c.program != nullptr);
    if (!ok) continue;
    EXPECT_EQ(std::string(parts.Program, parts.ProgramLength), c.program);
    EXPECT_STREQ(parts.Arguments, c.arguments);
  }
}

// A zip of one-byte stored entries with the names, hosts ("version made
// by") and flags given as they are: Python marks every non-ASCII name it
// writes, so such zips are built by hand.
struct RawName {
  std::string name;
  u16 host, flags;
  std::string expected;   // the name mksfx writes
  std::string extra;
  u16 madeBy;             // the host mksfx writes
};

std::string RawNamesZip(const std::vector<RawName>& raws) {
  auto add32 = [](Bytes& b, u32 v) { for (int i = 0; i < 4; ++i) b.push_back((u8)(v >> (8 * i))); };
  auto add16 = [](Bytes& b, u16 v) { b.push_back((u8)v); b.push_back((u8)(v >> 8)); };
  Bytes zip, central;
  for (const RawName& r : raws) {
    u32 offset = (u32)zip.size();
    u32 crc = (u32)crc32(0, (const Bytef*)"d", 1);
    auto header = [&](Bytes& b, bool isCentral) {
      add32(b, isCentral ? 0x02014b50 : 0x04034b50);
      if (isCentral) add16(b, (u16)(r.host << 8 | 20));
      add16(b, 20);
      add16(b, r.flags);
      add16(b, 0);  // stored
      add32(b, 0x5A216000);
      add32(b, crc);
      add32(b, 1);
      add32(b, 1);
      add16(b, (u16)r.name.size());
      add16(b, (u16)r.extra.size());
      if (isCentral) {
        for (int i = 0; i < 3; ++i) add16(b, 0);
        add32(b, 0);
        add32(b, offset);
      }
      b.insert(b.end(), r.name.begin(), r.name.end());
      b.insert(b.end(), r.extra.begin(), r.extra.end());
    };
    header(zip, false);
    zip.push_back('d');
    header(central, true);
  }
  u32 cdOffset = (u32)zip.size();
  zip.insert(zip.end(), central.begin(), central.end());
  add32(zip, 0x06054b50);
  add32(zip, 0);
  add16(zip, (u16)raws.size());
  add16(zip, (u16)raws.size());
  add32(zip, (u32)central.size());
  add32(zip, cdOffset);
  add16(zip, 0);
  return std::string(zip.begin(), zip.end());
}

// Non-ASCII names are written as UTF-8 with bit 11 in the local header and
// the central record: host names as they are, unmarked zip names decoded by
// the host that made them (CP437 where they are not valid UTF-8), and
// "made by" Windows NTFS rather than MS-DOS, which readers would take for
// CP437.  Invalid UTF-8 is refused with the path.
TEST_F(MksfxTool, NonAsciiNamesAreWrittenAsMarkedUtf8) {
  const std::string cafe = "caf\xC3\xA9.txt";
  WriteFile(dir_ / "in" / cafe, "x");
  WriteFile(dir_ / "in" / "plain.txt", "y");
  // A Unicode Path field (0x7075) names the entry when it carries the raw
  // name's CRC-32; a stale one (another CRC) is ignored.  Either way it is
  // dropped, so that the stub unpacks the very name mksfx checked.
  auto unicodePath = [](const std::string& raw, const std::string& name, u32 crcDelta) {
    u32 crc = (u32)crc32(0, (const Bytef*)raw.data(), (uInt)raw.size()) + crcDelta;
    std::string f = {'\x75', '\x70', (char)(5 + name.size()), 0, 1};
    for (int i = 0; i < 4; ++i) f.push_back((char)(crc >> (8 * i)));
    return f + name;
  };
  const std::vector<RawName> raws = {
      {"dos\x82.txt", 0, 0, "dos\xC3\xA9.txt", "", 11},       // CP437
      {"ntfs\x94.txt", 11, 0, "ntfs\xC3\xB6.txt", "", 11},    // CP437
      {"unix\xC3\xA9.txt", 3, 0, "unix\xC3\xA9.txt", "", 3}, // valid UTF-8 from Unix
      {"unix\x81\x9A\x8E.txt", 3, 0, "unix\xC3\xBC\xC3\x9C\xC3\x84.txt", "", 3},  // not UTF-8: CP437
      {"marked\xC3\xA9.txt", 0, 0x800, "marked\xC3\xA9.txt", "", 11},
      {"raw\x82.txt", 0, 0, "uni\xC3\xA9.txt", unicodePath("raw\x82.txt", "uni\xC3\xA9.txt", 0), 11},
      {"stale.txt", 0, 0, "stale.txt", unicodePath("stale.txt", "other.txt", 1), 0},
  };
  const size_t kEntries = raws.size();
  WriteFile(dir_ / "raw.zip", RawNamesZip(raws));

  RunResult r = RunMksfx("--stub " + Q(stub_) + kNoTexts + " -o " + Q(dir_ / "z.exe") + " --zip " + Q(dir_ / "raw.zip"));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("4 entry names without the UTF-8 mark read as CP437"), std::string::npos) << r.out;
  Bytes f = ReadFile(dir_ / "z.exe");
  Walk w = WalkArchive(f, ReadRecord(f).archiveStart);
  ASSERT_EQ(w.error, "");
  ASSERT_EQ(w.entries.size(), kEntries);
  for (size_t i = 0; i < kEntries; ++i) {
    EXPECT_EQ(w.entries[i].name, raws[i].expected);
    if (raws[i].expected == "stale.txt") {
      EXPECT_EQ(w.entries[i].flags & 0x800, 0) << "an ASCII name with a stale field stays unmarked";
    } else {
      EXPECT_EQ(w.entries[i].flags & 0x800, 0x800) << w.entries[i].name;
    }
    EXPECT_EQ(Le16(f, w.entries[i].start + 28), 0) << "no Unicode Path field is left: " << w.entries[i].name;
    EXPECT_EQ(w.central[i].name, raws[i].expected);
    EXPECT_EQ(Le16(f, w.central[i].start + 8) & 0x800, raws[i].expected == "stale.txt" ? 0 : 0x800);
    EXPECT_EQ(Le16(f, w.central[i].start + 4), raws[i].madeBy << 8 | 20) << w.central[i].name;
  }

  std::string out = Build("--folder " + Q(dir_ / "in"));
  Bytes g = ReadFile(out);
  Walk folder = WalkArchive(g, ReadRecord(g).archiveStart);
  ASSERT_EQ(folder.entries.size(), 2u);
  EXPECT_EQ(folder.entries[0].name, cafe);
  EXPECT_EQ(folder.entries[0].flags & 0x800, 0x800);
  EXPECT_EQ(folder.entries[1].flags & 0x800, 0) << "ASCII names stay unmarked";
  EXPECT_EQ(Le16(g, folder.central[0].start + 4), 11 << 8 | 20) << "made by Windows NTFS";
  EXPECT_EQ(Le16(g, folder.central[1].start + 4), 20) << "made by MS-DOS";
  // Info-ZIP unzip, which reads names by the host that made them, lists
  // both UTF-8 names as they are.
  for (const std::string& exe : {out, (dir_ / "z.exe").string()}) {
    RunResult listed = Shell("unzip -Z1 " + Q(exe));
    EXPECT_NE(listed.out.find(exe == out ? cafe : "unix\xC3\xBC\xC3\x9C\xC3\x84.txt"), std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find(exe == out ? cafe : "dos\xC3\xA9.txt"), std::string::npos) << listed.out;
  }

  WriteFile(dir_ / "bad" / "latin\xE9.txt", "x");
  RunResult bad = RunMksfx("--stub " + Q(stub_) + kNoTexts + " -o " + Q(dir_ / "b.exe") + " --folder " + Q(dir_ / "bad"));
  EXPECT_NE(bad.code, 0);
  EXPECT_NE(bad.out.find((dir_ / "bad" / "latin").string()), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find(".txt': its name is not valid UTF-8"), std::string::npos) << bad.out;
  EXPECT_FALSE(fs::exists(dir_ / "b.exe"));
}

// --name-codepage decodes the unmarked names of a zip from that code page,
// marked ones and ASCII ones stay as they are, and a name that is not a
// text of the code page is refused with the entry.  In Shift-JIS the second
// byte of a character can be 0x5C, which read raw would be a separator.
TEST_F(MksfxTool, NameCodePageDecodesUnmarkedNames) {
  const std::vector<RawName> sjis = {
      {"\x93\xFA\x96\x7B/\x95\x5C.txt", 0, 0, "\xE6\x97\xA5\xE6\x9C\xAC/\xE8\xA1\xA8.txt", "", 11},
      {"marked\xC3\xA9.txt", 0, 0x800, "marked\xC3\xA9.txt", "", 11},
      {"plain.txt", 0, 0, "plain.txt", "", 0},
  };
  WriteFile(dir_ / "sjis.zip", RawNamesZip(sjis));
  std::string out = Build("--zip " + Q(dir_ / "sjis.zip") + " --name-codepage 932");
  Bytes f = ReadFile(out);
  Walk w = WalkArchive(f, ReadRecord(f).archiveStart);
  ASSERT_EQ(w.error, "");
  ASSERT_EQ(w.central.size(), sjis.size());
  for (size_t i = 0; i < sjis.size(); ++i) {
    EXPECT_EQ(w.entries[i].name, sjis[i].expected);
    EXPECT_EQ(w.central[i].name, sjis[i].expected);
    EXPECT_EQ(Le16(f, w.central[i].start + 4), sjis[i].madeBy << 8 | 20) << w.central[i].name;
  }

  WriteFile(dir_ / "cyr.zip", RawNamesZip({{"\xCF\xF0\xE8\xE2\xE5\xF2.txt", 0, 0, "", "", 0}}));
  Build("--zip " + Q(dir_ / "cyr.zip") + " --name-codepage 1251", "cyr.exe");
  Bytes c = ReadFile(dir_ / "cyr.exe");
  EXPECT_EQ(WalkArchive(c, ReadRecord(c).archiveStart).central.at(0).name,
            "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt");

  struct Refusal {
    std::string args;
    std::string said;
  };
  WriteFile(dir_ / "badsjis.zip", RawNamesZip({{"ok.txt", 0, 0, "", "", 0}, {"cut\x93", 0, 0, "", "", 0}}));
  const Refusal refusals[] = {
      {"--zip " + Q(dir_ / "badsjis.zip") + " --name-codepage 932",
       "': its name is not a valid text in code page 932 (--name-codepage)"},
      {"--zip " + Q(dir_ / "sjis.zip") + " --name-codepage 99999", "--name-codepage: this system cannot decode code page 99999"},
      {"--zip " + Q(dir_ / "sjis.zip") + " --name-codepage x", "--name-codepage"},
      {"--folder " + Q(dir_) + " --name-codepage 932", "--name-codepage applies to --zip only"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.args);
    RunResult result = RunMksfx("--stub " + Q(stub_) + kNoTexts + " -o " + Q(dir_ / "no.exe") + " " + r.args);
    EXPECT_NE(result.code, 0);
    EXPECT_NE(result.out.find(r.said), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(dir_ / "no.exe"));
  }
}

// A symbolic link in --folder is packed as the file it leads to: one inside
// the folder always, one outside only with --follow-links (without it the
// build is refused, see RefusesWithAMessageAndLeavesNoOutput).
TEST_F(MksfxTool, FolderLinksArePackedAsTheirFiles) {
  WriteFile(dir_ / "in" / "sub" / "real.txt", "inside");
  WriteFile(dir_ / "outside.txt", "outside");
  fs::create_symlink("sub/real.txt", dir_ / "in" / "near.txt");
  fs::create_symlink(dir_ / "outside.txt", dir_ / "in" / "far.txt");
  std::string out = Build("--folder " + Q(dir_ / "in") + " --follow-links");
  std::string listed = List(out);
  EXPECT_NE(listed.find("near.txt"), std::string::npos) << listed;
  RunResult r = Shell("unzip -p " + Q(out) + " near.txt far.txt");
  EXPECT_EQ(r.out, "outsideinside");
}

// A password encrypts every file entry: with AES-256 by default (7-Zip
// reads the method of each entry), with traditional encryption on request
// (Python checks each entry's check byte and CRC).  The password itself is
// nowhere in the file.
TEST_F(MksfxTool, PasswordEncryptsEveryFileEntry) {
  fs::path tree = MakeTree("tree", 2000);
  const std::string password = "pa55 w\xC3\xB6rd";  // bytes above 127 too
  WriteFile(dir_ / "pw.txt", password + "\nsecond line is ignored\n");
  for (const std::string encryption : {"", " --encryption zipcrypto"}) {
    SCOPED_TRACE(encryption);
    std::string out = Build("--folder " + Q(tree) + " --password-file " + Q(dir_ / "pw.txt") + encryption);
    Bytes f = ReadFile(out);
    EXPECT_EQ(ReadRecord(f).flags, (u32)(SFXF_PASSWORD | SFXF_PAYLOAD_CRC | SFXF_CRC_SKIP_HEADERS | SFXF_UTF8_TEXTS));
    EXPECT_EQ(std::search(f.begin(), f.end(), password.begin(), password.end()), f.end());
    EXPECT_TRUE(SevenZipOk(out, password));
    EXPECT_FALSE(SevenZipOk(out, "wrong"));
    RunResult show = RunMksfx("--show " + Q(out));
    EXPECT_EQ(show.out.find("pa55"), std::string::npos);
    if (encryption.empty()) {
      RunResult methods = Shell("7z l -slt -p" + Q(password) + " " + Q(out) + " | grep '^Method = '");
      EXPECT_EQ(methods.out, "Method = AES-256 Deflate\n" + std::string("Method = Store\n") +
                                 "Method = AES-256 Store\nMethod = AES-256 Store\nMethod = Store\n"
                                 "Method = AES-256 Store\n");
      continue;
    }
    std::string listed = List(out, password);
    for (const char* file : {"a.txt|", "bin/empty|", "bin/r.dat|", "z.txt|"})
      EXPECT_NE(listed.find(file), std::string::npos) << listed;
    // The flags field (the fourth) says which entries were encrypted.
    std::istringstream lines(listed);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("comment=", 0) == 0) continue;
      std::vector<std::string> field;
      std::istringstream parts(line);
      for (std::string part; std::getline(parts, part, '|');) field.push_back(part);
      ASSERT_EQ(field.size(), 6u) << line;
      EXPECT_EQ(field[3], field[0].back() == '/' ? "0" : "1") << line;
    }
  }
}

TEST_F(MksfxTool, SpannedSetsKeepHeadersWholeOnEachVolume) {
  // Many small entries besides the big ones, and a sweep of volume sizes,
  // so that volume ends fall on headers, data and descriptors alike.
  fs::path tree = MakeTree("tree", 9000);
  for (int i = 0; i < 40; ++i)
    WriteFile(tree / "many" / ("f" + std::to_string(i) + ".txt"), std::string(10 + 7 * i, (char)('a' + i % 26)));
  const size_t entryCount = 6 + 1 + 40;
  ASSERT_EQ(Shell("cd " + Q(tree) + " && zip -q -fd -r ../in.zip .").code, 0);
  struct Case {
    std::string input;
    bool exe;
  } cases[] = {{"--folder " + Q(tree), true}, {"--folder " + Q(tree), false}, {"--zip " + Q(dir_ / "in.zip"), true}};
  bool headerMoved = false, dataCut = false;
  for (const Case& c : cases) {
    for (u64 span : {2400, 2417, 2433, 2451, 2467}) {
      SCOPED_TRACE(c.input + (c.exe ? " exe " : " zip ") + std::to_string(span));
      fs::path set = dir_ / "set";
      fs::remove_all(set);
      fs::create_directories(set);
      Build(c.input + " --span " + std::to_string(span) + (c.exe ? " --exe-volumes" : ""), "set/Setup.exe");

      // The volumes, their labels, their sizes, and the archive they carry.
      Bytes first = ReadFile(set / "disk1" / "Setup.EXE");
      Record r = ReadRecord(first);
      EXPECT_EQ(r.flags,
                (u32)(SFXF_SPANNED | SFXF_CRC_SKIP_HEADERS | SFXF_UTF8_TEXTS | (c.exe ? SFXF_SPANNED_EXE : 0)));
      EXPECT_EQ(r.endRecordOffset, 0u);
      Bytes zeroed(first.begin(), first.begin() + r.archiveStart);
      Put32(zeroed, kRecordOffset + 8, 0);
      EXPECT_EQ(r.stubCrc, Crc(zeroed, kHeadersEnd, zeroed.size()));
      if (!c.exe) EXPECT_EQ(first.size(), r.archiveStart);
      std::vector<Bytes> volumes;
      // Where each volume file's byte 0 lies in `archive` (the first .EXE
      // volume's lies before it, by the prefix).
      std::vector<i64> volumeBase;
      Bytes archive;
      for (int d = 1; fs::exists(set / ("disk" + std::to_string(d))); ++d) {
        fs::path disk = set / ("disk" + std::to_string(d));
        char label[16];
        int n = std::snprintf(label, sizeof label, SET_LABEL_PREFIX " %03d", d);
        EXPECT_EQ(ReadFile(disk / ".windows-label"), Bytes(label, label + n));
        volumes.push_back(ReadFile(disk / (c.exe ? "Setup.EXE" : "Setup.ZIP")));
        size_t files = std::distance(fs::directory_iterator(disk), fs::directory_iterator());
        EXPECT_EQ(files, (d == 1 && !c.exe) ? 3u : 2u);
        EXPECT_LE(volumes.back().size(), span);
        size_t skip = (d == 1 && c.exe) ? r.archiveStart : 0;
        volumeBase.push_back((i64)archive.size() - (i64)skip);
        archive.insert(archive.end(), volumes.back().begin() + skip, volumes.back().end());
      }
      ASSERT_GE(volumes.size(), 8u);
      ASSERT_EQ(Le32(archive, 0), 0x08074b50u) << "the spanning marker comes first";

      // Concatenated, the volumes give the archive; no piece that a reader
      // takes in one read lies across a volume end.
      Walk w = WalkArchive(archive, 0);
      ASSERT_EQ(w.error, "");
      ASSERT_EQ(w.entries.size(), entryCount);
      auto volumeOf = [&](size_t pos) {
        size_t v = 0;
        while (v + 1 < volumeBase.size() && volumeBase[v + 1] <= (i64)pos) ++v;
        return v;
      };
      auto whole = [&](size_t from, size_t to) { return volumeOf(from) == volumeOf(to - 1); };
      for (const Walked& e : w.entries) {
        EXPECT_TRUE(whole(e.start, e.headEnd)) << e.name;
        size_t lastData = e.dataEnd > e.headEnd ? e.dataEnd - 1 : e.start;
        EXPECT_TRUE(whole(lastData, e.end)) << e.name << ": its descriptor left its last data byte";
        dataCut = dataCut || !whole(e.start, e.end);
      }
      for (size_t v = 0; v + 1 < volumes.size(); ++v) headerMoved = headerMoved || volumes[v].size() < span;
      u16 onLastDisk = 0;
      for (size_t i = 0; i < w.central.size(); ++i) {
        const Central& cr = w.central[i];
        EXPECT_TRUE(whole(cr.start, cr.end)) << cr.name;
        EXPECT_EQ(cr.name, w.entries[i].name);
        EXPECT_EQ(cr.disk, volumeOf(w.entries[i].start));
        EXPECT_EQ(volumeBase[cr.disk] + (i64)cr.offset, (i64)w.entries[i].start);
        onLastDisk += volumeOf(cr.start) == volumes.size() - 1;
      }
      const size_t end = w.endRecord;
      EXPECT_TRUE(whole(end, archive.size()));
      EXPECT_EQ(volumeOf(end), volumes.size() - 1);
      EXPECT_EQ(Le16(archive, end + 4), volumes.size() - 1);
      EXPECT_EQ(Le16(archive, end + 6), volumeOf(w.central[0].start));
      EXPECT_EQ(Le16(archive, end + 8), onLastDisk);
      EXPECT_EQ(Le16(archive, end + 10), entryCount);
      EXPECT_EQ(Le32(archive, end + 12), end - w.central[0].start);
      EXPECT_EQ(volumeBase[volumeOf(w.central[0].start)] + (i64)Le32(archive, end + 16), (i64)w.central[0].start);
    }
  }
  EXPECT_TRUE(headerMoved && dataCut) << "the sweep no longer reaches both kinds of volume end";
}

}  // namespace

// Reads a zip with Python's zipfile and compares every file in it with the
// tree (argument 2); a solid payload.tar is opened with tarfile and its
// files compared.  Prints the count of files and the methods seen.
const char kPythonCompareScript[] = R"(import io, os, sys, tarfile, zipfile
z = zipfile.ZipFile(sys.argv[1])
pwd = sys.argv[3].encode() if len(sys.argv) > 3 else None
def same(name, data):
    assert data == open(os.path.join(sys.argv[2], name), 'rb').read(), name
files = [i for i in z.infolist() if not i.is_dir()]
count = 0
for i in files:
    data = z.read(i, pwd=pwd)
    if i.filename == 'payload.tar':
        t = tarfile.open(fileobj=io.BytesIO(data))
        members = [m for m in t.getmembers() if m.isfile()]
        for m in members: same(m.name, t.extractfile(m).read())
        count += len(members)
    else:
        same(i.filename, data)
        count += 1
print(count, sorted(set(i.compress_type for i in files)))
)";

// Raw deflate data inflated with zlib; empty when the stream is bad.
Bytes RawInflate(const u8* data, size_t size, size_t expected) {
  z_stream s{};
  Bytes out(expected + 1);
  if (inflateInit2(&s, -15) != Z_OK) return {};
  s.next_in = const_cast<u8*>(data);
  s.avail_in = (uInt)size;
  s.next_out = out.data();
  s.avail_out = (uInt)out.size();
  int rc = inflate(&s, Z_FINISH);
  out.resize(s.total_out);
  inflateEnd(&s);
  return rc == Z_STREAM_END && s.avail_in == 0 ? out : Bytes();
}

// Files are packed in pieces, never held whole: a file over the 8 MiB
// in-memory limit deflates (with zlib) to the same bytes as in one piece,
// incompressible data is stored, and no entry of this size gets a ZIP64
// field.  A file held in memory gets the stronger encoder, smaller than
// zlib's level 9, unless MKSFX_DEFLATE_ENCODER=zlib asks for zlib's bytes
// everywhere.  Nothing extra is printed when standard error is not a
// terminal.
TEST_F(MksfxTool, StreamedFilesPackAsWholeFilesWould) {
  std::string text;
  for (int i = 0; text.size() < (12u << 20); ++i) text += "streamed line " + std::to_string((long long)i * 7919 % 100003) + "\n";
  std::mt19937 rng(7);
  std::string noise((9u << 20) + 5, 0);
  for (char& c : noise) c = (char)rng();
  fs::path tree = dir_ / "big";
  WriteFile(tree / "a-text.txt", text);
  WriteFile(tree / "b-noise.bin", noise);
  WriteFile(tree / "c-small.txt", text.substr(0, 3u << 20));
  const std::string contents[] = {text, noise, text.substr(0, 3u << 20)};
  for (const char* encoder : {"", "zlib"}) {
    SCOPED_TRACE(encoder);
    RunResult r = Shell(std::string("MKSFX_DEFLATE_ENCODER=") + encoder + " " + AMBREL_MKSFX + " --stub " + Q(stub_) + kNoTexts +
                           " -o " + Q(dir_ / "out.exe") + " --folder " + Q(tree) + " 2>&1");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("MiB"), std::string::npos) << r.out;

    Bytes f = ReadFile(dir_ / "out.exe");
    Walk w = WalkArchive(f, ReadRecord(f).archiveStart);
    ASSERT_EQ(w.error, "");
    ASSERT_EQ(w.entries.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      const Walked& e = w.entries[i];
      SCOPED_TRACE(e.name);
      Bytes plain(contents[i].begin(), contents[i].end());
      EXPECT_EQ(e.method, i == 1 ? 0 : 8);
      EXPECT_EQ(Le16(f, e.start + 4), 20u) << "version needed";
      EXPECT_EQ(Le16(f, e.start + 28), 0u) << "extra field";
      Bytes stored(f.begin() + e.headEnd, f.begin() + e.dataEnd);
      if (i == 1) {
        EXPECT_TRUE(stored == plain);
      } else if (i == 2 && *encoder == 0) {
        EXPECT_LT(stored.size(), zipb::RawDeflate(plain, 9).size());
        EXPECT_TRUE(RawInflate(stored.data(), stored.size(), plain.size()) == plain);
      } else {
        EXPECT_TRUE(stored == zipb::RawDeflate(plain, 9));
      }
    }
  }
  RunResult bad = Shell(std::string("MKSFX_DEFLATE_ENCODER=zopfli ") + AMBREL_MKSFX + " --stub " + Q(stub_) + kNoTexts + " -o " +
                        Q(dir_ / "bad.exe") + " --folder " + Q(tree));
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.out.find("MKSFX_DEFLATE_ENCODER must be zlib or libdeflate"), std::string::npos) << bad.out;
  EXPECT_FALSE(fs::exists(dir_ / "bad.exe"));
}

// Deflated entries from every level of both encoders, plain and encrypted,
// read back byte for byte in other tools: unzip -t, 7z t, and Python's
// zipfile comparing each file with the tree (Python reads no AES entries).
TEST_F(MksfxTool, DeflatedEntriesReadBackInOtherTools) {
  fs::path tree = MakeTree("tree", 70000);
  // Something like a program: tables, code-like runs and strings.
  std::mt19937 rng(3);
  std::string program;
  while (program.size() < 600000) {
    u32 v = rng();
    program.append(reinterpret_cast<const char*>(&v), v % 3 ? 2 : 4);
    if (v % 17 == 0) program += "\x48\x89\xe5\x48\x83\xec\x20\x48\x8b\x45\xf8 call_" + std::to_string(v % 500) + '\0';
  }
  WriteFile(tree / "bin" / "program", program);
  WriteFile(dir_ / "compare.py", kPythonCompareScript);
  struct Case {
    const char* encoder;
    const char* args;
    const char* password;
    bool python;  // unzip and Python too (neither reads AES entries)
  };
  const Case cases[] = {
      {"", "--level 1", "", true},  {"", "--level 6", "", true},  {"", "--level 7", "", true},
      {"", "--level 8", "", true},  {"", "", "", true},           {"zlib", "", "", true},
      {"", "--password pw --encryption zipcrypto", "pw", true},   {"", "--password pw", "pw", false},
      {"zlib", "--password pw", "pw", false},
  };
  u64 zlibSize = 0, strongSize = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encoder) + " " + c.args);
    RunResult r = Shell(std::string("MKSFX_DEFLATE_ENCODER=") + c.encoder + " " + AMBREL_MKSFX + " --stub " + Q(stub_) + kNoTexts +
                        " -o " + Q(dir_ / "out.exe") + " --folder " + Q(tree) + " " + c.args);
    ASSERT_EQ(r.code, 0) << r.out;
    std::string out = (dir_ / "out.exe").string();
    EXPECT_TRUE(SevenZipOk(out, c.password));
    if (c.python) {
      RunResult t = Shell("unzip -tq -P " + Q(c.password) + " " + Q(out));
      EXPECT_EQ(t.code, 0) << t.out;
      RunResult py = Shell(Q(Python()) + " " + Q(dir_ / "compare.py") + " " + Q(out) + " " + Q(tree) +
                           (*c.password ? " " + Q(c.password) : ""));
      EXPECT_EQ(py.out, "5 [0, 8]\n");
    }
    if (!*c.args) (*c.encoder ? zlibSize : strongSize) = fs::file_size(out);
  }
  EXPECT_LT(strongSize, zlibSize);
}

// Files packed ahead on worker threads come out exactly as on one thread,
// into one file and over a spanned set (which prepares each entry first),
// with a streamed file over 8 MiB among them.  A file that fails to read
// stops the build with the same message and leaves nothing.
TEST_F(MksfxTool, ThreadsChangeNoByte) {
  fs::path tree = dir_ / "many";
  std::mt19937 rng(11);
  for (int i = 0; i < 60; ++i) {
    std::string data;
    size_t size = rng() % 100000;
    while (data.size() < size) data += i % 3 ? "file " + std::to_string(rng() % (i + 7)) + " line\n" : std::string(1, (char)rng());
    WriteFile(tree / ("d" + std::to_string(i % 4)) / ("f" + std::to_string(i)), data);
  }
  std::string big;
  while (big.size() < (8u << 20) + 4096) big += "big " + std::to_string(rng() % 5000) + "\n";
  WriteFile(tree / "d1" / "zz-big", big);

  auto build = [&](const std::string& args, const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    RunResult r = RunMksfx("--stub " + Q(stub_) + kNoTexts + " -o " + Q(out / "SETUP.exe") + " --folder " + Q(tree) +
                           " --level 6" + args);
    EXPECT_EQ(r.code, 0) << r.out;
    std::string all;
    for (const auto& f : fs::recursive_directory_iterator(out))
      if (f.is_regular_file()) {
        Bytes b = ReadFile(f.path());
        all += f.path().string() + "\n" + std::string(b.begin(), b.end());
      }
    return all;
  };
  for (const std::string span : {"", " --span 400000"}) {
    SCOPED_TRACE(span);
    std::string one = build(span + " --threads 1", dir_ / "one");
    EXPECT_GT(one.size(), 1000u);
    for (const char* threads : {" --threads 2", " --threads 7"})
      EXPECT_TRUE(build(span + threads, dir_ / "one") == one) << threads;
  }

  // A file that cannot be read: /proc/self/mem fails at its first byte.
  fs::create_symlink("/proc/self/mem", tree / "d2" / "unreadable");
  std::string messages[2];
  for (int i = 0; i < 2; ++i) {
    RunResult r = RunMksfx("--stub " + Q(stub_) + kNoTexts + " -o " + Q(dir_ / "bad.exe") + " --folder " + Q(tree) +
                           " --follow-links --threads " + (i ? "3" : "1"));
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_FALSE(fs::exists(dir_ / "bad.exe"));
    messages[i] = r.out;
  }
  EXPECT_NE(messages[0].find("cannot read file"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[1], messages[0]);
}

// Python's zipfile reads LZMA entries without an end marker (the stream
// ends with the entry's size) and the solid payload's tar, byte for byte,
// the latter made with the encoder's text settings (lc 4, lp 0, pb 0) since
// text is most of the tree.
TEST_F(MksfxTool, LzmaAndSolidOutputsReadBackInPython) {
  fs::path tree = MakeTree("tree", 70000);
  std::string text;
  for (int i = 0; text.size() < (3u << 20); ++i) text += "row " + std::to_string((long long)i * 7919 % 100003) + "\n";
  WriteFile(tree / "sub" / "rows.txt", text);
  WriteFile(dir_ / "compare.py", kPythonCompareScript);
  const struct {
    const char* args;
    const char* expected;
  } cases[] = {{"--method lzma", "5 [0, 14]\n"}, {"--solid", "5 [14]\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out = Build("--folder " + Q(tree) + " " + c.args);
    RunResult py = Shell(Q(Python()) + " " + Q(dir_ / "compare.py") + " " + Q(out) + " " + Q(tree));
    EXPECT_EQ(py.out, c.expected);
  }
  Bytes f = ReadFile(dir_ / "out.exe");
  const size_t local = ReadRecord(f).archiveStart;
  const size_t data = local + 30 + Le16(f, local + 26) + Le16(f, local + 28);
  EXPECT_EQ(f.at(data + 4), 4) << "the properties byte: (pb * 5 + lp) * 9 + lc";
}

// More entries than the end record can count: the input's ZIP64 end record
// is read, and the self-extractor gets a ZIP64 end record and locator of
// its own (count 0xFFFF in the end record), which Python's zipfile follows
// to every entry; the entries themselves need no ZIP64 field.
TEST_F(MksfxTool, MoreThan65535EntriesGetAZip64EndRecord) {
  const int kCount = 65536 + 3;
  ASSERT_EQ(Shell("cd " + Q(dir_) + " && " + Q(Python()) + " -c \"import zipfile\nwith zipfile.ZipFile('many.zip', "
                  "'w') as z:\n  [z.writestr('f%05d' % i, 'x') for i in range(" + std::to_string(kCount) + ")]\"").code,
            0);
  std::string out = Build("--zip " + Q(dir_ / "many.zip"));
  ASSERT_TRUE(fs::exists(out));
  RunResult r = Shell(Q(Python()) + " -c \"import zipfile, sys; z = zipfile.ZipFile(sys.argv[1]); "
                      "names = z.namelist(); print(len(names), names[-1], z.testzip())\" " + Q(out));
  EXPECT_EQ(r.out, std::to_string(kCount) + " f65538 None\n");
  Bytes f = ReadFile(out);
  const size_t end = f.size() - 22, locator = end - 20;
  EXPECT_EQ(Le32(f, end), 0x06054b50u);
  EXPECT_EQ(Le16(f, end + 10), 0xFFFFu);
  EXPECT_EQ(Le32(f, locator), 0x07064b50u);
  EXPECT_EQ(Le32(f, Le32(f, locator + 8)), 0x06064b50u) << "the locator points at the ZIP64 end record";
  EXPECT_EQ(ReadRecord(f).endRecordOffset, end);
  Walk w = WalkArchive(f, ReadRecord(f).archiveStart);
  ASSERT_EQ(w.entries.size(), (size_t)kCount);
  EXPECT_EQ(Le16(f, w.entries[0].start + 28), 0u) << "no ZIP64 field in an entry";
}
