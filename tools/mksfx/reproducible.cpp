// SOURCE_DATE_EPOCH; see reproducible.h.
#include "reproducible.h"

#include <cstdlib>

namespace mksfx {

namespace {

// Byte 8 of the PE header (behind "PE\0\0", Machine and NumberOfSections).
const size_t kTimeDateStampOffset = 8;

}  // namespace

bool SourceDateEpoch(time_t* epoch) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (!text || !*text) return false;
  std::string value = text;
  // At most 18 digits keeps the value below 2^63, so strtoll cannot overflow; a sign, space or
  // fraction is refused.
  bool digits = value.size() <= 18 && value.find_first_not_of("0123456789") == std::string::npos;
  if (!digits)
    Fail("SOURCE_DATE_EPOCH must be a number of seconds since 1970-01-01 00:00 UTC (not '" + value + "')");
  *epoch = (time_t)std::strtoll(text, nullptr, 10);
  return true;
}

void ClampToEpoch(time_t* seconds, long* nanoseconds) {
  time_t epoch;
  // Equal seconds with a nonzero fraction is still after the epoch: 100.5 with epoch 100 becomes
  // 100.0.
  if (SourceDateEpoch(&epoch) && (*seconds > epoch || (*seconds == epoch && *nanoseconds > 0))) {
    *seconds = epoch;
    *nanoseconds = 0;
  }
}

time_t BuildTime() {
  time_t epoch;
  // The variable is read again on every call.
  return SourceDateEpoch(&epoch) ? epoch : std::time(nullptr);
}

bool DosTimesInUtc() {
  time_t epoch;
  return SourceDateEpoch(&epoch);
}

void StampImageTime(Bytes& image) {
  time_t epoch;
  if (!SourceDateEpoch(&epoch)) return;
  // The PE header's offset comes from the DOS header; GetLe32 and NeedBytes fail when the image is
  // too short.
  u64 at = (u64)GetLe32(image, kPeOffsetField, "the stub's DOS header") + kTimeDateStampOffset;
  NeedBytes(image, at, 4, "the stub's PE header");
  // TimeDateStamp has 32 bits, so later epochs are held at 0xFFFFFFFF.
  SetLe32(&image[at], (u64)epoch > 0xFFFFFFFFull ? 0xFFFFFFFFu : (u32)epoch);
}

}  // namespace mksfx
