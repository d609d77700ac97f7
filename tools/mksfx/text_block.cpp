// The text block; see text_block.h.
#include "text_block.h"

namespace mksfx {

namespace {

static_assert(kMaxDefaultFolder + kMaxRunCommand + kMaxStartupMessage + kMaxCaption + kMaxInfoText + kTextFieldCount >
                  kMaxTextBlock,
              "the block limit binds on its own, so it is checked besides the field limits");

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
  return block;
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
  return true;
}

}  // namespace mksfx
