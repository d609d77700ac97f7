// packres: the build-time generator of the stub's packed resources.
//
// The stub carries its message texts (kMessageCount) and its two dialog templates packed,
// because a self-extractor carries the stub in every copy and every byte of
// it counts.  This tool reads the catalogue (tools/packres/catalogue.txt),
// builds the main and the password dialog templates from the tables below,
// packs both blocks as raw DEFLATE streams (no zlib header, no checksum) and
// writes src/container/packed_data.cpp:
//
//   PackedMessages         the texts, each NUL-terminated, then the main
//                          dialog template and 8 zero bytes (the stub finds
//                          where each text starts by their terminators)
//   PackedPasswordDialog   the password dialog template and 8 zero bytes
//
// The templates use the standard (not the extended) in-memory dialog template
// layout: a header with style, extended style, item count, position and size;
// an empty menu and the default class as single zero words; the title and the
// font face as UTF-16 strings; then the items, each starting on a 4-byte
// boundary, with the class either as 0xFFFF and a predefined class ordinal or
// as a UTF-16 class name, the text, and an empty creation-data count.
//
// The stub depends on a few sizes that this tool checks and fails on: each
// template's size (computed from the tables at compile time and measured
// again on the bytes built), the main template with its zero bytes within the
// 1024 bytes start-up copies, the unpacked messages leaving the two guard
// bytes of the 5619-byte work buffer untouched, 1024 bytes available behind
// the template's offset, and the password template within its 600 bytes.
// It also refuses packed bytes that hold a ZIP record signature or the
// settings record's signature, since either would confuse a search through
// the finished self-extractor.
//
// Usage: packres CATALOGUE OUTPUT.  The output is deterministic for a given
// catalogue and zlib version.
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../src/container/format.h"
#include "../../src/container/messages.h"
#include "../../src/container/settings.h"

