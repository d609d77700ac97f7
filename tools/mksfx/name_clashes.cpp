#include "name_clashes.h"

#include <unordered_map>

#include "extract/safety.h"

namespace mksfx {

void RefuseNameClashes(const EntrySource& source) {
  // Index of the first entry of each folded name.
  std::unordered_map<std::string, size_t> seen;
  seen.reserve(source.Count());
  for (size_t i = 0; i < source.Count(); ++i) {
    const std::string name = source.Headers(i).name;
    // A folded name is never longer than its source.
    std::string folded(name.size() + 1, '\0');
    if (!FoldEntryName(name.c_str(), &folded[0], (u32)folded.size()))
      Fail("entry '" + Printable(name) + "': its name cannot be compared");  // cannot happen: the size suffices
    folded.resize(folded.find('\0'));
    auto inserted = seen.emplace(folded, i);
    if (inserted.second) continue;
    const std::string first = source.Headers(inserted.first->second).name;
    std::string why = first == name ? "the same name twice" : "names that Windows takes for one file";
    Fail("entries '" + Printable(first) + "' and '" + Printable(name) + "': " + why +
         "; the later one would replace the earlier one when unzipped on Windows");
  }
}

}  // namespace mksfx
