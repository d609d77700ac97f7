// --show: prints the settings record and the text block of a finished
// self-extractor, and checks what the stub itself checks at start-up (the
// self-check CRC, the entry point, the end record's position) and the PE
// checksum, so that a broken file can be told apart from a good one without
// Windows.  The builder's notes name the stub it was built from (compared
// with the stub this mksfx uses by default) and what --exclude left out.
//
// The record is searched in the first bytes of the file (the stub is tens
// of kilobytes), then the region up to ArchiveStart is read; the checksum
// reads the whole file.
#include "show.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "container/settings.h"
#include "file_io.h"
#include "pe_checksum.h"
#include "resources.h"
#include "stub_image.h"
#include "stub_location.h"
#include "text_block.h"
#include "texts.h"

namespace mksfx {

namespace {

// How far into the file the settings record is looked for.
const u64 kRecordSearchLimit = 16u << 20;

struct FlagName {
  u32 bit;
  const char* name;
};
const FlagName kFlagNames[] = {
    {SFXF_OVERWRITE, "SFXF_OVERWRITE"},
    {SFXF_PAYLOAD_CRC, "SFXF_PAYLOAD_CRC"},
    {SFXF_CAPTION, "SFXF_CAPTION"},
    {SFXF_PASSWORD, "SFXF_PASSWORD"},
    {SFXF_AUTO, "SFXF_AUTO"},
    {SFXF_CRC_SKIP_HEADERS, "SFXF_CRC_SKIP_HEADERS"},
    {SFXF_SPANNED, "SFXF_SPANNED"},
    {SFXF_SPANNED_EXE, "SFXF_SPANNED_EXE"},
    {SFXF_TITLE, "SFXF_TITLE"},
    {SFXF_STARTMSG_ASK, "SFXF_STARTMSG_ASK"},
    {SFXF_STARTMSG_OKCANCEL, "SFXF_STARTMSG_OKCANCEL"},
    {SFXF_RUN, "SFXF_RUN"},
    {SFXF_TEMP, "SFXF_TEMP"},
    {SFXF_EXPAND_FOLDER, "SFXF_EXPAND_FOLDER"},
    {SFXF_LARGE, "SFXF_LARGE"},
    {SFXF_NO_ARCHIVER_BUTTON, "SFXF_NO_ARCHIVER_BUTTON"},
    {SFXF_RUN_HIDDEN, "SFXF_RUN_HIDDEN"},
    {SFXF_LAND_EACH, "SFXF_LAND_EACH"},
    {SFXF_UTF8_TEXTS, "SFXF_UTF8_TEXTS"},
};

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c == '"' || c == '\\') out += std::string("\\") + (char)c;
    else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else out += (char)c;
  }
  return out + "\"";
}

// The certificate table of a signed image: the Security data directory
// (index 4) holds a file offset and a size, not an address.
struct Certificate {
  bool present = false;
  u32 offset = 0, size = 0;
};

Certificate FindCertificate(const Bytes& head) {
  Certificate c;
  if (head.size() < kPeOffsetField + 4) return c;
  u64 pe = ReadLe32(&head[kPeOffsetField]);
  u64 optional = pe + 24;
  if (optional + 2 > head.size()) return c;
  u16 magic = ReadLe16(&head[optional]);
  u64 countField = optional + (magic == 0x20B ? 108 : 92);
  if (magic != 0x10B && magic != 0x20B) return c;
  if (countField + 4 > head.size() || ReadLe32(&head[countField]) <= 4) return c;
  u64 entry = countField + 4 + 4 * 8;
  if (entry + 8 > head.size()) return c;
  c.offset = ReadLe32(&head[entry]);
  c.size = ReadLe32(&head[entry + 4]);
  c.present = c.size != 0;
  return c;
}

}  // namespace

std::string FlagNames(u32 flags) {
  std::string out;
  u32 rest = flags;
  for (const FlagName& f : kFlagNames) {
    if (flags & f.bit) {
      out += std::string(out.empty() ? "" : " ") + f.name;
      rest &= ~f.bit;
    }
  }
  if (rest) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", rest);
    out += std::string(out.empty() ? "" : " ") + buf;
  }
  return out.empty() ? "none" : out;
}

