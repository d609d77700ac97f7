// What the fuzz targets of the stub's core share: scratch files and the
// once-per-process set-up of the stub's tables (stub_tables.h).
#pragma once

#include "fake_ui.h"
#include "fuzz_support_files.h"
#include "stub_tables.h"

namespace fuzz {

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
