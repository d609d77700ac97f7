// The memory routines that the compiler may emit calls to.  Only the
// Windows stub links this file; native builds use the system's C library.
#include "rt.h"

extern "C" {

void* memcpy(void* dst, const void* src, size_t n) {
  u8* d = (u8*)dst;
  const u8* s = (const u8*)src;
  while (n--) *d++ = *s++;
  return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
  u8* d = (u8*)dst;
  const u8* s = (const u8*)src;
  if (d < s) {
    while (n--) *d++ = *s++;
  } else {
    d += n;
    s += n;
    while (n--) *--d = *--s;
  }
  return dst;
}

void* memset(void* dst, int value, size_t n) {
  u8* d = (u8*)dst;
  while (n--) *d++ = (u8)value;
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