// The texts block: the languages stored, and every text that is not the
// built-in one of its language (the texts of --texts).  The row for any
// language holds English with the file's own texts, or with --language
// the texts of that language: the built-in language it matches best.
void ShowTexts(const Bytes& image) {
  std::vector<StoredLanguage> rows;
  try {
    Bytes block;
    if (ReadResource(image, kRtRcData, &block)) rows = ReadTextsBlock(block);
  } catch (const BuildError& e) {
    std::printf("  Languages           BAD: %s\n", e.what());
    return;
  }
  if (rows.empty()) {
    std::printf("  Languages           English only (the stub's own texts)\n");
    return;
  }
  const TextSections& builtIn = BuiltInTexts();
  auto builtInText = [&](const std::string& code, const std::string& key) {
    const TextKey* k = FindTextKey(key);
    if (code == "en" || !k) return k ? EnglishText(*k) : std::string();
    auto section = builtIn.find(code);
    if (section == builtIn.end()) return EnglishText(*k);
    auto text = section->second.find(key);
    return text == section->second.end() ? EnglishText(*k) : text->second;
  };
  std::string list;
  // Each replaced text with the languages that have it; one that every
  // row has is shown once, as [all].
  std::vector<std::pair<std::string, std::vector<std::string>>> replaced;
  auto add = [&](const std::string& text, const std::string& code) {
    for (auto& r : replaced)
      if (r.first == text) return r.second.push_back(code);
    replaced.push_back({text, {code}});
  };
  for (const StoredLanguage& row : rows) {
    std::string code;
    for (const Language& l : Languages())
      if (row.id && l.id == row.id) code = l.code;
    if (row.id && code.empty()) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "0x%04X", row.id);
      code = buf;
    }
    std::string label = code;
    if (!row.id) {
      size_t best = 0;
      code = "en";
      for (const Language& l : Languages()) {
        size_t same = 0;
        for (const auto& t : row.texts) same += t.second == builtInText(l.code, t.first);
        if (same > best) best = same, code = l.code;
      }
      label = "any other: " + code;
    }
    list += (list.empty() ? "" : ", ") + label;
    for (const auto& t : row.texts)
      if (t.second != builtInText(code, t.first)) add(t.first + " " + Quoted(t.second), code);
  }
  std::printf("  Languages           %s\n", list.c_str());
  if (replaced.empty()) std::printf("  Replaced texts      none\n");
  for (const auto& r : replaced) {
    std::string codes;
    for (const std::string& c : r.second) codes += (codes.empty() ? "" : ",") + c;
    if (r.second.size() == rows.size()) codes = "all";
    std::printf("  Replaced text       [%s] %s\n", codes.c_str(), r.first.c_str());
  }
}

// The resources the builder adds: icon, version texts, elevation.
void ShowResources(const Bytes& image) {
  Bytes group, version, manifest;
  try {
    ReadResource(image, kRtGroupIcon, &group);
    ReadResource(image, kRtVersion, &version);
    ReadResource(image, kRtManifest, &manifest);
  } catch (const BuildError& e) {
    std::printf("  Resources           BAD: %s\n", e.what());
    return;
  }
  // An icon group: reserved, type, count, then 14 bytes per image that
  // start with its width and height (0 stands for 256).
  std::string icon = "none";
  if (group.size() >= 6) {
    u16 count = ReadLe16(&group[4]);
    icon = std::to_string(count) + (count == 1 ? " image" : " images");
    for (size_t i = 0; i < count && 6 + i * 14 + 2 <= group.size(); ++i) {
      int w = group[6 + i * 14] ? group[6 + i * 14] : 256, h = group[7 + i * 14] ? group[7 + i * 14] : 256;
      icon += (i ? ", " : " (") + std::to_string(w) + "x" + std::to_string(h);
      if (i + 1 == count) icon += ")";
    }
  }
  std::printf("  Icon                %s\n", icon.c_str());
  auto texts = ReadVersionTexts(version);
  if (texts.empty()) std::printf("  Version texts       none\n");
  for (const auto& kv : texts) std::printf("  Version %-11s %s\n", kv.first.c_str(), Quoted(kv.second).c_str());
  std::string level = "unknown (no manifest)";
  std::string text(manifest.begin(), manifest.end());
  for (const char* name : {"asInvoker", "highestAvailable", "requireAdministrator"})
    if (text.find(std::string("level=\"") + name + "\"") != std::string::npos) level = name;
  std::printf("  Execution level     %s\n", level.c_str());
}