namespace {

// ---------------------------------------------------------------------------
// Dialog templates.

// The standard ids of the default and the cancel button (Unzip and Close,
// OK and Cancel).
const u16 kIdOk = 1, kIdCancel = 2;
const u16 kClassButton = 0x0080;
const u16 kClassEdit = 0x0081;
const u16 kClassStatic = 0x0082;
const u32 kDsSetFont = 0x40;
const u32 kTemplateTrailer = 8;   // zero bytes behind each template

// Bytes of the fixed parts of the layout.
const u32 kDialogHeaderBytes = 18;  // style, ex-style, count, x, y, cx, cy
const u32 kItemHeaderBytes = 18;    // style, ex-style, x, y, cx, cy, id
const u32 kOrdinalBytes = 4;        // 0xFFFF and the ordinal
const u32 kWordBytes = 2;

struct ItemSpec {
  u16 id;
  u16 classOrdinal;        // used when className is null
  const char* className;
  const char* text;
  u32 style;
  i16 x, y, cx, cy;
};

struct DialogSpec {
  const char* name;
  u32 style;
  u16 itemCount;
  i16 x, y, cx, cy;
  const char* title;
  u16 pointSize;
  const char* face;
  const ItemSpec* items;
  u32 expectedSize;        // bytes without the trailing zeros
};

const u32 kMainDialogStyle = 0x90C800C4;  // popup, visible, caption, system menu,
                                          // modal frame, DS_SETFONT, 3-D look

constexpr ItemSpec kMainItems[] = {
    {IDC_INTRO, kClassStatic, nullptr, "", 0x50020080, 6, 6, 162, 32},
    {IDC_FOLDER_LABEL, kClassStatic, nullptr, "Unzip to &folder: ", 0x50020000, 6, 40, 162, 8},
    {IDC_FOLDER, kClassEdit, nullptr, "", 0x50810080, 6, 48, 98, 12},
    {IDC_BROWSE, kClassButton, nullptr, "&Browse...", 0x50010000, 108, 47, 60, 14},
    {IDC_OVERWRITE, kClassButton, nullptr, "&Overwrite files without prompting", 0x50010003, 6, 64, 166, 10},
    {IDC_HIDDEN_CHECK, kClassButton, nullptr, "", 0x50010003, 6, 78, 166, 10},
    {kIdOk, kClassButton, nullptr, "&Unzip", 0x50010001, 174, 6, 64, 14},
    {IDC_RUN_ARCHIVER, kClassButton, nullptr, "Run &Ambrel", 0x50010000, 174, 24, 64, 14},
    {kIdCancel, kClassButton, nullptr, "&Close", 0x50010000, 174, 42, 64, 14},
    {IDC_ABOUT, kClassButton, nullptr, "&About", 0x50010000, 174, 60, 64, 14},
    {IDC_HELP_BUTTON, kClassButton, nullptr, "&Help", 0x50010000, 174, 78, 64, 14},
    {IDC_BLANK, kClassStatic, nullptr, "", 0x50020080, 17, 90, 153, 8},
    {IDC_STATUS, kClassStatic, nullptr, "", 0x50020081, 0, 109, 244, 8},
    // Class names are compared without regard to case, so this creates the
    // stub's own "Meter" control.
    {IDC_METER, 0, "meter", "", 0x50800000, 6, 106, 232, 12},
};

constexpr ItemSpec kPasswordItems[] = {
    {IDC_PASSWORD_TEXT, kClassStatic, nullptr,
     "This self-extracting Zip file is password protected.\n\nPlease type the &password:",
     0x50020000, 6, 6, 174, 32},
    {IDC_PASSWORD, kClassEdit, nullptr, "", 0x508100A0, 6, 46, 174, 12},
    {kIdOk, kClassButton, nullptr, "OK", 0x50010001, 35, 64, 50, 14},
    {kIdCancel, kClassButton, nullptr, "Cancel", 0x50010000, 101, 64, 50, 14},
};

// The overwrite question: a message box with two more buttons.
const u16 kIdYes = 6, kIdNo = 7;
constexpr ItemSpec kOverwriteItems[] = {
    {IDC_QUESTION_TEXT, kClassStatic, nullptr, "", 0x50020080, 8, 8, 336, 32},
    {kIdYes, kClassButton, nullptr, "&Yes", 0x50010001, 8, 46, 64, 14},
    {IDC_YES_TO_ALL, kClassButton, nullptr, "Yes to &All", 0x50010000, 76, 46, 64, 14},
    {kIdNo, kClassButton, nullptr, "&No", 0x50010000, 144, 46, 64, 14},
    {IDC_NO_TO_ALL, kClassButton, nullptr, "N&o to All", 0x50010000, 212, 46, 64, 14},
    {kIdCancel, kClassButton, nullptr, "Cancel", 0x50010000, 280, 46, 64, 14},
};

constexpr DialogSpec kMainDialog = {
    "main dialog", kMainDialogStyle, 14, 94, 23, 244, 122, "", 8, "MS Sans Serif",
    kMainItems, 642};
constexpr DialogSpec kPasswordDialog = {
    "password dialog", kMainDialogStyle, 4, 71, 71, 186, 84, "Ambrel Self-Extractor - Password", 8,
    "MS Sans Serif", kPasswordItems, 406};
constexpr DialogSpec kOverwriteDialog = {
    "overwrite dialog", kMainDialogStyle, 6, 60, 60, 352, 66, "Ambrel Self-Extractor", 8, "MS Sans Serif",
    kOverwriteItems, 326};

static_assert(sizeof(kMainItems) / sizeof(kMainItems[0]) == 14, "the main dialog has 14 items");
static_assert(sizeof(kPasswordItems) / sizeof(kPasswordItems[0]) == 4, "the password dialog has 4 items");

constexpr u32 TextLength(const char* s) {
  u32 n = 0;
  while (s[n]) n++;
  return n;
}
constexpr u32 Utf16Bytes(const char* s) { return 2 * (TextLength(s) + 1); }
constexpr u32 Align4(u32 n) { return (n + 3) & ~3u; }

// The size of a template as the layout above gives it.
constexpr u32 TemplateSize(const DialogSpec& d) {
  u32 n = kDialogHeaderBytes + kWordBytes + kWordBytes + Utf16Bytes(d.title);
  if (d.style & kDsSetFont) n += kWordBytes + Utf16Bytes(d.face);
  for (u32 i = 0; i < d.itemCount; i++) {
    const ItemSpec& item = d.items[i];
    n = Align4(n) + kItemHeaderBytes;
    n += item.className ? Utf16Bytes(item.className) : kOrdinalBytes;
    n += Utf16Bytes(item.text) + kWordBytes;
  }
  return n;
}

static_assert(TemplateSize(kMainDialog) == kMainDialog.expectedSize, "main dialog template is 642 bytes");
static_assert(TemplateSize(kPasswordDialog) == kPasswordDialog.expectedSize,
              "password dialog template is 406 bytes");
static_assert(TemplateSize(kMainDialog) + kTemplateTrailer <= kMainTemplateCopy,
              "start-up copies the main template and its zero bytes in one 1024-byte block");
static_assert(TemplateSize(kPasswordDialog) + kTemplateTrailer <= kPasswordTemplateSize,
              "the password template unpacks into 600 bytes");
static_assert(TemplateSize(kOverwriteDialog) == kOverwriteDialog.expectedSize,
              "overwrite dialog template is 326 bytes");
static_assert(TemplateSize(kOverwriteDialog) + kTemplateTrailer <= kPasswordTemplateSize,
              "the overwrite template unpacks into the password template's 600 bytes");

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "packres: %s\n", message.c_str());
  std::exit(1);
}

