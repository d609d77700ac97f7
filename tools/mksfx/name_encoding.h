// Entry names and their character encoding.
//
// The self-extractor reads a name as UTF-8 when general purpose bit 11 is
// set, and as raw bytes in the ANSI code page otherwise.  mksfx writes every
// name that is not plain ASCII as UTF-8 with bit 11: names from --folder are
// the host's own (UTF-8), and unmarked names from --zip are decoded the way
// careful readers do, by the host that made the entry ("version made by"):
// CP437 for MS-DOS, OS/2, Windows NTFS and VFAT, UTF-8 from Unix when the
// bytes are valid UTF-8; other unmarked names stay as they are.
#pragma once

#include <string>

#include "common.h"

namespace mksfx {

const u16 kFlagUtf8Name = 0x0800;

bool IsAsciiName(const std::string& name);
bool IsValidUtf8(const std::string& name);

// Decodes CP437 bytes into UTF-8.
std::string Cp437ToUtf8(const std::string& name);

enum class NameDecoding { kAsIs, kCp437, kUtf8 };

// How an unmarked, non-ASCII name from an entry made by versionMadeBy's
// host is read; kAsIs when it is left alone.
NameDecoding DecodingFor(u16 versionMadeBy, const std::string& name);

}  // namespace mksfx
