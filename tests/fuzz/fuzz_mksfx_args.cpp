// The builder's readers of small outside texts: an argument file (@FILE,
// expanded and parsed as mksfx's command line) and the text block of a
// self-extractor with the builder's notes (what --show reads).  Whatever
// the bytes, each gives a result or a refusal, never a fault.
#include <cstring>
#include <string>

#include "fuzz_support_files.h"
#include "options.h"
#include "text_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  mksfx::TextFields fields;
  mksfx::BuilderNotes notes;
  if (mksfx::ParseTextBlock(mksfx::Bytes(data, data + size), &fields)) mksfx::ParseNotes(fields.notes, &notes);
  mksfx::ParseNotes(text, &notes);

  // The system's own files could name devices that never end or that wait
  // for input; the fuzzer's lines stay with ordinary files.
  for (const char* device : {"/dev", "/proc", "/sys"})
    if (text.find(device) != std::string::npos) return 0;
  static const std::string path = fuzz::ScratchFolder() + "/in.args";
  fuzz::WriteBytes(path, data, size);
  std::string at = "@" + path;
  char program[] = "mksfx";
  char* argv[] = {program, &at[0], nullptr};
  try {
    mksfx::ParseOptions(2, argv);
  } catch (const mksfx::BuildError&) {
  }
  return 0;
}
