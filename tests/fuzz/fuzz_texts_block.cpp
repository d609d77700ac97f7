// The stub's reading of a texts block (the translations a self-extractor
// carries): whatever the block holds, for every language asked, each text
// taken ends inside the unpacked texts, is UTF-8 and takes the arguments of
// the English text it replaces.
#include <cstring>

#include "container/texts.h"
#include "fuzz_support.h"
#include "rt/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PrepareStubTablesOnce();
  for (u16 language : {0x0407, 0x0411, 0x0409, 0x0000}) {
    ApplyReplacedTexts(data, (u32)size, language);
    const char* begin = (const char*)ReplacedTexts.Unpacked;
    for (MsgId id = 0; id < kTextSlots; id++) {
      const char* text = ReplacedTexts.Replaced[id];
      if (!text) continue;
      if (text < begin || text + std::strlen(text) > begin + ReplacedTexts.Size) abort();
      if (!IsUtf8Text(text) || !SamePlaceholders(BuiltInText(id), text)) abort();
    }
    u32 cursor = 0, control;
    const char* text;
    while (NextDialogText(kDialogMain, &cursor, &control, &text))
      if (text + std::strlen(text) > begin + ReplacedTexts.Size) abort();
  }
  ReleaseReplacedTexts();
  return 0;
}
