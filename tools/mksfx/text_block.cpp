// The text block; see text_block.h.
#include "text_block.h"

#include <cstdlib>
#include <sstream>

namespace mksfx {

namespace {

static_assert(kMaxDefaultFolder + kMaxRunCommand + kMaxStartupMessage + kMaxCaption + kMaxInfoText + kTextFieldCount >
                  kMaxTextBlock,
              "the block limit binds on its own, so it is checked besides the field limits");

const char kNotesHeader[] = "mksfx-notes 1";

void CheckField(const std::string& value, size_t limit, const char* option) {
  if (value.find('\0') != std::string::npos) Fail(std::string(option) + " cannot hold a NUL byte");
  if (value.size() > limit)
    Fail(std::string(option) + " is " + std::to_string(value.size()) + " bytes long; the limit is " +
         std::to_string(limit));
}

}  // namespace

Bytes BuildTextBlock(const TextFields& f) {
  CheckField(f.defaultFolder, kMaxDefaultFolder, "--default-folder");
  CheckField(f.reserved, kMaxRunCommand, "--run");
  CheckField(f.startupMessage, kMaxStartupMessage, "--startup-message");
  CheckField(f.caption, kMaxCaption, "--caption");
  CheckField(f.info, kMaxInfoText, "--info");
  Bytes block;
  for (const std::string* field : {&f.defaultFolder, &f.reserved, &f.startupMessage, &f.caption, &f.info}) {
    PutBytes(block, field->data(), field->size());
    block.push_back(0);
  }
  if (block.size() > kMaxTextBlock)
    Fail("the texts together take " + std::to_string(block.size()) + " bytes with their terminators; the limit is " +
         std::to_string(kMaxTextBlock) + " (shorten --startup-message, --info or --run)");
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
  if (!std::getline(lines, line) || line != kNotesHeader) return false;
  *n = BuilderNotes();
  // Keys this build does not know are passed over, for later builds' notes.
  while (std::getline(lines, line)) {
    size_t eq = line.find('=');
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
    if (end >= block.size()) return false;
    field->assign(block.begin() + pos, block.begin() + end);
    pos = end + 1;
  }
  size_t end = pos;
  while (end < block.size() && block[end] != 0) ++end;
  f->notes = end < block.size() ? std::string(block.begin() + pos, block.begin() + end) : std::string();
  return true;
}

}  // namespace mksfx
