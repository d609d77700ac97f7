// Which stub a build uses without --stub, and how a stub is named.
//
// An installed mksfx lives in PREFIX/bin with the i686 stub in
// PREFIX/share/ambrel/ambrel-stub.exe, so the stub is looked for at
// ../share/ambrel/ from the folder of mksfx's own file (/proc/self/exe,
// links resolved, so a link to mksfx elsewhere still finds it).  mksfx run
// from the host build tree (build/host, which holds CMakeCache.txt) takes
// the win32 build's stub, build/win32/ambrel-stub.exe.
//
// A stub's identity is its machine, size and CRC-32 as a file, before the
// builder changes anything in it: the builder records it in each file it
// makes (builder_notes.h), and --show compares it with the default stub.
#pragma once

#include <string>
#include <vector>

#include "common.h"

namespace mksfx {

// The places looked at, in order.
std::vector<std::string> DefaultStubCandidates();

// The first candidate that exists, or "" when none does.
std::string FindDefaultStub();

// "i686 (PE32)" or "x86_64 (PE32+)", from the PE header of an image.
std::string StubMachine(const Bytes& image);

// "i686 (PE32), 49152 bytes, CRC-32 0x01234567".
std::string StubIdentity(const Bytes& stub);

}  // namespace mksfx