struct ByteWriter {
  std::vector<u8> bytes;
  void Put16(u32 v) {
    bytes.push_back((u8)v);
    bytes.push_back((u8)(v >> 8));
  }
  void Put32(u32 v) {
    Put16(v & 0xFFFF);
    Put16(v >> 16);
  }
  // A UTF-16 string with its terminator; the templates' texts are ASCII.
  void PutString(const char* s, const char* dialog) {
    for (; *s; s++) {
      if ((u8)*s >= 0x80) Fail(std::string("the ") + dialog + " holds a text that is not plain ASCII");
      Put16((u8)*s);
    }
    Put16(0);
  }
  void Align() {
    while (bytes.size() % 4) bytes.push_back(0);
  }
};

std::vector<u8> BuildTemplate(const DialogSpec& d) {
  ByteWriter w;
  w.Put32(d.style);
  w.Put32(0);  // extended style
  w.Put16(d.itemCount);
  w.Put16((u16)d.x);
  w.Put16((u16)d.y);
  w.Put16((u16)d.cx);
  w.Put16((u16)d.cy);
  w.Put16(0);  // no menu
  w.Put16(0);  // the default dialog class
  w.PutString(d.title, d.name);
  if (d.style & kDsSetFont) {
    w.Put16(d.pointSize);
    w.PutString(d.face, d.name);
  }
  for (u32 i = 0; i < d.itemCount; i++) {
    const ItemSpec& item = d.items[i];
    w.Align();
    w.Put32(item.style);
    w.Put32(0);  // extended style
    w.Put16((u16)item.x);
    w.Put16((u16)item.y);
    w.Put16((u16)item.cx);
    w.Put16((u16)item.cy);
    w.Put16(item.id);
    if (item.className) {
      w.PutString(item.className, d.name);
    } else {
      w.Put16(0xFFFF);
      w.Put16(item.classOrdinal);
    }
    w.PutString(item.text, d.name);
    w.Put16(0);  // no creation data
  }
  if (w.bytes.size() != d.expectedSize)
    Fail(std::string("the ") + d.name + " template came out at " + std::to_string(w.bytes.size()) +
         " bytes instead of " + std::to_string(d.expectedSize));
  return w.bytes;
}

// ---------------------------------------------------------------------------
// The catalogue.

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct LineReader {
  std::string file;
  u32 lineNumber = 0;
  [[noreturn]] void Error(const std::string& what) const {
    Fail(file + ":" + std::to_string(lineNumber) + ": " + what);
  }
};

