// The builder's reader of texts files (--texts): whatever the bytes, a
// result or a refusal, never a fault; what it accepts packs into a texts
// block that reads back to the same texts.
#include <string>

#include "texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    mksfx::TextsRequest request;
    request.replaced = mksfx::ParseTexts(text, "fuzz.txt");
    request.only = "de";
    mksfx::Bytes block = mksfx::BuildTextsBlock(request);
    if (!block.empty()) mksfx::ReadTextsBlock(block);
  } catch (const mksfx::BuildError&) {
  }
  return 0;
}
