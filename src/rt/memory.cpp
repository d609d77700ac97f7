// The memory routines that the compiler may emit calls to.  Only the
// Windows stub links this file; native builds use the system's C library.
//
// On x86 the copies and fills are string instructions: whole machine words
// with "rep movs"/"rep stos", then the last few bytes one at a time.  These
// instructions exist on every x86 processor from the 386 on, and recent ones
// run them at cache speed.  A string instruction is defined to work element
// by element, so a forward copy to a lower address is exact even when the
// blocks overlap; memmove copies backward (direction flag set, then cleared
// again as the calling convention expects) when the target lies above the
// source.
#include "rt.h"

namespace {

#if defined(__x86_64__)
#define WORD_MOVE "rep movsq"
#define WORD_STORE "rep stosq"
typedef u64 Word;
#define BACKWARD_WORD_MOVE "std; rep movsq; cld"
#elif defined(__i386__)
#define WORD_MOVE "rep movsl"
#define WORD_STORE "rep stosl"
typedef u32 Word;
#define BACKWARD_WORD_MOVE "std; rep movsl; cld"
#endif

#ifdef WORD_MOVE

const size_t kWordBytes = sizeof(Word);

inline void CopyForward(u8* d, const u8* s, size_t n) {
  size_t words = n / kWordBytes;
  size_t bytes = n % kWordBytes;
  __asm__ volatile(WORD_MOVE : "+D"(d), "+S"(s), "+c"(words) : : "memory");
  __asm__ volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(bytes) : : "memory");
}

// Copies from the last byte down: first the bytes above the last whole
// word, then the words.
inline void CopyBackward(u8* d, const u8* s, size_t n) {
  size_t bytes = n % kWordBytes;
  size_t words = n / kWordBytes;
  u8* dEnd = d + n - 1;
  const u8* sEnd = s + n - 1;
  __asm__ volatile("std; rep movsb; cld" : "+D"(dEnd), "+S"(sEnd), "+c"(bytes) : : "memory");
  dEnd -= kWordBytes - 1;
  sEnd -= kWordBytes - 1;
  __asm__ volatile(BACKWARD_WORD_MOVE : "+D"(dEnd), "+S"(sEnd), "+c"(words) : : "memory");
}

inline void Fill(u8* d, u8 value, size_t n) {
  Word pattern = (Word)0x0101010101010101ull * value;
  size_t words = n / kWordBytes;
  size_t bytes = n % kWordBytes;
  __asm__ volatile(WORD_STORE : "+D"(d), "+c"(words) : "a"(pattern) : "memory");
  __asm__ volatile("rep stosb" : "+D"(d), "+c"(bytes) : "a"(pattern) : "memory");
}

#else

inline void CopyForward(u8* d, const u8* s, size_t n) {
  while (n--) *d++ = *s++;
}

inline void CopyBackward(u8* d, const u8* s, size_t n) {
  d += n;
  s += n;
  while (n--) *--d = *--s;
}

inline void Fill(u8* d, u8 value, size_t n) {
  while (n--) *d++ = value;
}

#endif

}  // namespace

extern "C" {

void* memcpy(void* dst, const void* src, size_t n) {
  CopyForward((u8*)dst, (const u8*)src, n);
  return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
  u8* d = (u8*)dst;
  const u8* s = (const u8*)src;
  if (d <= s || d >= s + n) CopyForward(d, s, n);
  else CopyBackward(d, s, n);
  return dst;
}

void* memset(void* dst, int value, size_t n) {
  Fill((u8*)dst, (u8)value, n);
  return dst;
}

int memcmp(const void* a, const void* b, size_t n) {
  const u8* x = (const u8*)a;
  const u8* y = (const u8*)b;
  for (; n; n--, x++, y++)
    if (*x != *y) return *x < *y ? -1 : 1;
  return 0;
}

}  // extern "C"
