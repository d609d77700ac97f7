// The command line and the folder rules that follow it: the program name
// cut off, the "-info" scan, the AUTO / NOAUTO switch with its folder, the
// dialog's first folder, and the texts made from the program's path.
//
// Input: a byte of options (bit 0: the ANSI code page is Latin-1, as on
// Windows 9x), then the program's path up to a zero byte, then the command
// line, both UTF-8 (or not: any bytes), so that the character-boundary cuts
// are reached.
#include <cstring>
#include <string>

#include "app/cmdline.h"
#include "app/folder.h"
#include "extract/state.h"
#include "fake_ui.h"
#include "fuzz_support.h"
#include "platform/platform_posix_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  PrepareStubTablesOnce();
  PosixResetPlatform();
  PosixSetLatin1Only(data[0] & 1);
  PosixSetWindowsFolder("C:\\WINDOWS");
  Fake.Reset();
  ResetStubState();

  const char* rest = (const char*)data + 1;
  size_t restSize = size - 1;
  const char* zero = (const char*)std::memchr(rest, 0, restSize);
  size_t pathSize = zero ? (size_t)(zero - rest) : restSize;
  // The program's path comes from the system, cut to its buffer.
  std::string path(rest, pathSize < kPathSize - 1 ? pathSize : kPathSize - 1);
  StrCopy(Container.ArchivePath, kPathSize, path.c_str());
  // The command line is a text of any length; its copy has exactly its size.
  std::string line = zero ? std::string(zero + 1, restSize - pathSize - 1) : std::string();
  line = line.substr(0, line.find('\0'));
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back(0);

  RunGuarded([&] {
    char* tail = CommandTailOf(buffer.data());
    HasInfoSwitch(tail);
    ParseCommandLine(tail);
    if (std::strlen(Container.UnzipToFolder) >= kPathSize) abort();
    PrepareUnzipToFolder(Container.UnzipToFolder);
    if (std::strlen(Container.UnzipToFolder) >= kPathSize) abort();
    char text[600];
    FormatIntroText(text, sizeof text);
    FormatDialogTitle(text, sizeof text);
    FormatHelpText(text, sizeof text);
    char small[40];
    FormatWithName(small, sizeof small, "File %s here", Container.UnzipToFolder);
  });
  return 0;
}
