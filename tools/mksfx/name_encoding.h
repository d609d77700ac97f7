// Entry names and their character encoding.
//
// The self-extractor reads a name as UTF-8 when general purpose bit 11 is
// set, and as raw bytes in the ANSI code page otherwise.  mksfx writes every
// name that is not plain ASCII as UTF-8 with bit 11: names from --folder are
// the host's own (UTF-8), and unmarked names from --zip are decoded from the
// code page that --name-codepage names or, without it, the way careful
// readers do, by the host that made the entry ("version made by"): CP437
// for MS-DOS, OS/2, Windows NTFS and VFAT; UTF-8 from any other host when
// the bytes are valid UTF-8, else CP437, the ZIP application note's default.
//
// Readers that decode names by their host (Info-ZIP unzip among them) take
// a name "made by" MS-DOS or OS/2 for CP437 even when bit 11 marks it as
// UTF-8; entries with such names are written "made by" Windows NTFS, whose
// external attributes are the same MS-DOS attribute byte.
#pragma once

#include <string>

#include "common.h"

namespace mksfx {

bool IsAsciiName(const std::string& name);
bool IsValidUtf8(const std::string& name);

// Decodes CP437 bytes into UTF-8.
std::string Cp437ToUtf8(const std::string& name);

enum class NameDecoding { kAsIs, kCp437, kUtf8 };

// How an unmarked, non-ASCII name from an entry made by versionMadeBy's
// host is read; kAsIs for a plain ASCII name.
NameDecoding DecodingFor(u16 versionMadeBy, const std::string& name);

// Decodes a name in Windows code page codePage (932, 1251, ...) into UTF-8
// with iconv; false when the bytes are not a valid text of that code page.
bool CodePageToUtf8(int codePage, const std::string& name, std::string* out);
// True when this system can convert from codePage.
bool CodePageKnown(int codePage);

// The "version made by" to write for an entry with these general purpose
// flags: MS-DOS and OS/2 become Windows NTFS when bit 11 is set.
u16 VersionMadeByForName(u16 versionMadeBy, u16 flags);

}  // namespace mksfx
