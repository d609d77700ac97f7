// What the fuzz targets of the stub's core share: scratch files and the
// once-per-process set-up of the stub's tables (stub_tables.h).
#pragma once

#include "fake_ui.h"
#include "fuzz_support_files.h"
#include "rt/abort.h"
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

// A run or start-up that failed has said why: its last box has a text.  In
// a silent run that box is the one line the caller gets, so a failure
// without it would be an exit code 2 and nothing else.
inline void CheckFailureHasMessage(int result, const std::vector<FakeBox>& boxes) {
  if (result != ABORT_FAILED || (!boxes.empty() && !boxes.back().text.empty())) return;
  std::fprintf(stderr, "failed (code %d) without a message\n", result);
  abort();
}

}  // namespace fuzz
