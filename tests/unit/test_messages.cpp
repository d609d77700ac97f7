// The message catalogue and the packed resources: every catalogue text comes
// back exactly, both dialog templates come back in the layout the dialog
// manager reads, the guard bytes and the output bound of the unpacking hold,
// and the committed packed data is what the packer makes of the catalogue.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "container/messages.h"
#include "container/packed_data.h"
#include "container/text_keys.h"
#include "texts.h"
#include "fake_ui.h"
#include "guarded.h"

namespace {

// The catalogue as the product defines it; slots not listed here are free.
const struct {
  // These ids are the catalogue's message numbers; the gaps between them are the free slots listed
  // below.
  MsgId id;
  const char* text;
} kCatalogue[] = {
    {0, "This is an incomplete self-extractor;\nplease re-create the file and try again."},
    {1, "Please insert disk %d in drive %s."},
    {4, "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number %d."},
    {5, "No password specified"},
    {6, "Incorrect password specified"},
    {7, "NOAUTO"},
    {8, "Setup"},
    {9, "AUTO"},
    {10, "This 32-bit self-extracting Zip file requires Windows 95, 98 or NT"},
    {11, "Abort unzip operation?"},
    {12, "No file was unzipped: no file in %s was changed."},
    {13, "Unzip Aborted"},
    {16, "File %s already exists.  Overwrite file?"},
    {17, "No folder specified."},
    {21, "%d file(s) unzipped successfully"},
    {22, "To unzip all files in %s to the specified folder press the Unzip button."},
    {28, "Can't create output file: %s"},
    {29, "Unsupported compression method"},
    {30, "ZIP damaged: file %s: Bad CRC %08lx (should be %08lx).  Possible cause: file transfer error."},
    {31, "Invalid ZIP header.  Possible cause: file transfer error."},
    {32, "Could not create \x22%s\x22 - unzip operation cancelled."},
    {34, "Unzipping %s"},
    {35, "Error writing to %s.  Possible cause: disk full."},
    {36, "Error reading %s.  Possible cause: bad disk or file transfer error."},
    {37, "I/O error on file.  Possible cause: file transfer error."},
    {38, "To unzip all files in %s press the \x22Unzip\x22 button. Files will be unzipped to the folder "
         "specified in the \x22Unzip To Folder\x22 field. This folder will be created if it does not "
         "exist.\n\nYou can also unzip this file with a standard zip utility like Ambrel or PKUNZIP."},
    {39, "Zip file is damaged, truncated, or has been changed since it was created.   If you downloaded "
         "this file, try downloading again."},
    {40, "Unsafe file name in Zip: %s - unzip operation cancelled."},
    {41, "The file name %s cannot be written with this system's code page - unzip operation cancelled."},
    {42, "Two files of this Zip file have the name %s on Windows - unzip operation cancelled."},
    {44, "There is not enough free disk space to unzip to %s: the files need %u KB, the disk has %u KB free."},
    {45, "Drive %s is not a valid drive, unzip operation cancelled."},
    {48, "Unzip to Folder:"},
    {49, "TEMP"},
    {50, "Zip contains filenames longer than are allowed by\nWindows. Ambrel Self-Extractor cannot process "
         "this\nZip file."},
    {51, "this self-extractor file"},
};
// Each of these ids must read back as an empty text.
const MsgId kFreeSlots[] = {2, 3, 14, 15, 18, 19, 20, 23, 24, 25, 26, 33, 46, 47};

// A file that cannot be opened reads as an empty string. RefusesAFaultyCatalogue uses this to tell
// that the packer wrote no output.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A window-bits value of -15 gives a raw deflate stream with no zlib header or trailer. Because
// the output is sized with deflateBound, a single Z_FINISH call must finish the stream. The result
// is cut to total_out.
std::vector<u8> RawDeflate(const std::vector<u8>& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<u8> out(deflateBound(&z, data.size()));
  z.next_in = const_cast<u8*>(data.data());
  z.avail_in = (uInt)data.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A reader of the standard in-memory dialog template.
struct TemplateReader {
  const u8* base;
  u32 pos = 0;
  // Template fields are little-endian; each read advances pos past the field.
  u16 Word() {
    u16 v = ReadLe16(base + pos);
    pos += 2;
    return v;
  }
  u32 Dword() {
    u32 v = ReadLe32(base + pos);
    pos += 4;
    return v;
  }
  // A UTF-16 string, or "#n" for an ordinal.
  std::string String() {
    u16 first = Word();
    if (first == 0xFFFF) return "#" + std::to_string(Word());
    std::string s;
    // Each UTF-16 unit is cut to its low byte. This reads the ASCII texts of these templates
    // correctly but would not reproduce wider characters.
    for (u16 c = first; c != 0; c = Word()) s += (char)c;
    return s;
  }
};

struct ItemWant {
  u16 id;
  const char* cls;   // "#128" button, "#129" edit, "#130" static, or a name
  const char* text;
  u32 style;
  i16 x, y, cx, cy;
};

struct DialogWant {
  u32 style;
  i16 x, y, cx, cy;
  const char* title;
  std::vector<ItemWant> items;
  // size is the byte offset where the last item ends. It is also where the 8 zero bytes checked by
  // ExpectTemplate begin.
  u32 size;
};

// Reads a whole template and compares it with what the dialog should be;
// also checks the 8 zero bytes behind it.
void ExpectTemplate(const u8* t, const DialogWant& want) {
  // The header is read in this order: style, a zero extended style, item count, x, y, cx, cy,
  // menu, class, title, point size and font. After that come the items, and pos must end exactly
  // at want.size.
  TemplateReader r{t};
  EXPECT_EQ(r.Dword(), want.style);
  EXPECT_EQ(r.Dword(), 0u);
  u16 count = r.Word();
  // ASSERT, not EXPECT, so a wrong count stops the test before the loop reads items that are not
  // there.
  ASSERT_EQ(count, want.items.size());
  EXPECT_EQ((i16)r.Word(), want.x);
  EXPECT_EQ((i16)r.Word(), want.y);
  EXPECT_EQ((i16)r.Word(), want.cx);
  EXPECT_EQ((i16)r.Word(), want.cy);
  EXPECT_EQ(r.Word(), 0u) << "no menu";
  EXPECT_EQ(r.Word(), 0u) << "default class";
  EXPECT_EQ(r.String(), want.title);
  EXPECT_EQ(r.Word(), 8u) << "point size";
  EXPECT_EQ(r.String(), "MS Sans Serif");
  for (const ItemWant& item : want.items) {
    SCOPED_TRACE(item.id);
    // Each item starts on a 4-byte boundary. For example, a pos of 42 becomes 44 and a pos of 44
    // stays 44.
    r.pos = (r.pos + 3) & ~3u;
    EXPECT_EQ(r.Dword(), item.style);
    EXPECT_EQ(r.Dword(), 0u);
    EXPECT_EQ((i16)r.Word(), item.x);
    EXPECT_EQ((i16)r.Word(), item.y);
    EXPECT_EQ((i16)r.Word(), item.cx);
    EXPECT_EQ((i16)r.Word(), item.cy);
    EXPECT_EQ(r.Word(), item.id);
    EXPECT_EQ(r.String(), item.cls);
    EXPECT_EQ(r.String(), item.text);
    EXPECT_EQ(r.Word(), 0u) << "creation data";
  }
  EXPECT_EQ(r.pos, want.size);
  for (u32 i = 0; i < 8; i++) EXPECT_EQ(t[want.size + i], 0) << "trailing zero " << i;
}

// The main dialog has 14 items, and its template ends at byte 642.
const DialogWant kMainDialog = {
    0x90C800C4, 94, 23, 244, 122, "",
    {
        {101, "#130", "", 0x50020080, 6, 6, 162, 32},
        {105, "#130", "Unzip to &folder: ", 0x50020000, 6, 40, 162, 8},
        {106, "#129", "", 0x50810080, 6, 48, 98, 12},
        {115, "#128", "&Browse...", 0x50010000, 108, 47, 60, 14},
        {102, "#128", "&Overwrite files without prompting", 0x50010003, 6, 64, 166, 10},
        {111, "#128", "", 0x50010003, 6, 78, 166, 10},
        {1, "#128", "&Unzip", 0x50010001, 174, 6, 64, 14},
        {113, "#128", "Run &Ambrel", 0x50010000, 174, 24, 64, 14},
        {2, "#128", "&Close", 0x50010000, 174, 42, 64, 14},
        {112, "#128", "&About", 0x50010000, 174, 60, 64, 14},
        {104, "#128", "&Help", 0x50010000, 174, 78, 64, 14},
        {103, "#130", "", 0x50020080, 17, 90, 153, 8},
        {109, "#130", "", 0x50020081, 0, 109, 244, 8},
        {201, "meter", "", 0x50800000, 6, 106, 232, 12},
    },
    642};

// The password dialog has 4 items and ends at byte 406.
const DialogWant kPasswordDialog = {
    0x90C800C4, 71, 71, 186, 84, "Ambrel Self-Extractor - Password",
    {
        {401, "#130", "This self-extracting Zip file is password protected.\n\nPlease type the &password:",
         0x50020000, 6, 6, 174, 32},
        {402, "#129", "", 0x508100A0, 6, 46, 174, 12},
        {1, "#128", "OK", 0x50010001, 35, 64, 50, 14},
        {2, "#128", "Cancel", 0x50010000, 101, 64, 50, 14},
    },
    406};

// The texts of a template by control id, its title under 0.
std::map<u32, std::string> TemplateTexts(const u8* t) {
  // The reader starts at offset 8, past the style and extended style. It then skips 8 bytes of
  // position and size plus 4 bytes of menu and class to reach the title.
  TemplateReader r{t};
  std::map<u32, std::string> texts;
  r.pos = 8;
  u16 count = r.Word();
  r.pos += 8 + 4;  // position and size, menu, class
  texts[0] = r.String();
  r.pos += 2;  // point size
  r.String();
  for (u16 i = 0; i < count; i++) {
    // The item is aligned, then 16 bytes are skipped: style, extended style, x, y, cx and cy. That
    // leaves pos at the control id.
    r.pos = ((r.pos + 3) & ~3u) + 16;
    u16 id = r.Word();
    r.String();
    texts[id] = r.String();
    // This skips the item's creation-data word.
    r.pos += 2;
  }
  return texts;
}

class MessagesTest : public ::testing::Test {
 protected:
  // Clearing the fake UI's message boxes keeps boxes from earlier tests out of the counts checked
  // here.
  void SetUp() override { Fake.Reset(); }
};

TEST_F(MessagesTest, EveryCatalogueTextComesBackExactly) {
  ASSERT_EQ(RunGuarded([] { UnpackMessageTable(); }), 0);
  ASSERT_NE(MessageTable, nullptr);
  for (const auto& entry : kCatalogue) EXPECT_STREQ(MessageText(entry.id), entry.text) << "message " << entry.id;
  for (MsgId id : kFreeSlots) EXPECT_STREQ(MessageText(id), "") << "free slot " << id;

  // The two texts whose wording is ours: present, without a format
  // directive in the About text, without a web address in either.
  for (MsgId id : {MSG_NO_ARCHIVER, MSG_ABOUT}) {
    std::string text = MessageText(id);
    EXPECT_GT(text.size(), 40u) << id;
    EXPECT_EQ(text.find("http"), std::string::npos) << id;
    EXPECT_EQ(text.find("www."), std::string::npos) << id;
  }
  EXPECT_EQ(std::string(MessageText(MSG_ABOUT)).find('%'), std::string::npos);
  EXPECT_NE(std::string(MessageText(MSG_ABOUT)).find("Ambrel Self-Extractor"), std::string::npos);

  // The offsets chain the texts one behind the other, and the template's
  // copy of 1024 bytes stays inside the table.
  EXPECT_EQ(MessageOffsets[0], 0u);
  // Each text begins right after the previous one's terminator. For example, if message 0 is 10
  // characters long, message 1 starts at offset 11. The loop reads one offset past the last
  // message.
  for (MsgId id = 0; id < kMessageCount; id++)
    EXPECT_EQ(MessageOffsets[id + 1], MessageOffsets[id] + strlen(MessageText(id)) + 1) << id;
  EXPECT_LE(MessageOffsets[MAIN_DIALOG_SLOT] + kMainTemplateCopy, kMessageWorkSize);
  EXPECT_STREQ(MessageText(kTextSlots), "");
}

TEST_F(MessagesTest, BothDialogTemplatesHaveTheirLayout) {
  ASSERT_EQ(RunGuarded([] { UnpackMessageTable(); }), 0);
  // The main template lives inside the message table at MAIN_DIALOG_SLOT. These spot checks read
  // the style at byte 0, the item count at 8, and cx and cy at 14 and 16 before the full
  // comparison.
  const u8* main = (const u8*)MessageText(MAIN_DIALOG_SLOT);
  EXPECT_EQ(ReadLe32(main), 0x90C800C4u);
  EXPECT_EQ(ReadLe16(main + 8), 14u);
  EXPECT_EQ(ReadLe16(main + 14), 244u);
  EXPECT_EQ(ReadLe16(main + 16), 122u);
  ExpectTemplate(main, kMainDialog);

  // The password template is unpacked anew into its caller's buffer each
  // time; a second unpacking gives the same bytes.
  std::vector<u8> first(kPasswordTemplateSize, 0xCC), second(kPasswordTemplateSize, 0);
  UnpackPasswordTemplate(first.data());
  ExpectTemplate(first.data(), kPasswordDialog);
  UnpackPasswordTemplate(second.data());
  // 414 bytes is the template's 406 plus its 8 trailing zero bytes.
  EXPECT_TRUE(std::equal(first.begin(), first.begin() + 414, second.begin()));
}

// The English that mksfx carries (and prints with --text-keys) is the
// stub's own: catalogue, fixed texts and the three dialogs' templates.
TEST_F(MessagesTest, TheBuildersEnglishIsTheStubs) {
  ASSERT_EQ(RunGuarded([] { UnpackMessageTable(); }), 0);
  std::vector<u8> password(kPasswordTemplateSize), overwrite(kPasswordTemplateSize);
  UnpackPasswordTemplate(password.data());
  UnpackOverwriteTemplate(overwrite.data());
  // Index 0 is an empty placeholder, so a key's number shifted right by 12 picks a dialog
  // directly: 1 main, 2 password, 3 overwrite.
  std::map<u32, std::string> dialogs[] = {{},
                                          TemplateTexts((const u8*)MessageText(MAIN_DIALOG_SLOT)),
                                          TemplateTexts(password.data()),
                                          TemplateTexts(overwrite.data())};
  for (const mksfx::TextKey& key : mksfx::TextKeys()) {
    const std::string english = mksfx::EnglishText(key);
    // Numbers below 0x1000 are built-in texts. For the rest, the low 12 bits give a control id,
    // with 0 for the title. For example, 0x2191 selects control 401 of the password dialog.
    if (key.number < 0x1000) {
      EXPECT_EQ(english, BuiltInText(key.number)) << key.name;
      continue;
    }
    const auto& texts = dialogs[key.number >> 12];
    ASSERT_EQ(texts.count(key.number & 0xFFF), 1u) << key.name;
    EXPECT_EQ(english, texts.at(key.number & 0xFFF)) << key.name;
  }
}

// Unpacking that does not fit, or that changes a guard byte, is a damaged
// header; the table built before stays as it was.
TEST_F(MessagesTest, OutputBoundAndGuardBytes) {
  // With the limit at kGuardPos1, the output bound alone refuses any stream longer than that. With
  // the limit at kMessageWorkSize, the stream may reach the guard bytes, and only their values
  // decide the outcome. Writing the guards' own values is accepted.
  const struct {
    const char* what;
    u32 size;        // bytes the stream unpacks to
    u8 lastBytes[2]; // the stream's last two bytes
    u32 limit;       // the unpacking's output bound
    bool corrupt;
  } kCases[] = {
      {"fills the work buffer up to the guards", kGuardPos1, {1, 2}, kGuardPos1, false},
      {"one byte more than fits", kGuardPos1 + 1, {1, 2}, kGuardPos1, true},
      {"far more than fits", 3 * kMessageWorkSize, {1, 2}, kGuardPos1, true},
      {"overwrites the first guard", kGuardPos1 + 1, {0xDE, 0x00}, kMessageWorkSize, true},
      {"overwrites the second guard", kMessageWorkSize, {0xDE, 0x00}, kMessageWorkSize, true},
      {"writes the guards' own values", kMessageWorkSize, {0xDE, 0xAD}, kMessageWorkSize, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Fake.Reset();
    // Every case starts from the real table, so `before` is a complete table that a refused stream
    // must not replace.
    ASSERT_EQ(RunGuarded([] { UnpackMessageTable(); }), 0);
    const u8* before = MessageTable;
    // The data is all 'x' except its last two bytes. Those are the bytes that fall on or next to a
    // guard, depending on the stream's size.
    std::vector<u8> data(c.size, 'x');
    data[c.size - 2] = c.lastBytes[0];
    data[c.size - 1] = c.lastBytes[1];
    std::vector<u8> packed = RawDeflate(data);
    // A refusal ends as ABORT_FAILED through RunGuarded, with a single hand-shaped OK box. The
    // MessageTable pointer stays the same.
    i32 code = RunGuarded([&] { UnpackMessageStream(packed.data(), (u32)packed.size(), c.limit); });
    if (c.corrupt) {
      EXPECT_EQ(code, ABORT_FAILED);
      ASSERT_EQ(Fake.boxes.size(), 1u);
      EXPECT_EQ(Fake.boxes[0].text,
                "Ambrel Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error");
      EXPECT_EQ(Fake.boxes[0].caption, "Ambrel Self-Extractor");
      EXPECT_EQ(Fake.boxes[0].style, (u32)(MB_OK | MB_ICONHAND));
      EXPECT_EQ(MessageTable, before);
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(Fake.boxes.empty());
      EXPECT_EQ(MessageTable[c.size - 1], c.lastBytes[1]);
      // When the stream stops right at the first guard, that guard byte is still in place after
      // it.
      if (c.size == kGuardPos1) EXPECT_EQ(MessageTable[kGuardPos1], 0xDE);
      // Texts without terminators still end inside the table.
      for (MsgId id = 0; id <= MAIN_DIALOG_SLOT; id++) {
        const char* text = MessageText(id);
        EXPECT_LE(text + strlen(text), (const char*)MessageTable + kMessageWorkSize);
      }
    }
  }
  // The accepted cases leave a table of 'x' bytes behind. Unpacking the real catalogue again gives
  // later tests their texts back.
  ASSERT_EQ(RunGuarded([] { UnpackMessageTable(); }), 0);
}

std::string RunPackres(const std::string& catalogue, const std::string& output, int* status,
                       const std::string& facts = "") {
  // The packer's standard output and errors both go to output + ".log". Its exit status comes back
  // through *status, and the log text is returned so a failing test can print it.
  std::string log = output + ".log";
  std::string command = std::string(AMBREL_PACKRES) + " '" + catalogue + "' '" + output + "'" +
                        (facts.empty() ? "" : " '" + facts + "'") + " >'" + log + "' 2>&1";
  *status = std::system(command.c_str());
  return ReadFile(log);
}

// The committed catalogue is packed afresh, and the result must match both committed generated
// files byte for byte. Each generated copy is deleted after the comparison.
TEST(Packres, ReproducesTheCommittedData) {
  std::string out = ::testing::TempDir() + "packed_data_check.cpp";
  std::string facts = ::testing::TempDir() + "stub_facts_check.py";
  int status = 0;
  std::string log =
      RunPackres(std::string(AMBREL_SOURCE_DIR) + "/tools/packres/catalogue.txt", out, &status, facts);
  ASSERT_EQ(status, 0) << log;
  for (const auto& [generated, committedPath] :
       {std::pair<std::string, std::string>{out, "/src/container/packed_data.cpp"},
        {facts, "/tests/e2e/stub_facts.py"}}) {
    std::string committed = ReadFile(std::string(AMBREL_SOURCE_DIR) + committedPath);
    EXPECT_FALSE(committed.empty());
    // With == inside EXPECT_TRUE, a mismatch prints only the stale path and the command that
    // rebuilds it, not the two files.
    EXPECT_TRUE(ReadFile(generated) == committed)
        << committedPath << " is stale: cmake --build build/host --target regenerate-resources";
    std::remove(generated.c_str());
  }
}

// A faulty catalogue stops the packer with a message naming the fault, and
// leaves the output alone.
TEST(Packres, RefusesAFaultyCatalogue) {
  std::string good = ReadFile(std::string(AMBREL_SOURCE_DIR) + "/tools/packres/catalogue.txt");
  ASSERT_FALSE(good.empty());
  // Only the first occurrence is replaced. If `from` is missing, the test is marked failed and the
  // good catalogue is returned unchanged.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
  };
  // The catalogue without its last entry (and the comments above it).
  const std::string last = std::to_string(kMessageCount - 1);
  // rfind finds the last line that begins with the last number and a blank. Everything up to and
  // including the newline before it is kept.
  const std::string withoutLast = good.substr(0, good.rfind("\n" + last + " ") + 1);
  const struct {
    const char* what;
    std::string catalogue;
    std::string message;
  } kCases[] = {
      {"a number missing", replaced("7  \"NOAUTO\"\n", ""), "expected entry 7, found 8"},
      {"an entry too few", withoutLast, "entries 0 to " + last + " are needed"},
      {"an unknown escape", replaced("\"Setup\"", "\"Set\\qup\""), "unknown escape \\q"},
      {"a missing quote", replaced("\"Setup\"", "\"Setup"), "no closing double quote"},
      {"a NUL byte", replaced("\"Setup\"", "\"Set\\x00up\""), "NUL"},
      {"texts too long", replaced("\"Setup\"", "\"" + std::string(3000, 's') + "\""), "shorten the texts"},
  };
  std::string dir = ::testing::TempDir();
  std::string out = dir + "packres_refused.cpp";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string catalogue = dir + "packres_case.txt";
    std::ofstream(catalogue, std::ios::binary) << c.catalogue;
    // The old output is removed first, so an empty read afterwards shows the packer wrote nothing.
    std::remove(out.c_str());
    int status = 0;
    std::string log = RunPackres(catalogue, out, &status);
    EXPECT_NE(status, 0);
    // Each case needs three things: a nonzero exit status, the expected message somewhere in the
    // log, and no output file.
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_TRUE(ReadFile(out).empty());
    std::remove(catalogue.c_str());
  }
}

}  // namespace
