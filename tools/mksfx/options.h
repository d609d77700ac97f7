// The builder's command line.
//
// ParseOptions turns argv into an Options value and refuses every
// combination that cannot be built (a missing input, two inputs, a password
// with a wrapped zip, ...), so that the rest of the builder works from a
// consistent request.  Values are taken as "--name VALUE" or "--name=VALUE";
// an argument "@FILE" stands for the lines of FILE.
// The password is kept only in Options::password and passed to the cipher;
// nothing prints it.
#pragma once

#include <string>
#include <vector>

#include "common.h"
#include "folder_source.h"
#include "resources.h"
#include "texts.h"

namespace mksfx {

struct Options {
  bool help = false;
  bool version = false;
  bool textKeys = false;  // --text-keys: print every replaceable text and exit
  std::string show;  // --show FILE: print the settings of a self-extractor

  std::string stub;
  std::string output;
  std::string zip;
  std::string folder;

  std::string defaultFolder;
  std::string startupMessage;
  std::string caption;
  bool hasCaption = false;
  std::string info;

  u32 flags = 0;        // SFXF_ bits from the flag options and --flags-raw
  bool noCrc = false;
  bool noPayloadCrc = false;  // leave out the archive's CRC-32 (SFXF_PAYLOAD_CRC)
  bool crcWholeFile = false;  // the self-check covers the headers (SFXF_CRC_SKIP_HEADERS clear)
  PackSettings pack;   // --method and --level
  bool levelGiven = false;
  bool methodGiven = false;
  bool solid = false;   // --solid: one LZMA entry holding a tar stream (SFXF_SOLID)

  std::string password;  // empty: no encryption
  bool encrypt = false;
  bool zipCrypto = false;  // --encryption zipcrypto: traditional encryption instead of AES-256

  ResourceOptions resources;  // --icon, --version KEY=VALUE, --execution-level (--elevate)

  u64 spanBytes = 0;  // 0: one file
  bool exeVolumes = false;

  std::string runCommand;  // --run: "PROGRAM [ARGS]", the text block's second field

  bool followLinks = false;  // --follow-links: --folder packs links that lead outside it
  std::vector<std::string> excludes;  // --exclude patterns, and the folders of --exclude-vcs
  bool excludeVcs = false;
  int nameCodePage = 0;  // --name-codepage: the input zip's unmarked names; 0 by their host

  TextsRequest texts;    // --languages, --language and the texts of --texts
};

// One option: its name, its value's form (null: a switch without a value)
// and its description.
struct OptionRow {
  const char* name;
  const char* value;
  const char* help;
};

// Every option, in the order --help prints them.
const OptionRow* OptionTable(size_t* count);

// Parses argv; throws BuildError with a message on any invalid input.  A
// missing --stub is filled in with the default stub (stub_location.h).
Options ParseOptions(int argc, char** argv);
void PrintHelp();
void PrintVersion();
// "mksfx VERSION".
std::string BuilderName();

}  // namespace mksfx
