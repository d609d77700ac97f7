// mksfx: builds an Ambrel self-extractor from the stub and a folder or zip.
//
// main() only dispatches: --help, --version, --text-keys, --show, or a build.  Every refusal is a
// BuildError whose text is printed as "mksfx: ..." on standard error, with
// exit status 1; the build's temporary output is gone by then, because the
// objects that own it are destroyed while the error travels up.
#include <cstdio>
#include <new>

#include "build.h"
#include "options.h"
#include "show.h"
#include "progress.h"
#include "texts.h"

int main(int argc, char** argv) {
  using namespace mksfx;
  try {
    if (argc < 2) {
      PrintHelp();
      return 2;
    }
    Options options = ParseOptions(argc, argv);
    if (options.help) {
      PrintHelp();
      return 0;
    }
    if (options.version) {
      PrintVersion();
      return 0;
    }
    if (options.textKeys) {
      for (const TextKey& key : TextKeys()) std::printf("%s=%s\n", key.name, EscapeText(EnglishText(key)).c_str());
      return 0;
    }
    if (!options.show.empty()) {
      ShowSelfExtractor(options.show);
      return 0;
    }
    Build(options);
    return 0;
  } catch (const BuildError& e) {
    progress::Finish();
    std::fflush(stdout);
    std::fprintf(stderr, "mksfx: %s\n", e.what());
  } catch (const std::bad_alloc&) {
    progress::Finish();
    std::fflush(stdout);
    std::fprintf(stderr, "mksfx: out of memory\n");
  }
  return 1;
}
