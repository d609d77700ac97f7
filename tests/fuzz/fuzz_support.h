// What the fuzz targets of the stub's core share: scratch files and the
// once-per-process set-up of the stub's tables.
#pragma once

#include "codec/crc32.h"
#include "container/container.h"
#include "container/messages.h"
#include "fake_ui.h"
#include "guarded.h"
#include "fuzz_support_files.h"

namespace fuzz {

// The CRC table, the record signatures and the message catalogue, as
// start-up prepares them.
inline void PrepareStubTablesOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  BuildCrcTable();
  AssembleSignatures();
  RunGuarded([] { UnpackMessageTable(); });
}

// With FUZZ_VERBOSE set (when checking what seeds reach), one line per
// input: the result, the files written and the boxes shown.
inline void Describe(int result, unsigned files, const std::vector<FakeBox>& boxes) {
  static const bool verbose = getenv("FUZZ_VERBOSE") != nullptr;
  if (!verbose) return;
  std::fprintf(stderr, "result %d, %u file(s)", result, files);
  for (const FakeBox& b : boxes) std::fprintf(stderr, " | %s", b.text.c_str());
  std::fprintf(stderr, "\n");
}

}  // namespace fuzz
