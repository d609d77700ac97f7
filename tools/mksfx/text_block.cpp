// The text block; see text_block.h.
#include "text_block.h"

#include <cstdlib>
#include <sstream>
#include <vector>

#include "rt/utf8.h"

namespace mksfx {

namespace {

// Takes the worst case: every field at its limit, with every character and every terminator
// counted at kUtf8CharMax bytes, so any texts that pass CheckText make a block within
// kMaxTextBlock.
static_assert((kMaxDefaultFolder + kMaxRunCommand + kMaxStartupMessage + kMaxCaption + kMaxInfoText + kTextFieldCount) *
                      kUtf8CharMax <=
                  kMaxTextBlock,
              "fields within their limits always make a block the self-extractor reads");

const char kNotesHeader[] = "mksfx-notes 1";

}  // namespace

long CountCharacters(const std::string& text) {
  std::vector<u16> wide(text.size() + 1);
  // The conversion only validates the text. A buffer of one UTF-16 unit per byte, plus one, is
  // enough, because no character takes more UTF-16 units than UTF-8 bytes.
  if (Utf8ToUtf16(text.c_str(), wide.data(), (u32)wide.size()) < 0) return -1;
  long count = 0;
  // Counts every byte that is not a continuation byte (10xxxxxx). So "é" (C3 A9) counts 1, and
  // "日本" (6 bytes) counts 2.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

void CheckText(const std::string& text, size_t limit, const std::string& option) {
  // A NUL would end the field early in the NUL-separated block, so it is refused before counting.
  if (text.find('\0') != std::string::npos) Fail(option + " cannot hold a NUL byte");
  long count = CountCharacters(text);
  if (count < 0) Fail(option + " is not valid UTF-8 (texts are stored as UTF-8; give them in a UTF-8 locale)");
  if ((size_t)count > limit)
    Fail(option + " is " + std::to_string(count) + " characters long; the limit is " + std::to_string(limit) +
         " characters");
}

Bytes BuildTextBlock(const TextFields& f) {
  CheckText(f.defaultFolder, kMaxDefaultFolder, "--default-folder");
  CheckText(f.reserved, kMaxRunCommand, "--run");
  CheckText(f.startupMessage, kMaxStartupMessage, "--startup-message");
  CheckText(f.caption, kMaxCaption, "--caption");
  CheckText(f.info, kMaxInfoText, "--info");
  Bytes block;
  // Fields are written in the order the stub reads them, each followed by its NUL, so an empty
  // field is a single zero byte.
  for (const std::string* field : {&f.defaultFolder, &f.reserved, &f.startupMessage, &f.caption, &f.info}) {
    PutBytes(block, field->data(), field->size());
    block.push_back(0);
  }
  // The notes are dropped without a message when they are empty, hold a NUL, or would push the
  // block (their terminator included) past kMaxTextBlock.
  if (!f.notes.empty() && f.notes.find('\0') == std::string::npos &&
      block.size() + f.notes.size() + 1 <= kMaxTextBlock) {
    PutBytes(block, f.notes.data(), f.notes.size());
    block.push_back(0);
  }
  return block;
}

std::string FormatNotes(const BuilderNotes& n) {
  std::string text = std::string(kNotesHeader) + "\nbuilder=" + n.builder + "\nstub=" + n.stub + "\n";
  if (n.excludedFiles || n.excludedFolders)
    text += "excluded-files=" + std::to_string(n.excludedFiles) + "\nexcluded-folders=" +
            std::to_string(n.excludedFolders) + "\n";
  return text;
}

bool ParseNotes(const std::string& field, BuilderNotes* n) {
  std::istringstream lines(field);
  std::string line;
  // The first line must be exactly the header. Anything else, an empty field included, means no
  // notes, and *n is then left as it was.
  if (!std::getline(lines, line) || line != kNotesHeader) return false;
  *n = BuilderNotes();
  // Keys this build does not know are passed over, for later builds' notes.
  while (std::getline(lines, line)) {
    size_t eq = line.find('=');
    // A line without '=' is skipped. A value that is not a number becomes 0 through strtoull.
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "builder") n->builder = value;
    else if (key == "stub") n->stub = value;
    else if (key == "excluded-files") n->excludedFiles = std::strtoull(value.c_str(), nullptr, 10);
    else if (key == "excluded-folders") n->excludedFolders = std::strtoull(value.c_str(), nullptr, 10);
  }
  return true;
}

bool ParseTextBlock(const Bytes& block, TextFields* f) {
  std::string* fields[kTextFieldCount] = {&f->defaultFolder, &f->reserved, &f->startupMessage, &f->caption,
                                          &f->info};
  size_t pos = 0;
  for (std::string* field : fields) {
    size_t end = pos;
    while (end < block.size() && block[end] != 0) ++end;
    // A field without its NUL means the block is cut short, so the whole parse fails rather than
    // yielding fewer than five fields.
    if (end >= block.size()) return false;
    field->assign(block.begin() + pos, block.begin() + end);
    pos = end + 1;
  }
  size_t end = pos;
  while (end < block.size() && block[end] != 0) ++end;
  // Bytes after the fifth field count as notes only when a NUL ends them; otherwise notes is left
  // empty.
  f->notes = end < block.size() ? std::string(block.begin() + pos, block.begin() + end) : std::string();
  return true;
}

}  // namespace mksfx
