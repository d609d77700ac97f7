// The resource section of a self-extractor; see resources.h.
#include "resources.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "file_io.h"
#include "platform/platform.h"
#include "rt/utf8.h"

namespace mksfx {

namespace {

const u32 kRtIcon = 3;
const u32 kLanguage = 0x0409;     // English (United States)
// 1200 is the UTF-16LE code page, the encoding Utf16 gives every text.
const u32 kCodePageUnicode = 1200;
// The high bit of a directory entry's offset marks a subdirectory; without it the offset leads to
// a data entry.
const u32 kSubdirectoryBit = 0x80000000u;
const size_t kDirectorySize = 16, kDirectoryEntrySize = 8, kDataEntrySize = 16;
const size_t kSectionHeaderSize = 40;
const u32 kSectionCharacteristics = 0x40000040;  // initialised data, readable
const u16 kPe32Magic = 0x10B, kPe32PlusMagic = 0x20B;
// Index 2 of the data directories is the resource table.
const u32 kResourceDirectoryIndex = 2;
const char kResourceSectionName[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};

// Every standard key of a version block's string table, in the order of --help.
const char* const kVersionKeys[] = {"CompanyName",      "FileDescription", "FileVersion",   "ProductName",
                                    "ProductVersion",   "LegalCopyright",  "OriginalFilename", "InternalName",
                                    "Comments",         "LegalTrademarks", "PrivateBuild",  "SpecialBuild"};

// The manifest's level attribute as the stub carries it.
const char kStubLevel[] = "asInvoker";

// Rounds up to a multiple: AlignUp(13, 8) is 16 and AlignUp(16, 8) stays 16; alignment must not be
// zero.
u32 AlignUp(u32 value, u32 alignment) { return (value + alignment - 1) / alignment * alignment; }

void Pad4(Bytes& b) {
  while (b.size() % 4) b.push_back(0);
}

void AddLe16(Bytes& b, u16 v) {
  b.push_back((u8)v);
  b.push_back((u8)(v >> 8));
}

void AddLe32(Bytes& b, u32 v) {
  for (int i = 0; i < 4; ++i) b.push_back((u8)(v >> (8 * i)));
}

// UTF-8 text as terminated UTF-16LE.
Bytes Utf16(const std::string& text, const std::string& what) {
  // A UTF-8 byte never yields more than one UTF-16 unit, so one unit per byte plus the terminator
  // is enough.
  std::vector<u16> wide(text.size() + 1);
  // An embedded NUL would end the text early, so it is refused as well.
  if (text.find('\0') != std::string::npos || Utf8ToUtf16(text.c_str(), wide.data(), (u32)wide.size()) < 0)
    Fail(what + " is not valid UTF-8");
  Bytes out;
  // Only units up to and including the first zero are kept, dropping the buffer's unused tail.
  for (u16 unit : wide) {
    AddLe16(out, unit);
    if (!unit) break;
  }
  return out;
}

// One node of a version block: header, key, value, children, each child
// starting on a 4-byte boundary; wLength counts all but trailing padding.
// Every length is a 16-bit field, so no node (the whole block last) may
// pass 65535 bytes.
Bytes VersionNode(const std::string& key, const Bytes& value, u16 valueLength, u16 type,
                  const std::vector<Bytes>& children) {
  // The six header bytes (length, value length, type) stay zero until the node's size is known.
  Bytes b(6, 0);
  Bytes k = Utf16(key, "a version key");
  b.insert(b.end(), k.begin(), k.end());
  Pad4(b);
  b.insert(b.end(), value.begin(), value.end());
  for (const Bytes& child : children) {
    Pad4(b);
    b.insert(b.end(), child.begin(), child.end());
  }
  if (b.size() > 0xFFFF)
    Fail("--version: the texts add up to more than the 65535 bytes of a version block (they are stored as "
         "UTF-16); shorten them");
  // The length is taken before any padding, which the parent adds before the next child.
  SetLe16(&b[0], (u16)b.size());
  SetLe16(&b[2], valueLength);
  SetLe16(&b[4], type);
  return b;
}

}  // namespace

bool DottedVersion(const std::string& text, u32* high, u32* low) {
  u32 parts[4] = {0, 0, 0, 0};
  size_t count = 0, pos = 0;
  for (;;) {
    size_t end = text.find('.', pos);
    std::string part = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    // Five digits keep stoul in range; a fifth part, an empty part (as in "1..2" or a trailing
    // dot) or a non-digit fails.
    if (count == 4 || part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos)
      return false;
    unsigned long value = std::stoul(part);
    if (value > 0xFFFF) return false;
    parts[count++] = (u32)value;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  *high = parts[0] << 16 | parts[1];
  *low = parts[2] << 16 | parts[3];
  return true;
}

namespace {

Bytes VersionInfo(const std::vector<std::pair<std::string, std::string>>& values) {
  u32 fileHigh = 0, fileLow = 0, productHigh = 0, productLow = 0;
  std::vector<Bytes> strings;
  for (const auto& kv : values) {
    // A version that is not dotted numbers leaves the fixed numbers unchanged, but its text is
    // still stored.
    if (kv.first == "FileVersion") DottedVersion(kv.second, &fileHigh, &fileLow);
    if (kv.first == "ProductVersion") DottedVersion(kv.second, &productHigh, &productLow);
    Bytes text = Utf16(kv.second, "--version " + kv.first);
    // A text node's value length counts UTF-16 units with the terminator: "1.0" gives 4.
    strings.push_back(VersionNode(kv.first, text, (u16)(text.size() / 2), 1, {}));
  }
  Bytes fixed;
  const u32 kFixedSignature = 0xFEEF04BD, kStructVersion = 0x00010000, kFlagsMask = 0x3F;
  const u32 kOsNtWindows32 = 0x00040004, kTypeApplication = 1;
  // Thirteen dwords, 52 bytes: signature, structure version, file and product versions, flags
  // mask, flags 0, OS, type, then subtype and the two date words as 0.
  for (u32 v : {kFixedSignature, kStructVersion, fileHigh, fileLow, productHigh, productLow, kFlagsMask, 0u,
                kOsNtWindows32, kTypeApplication, 0u, 0u, 0u})
    AddLe32(fixed, v);
  Bytes translation;
  AddLe16(translation, (u16)kLanguage);
  AddLe16(translation, (u16)kCodePageUnicode);
  char tableKey[9];
  // The table's key is the language and code page in hex: 0x0409 and 1200 (0x04B0) give
  // "040904B0".
  std::snprintf(tableKey, sizeof tableKey, "%04X%04X", kLanguage, kCodePageUnicode);
  Bytes table = VersionNode(tableKey, {}, 0, 1, strings);
  Bytes stringInfo = VersionNode("StringFileInfo", {}, 0, 1, {table});
  // Translation is binary (type 0), so its value length counts bytes, not units.
  Bytes var = VersionNode("Translation", translation, (u16)translation.size(), 0, {});
  Bytes varInfo = VersionNode("VarFileInfo", {}, 0, 1, {var});
  return VersionNode("VS_VERSION_INFO", fixed, (u16)fixed.size(), 0, {stringInfo, varInfo});
}

struct IconImage {
  // Width, height, colour count, reserved, planes, bit count and data size; the 4-byte offset that
  // follows in the file is not kept.
  Bytes entry;  // the 12 leading bytes of the icon directory entry
  Bytes data;
};

std::vector<IconImage> ReadIcon(const std::string& path) {
  Bytes file = ReadWholeFile(path, "icon");
  const std::string what = "icon '" + path + "'";
  // An .ico starts with reserved 0, type 1 and a nonzero image count.
  if (file.size() < 6 || ReadLe16(&file[0]) != 0 || ReadLe16(&file[2]) != 1 || ReadLe16(&file[4]) == 0)
    Fail(what + " is not an .ico file (no icon directory)");
  u16 count = ReadLe16(&file[4]);
  if (6 + (size_t)count * 16 > file.size()) Fail(what + " is truncated: its directory lists " +
                                                 std::to_string(count) + " images");
  std::vector<IconImage> images;
  for (u16 i = 0; i < count; ++i) {
    const u8* e = &file[6 + (size_t)i * 16];
    // Read as u64 so that offset + size cannot wrap before the bounds check.
    u64 size = ReadLe32(e + 8), offset = ReadLe32(e + 12);
    if (size == 0 || offset + size > file.size())
      Fail(what + " is damaged: image " + std::to_string(i + 1) + " lies outside the file");
    images.push_back(IconImage{Bytes(e, e + 12), Bytes(file.begin() + offset, file.begin() + offset + size)});
  }
  return images;
}

struct Leaf {
  u32 type, id;
  Bytes data;
};

// The resource tree of three levels with the data behind it; RVAs of the
// data count from sectionRva.
Bytes BuildTree(std::vector<Leaf> leaves, u32 sectionRva) {
  // Ids are listed in ascending order in each directory, so leaves are sorted by type, then by id.
  std::sort(leaves.begin(), leaves.end(),
            [](const Leaf& a, const Leaf& b) { return a.type != b.type ? a.type < b.type : a.id < b.id; });
  std::map<u32, std::vector<size_t>> byType;
  for (size_t i = 0; i < leaves.size(); ++i) byType[leaves[i].type].push_back(i);

  const size_t root = 0;
  // Offsets are planned first: root, one directory per type, one language directory per leaf, the
  // data entries, then the data at 8-byte boundaries. One manifest leaf gives a type directory at
  // 24, a language directory at 48, its data entry at 72 and its data at 88.
  size_t pos = kDirectorySize + kDirectoryEntrySize * byType.size();
  std::map<u32, size_t> typeDir;
  for (const auto& t : byType) {
    typeDir[t.first] = pos;
    pos += kDirectorySize + kDirectoryEntrySize * t.second.size();
  }
  std::vector<size_t> languageDir(leaves.size()), dataEntry(leaves.size()), dataAt(leaves.size());
  for (size_t i = 0; i < leaves.size(); ++i) {
    languageDir[i] = pos;
    pos += kDirectorySize + kDirectoryEntrySize;
  }
  for (size_t i = 0; i < leaves.size(); ++i) {
    dataEntry[i] = pos;
    pos += kDataEntrySize;
  }
  for (size_t i = 0; i < leaves.size(); ++i) {
    pos = AlignUp((u32)pos, 8);
    dataAt[i] = pos;
    pos += leaves[i].data.size();
  }

  Bytes b(pos, 0);
  // Only the id-entry count at offset 14 is written; every other header field stays zero.
  auto directory = [&](size_t at, size_t idEntries) { SetLe16(&b[at + 14], (u16)idEntries); };
  auto entry = [&](size_t at, u32 id, u32 target) {
    SetLe32(&b[at], id);
    SetLe32(&b[at + 4], target);
  };
  directory(root, byType.size());
  size_t slot = root + kDirectorySize;
  for (const auto& t : byType) {
    // Subdirectory offsets count from the start of the section and carry the high bit; the
    // language entry's data-entry offset does not.
    entry(slot, t.first, kSubdirectoryBit | (u32)typeDir[t.first]);
    slot += kDirectoryEntrySize;
    directory(typeDir[t.first], t.second.size());
    size_t idSlot = typeDir[t.first] + kDirectorySize;
    for (size_t i : t.second) {
      entry(idSlot, leaves[i].id, kSubdirectoryBit | (u32)languageDir[i]);
      idSlot += kDirectoryEntrySize;
      directory(languageDir[i], 1);
      entry(languageDir[i] + kDirectorySize, kLanguage, (u32)dataEntry[i]);
      // A data entry holds an address, not a section offset, so the section's RVA is added.
      SetLe32(&b[dataEntry[i]], sectionRva + (u32)dataAt[i]);
      SetLe32(&b[dataEntry[i] + 4], (u32)leaves[i].data.size());
      std::copy(leaves[i].data.begin(), leaves[i].data.end(), b.begin() + dataAt[i]);
    }
  }
  return b;
}

struct PeLayout {
  size_t optional = 0;      // file offset of the optional header
  size_t dataDirectories = 0;
  size_t sectionTable = 0;
  u16 sectionCount = 0;
};

PeLayout ReadLayout(const Bytes& image) {
  PeLayout l;
  if (image.size() < 64) Fail("the stub has no executable header");
  size_t pe = ReadLe32(&image[60]);
  // 24 skips the signature (4) and the file header (20); 2 more covers the magic.
  if (pe + 24 + 2 > image.size()) Fail("the stub has no PE header");
  l.optional = pe + 24;
  u16 magic = ReadLe16(&image[l.optional]);
  if (magic != kPe32Magic && magic != kPe32PlusMagic) Fail("the stub has an unknown optional header");
  // NumberOfRvaAndSizes lies at 92 in PE32 and at 108 in PE32+, whose image base and stack and
  // heap sizes are wider.
  size_t countField = l.optional + (magic == kPe32PlusMagic ? 108 : 92);
  l.dataDirectories = countField + 4;
  // All 16 directories must lie inside the image, and at least three must be listed so that index
  // 2 exists.
  if (l.dataDirectories + 16 * 8 > image.size() || ReadLe32(&image[countField]) <= kResourceDirectoryIndex)
    Fail("the stub has no resource directory entry");
  l.sectionCount = ReadLe16(&image[pe + 6]);
  // The section table follows the optional header, whose size is the word at pe+20.
  l.sectionTable = l.optional + ReadLe16(&image[pe + 20]);
  if (l.sectionCount == 0 || l.sectionTable + (size_t)l.sectionCount * kSectionHeaderSize > image.size())
    Fail("the stub has a damaged section table");
  return l;
}

}  // namespace

bool ReadResource(const Bytes& image, u32 type, Bytes* data) {
  PeLayout l = ReadLayout(image);
  u32 rva = ReadLe32(&image[l.dataDirectories + 8 * kResourceDirectoryIndex]);
  auto fileOffset = [&](u32 address) -> size_t {
    for (u16 s = 0; s < l.sectionCount; ++s) {
      const u8* h = &image[l.sectionTable + s * kSectionHeaderSize];
      u32 va = ReadLe32(h + 12), raw = ReadLe32(h + 16), pointer = ReadLe32(h + 20);
      // An address maps through the section whose raw data covers it; one in a section's uncovered
      // virtual tail maps nowhere.
      if (address >= va && address - va < raw) return pointer + (address - va);
    }
    return SIZE_MAX;
  };
  size_t base = rva ? fileOffset(rva) : SIZE_MAX;
  // Follows the first entry whose id is `id` (or the first entry) one level
  // down; SIZE_MAX when there is none.
  auto down = [&](size_t dir, u32 id, bool any) -> size_t {
    if (dir == SIZE_MAX || base + dir + kDirectorySize > image.size()) return SIZE_MAX;
    const u8* d = &image[base + dir];
    // Named and id entries are counted together; with `any`, the first entry is taken whichever
    // kind it is.
    size_t n = (size_t)ReadLe16(d + 12) + ReadLe16(d + 14);
    for (size_t i = 0; i < n; ++i) {
      size_t at = base + dir + kDirectorySize + i * kDirectoryEntrySize;
      if (at + kDirectoryEntrySize > image.size()) break;
      if (any || ReadLe32(&image[at]) == id) return ReadLe32(&image[at + 4]) & ~kSubdirectoryBit;
    }
    return SIZE_MAX;
  };
  if (base == SIZE_MAX) return false;
  // Type, then first id, then first language, leading to the data entry's offset within the
  // section.
  size_t entry = down(down(down(0, type, false), 1, true), 0, true);
  if (entry == SIZE_MAX || base + entry + kDataEntrySize > image.size()) return false;
  u32 dataRva = ReadLe32(&image[base + entry]), size = ReadLe32(&image[base + entry + 4]);
  size_t at = fileOffset(dataRva);
  if (at == SIZE_MAX || at + size > image.size()) return false;
  data->assign(image.begin() + at, image.begin() + at + size);
  return true;
}

std::vector<std::pair<std::string, std::string>> ReadVersionTexts(const Bytes& block) {
  // Each text is a node (VersionNode) whose key is one of kVersionKeys and
  // whose value, on the next 4-byte boundary, is terminated UTF-16.
  std::vector<std::pair<std::string, std::string>> texts;
  for (const char* key : kVersionKeys) {
    Bytes k = Utf16(key, "a version key");
    // Scans in steps of 2 for the key in UTF-16, preceded by type 1 (text); the first match wins,
    // and a key not found is left out.
    for (size_t at = 6; at + k.size() <= block.size(); at += 2) {
      if (!std::equal(k.begin(), k.end(), block.begin() + at) || ReadLe16(&block[at - 2]) != 1) continue;
      std::vector<u16> value;
      // The value starts on the next 4-byte boundary after key and terminator and ends at the
      // first zero unit or the block's end.
      for (size_t v = AlignUp((u32)(at + k.size()), 4); v + 2 <= block.size() && ReadLe16(&block[v]); v += 2)
        value.push_back(ReadLe16(&block[v]));
      value.push_back(0);
      // Three UTF-8 bytes per unit suffice: one unit gives at most three bytes, and a surrogate
      // pair gives four.
      std::string text(value.size() * 3, '\0');
      if (!Utf16ToUtf8(value.data(), &text[0], (u32)text.size())) text = "?";
      // c_str stops at the converted terminator, dropping the rest of the buffer.
      texts.emplace_back(key, text.c_str());
      break;
    }
  }
  return texts;
}

bool IsVersionKey(const std::string& key) {
  for (const char* k : kVersionKeys)
    if (key == k) return true;
  return false;
}

std::string VersionKeyList() {
  std::string list;
  for (const char* k : kVersionKeys) list += std::string(list.empty() ? "" : ", ") + k;
  return list;
}

const char* const kExecutionLevels[] = {"asInvoker", "highestAvailable", "requireAdministrator"};

bool IsExecutionLevel(const std::string& level) {
  for (const char* l : kExecutionLevels)
    if (level == l) return true;
  return false;
}

bool NeedsResourceSection(const ResourceOptions& o) {
  // asInvoker is the stub's own level, so asking for it alone needs no new section.
  return !o.iconPath.empty() || !o.version.empty() || (!o.executionLevel.empty() && o.executionLevel != kStubLevel) ||
         !o.texts.empty();
}

void AddResourceSection(Bytes& image, const ResourceOptions& o) {
  // The texts are judged before the stub.
  Bytes version = o.version.empty() ? Bytes() : VersionInfo(o.version);
  PeLayout l = ReadLayout(image);
  Bytes stubManifest;
  if (!ReadResource(image, kRtManifest, &stubManifest)) Fail("the stub carries no manifest resource to build on");
  std::string manifest(stubManifest.begin(), stubManifest.end());
  if (!o.executionLevel.empty() && o.executionLevel != kStubLevel) {
    const std::string invoker = std::string("\"") + kStubLevel + "\"";
    // Only the first quoted "asInvoker" in the manifest is replaced.
    size_t at = manifest.find(invoker);
    if (at == std::string::npos) Fail("the stub's manifest names no asInvoker level to change");
    manifest.replace(at, invoker.size(), "\"" + o.executionLevel + "\"");
  }

  std::vector<Leaf> leaves;
  leaves.push_back(Leaf{kRtManifest, 1, Bytes(manifest.begin(), manifest.end())});
  if (!o.iconPath.empty()) {
    std::vector<IconImage> images = ReadIcon(o.iconPath);
    // Group directory: reserved 0, type 1 and the count, then each image's 12 entry bytes and its
    // icon id, 14 bytes per image.
    Bytes group;
    AddLe16(group, 0);
    AddLe16(group, 1);
    AddLe16(group, (u16)images.size());
    for (size_t i = 0; i < images.size(); ++i) {
      leaves.push_back(Leaf{kRtIcon, (u32)(i + 1), images[i].data});
      group.insert(group.end(), images[i].entry.begin(), images[i].entry.end());
      AddLe16(group, (u16)(i + 1));
    }
    leaves.push_back(Leaf{kRtGroupIcon, 1, group});
  }
  if (!o.version.empty()) leaves.push_back(Leaf{kRtVersion, 1, version});
  if (!o.texts.empty()) leaves.push_back(Leaf{kRtRcData, kTextsResourceId, o.texts});

  // The new tree takes the place of the stub's own .rsrc, its last section:
  // same address, raw data from the same file offset on, of any size.
  const size_t opt = l.optional;
  // SectionAlignment and FileAlignment are at 32 and 36 in both PE32 and PE32+.
  u32 sectionAlignment = ReadLe32(&image[opt + 32]), fileAlignment = ReadLe32(&image[opt + 36]);
  if (sectionAlignment == 0 || fileAlignment == 0) Fail("the stub has no section or file alignment");
  u8* h = &image[l.sectionTable + (size_t)(l.sectionCount - 1) * kSectionHeaderSize];
  if (std::memcmp(h, kResourceSectionName, sizeof kResourceSectionName) != 0)
    Fail("the stub's last section is not .rsrc");
  u32 rva = ReadLe32(h + 12), oldRawSize = ReadLe32(h + 16), rawPointer = ReadLe32(h + 20);
  // .rsrc must end the file so that it can grow or shrink without moving any other section's raw
  // data.
  if ((u64)rawPointer + oldRawSize != image.size()) Fail("the stub's .rsrc does not end the file");
  if (rawPointer % fileAlignment) Fail("the stub's .rsrc is not aligned in the file");

  Bytes tree = BuildTree(leaves, rva);
  // The raw size is rounded up to FileAlignment: a 1000-byte tree with alignment 512 takes 1024
  // bytes.
  u32 rawSize = AlignUp((u32)tree.size(), fileAlignment);
  SetLe32(h + 8, (u32)tree.size());
  SetLe32(h + 16, rawSize);
  SetLe32(h + 36, kSectionCharacteristics);
  // SizeOfImage ends with .rsrc, the last section: rva 0x5000, tree 0x300 and alignment 0x1000
  // give 0x6000.
  SetLe32(&image[opt + 56], AlignUp(rva + (u32)tree.size(), sectionAlignment));             // SizeOfImage
  // The initialised-data size changes by the difference between the new and old raw sizes.
  SetLe32(&image[opt + 8], ReadLe32(&image[opt + 8]) - oldRawSize + rawSize);               // SizeOfInitializedData
  SetLe32(&image[l.dataDirectories + 8 * kResourceDirectoryIndex], rva);
  SetLe32(&image[l.dataDirectories + 8 * kResourceDirectoryIndex + 4], (u32)tree.size());
  // The old raw data is cut off and the zero-padded tree appended in its place.
  image.resize(rawPointer);
  tree.resize(rawSize, 0);
  image.insert(image.end(), tree.begin(), tree.end());
}

}  // namespace mksfx
