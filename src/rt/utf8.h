// UTF-8, the one text encoding inside the program, and its conversions to
// and from UTF-16, which the NT family's wide-character calls take.
//
// The decoder is strict: overlong forms, surrogates, values above U+10FFFF
// and cut sequences are invalid, so that no ASCII byte ("/", "\", ".") can
// hide in a longer form and slip past the entry-name rules.
#pragma once

#include "rt.h"

// True when every byte of the text is below 0x80.
bool IsAsciiText(const char* text);

// Decodes UTF-8 into UTF-16 with a terminator; capacity counts u16 units,
// terminator included.  Returns the number of units written (without the
// terminator), or -1 when the text is not valid UTF-8 or does not fit.
i32 Utf8ToUtf16(const char* text, u16* out, u32 capacity);

// True when the text is valid UTF-8 (as Utf8ToUtf16 decodes it).
bool IsUtf8Text(const char* text);

// Encodes UTF-16 (terminated) as UTF-8 with a terminator into size bytes.
// False when the result does not fit or a surrogate is unpaired; out then
// holds what came before, terminated (when size is not 0).
bool Utf16ToUtf8(const u16* text, char* out, u32 size);

// The bytes that Utf16ToUtf8 needs for text, terminator included; 0 when a
// surrogate is unpaired.
u32 Utf8SizeOf(const u16* text);

// The start of the character after the one at p (p itself at the
// terminator).  A byte that starts no character of UTF-8 counts as one, so
// that any text is walked to its end.
const char* Utf8Next(const char* p);