// Reads one quoted string starting at line[pos] (the opening quote) and
// appends its bytes to out; returns the position after the closing quote.
size_t ReadQuoted(const std::string& line, size_t pos, std::string& out, const LineReader& where) {
  if (pos >= line.size() || line[pos] != '"') where.Error("a quoted text is expected here");
  for (pos++; pos < line.size(); pos++) {
    char c = line[pos];
    if (c == '"') return pos + 1;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++pos >= line.size()) break;
    char e = line[pos];
    if (e == 'n') {
      out += '\n';
    } else if (e == '\\') {
      out += '\\';
    } else if (e == 'x') {
      int high = pos + 1 < line.size() ? HexValue(line[pos + 1]) : -1;
      int low = pos + 2 < line.size() ? HexValue(line[pos + 2]) : -1;
      if (high < 0 || low < 0) where.Error("\\x must be followed by two hexadecimal digits");
      if (high == 0 && low == 0) where.Error("a text cannot hold a NUL byte (\\x00)");
      out += (char)(high * 16 + low);
      pos += 2;
    } else {
      where.Error(std::string("unknown escape \\") + e + " (use \\n, \\xHH or \\\\)");
    }
  }
  where.Error("the text has no closing double quote");
}

void ExpectLineEnd(const std::string& line, size_t pos, const LineReader& where) {
  while (pos < line.size() && IsBlank(line[pos])) pos++;
  if (pos < line.size()) where.Error("unexpected characters after the closing double quote");
}

std::vector<std::string> ReadCatalogue(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) Fail(std::string("cannot open the catalogue ") + path + ": " + std::strerror(errno));
  std::string content;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) content.append(chunk, n);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) Fail(std::string("cannot read the catalogue ") + path);

  std::vector<std::string> texts;
  LineReader where;
  where.file = path;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    start = end + 1;
    where.lineNumber++;
    if (!line.empty() && line.back() == '\r') line.pop_back();

    size_t pos = 0;
    while (pos < line.size() && IsBlank(line[pos])) pos++;
    if (pos == line.size() || line[pos] == '#') continue;

    if (pos > 0) {
      // A continuation of the entry above.
      if (texts.empty()) where.Error("a continued text needs an entry above it");
      ExpectLineEnd(line, ReadQuoted(line, pos, texts.back(), where), where);
      continue;
    }
    if (line[0] < '0' || line[0] > '9') where.Error("an entry must start with its number");
    u32 number = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
      number = number * 10 + (u32)(line[pos++] - '0');
      if (number > 9999) where.Error("entry number out of range");
    }
    if (number != texts.size())
      where.Error("expected entry " + std::to_string(texts.size()) + ", found " + std::to_string(number) +
                  " (entries are numbered 0 to " + std::to_string(kMessageCount - 1) +
                  ", each once, in order)");
    if (number >= kMessageCount)
      where.Error("the catalogue holds entries 0 to " + std::to_string(kMessageCount - 1) + " only");
    if (pos == line.size() || !IsBlank(line[pos])) where.Error("a blank must separate the number from its text");
    while (pos < line.size() && IsBlank(line[pos])) pos++;
    texts.emplace_back();
    ExpectLineEnd(line, ReadQuoted(line, pos, texts.back(), where), where);
  }
  if (texts.size() != kMessageCount)
    Fail(std::string(path) + ": the catalogue ends after " + std::to_string(texts.size()) +
         " entries; entries 0 to " + std::to_string(kMessageCount - 1) + " are needed");
  return texts;
}

// ---------------------------------------------------------------------------
// Packing.

const int kLevel = 9;
const int kRawWindowBits = -15;  // raw DEFLATE, 32 KiB window
const int kMemLevel = 8;