// Which builder and stub made the file, from the builder's notes, and what
// was left out.
void ShowNotes(const std::string& field, const Bytes& head) {
  BuilderNotes notes;
  if (!ParseNotes(field, &notes)) {
    // Files of earlier builds carry no notes; the machine is in the header.
    std::printf("  Stub                %s (not recorded: built by an earlier mksfx)\n", StubMachine(head).c_str());
    return;
  }
  std::printf("  Built by            %s\n", notes.builder.c_str());
  std::string which = "not this mksfx's default stub";
  std::string defaultStub = FindDefaultStub();
  if (defaultStub.empty()) which = "this mksfx has no default stub to compare";
  else {
    try {
      if (StubIdentity(ReadWholeFile(defaultStub, "stub")) == notes.stub) which = "the default stub: " + defaultStub;
    } catch (const BuildError&) {
      which = "the default stub " + defaultStub + " cannot be read";
    }
  }
  std::printf("  Stub                %s (%s)\n", notes.stub.c_str(), which.c_str());
  std::printf("  Left out            %llu %s, %llu %s (--exclude)\n", (unsigned long long)notes.excludedFiles,
              notes.excludedFiles == 1 ? "file" : "files", (unsigned long long)notes.excludedFolders,
              notes.excludedFolders == 1 ? "folder" : "folders");
}

// What the program started after unzipping gets, from the flags.
std::string RunOptions(u32 flags) {
  std::string out = "waited for with -auto, -silent and --temp; ";
  out += (flags & SFXF_TEMP) ? "from a temporary folder, removed afterwards" : "from the unzip folder";
  if (flags & SFXF_RUN_HIDDEN) out += "; without a window (--run-hidden)";
  return out;
}

