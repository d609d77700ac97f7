// Terminal progress; see progress.h.
#include "progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace mksfx {
namespace progress {

namespace {

typedef std::chrono::steady_clock Clock;

// kQuietSeconds counts from the first StartEntry of the run, not from each entry; kRedrawSeconds
// counts from the last Draw.
const double kQuietSeconds = 1.0;     // nothing is drawn before this
const double kRedrawSeconds = 0.25;
const double kMiB = 1024.0 * 1024.0;
const size_t kShownNameChars = 40;

// One state for the whole process, shared by StartEntry, Advance and Finish: done restarts with
// each entry, while allDone grows over the whole build and gives the rate.
struct State {
  bool checked = false, terminal = false, drawn = false;
  Clock::time_point start, lastDraw;
  std::string name;
  u64 size = 0, done = 0, allDone = 0;
};

State& S() {
  static State s;
  return s;
}

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void Draw() {
  State& s = S();
  double elapsed = Since(s.start);
  // Long names keep their tail: a 50-character name is shown as "..." and its last 37 characters,
  // filling the 40 columns.
  std::string name = s.name.size() > kShownNameChars ? "..." + s.name.substr(s.name.size() - kShownNameChars + 3)
                                                     : s.name;
  // \r returns to the start of the line, and \033[K clears whatever a longer earlier line left
  // behind.
  std::fprintf(stderr, "\rmksfx: %-40s %9.1f of %9.1f MiB  %7.1f MiB/s\033[K", name.c_str(), s.done / kMiB,
               s.size / kMiB, elapsed > 0 ? s.allDone / kMiB / elapsed : 0.0);
  std::fflush(stderr);
  s.drawn = true;
  s.lastDraw = Clock::now();
}

}  // namespace

void StartEntry(const std::string& name, u64 size) {
  State& s = S();
  // Whether standard error is a terminal is checked only once, on the first entry, which also
  // starts the clock.
  if (!s.checked) {
    s.checked = true;
    s.terminal = isatty(2) != 0;
    s.start = s.lastDraw = Clock::now();
  }
  s.name = Printable(name);
  s.size = size;
  s.done = 0;
}

void Advance(u64 bytes) {
  State& s = S();
  s.done += bytes;
  s.allDone += bytes;
  if (!s.terminal || Since(s.start) < kQuietSeconds || Since(s.lastDraw) < kRedrawSeconds) return;
  Draw();
}

void Finish() {
  State& s = S();
  // Only a line that was drawn is erased, so logs and quick builds get no stray escape codes.
  if (!s.drawn) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  s.drawn = false;
}

}  // namespace progress
}  // namespace mksfx