std::vector<u8> Deflate(const std::vector<u8>& data) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (deflateInit2(&z, kLevel, Z_DEFLATED, kRawWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    Fail("zlib refused the compression settings");
  std::vector<u8> out(deflateBound(&z, data.size()));
  z.next_in = const_cast<u8*>(data.data());
  z.avail_in = (uInt)data.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (result != Z_STREAM_END) Fail("zlib could not pack the resources");
  return out;
}

// Unpacks with zlib and compares: the stream must give back exactly the block.
void CheckRoundTrip(const std::vector<u8>& packed, const std::vector<u8>& original, const char* what) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit2(&z, kRawWindowBits) != Z_OK) Fail("zlib refused the unpacking settings");
  std::vector<u8> out(original.size() + 1);
  z.next_in = const_cast<u8*>(packed.data());
  z.avail_in = (uInt)packed.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  int result = inflate(&z, Z_FINISH);
  size_t produced = z.total_out;
  inflateEnd(&z);
  if (result != Z_STREAM_END || produced != original.size() ||
      std::memcmp(out.data(), original.data(), produced) != 0)
    Fail(std::string("the packed ") + what + " do not unpack to the original bytes");
}

const char kSettingsSignature[kSettingsSignatureSize] = {SETTINGS_SIGNATURE_BYTES};

// Byte sequences that must not occur in the stub's data.
void CheckForbiddenSequences(const std::vector<u8>& packed, const char* what) {
  static const struct {
    const char* bytes;
    size_t length;
    const char* name;
  } kForbidden[] = {
      {"PK\x03\x04", 4, "a local header signature"},
      {"PK\x01\x02", 4, "a central directory signature"},
      {"PK\x05\x06", 4, "an end record signature"},
      {"PK\x07\x08", 4, "a data descriptor signature"},
      {"PK00", 4, "a spanning marker"},
      {kSettingsSignature, kSettingsSignatureSize, "the settings record's signature"},
  };
  for (const auto& f : kForbidden) {
    for (size_t i = 0; i + f.length <= packed.size(); i++)
      if (std::memcmp(packed.data() + i, f.bytes, f.length) == 0)
        Fail(std::string("the packed ") + what + " happen to hold " + f.name +
             "; change a text slightly and run again");
  }
}

// ---------------------------------------------------------------------------
// Output.

void AppendBytes(std::string& out, const std::vector<u8>& bytes) {
  const size_t kPerLine = 12;
  char cell[8];
  for (size_t i = 0; i < bytes.size(); i++) {
    if (i % kPerLine == 0) out += "    ";
    std::snprintf(cell, sizeof cell, "0x%02x,", bytes[i]);
    out += cell;
    out += (i % kPerLine == kPerLine - 1 || i + 1 == bytes.size()) ? "\n" : " ";
  }
}

void WriteOutput(const char* path, const std::string& text) {
  std::string temp = std::string(path) + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) Fail("cannot create " + temp + ": " + std::strerror(errno));
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), path) != 0) {
    std::remove(temp.c_str());
    Fail(std::string("cannot write ") + path);
  }
}


