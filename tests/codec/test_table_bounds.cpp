// The worst-case sizes of the Inflater's decoding tables, computed here by
// an exhaustive search and compared with the sizes inflate.h reserves.
//
// What the search models: BuildHuffTable lays a complete code out in
// canonical order (lengths non-decreasing), so every aligned block of the
// code space holds a run of consecutive codes.  The first-level table has
// 2^root entries (root <= the width asked for, since a complete code of at
// most 2^(root+1) - 1 symbols has a code no longer than root).  A slot of a
// table at depth a whose codes are longer than a + width opens a sub-table
// just wide enough for the last (longest) code of its block, but never
// wider than root: width min(root, last - a).  Every entry of every table
// counts, so the size of a code is 2^root plus all its sub-tables.
// Incomplete sets other than a single one-bit code are refused before any
// table is written, and that one needs 2 entries, so complete codes decide.
//
// The search goes through each table's slots from left to right, keeping
// the slots left, the shortest length the next code may have and the
// symbols used so far; a slot is a code that ends there (spanning as many
// slots as its length leaves) or a block with a sub-table, whose own
// maximum over the symbols it uses is searched the same way.  Symbols left
// unused are simply not coded, so the answer is the maximum over every
// number of symbols up to the alphabet's size.
#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "codec/inflate.h"

namespace {

const int kMaxLength = 15;

class TableBound {
 public:
  TableBound(int symbols, int root) : symbols_(symbols), root_(root) {}

  // The largest table (all levels, in entries) of any complete code.
  long Largest() {
    std::vector<long> best = Fill(0, root_, 1, 0);
    long largest = 0;
    for (long v : best) largest = std::max(largest, v);
    return (1L << root_) + largest;
  }

 private:
  // For each number of symbols s, the most entries the sub-tables below a
  // table at depth a of the given width can take, its codes at least
  // `shortest` long and (last != 0) its last code exactly `last` long; -1
  // where no code fills the table.
  std::vector<long> Fill(int a, int width, int shortest, int last) {
    const int slots = 1 << width, end = a + width, n = symbols_;
    auto at = [&](int r, int l, int s) { return ((size_t)r * (kMaxLength + 1) + l) * (n + 1) + s; };
    std::vector<long> dp((size_t)(slots + 1) * (kMaxLength + 1) * (n + 1), -1);
    dp[at(slots, shortest, 0)] = 0;
    for (int r = slots; r > 0; r--)
      for (int l = shortest; l <= kMaxLength; l++)
        for (int s = 0; s < n; s++) {
          long v = dp[at(r, l, s)];
          if (v < 0) continue;
          auto offer = [&](int r2, int l2, int s2, long v2) {
            long& cell = dp[at(r2, l2, s2)];
            if (v2 > cell) cell = v2;
          };
          for (int code = l; code <= end; code++) {
            int span = 1 << (end - code);
            if (span <= r) offer(r - span, code, s + 1, v);
          }
          if (end >= kMaxLength) continue;
          int from = std::max(l, end + 1);
          for (int hi = from; hi <= kMaxLength; hi++)
            for (const auto& [k, size] : SubTable(end, from, hi))
              if (s + k <= n) offer(r - 1, hi, s + k, v + size);
        }
    std::vector<long> best(n + 1, -1);
    for (int l = shortest; l <= kMaxLength; l++)
      if (!last || l == last)
        for (int s = 0; s <= n; s++) best[s] = std::max(best[s], dp[at(0, l, s)]);
    return best;
  }

  // A block at depth a with a sub-table, codes from `shortest` to exactly
  // `last` long: the (symbols, entries) pairs worth keeping, each using
  // more symbols than the one before for more entries.
  const std::vector<std::pair<int, long>>& SubTable(int a, int shortest, int last) {
    auto key = std::make_tuple(a, shortest, last);
    auto found = memo_.find(key);
    if (found != memo_.end()) return found->second;
    int width = std::min(root_, last - a);
    std::vector<long> inner = Fill(a, width, shortest, last);
    std::vector<std::pair<int, long>> front;
    for (int k = 0; k < (int)inner.size(); k++)
      if (inner[k] >= 0 && (front.empty() || inner[k] + (1L << width) > front.back().second))
        front.push_back({k, inner[k] + (1L << width)});
    return memo_[key] = front;
  }

  int symbols_, root_;
  std::map<std::tuple<int, int, int>, std::vector<std::pair<int, long>>> memo_;
};

TEST(TableBounds, ReservedSizesAreTheWorstCases) {
  // Literal/length codes of a dynamic block (286 symbols) at the lookup
  // width of dynamic blocks; the fixed block's table (392 entries at width
  // 7) and the code-length table (19 symbols, at most 7 bits: one table of
  // 128) share that space.
  long literal = TableBound(286, LITERAL_LOOKUP_BITS).Largest();
  long distance = TableBound(30, DISTANCE_LOOKUP_BITS).Largest();
  EXPECT_EQ(literal, (long)kLiteralTableEntries);
  EXPECT_EQ(distance, (long)kDistanceTableEntries);
  EXPECT_LE(1L << kCodeLengthBits, literal);
  EXPECT_LE(1L << kFixedDistanceBits, distance);
}

}  // namespace