void ShowSelfExtractor(const std::string& path) {
  InputFile in(path, "file");
  Bytes head = in.ReadAt(0, std::min(in.Size(), kRecordSearchLimit));
  size_t rec = 0;
  if (!FindSettingsRecord(head, head.size(), &rec) || rec + sizeof(StubSettingsRecord) > head.size())
    Fail("'" + path + "' holds no settings record: it is not an Ambrel self-extractor or stub");
  const u8* r = &head[rec];
  u32 stubCrc = ReadLe32(r + offsetof(StubSettingsRecord, StubCrc));
  u32 archiveStart = ReadLe32(r + offsetof(StubSettingsRecord, ArchiveStart));
  u32 textOffset = ReadLe32(r + offsetof(StubSettingsRecord, TextBlockOffset));
  u32 flags = ReadLe32(r + offsetof(StubSettingsRecord, Flags));
  // With SFXF_LARGE the record holds the high words of both values.
  const bool large = (flags & SFXF_LARGE) != 0;
  u64 endOffset = ReadLe32(r + offsetof(StubSettingsRecord, EndRecordOffset)) |
                  (large ? (u64)ReadLe32(r + offsetof(StubSettingsRecord, EndRecordOffsetHigh)) << 32 : 0);
  u64 total = ReadLe32(r + offsetof(StubSettingsRecord, TotalUncompressed)) |
              (large ? (u64)ReadLe32(r + offsetof(StubSettingsRecord, TotalUncompressedHigh)) << 32 : 0);
  u16 complete = ReadLe16(r + offsetof(StubSettingsRecord, CompleteMarker));
  u32 entryPoint = ReadLe32(r + offsetof(StubSettingsRecord, EntryPointRva));

  std::printf("%s\n", path.c_str());
  std::printf("  Settings record at  %zu\n", rec);

  // The same checks the stub makes at start-up, as far as the file allows.
  std::string crcNote = "no self-check";
  Bytes region;
  bool regionOk = archiveStart > 0 && archiveStart <= in.Size();
  if (regionOk) region = in.ReadAt(0, archiveStart);
  if (stubCrc != 0) {
    size_t start = 0;
    if (flags & SFXF_CRC_SKIP_HEADERS) {
      u32 pe = region.size() >= kPeOffsetField + 4 ? ReadLe32(&region[kPeOffsetField]) : 0xFFFFFFFF;
      start = (u64)pe + kHeadersSpan <= region.size() ? pe + kHeadersSpan : region.size() + 1;
    }
    if (!regionOk || start > region.size()) crcNote = "BAD: the checked region lies outside the file";
    else {
      u32 actual = StubRegionCrc(region, rec, start, region.size());
      // Over the headers, the self-check counts the PE checksum as zero;
      // files of earlier builds counted it as it stood.
      u64 field;
      if (actual != stubCrc && start == 0 && PeChecksumField(region, &field)) {
        Bytes zeroed = region;
        SetLe32(&zeroed[field], 0);
        actual = StubRegionCrc(zeroed, rec, start, zeroed.size());
      }
      char buf[64];
      std::snprintf(buf, sizeof buf, "BAD: the file gives 0x%08X", actual);
      crcNote = actual == stubCrc ? "matches the file" : buf;
    }
  }
  std::string entryNote = "BAD: no PE header";
  if (head.size() >= kPeOffsetField + 4) {
    u64 pe = ReadLe32(&head[kPeOffsetField]);
    if (pe + kEntryPointOffset + 4 <= head.size())
      entryNote = ReadLe32(&head[pe + kEntryPointOffset]) == entryPoint ? "matches the header"
                                                                         : "BAD: differs from the header";
  }
  std::string endNote = "not recorded";
  if (flags & SFXF_SPANNED) endNote = "not checked in a spanned set";
  else if (endOffset != 0) {
    bool ok = endOffset + 4 <= in.Size() && ReadLe32(&in.ReadAt(endOffset, 4)[0]) == kEndRecordSig;
    endNote = ok ? "end record found there" : "BAD: no end record there";
  }

  std::string checksumNote = "BAD: no PE header";
  u64 field;
  u32 written = 0;
  if (PeChecksumField(head, &field)) {
    written = ReadLe32(&head[field]);
    u32 actual = FileChecksum(path, field);
    char buf[64];
    std::snprintf(buf, sizeof buf, "BAD: the file gives 0x%08X", actual);
    checksumNote = actual == written ? "matches the file" : buf;
  }

  Certificate cert = FindCertificate(head);
  std::string signNote = "not signed";
  if (cert.present) {
    char buf[160];
    bool behind = (u64)cert.offset >= archiveStart && (u64)cert.offset + cert.size <= in.Size() &&
                  (endOffset == 0 || cert.offset > endOffset);
    std::snprintf(buf, sizeof buf, "signed: certificate table at %u, %u bytes%s", cert.offset, cert.size,
                  behind ? " behind the archive" : " (BAD: not behind the archive)");
    signNote = buf;
    if (stubCrc != 0 && !(flags & SFXF_CRC_SKIP_HEADERS) && crcNote != "matches the file")
      crcNote += "; the self-check covers the headers, which signing changed: rebuild without --crc-whole-file";
  }

  std::printf("  StubCrc             0x%08X (%s)\n", stubCrc, crcNote.c_str());
  std::printf("  ArchiveStart        %u\n", archiveStart);
  std::printf("  TextBlockOffset     %u\n", textOffset);
  std::printf("  EndRecordOffset     %llu (%s)\n", (unsigned long long)endOffset, endNote.c_str());
  std::printf("  TotalUncompressed   %llu\n", (unsigned long long)total);
  std::printf("  Flags               0x%08X %s\n", flags, FlagNames(flags).c_str());
  if (flags & SFXF_PAYLOAD_CRC)
    std::printf("  PayloadCrc          0x%08X\n", ReadLe32(r + offsetof(StubSettingsRecord, PayloadCrc)));
  std::printf("  CompleteMarker      %u\n", complete);
  std::printf("  EntryPointRva       0x%08X (%s)\n", entryPoint, entryNote.c_str());
  std::printf("  PE checksum         0x%08X (%s)\n", written, checksumNote.c_str());
  std::printf("  Signature           %s\n", signNote.c_str());
  ShowResources(regionOk ? region : head);
  ShowTexts(regionOk ? region : head);

  if (textOffset == 0) {
    std::printf("  Text block          none\n");
    ShowNotes("", head);
    return;
  }
  if (!regionOk || textOffset > archiveStart || archiveStart - textOffset > kMaxTextBlock) {
    std::printf("  Text block          BAD: from %u to %u is not a text block\n", textOffset, archiveStart);
    ShowNotes("", head);
    return;
  }
  Bytes block(region.begin() + textOffset, region.end());
  TextFields f;
  if (!ParseTextBlock(block, &f)) {
    std::printf("  Text block          BAD: fewer than five terminated fields\n");
    ShowNotes("", head);
    return;
  }
  // Without the mark the texts are in the ANSI code page of the system
  // that runs the file; their bytes are printed as they are.
  std::printf("  Text block          %zu bytes, %s\n", block.size(),
              (flags & SFXF_UTF8_TEXTS) ? "UTF-8" : "ANSI code page (no SFXF_UTF8_TEXTS)");
  std::printf("  DefaultFolder       %s\n", Quoted(f.defaultFolder).c_str());
  if (flags & SFXF_RUN) {
    std::printf("  Run                 %s\n", Quoted(f.reserved).c_str());
    std::printf("  Run options         %s\n", RunOptions(flags).c_str());
  } else if (!f.reserved.empty()) std::printf("  Reserved            %s\n", Quoted(f.reserved).c_str());
  std::printf("  StartupMessage      %s\n", Quoted(f.startupMessage).c_str());
  std::printf("  Caption             %s%s\n", Quoted(f.caption).c_str(),
              (flags & SFXF_CAPTION) ? "" : " (unused: SFXF_CAPTION is clear)");
  std::printf("  InfoText            %s\n", Quoted(f.info).c_str());
  ShowNotes(f.notes, head);
}

}  // namespace mksfx
