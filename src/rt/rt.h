// Freestanding helpers shared by every part of the stub.
//
// The stub links without a C runtime, so the handful of string and memory
// routines it needs live here, together with the fixed-width integer names
// that the rest of the code uses.  Every routine that writes into a buffer
// takes the buffer's size and never writes past it; the result is always
// terminated when the size is at least 1.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef int16_t i16;
typedef int32_t i32;
typedef uint64_t u64;
typedef int64_t i64;

extern "C" {
void* memcpy(void* dst, const void* src, size_t n);
void* memset(void* dst, int value, size_t n);
void* memmove(void* dst, const void* src, size_t n);
int memcmp(const void* a, const void* b, size_t n);
}

// Length of a terminated text.
u32 StrLen(const char* s);
// Copies src into dst (size bytes with the terminator), cutting it to fit.
void StrCopy(char* dst, u32 size, const char* src);
// Appends src to the text in dst (size bytes in all), cutting it to fit.
void StrAppend(char* dst, u32 size, const char* src);
// Compares two texts; letters compare without regard to ASCII case.
bool StrEqualNoCase(const char* a, const char* b);

// wsprintf-style formatting into a bounded buffer: %s, %c, %d, %u, %x, %lx,
// %ld, %lu with an optional '0' flag and width.  Output that would not fit is
// cut, never inside a character of UTF-8, and nothing after the cut is
// written; the result is always terminated.  Returns the length written,
// except that a cut output answers size - 1 (so that a caller can tell).
u32 FormatText(char* dst, u32 size, const char* format, ...);

// One formatted message: the longest text with a path and a number.
const u32 kMessageBufferSize = 500;
// Formats a message that is shown at once (a box, a console line) into the
// one buffer this module keeps for that, and answers it.  The next call
// overwrites it, so the text is never kept.  Never unwinds.
const char* FormatBoxText(const char* format, ...);

// Reads little-endian values from possibly unaligned bytes.  Always inlined:
// the compiler turns each into one load, which a size-optimised build would
// otherwise call.
#define RT_HOT_INLINE inline __attribute__((always_inline))
RT_HOT_INLINE u16 ReadLe16(const u8* p) { return (u16)(p[0] | (p[1] << 8)); }
RT_HOT_INLINE u32 ReadLe32(const u8* p) {
  return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
}

// Rotates a 32-bit value left by n bits (0 < n < 32).
RT_HOT_INLINE u32 RotateLeft(u32 x, u32 n) { return (x << n) | (x >> (32 - n)); }

// "\\" or "/", the separators of a Windows path.
bool IsSeparator(char c);
// The part behind the last separator (one in the first character is not
// looked at); the whole text when there is none.
const char* FileNamePart(const char* path);

// Marks what must stay visible outside the program when the stub is compiled
// as one unit with -fwhole-program: its entry point, and data whose value the
// builder writes into the file after linking (without the mark, the compiler
// could take such data's initial value for the value it always has).
#if defined(__GNUC__) && !defined(__clang__)
#define RT_EXTERNAL __attribute__((externally_visible))
#else
#define RT_EXTERNAL
#endif

#define ARRAY_COUNT(a) (sizeof(a) / sizeof((a)[0]))
