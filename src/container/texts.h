// Replaced texts: the translations and the builder's own texts that a
// self-extractor carries in its data, applied over the built-in English.
//
// mksfx stores them as one resource of the program (type RCDATA, id 1), the
// texts block:
//   0   "Atx1"
//   4   u16 number of rows (1 to kMaxTextLanguages), u16 zero
//   8   u32 length of the packed texts, u32 their unpacked length (at most
//       kTextsUnpackedMax)
//   16  one row of 12 bytes per language: u16 Windows language id (0: any
//       language, the texts used when no other row matches), u16 zero,
//       u32 offset and u32 length of its texts in the unpacked texts
//   then the packed texts: one raw DEFLATE stream of every row's records,
//   each "u16 number, UTF-8 text, zero byte" (numbers of text_keys.h).
// One stream for all rows packs better than a stream each (the languages
// share their numbers and placeholders), at the cost of unpacking them all.
// A stub that predates the block never looks for the resource; one that
// knows it takes the row of the system's user-interface language, else
// the first of its primary language, else the row for any language, else
// none: the built-in English stays.
#pragma once

#include "../platform/platform.h"
#include "text_keys.h"

const u32 kTextsHeaderSize = 16;
const u32 kTextsRowSize = 12;
const u32 kMaxTextLanguages = 32;
const u32 kTextsUnpackedMax = 65536;
const u16 kPrimaryLanguageMask = 0x3FF;

struct ReplacedTextsState {
  u8* Unpacked;                       // the unpacked texts (Size bytes and a zero); null: none
  u32 Size;
  u32 RowStart, RowEnd;               // the chosen row's records in them
  const char* Replaced[kTextSlots];   // a catalogue or fixed text's replacement
};
extern ReplacedTextsState ReplacedTexts;

// The row of the block that a system whose language is `language` takes,
// or -1 for none (or a block too short for its rows).  Never unwinds.
i32 ChooseTextsRow(const u8* block, u32 size, u16 language);
// Unpacks the chosen row's texts and puts them in place of the built-in
// ones.  A text is left out when its number is unknown, it is not UTF-8,
// the system cannot show it (Windows 9x: the ANSI code page lacks a
// character) or it takes other arguments than the English one; a damaged
// row is left out whole.  Never unwinds.
void ApplyReplacedTexts(const u8* block, u32 size, u16 language);
void ReleaseReplacedTexts();
// The replaced texts of a dialog, one after the other: start with
// *cursor 0; false when there are no more.
bool NextDialogText(u32 dialog, u32* cursor, u32* control, const char** text);
