// Reproducible builds: SOURCE_DATE_EPOCH.
//
// When the variable is set (seconds since 1970, UTC), a build depends only
// on the names and contents of its input and the options:
// - a file or folder time newer than the epoch is taken as the epoch (older
//   ones are kept), as `tar --clamp-mtime` does;
// - the times mksfx makes up itself are the epoch: the PE header's
//   TimeDateStamp and the DOS time of --solid's one entry (its tar headers
//   carry the clamped file times);
// - DOS dates and times are written in UTC instead of the build machine's
//   time zone.
// Encryption stays random: AES salts and the traditional encryption header
// come from the system's random source in every build.
//
// Without the variable nothing changes: local times, the stub's own
// TimeDateStamp, the current time for --solid's entry.
#pragma once

#include <ctime>

#include "common.h"

namespace mksfx {

// The epoch when SOURCE_DATE_EPOCH is set and not empty; throws BuildError
// when it is not a number of seconds from 0 to 2^63-1.
bool SourceDateEpoch(time_t* epoch);

// A file's time as the archive records it: a time after the epoch (by any
// fraction of a second) becomes the epoch, with no fraction.
void ClampToEpoch(time_t* seconds, long* nanoseconds);

// The time of something mksfx makes itself: the epoch, else now.
time_t BuildTime();

// Whether DOS times are computed in UTC (with the epoch) or local time.
bool DosTimesInUtc();

// Sets the PE header's TimeDateStamp of a stub image to the epoch (at most
// 2^32-1); leaves the image alone without it.
void StampImageTime(Bytes& image);

}  // namespace mksfx
