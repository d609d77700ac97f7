// Replaced texts (texts.h): the texts block unpacked once at start-up and
// kept until shutdown, with the row for the system's language.  Every
// number, length and text of the block is checked here, as a damaged or
// made-up file could hold anything: a text only takes the place of a
// built-in one that takes the same arguments.
#include "texts.h"

#include "../codec/streams.h"
#include "../platform/platform.h"
#include "../rt/utf8.h"
#include "messages.h"

ReplacedTextsState ReplacedTexts;

i32 ChooseTextsRow(const u8* block, u32 size, u16 language) {
  if (!block || size < kTextsHeaderSize || memcmp(block, "Atx1", 4) != 0) return -1;
  u32 count = ReadLe16(block + 4);
  if (count > kMaxTextLanguages || size < kTextsHeaderSize + count * kTextsRowSize) return -1;
  // Rank 3: the very language; 2: its primary language; 1: any language.
  i32 chosen = -1;
  u32 best = 0;
  for (u32 i = 0; i < count; i++) {
    u16 row = ReadLe16(block + kTextsHeaderSize + i * kTextsRowSize);
    u32 rank = row == language                                                       ? 3
               : row && (row & kPrimaryLanguageMask) == (language & kPrimaryLanguageMask) ? 2
               : row == 0                                                           ? 1
                                                                                    : 0;
    if (rank > best) best = rank, chosen = (i32)i;
  }
  return chosen;
}

// Whether the record's text may take the place of text number `number`.
static bool Acceptable(u32 number, const char* text) {
  if (!IsUtf8Text(text) || !PlatCanShowText(text)) return false;
  if (number >= 0x1000) {
    u32 dialog = number >> 12;
    return dialog >= kDialogMain && dialog <= kDialogOverwrite;
  }
  if (number >= kTextSlots) return false;
  const char* builtIn = BuiltInText(number);
  return builtIn[0] && SamePlaceholders(builtIn, text);
}

void ApplyReplacedTexts(const u8* block, u32 size, u16 language) {
  ReleaseReplacedTexts();
  i32 row = ChooseTextsRow(block, size, language);
  if (row < 0) return;
  u32 packed = ReadLe32(block + 8), unpacked = ReadLe32(block + 12);
  u32 streamAt = kTextsHeaderSize + ReadLe16(block + 4) * kTextsRowSize;
  const u8* r = block + kTextsHeaderSize + (u32)row * kTextsRowSize;
  u32 start = ReadLe32(r + 4), length = ReadLe32(r + 8);
  if (packed > size - streamAt || unpacked > kTextsUnpackedMax || start > unpacked || length > unpacked - start) return;
  // One byte more than the texts, always zero, ends a last text that lacks
  // its terminator.
  u8* texts = (u8*)PlatAlloc(unpacked + 1);
  if (!texts) return;
  memset(texts, 0, unpacked + 1);
  if (InflateToMemory(block + streamAt, packed, texts, unpacked) != INFLATE_OK) {
    PlatFree(texts);
    return;
  }
  ReplacedTexts.Unpacked = texts;
  ReplacedTexts.Size = unpacked;
  ReplacedTexts.RowStart = start;
  ReplacedTexts.RowEnd = start + length;
  for (u32 at = start; at + 2 < start + length;) {
    u32 number = ReadLe16(texts + at);
    const char* text = (const char*)texts + at + 2;
    at += 2 + StrLen(text) + 1;
    if (number < kTextSlots && Acceptable(number, text)) ReplacedTexts.Replaced[number] = text;
  }
}

void ReleaseReplacedTexts() {
  if (ReplacedTexts.Unpacked) PlatFree(ReplacedTexts.Unpacked);
  memset(&ReplacedTexts, 0, sizeof ReplacedTexts);
}

bool NextDialogText(u32 dialog, u32* cursor, u32* control, const char** text) {
  const u8* texts = ReplacedTexts.Unpacked;
  if (*cursor < ReplacedTexts.RowStart) *cursor = ReplacedTexts.RowStart;
  while (texts && *cursor + 2 < ReplacedTexts.RowEnd) {
    u32 number = ReadLe16(texts + *cursor);
    const char* t = (const char*)texts + *cursor + 2;
    *cursor += 2 + StrLen(t) + 1;
    if (number >> 12 == dialog && Acceptable(number, t)) {
      *control = number & 0xFFF;
      *text = t;
      return true;
    }
  }
  return false;
}