// The shared facts the Python end-to-end tests need, as a Python module.
std::string PythonFacts() {
  std::string out;
  char line[256];
  out += "# Generated by tools/packres from src/container/format.h and the dialog\n"
         "# templates described in tools/packres/packres.cpp.  Do not edit by hand;\n"
         "# regenerate with\n"
         "#     cmake --build build/host --target regenerate-resources\n"
         "\"\"\"Facts of the self-extractor that the end-to-end tests share with the stub.\"\"\"\n\n";
  out += "SETTINGS_SIGNATURE = b\"";
  for (u32 i = 0; i < kSettingsSignatureSize; i++) {
    std::snprintf(line, sizeof line, "\\x%02x", (u8)kSettingsSignature[i]);
    out += line;
  }
  out += "\"\n";
  const struct {
    const char* name;
    u32 value;
  } kNumbers[] = {
      {"PE_OFFSET_FIELD", kPeOffsetField},     {"ENTRY_POINT_FIELD", kEntryPointField},
      {"PE_HEADER_SIZE", kPeHeaderSize},       {"TEXT_BLOCK_MAX", kTextBlockMax},
      {"MAX_ENTRY_NAME", kMaxEntryName},       {"MAX_PASSWORD_LENGTH", kMaxPasswordLength},
      {"PATH_SIZE", kPathSize},
      {"SETTINGS_ENTRY_POINT_FIELD", (u32)__builtin_offsetof(StubSettingsRecord, EntryPointRva)},
  };
  for (const auto& n : kNumbers) {
    std::snprintf(line, sizeof line, "%s = %u\n", n.name, n.value);
    out += line;
  }
  out += "SET_LABEL_PREFIX = \"" SET_LABEL_PREFIX "\"\n\n";
  out += "# Control ids (1 and 2: the standard OK and Cancel buttons).\n";
  const struct {
    const char* name;
    int id;
  } kIds[] = {
      {"IDC_INTRO", IDC_INTRO},           {"IDC_OVERWRITE", IDC_OVERWRITE},
      {"IDC_BLANK", IDC_BLANK},           {"IDC_HELP_BUTTON", IDC_HELP_BUTTON},
      {"IDC_FOLDER_LABEL", IDC_FOLDER_LABEL}, {"IDC_FOLDER", IDC_FOLDER},
      {"IDC_STATUS", IDC_STATUS},         {"IDC_HIDDEN_CHECK", IDC_HIDDEN_CHECK},
      {"IDC_ABOUT", IDC_ABOUT},           {"IDC_RUN_ARCHIVER", IDC_RUN_ARCHIVER},
      {"IDC_BROWSE", IDC_BROWSE},         {"IDC_METER", IDC_METER},
      {"IDC_PASSWORD_TEXT", IDC_PASSWORD_TEXT}, {"IDC_PASSWORD", IDC_PASSWORD},
      {"IDC_YES_TO_ALL", IDC_YES_TO_ALL}, {"IDC_NO_TO_ALL", IDC_NO_TO_ALL},
  };
  for (const auto& i : kIds) {
    std::snprintf(line, sizeof line, "%s = %d\n", i.name, i.id);
    out += line;
  }
  auto idList = [&](const char* name, const ItemSpec* items, u32 count) {
    out += name;
    out += " = [";
    for (u32 i = 0; i < count; i++) {
      std::snprintf(line, sizeof line, "%s%u", i ? ", " : "", items[i].id);
      out += line;
    }
    out += "]\n";
  };
  out += "\n# The controls of each dialog template, in template order.\n";
  idList("MAIN_DIALOG_IDS", kMainItems, sizeof kMainItems / sizeof kMainItems[0]);
  idList("PASSWORD_DIALOG_IDS", kPasswordItems, sizeof kPasswordItems / sizeof kPasswordItems[0]);
  idList("OVERWRITE_DIALOG_IDS", kOverwriteItems, sizeof kOverwriteItems / sizeof kOverwriteItems[0]);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: packres CATALOGUE OUTPUT [PYTHON_FACTS]\n"
                         "  packs the message catalogue and the dialog templates into OUTPUT\n"
                         "  (normally src/container/packed_data.cpp) and writes the facts the\n"
                         "  end-to-end tests share with the stub into PYTHON_FACTS\n"
                         "  (normally tests/e2e/stub_facts.py)\n");
    return 2;
  }
  std::vector<std::string> texts = ReadCatalogue(argv[1]);
  std::vector<u8> mainTemplate = BuildTemplate(kMainDialog);
  std::vector<u8> passwordTemplate = BuildTemplate(kPasswordDialog);
  std::vector<u8> overwriteTemplate = BuildTemplate(kOverwriteDialog);

  // The unpacked message block.
  std::vector<u8> messages;
  for (u32 i = 0; i < kMessageCount; i++) {
    if (texts[i].find('\0') != std::string::npos) Fail("text " + std::to_string(i) + " holds a zero byte");
    messages.insert(messages.end(), texts[i].begin(), texts[i].end());
    messages.push_back(0);
  }
  u32 textBytes = (u32)messages.size();
  messages.insert(messages.end(), mainTemplate.begin(), mainTemplate.end());
  messages.insert(messages.end(), kTemplateTrailer, 0);
  passwordTemplate.insert(passwordTemplate.end(), kTemplateTrailer, 0);
  overwriteTemplate.insert(overwriteTemplate.end(), kTemplateTrailer, 0);

  // The work buffer must keep its two guard bytes clear of the unpacked
  // block, and start-up copies 1024 bytes from the template's offset.
  if (messages.size() > kGuardPos1)
    Fail("the texts take " + std::to_string(textBytes) + " bytes; with the main dialog template they unpack to " +
         std::to_string(messages.size()) + " bytes, but at most " + std::to_string(kGuardPos1) +
         " fit in front of the guard bytes; shorten the texts");
  if (textBytes + kMainTemplateCopy > kMessageWorkSize)
    Fail("the texts take " + std::to_string(textBytes) + " bytes; the main dialog copy of " +
         std::to_string(kMainTemplateCopy) + " bytes behind them would leave the " +
         std::to_string(kMessageWorkSize) + "-byte message table; shorten the texts");
  if (passwordTemplate.size() > kPasswordTemplateSize) Fail("the password template does not fit its buffer");
  if (overwriteTemplate.size() > kPasswordTemplateSize) Fail("the overwrite template does not fit its buffer");

  std::vector<u8> packedMessages = Deflate(messages);
  std::vector<u8> packedPassword = Deflate(passwordTemplate);
  std::vector<u8> packedOverwrite = Deflate(overwriteTemplate);
  CheckRoundTrip(packedOverwrite, overwriteTemplate, "overwrite dialog");
  CheckForbiddenSequences(packedOverwrite, "overwrite dialog");
  CheckRoundTrip(packedMessages, messages, "messages");
  CheckRoundTrip(packedPassword, passwordTemplate, "password dialog");
  CheckForbiddenSequences(packedMessages, "messages");
  CheckForbiddenSequences(packedPassword, "password dialog");

  std::string out;
  char line[512];
  out += "// Generated by tools/packres from tools/packres/catalogue.txt and the dialog\n"
         "// templates described in tools/packres/packres.cpp.  Do not edit by hand;\n"
         "// regenerate with\n"
         "//     cmake --build build/host --target regenerate-resources\n"
         "//\n";
  std::snprintf(line, sizeof line,
                "// Unpacked: %u bytes of texts, the main dialog template (%zu bytes) and\n"
                "// %u zero bytes, %zu bytes in all; the password dialog template (%zu bytes)\n"
                "// and the overwrite dialog template (%zu bytes), each with %u zero bytes.\n"
                "// Packed with zlib %s, level %d, raw DEFLATE.\n",
                textBytes, mainTemplate.size(), kTemplateTrailer, messages.size(),
                passwordTemplate.size() - kTemplateTrailer, overwriteTemplate.size() - kTemplateTrailer,
                kTemplateTrailer, zlibVersion(), kLevel);
  out += line;
  out += "#include \"packed_data.h\"\n\n";
  out += "const u8 PackedMessages[] = {\n";
  AppendBytes(out, packedMessages);
  out += "};\n";
  out += "const u32 kPackedMessagesLength = sizeof(PackedMessages);\n\n";
  out += "const u8 PackedPasswordDialog[] = {\n";
  AppendBytes(out, packedPassword);
  out += "};\n";
  out += "const u32 kPackedPasswordDialogLength = sizeof(PackedPasswordDialog);\n\n";
  out += "const u8 PackedOverwriteDialog[] = {\n";
  AppendBytes(out, packedOverwrite);
  out += "};\n";
  out += "const u32 kPackedOverwriteDialogLength = sizeof(PackedOverwriteDialog);\n";
  WriteOutput(argv[2], out);
  if (argc == 4) WriteOutput(argv[3], PythonFacts());

  std::printf("packres: %u text bytes, messages %zu -> %zu bytes, password dialog %zu -> %zu bytes\n",
              textBytes, messages.size(), packedMessages.size(), passwordTemplate.size(),
              packedPassword.size());
  return 0;
}
