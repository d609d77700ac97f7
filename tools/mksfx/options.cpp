// The builder's command line; see options.h for the design.
//
// Every option is one row of kOptionTable: its name, whether it takes a
// value, and the line --help prints for it, so that the help text (and the
// manual page, man/mksfx_man.cpp) cannot fall behind the parser.
//
// Arguments of the form @FILE are replaced by the lines of FILE before
// anything else is parsed (ExpandArgumentFiles).
#include "options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/run_command.h"
#include "container/settings.h"
#include "file_io.h"
#include "folder_source.h"
#include "name_encoding.h"
#include "reproducible.h"
#include "resources.h"
#include "stub_location.h"
#include "text_block.h"

namespace mksfx {

namespace {

// The help text: descriptions start in this column and lines end by this width.
const size_t kHelpColumn = 34;
// The fold test in PrintHelp measures a line as kHelpColumn, a blank, the words so far, a blank
// and the next word, so descriptions stay within 80 columns unless one word alone is longer.
const size_t kHelpWidth = 80;

// The password buffer of the self-extractor holds 254 characters.
const size_t kMaxPasswordChars = kMaxPasswordLength;

// The builder's version, the same as the build named in the stub's About text.
const char kVersion[] = "1.0";

// How deep @FILE may name further @FILEs (a file naming itself stops here),
// and the most one file may hold (so that @/dev/zero ends).
const int kMaxArgumentFileDepth = 16;
// 1u << 20 is 1,048,576 bytes; ReadArgumentFile asks for one byte more than this, so a file of
// exactly this size is read and a longer one is refused without reading the rest.
const size_t kMaxArgumentFileBytes = 1u << 20;

// FindOption and NearestOption search these rows in order, and PrintHelp prints them in order.
// ParseOptions dispatches on the name with its own if-chain, so a new row also needs a branch
// there, or the option is accepted and has no effect. A null value field makes the option a
// switch, and "--name=x" is then refused.
const OptionRow kOptionTable[] = {
    {"--stub", "FILE",
     "the stub executable to build from (default: the i686 stub installed beside mksfx, "
     "../share/ambrel/ambrel-stub.exe, or the build tree's when mksfx runs from there)"},
    {"-o", "FILE", "the self-extractor to write (required); replaced only when the build succeeds"},
    {"--zip", "FILE", "wrap this existing zip archive (stored and deflated entries, ZIP64 too)"},
    {"--folder", "DIR", "zip this folder's contents (sorted; empty folders kept)"},
    {"--exclude", "PATTERN",
     "with --folder: leave out every file and folder whose path inside the folder, or whose name, matches "
     "this shell pattern (repeatable; a folder matched leaves out all below it; PATTERN/ matches folders only)"},
    {"--exclude-vcs", nullptr, "with --folder: leave out the folders .git, .svn, .hg, .bzr and CVS"},
    {"--follow-links", nullptr,
     "with --folder: also pack files that symbolic links lead to outside the folder (refused otherwise)"},
    {"--name-codepage", "N",
     "with --zip: the Windows code page (932, 936, 949, 1251, 850, ...) of the archive's names that lack "
     "the UTF-8 mark; they are written as UTF-8"},
    {"--level", "N", "deflate level 0-9 for --folder (default 9; 0 stores every file)"},
    {"--threads", "N",
     "deflate files of up to 8 MiB on N threads at once (1 to 16; default the number of processors, at most "
     "4); the output is the same whatever N"},
    {"--method", "deflate|lzma|store",
     "how --folder's files are packed (default deflate, which every zip tool reads; lzma is ZIP method 14: "
     "smaller, read by the self-extractor and by 7-Zip-compatible tools)"},
    {"--solid", nullptr,
     "pack --folder as one LZMA entry holding a tar stream of it (SFXF_SOLID): much smaller; 7-Zip-compatible "
     "tools give back the tar"},
    {"--dict", "SIZE",
     "the largest LZMA dictionary (bytes, or with K or M; at least 4K, default 64M): the self-extractor needs "
     "that much memory"},
    {"--default-folder", "TEXT", "folder offered for unzipping (at most 260 characters)"},
    {"--startup-message", "TEXT", "message shown when the self-extractor starts (at most 513)"},
    {"--caption", "TEXT", "caption of the start-up message and title (at most 64); sets SFXF_CAPTION"},
    {"--info", "TEXT", "text shown by the -info switch (at most 511)"},
    {"--overwrite", nullptr, "overwrite existing files without prompting (SFXF_OVERWRITE)"},
    {"--land-each", nullptr,
     "give each file its name as soon as it is unzipped and checked, instead of all files at the end of a run "
     "that succeeded (SFXF_LAND_EACH; a failed run then leaves the files before the failure)"},
    {"--auto", nullptr, "start unzipping at once and close when done (SFXF_AUTO)"},
    {"--ask-password", nullptr, "ask for the password before the first unzip (SFXF_PASSWORD)"},
    {"--title", nullptr, "use the caption (or \"Setup\") as the dialog title (SFXF_TITLE)"},
    {"--startup-ask", "yes-no|ok-cancel",
     "make the start-up message a question (SFXF_STARTMSG_ASK, plus SFXF_STARTMSG_OKCANCEL)"},
    {"--crc-skip-headers", nullptr,
     "leave the executable headers out of the self-check (SFXF_CRC_SKIP_HEADERS; the default, so that the "
     "file stays valid when it is signed)"},
    {"--crc-whole-file", nullptr,
     "let the self-check cover the executable headers too (signing the file afterwards then breaks it)"},
    {"--no-crc", nullptr, "write no self-check CRC (StubCrc 0)"},
    {"--no-payload-crc", nullptr,
     "store no CRC-32 of the whole archive (SFXF_PAYLOAD_CRC): the self-extractor then compares each local "
     "header with its central record only"},
    {"--flags-raw", "HEX", "OR these raw bits into the flags (for tests)"},
    {"--password", "TEXT",
     "encrypt every file of --folder with AES-256 (visible to other users; prefer --password-file)"},
    {"--password-file", "FILE", "as --password, with the first line of FILE"},
    {"--encryption", "aes|zipcrypto",
     "with a password: aes (the default, AES-256) or zipcrypto (traditional ZIP encryption, which "
     "known-plaintext attacks break; only for tools that cannot read AES)"},
    {"--run", "\"PROGRAM [ARGS]\"",
     "after unzipping, start PROGRAM (a file inside the archive, quoted when it holds blanks) from the "
     "unzip folder with ARGS; -auto and -silent runs wait for it and exit with its exit code (SFXF_RUN)"},
    {"--temp", nullptr,
     "with --run: unzip into a new temporary folder without asking, run the program, wait for it, then "
     "remove the folder (SFXF_TEMP)"},
    {"--run-hidden", nullptr, "with --run: start the program without any window (SFXF_RUN_HIDDEN)"},
    {"--no-archiver-button", nullptr,
     "hide the dialog's \"Run Ambrel\" button (SFXF_NO_ARCHIVER_BUTTON; stubs that predate it show the button)"},
    {"--expand-folder", nullptr,
     "expand %NAME% environment variables in --default-folder when the self-extractor starts "
     "(SFXF_EXPAND_FOLDER)"},
    {"--span", "BYTES", "write a spanned set of volumes of at most BYTES bytes into DIR/disk1, DIR/disk2, ..."},
    {"--exe-volumes", nullptr, "with --span: every volume is BASE.EXE (else disk 1 has BASE.EXE and BASE.ZIP)"},
    {"--show", "FILE",
     "print the settings record and text block of a self-extractor, which stub built it and what --exclude "
     "left out, then exit"},
    {"--help", nullptr, "print this help (also -h)"},
    {"--version", nullptr,
     "print the builder's version; --version KEY=VALUE (repeatable) sets version information instead: "
     "CompanyName, FileDescription, FileVersion, ProductName, ProductVersion, LegalCopyright, OriginalFilename, "
     "InternalName, Comments, LegalTrademarks, PrivateBuild, SpecialBuild (dotted numbers in FileVersion and "
     "ProductVersion also set the numeric versions)"},
    {"--languages", "all|none|LIST",
     "the built-in translations stored (default all; LIST: codes separated by commas, from en, de, fr, es, it, "
     "pt-BR, ru, pl, ja, zh-CN, ko): the self-extractor shows the one of the Windows user-interface language, "
     "else of its primary language, else English"},
    {"--language", "CODE", "show this language's texts only, whatever the language of Windows"},
    {"--texts", "FILE",
     "replace texts with those of FILE: UTF-8 lines KEY=TEXT (\\n a line break), a line [CODE] starts the "
     "texts of one language, texts before it apply to all"},
    {"--text-keys", nullptr, "print every replaceable text as KEY=English text, one a line, then exit"},
    {"--icon", "FILE.ico", "the program's icon (also the dialog's), from an .ico file"},
    {"--execution-level", "asInvoker|highestAvailable|requireAdministrator",
     "the rights the self-extractor asks Windows for at start (its manifest's level; default asInvoker)"},
    {"--elevate", nullptr, "ask Windows for administrator rights at start (--execution-level requireAdministrator)"},
};

// Reads the arguments of one @FILE into args: a line each, blank lines and
// lines starting with "#" skipped, blanks around a line removed.
void ReadArgumentFile(const std::string& path, int depth, std::vector<std::string>& args);

// Appends arg itself unless it starts with '@', so an empty argument and a plain value pass
// through unchanged. An @FILE is replaced by that file's lines, and each line comes back through
// here, so it may itself be an @FILE.
void ExpandArgument(const std::string& arg, int depth, std::vector<std::string>& args) {
  if (arg.empty() || arg[0] != '@') {
    args.push_back(arg);
    return;
  }
  if (arg.size() == 1) Fail("'@' needs a file name: @FILE reads arguments from FILE");
  // depth counts the files already open on this chain: argv's arguments come in at 0 and each file
  // read adds one. A file that names itself is therefore read 16 times, and the call that would
  // open a 17th stops here.
  if (depth >= kMaxArgumentFileDepth)
    Fail("'" + arg + "': argument files name each other more than " + std::to_string(kMaxArgumentFileDepth) +
         " deep (does one name itself?)");
  // Everything after the '@' is the path, with no escape, so an argument whose text really starts
  // with '@' cannot pass through this function literally.
  ReadArgumentFile(arg.substr(1), depth + 1, args);
}

void ReadArgumentFile(const std::string& path, int depth, std::vector<std::string>& args) {
  // Binary mode keeps "\r" in the text, where the trimming below removes it, so files with CRLF
  // line ends give the same arguments.
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read argument file '" + path + "': " + std::strerror(errno));
  // Sized one byte past the limit so that gcount after a single read tells whether the file is
  // longer than allowed.
  std::string text(kMaxArgumentFileBytes + 1, '\0');
  in.read(&text[0], (std::streamsize)text.size());
  // Only bad() counts as an error: a file shorter than the buffer ends the read with eof and fail
  // set, which is the normal case.
  if (in.bad()) Fail("cannot read argument file '" + path + "': " + std::strerror(errno));
  // gcount is the number of bytes actually read, so the string now holds exactly the file, or
  // limit+1 bytes when the file is larger.
  text.resize((size_t)in.gcount());
  if (text.size() > kMaxArgumentFileBytes)
    Fail("argument file '" + path + "' holds more than " + std::to_string(kMaxArgumentFileBytes) + " bytes");
  std::istringstream lines(text);
  const char* blanks = " \t\r";
  for (std::string line; std::getline(lines, line);) {
    size_t first = line.find_first_not_of(blanks);
    // A line of blanks only, or whose first non-blank is '#', is skipped; a '#' later in a line is
    // part of the argument.
    if (first == std::string::npos || line[first] == '#') continue;
    // The argument is the line from its first to its last non-blank: blanks inside stay and there
    // is no quoting. So a line "--caption My App" is one unknown option; put the option and its
    // value on separate lines, or write --caption=My App. Nested lines keep this file's depth, and
    // ExpandArgument adds one if they name another file.
    ExpandArgument(line.substr(first, line.find_last_not_of(blanks) - first + 1), depth, args);
  }
}

// The edit distance between two option names (insertions, deletions and
// substitutions each count one).
size_t Distance(const std::string& a, const std::string& b) {
  // One row of the Levenshtein table: before pass i, row[j] is the distance between the first i-1
  // characters of a and the first j of b. It starts as j, the cost of j insertions.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // diagonal carries the previous row's value at j-1, which the in-place update of row[j-1] has
    // already overwritten.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      // The three terms are deleting a[i-1], inserting b[j-1], and keeping or substituting. For
      // example, "--levl" against "--level" ends at 1, one insertion.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The option nearest to a misspelt one, or "" when none is close.
std::string NearestOption(const std::string& name) {
  std::string best;
  size_t bestDistance = 0;
  for (const OptionRow& row : kOptionTable) {
    size_t d = Distance(name, row.name);
    // best is empty only before the first row, so the first row is always taken and later rows
    // replace it only when strictly nearer. Ties go to the row listed first.
    if (best.empty() || d < bestDistance) {
      best = row.name;
      bestDistance = d;
    }
  }
  // The allowance grows with the typed name: "--fold" (6 characters) allows 2 and is 2 insertions
  // from "--folder", so it is suggested. A 12-character name allows 4.
  size_t allowed = std::max<size_t>(2, name.size() / 3);
  return bestDistance <= allowed ? best : "";
}

// KEY=VALUE after --version, whatever the key: an unknown key is then
// refused with the list of keys rather than taken for an option.
bool IsVersionAssignment(const std::string& text) {
  // "CompanyName=Acme" and "x=y" are assignments, and x is then refused by key. "-o",
  // "--zip=a.zip" and "out.exe" are not, so a --version before them prints the builder's version.
  return !text.empty() && text[0] != '-' && text.find('=') != std::string::npos;
}

// An exact, case-sensitive match. "-h" is mapped to "--help" before this is called, and a name
// given with "=value" has already been cut at the '='.
const OptionRow* FindOption(const std::string& name) {
  for (const OptionRow& row : kOptionTable)
    if (name == row.name) return &row;
  return nullptr;
}

// Accepts only unsigned digits of the base, so a sign, blank or decimal point fails here rather
// than reaching strtoull. At most 16 digits are allowed after an optional 0x: 16 hex digits fill
// 64 bits and 16 decimal digits stay below 10^16, so the conversion cannot overflow. Leading zeros
// count toward the 16.
u64 ParseUnsigned(const std::string& text, int base, const std::string& option) {
  if (text.empty()) Fail(option + " needs a number");
  std::string digits = text;
  // "0x" alone is not stripped (its size must exceed 2), so it fails on the 'x'; "0x1F" becomes
  // "1F".
  if (base == 16 && digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    digits = digits.substr(2);
  for (char c : digits) {
    bool ok = base == 16 ? std::isxdigit((unsigned char)c) != 0 : (c >= '0' && c <= '9');
    if (!ok) Fail(option + ": '" + text + "' is not a " + (base == 16 ? "hexadecimal" : "decimal") + " number");
  }
  if (digits.size() > 16) Fail(option + ": '" + text + "' is too large");
  return std::strtoull(digits.c_str(), nullptr, base);
}

// Only the first line is the password, with a trailing "\r" removed so CRLF files work; leading
// and trailing blanks stay part of it. An empty file gives an empty password, which ParseOptions
// then refuses.
std::string ReadPasswordFile(const std::string& path) {
  Bytes bytes = ReadWholeFile(path, "password file");
  std::string text(bytes.begin(), bytes.end());
  size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

// argv[1...] with every @FILE replaced by the lines of FILE.
std::vector<std::string> ExpandArgumentFiles(int argc, char** argv) {
  std::vector<std::string> args;
  // Starts at 1 to skip the program name; each argument from the command line expands at depth 0.
  for (int i = 1; i < argc; ++i) ExpandArgument(argv[i], 0, args);
  return args;
}

}  // namespace

// count comes from the array size, so it follows the table when rows are added or removed.
const OptionRow* OptionTable(size_t* count) {
  *count = sizeof kOptionTable / sizeof kOptionTable[0];
  return kOptionTable;
}

std::string BuilderName() { return std::string("mksfx ") + kVersion; }

void PrintVersion() { std::printf("%s (Ambrel Self-Extractor builder)\n", BuilderName().c_str()); }

void PrintHelp() {
  std::printf(
      "Usage: mksfx [--stub STUB] -o OUT.exe (--folder DIR | --zip FILE) [options] [@FILE]\n"
      "       mksfx --show FILE\n\n"
      "Builds a self-extractor: the stub, a text block and a ZIP archive in one file.\n\n");
  for (const OptionRow& row : kOptionTable) {
    // left is the option and its value form, e.g. "  --level N". The "%-34s" below pads it to
    // kHelpColumn, and that literal must match the constant.
    std::string left = std::string("  ") + row.name + (row.value ? std::string(" ") + row.value : "");
    std::printf("%-34s", left.c_str());
    // A left part of 34 or more characters leaves no room, so the description starts on the next
    // line, indented to the column. Either way it is printed after one more blank.
    if (left.size() >= kHelpColumn) std::printf("\n%*s", (int)kHelpColumn, "");
    // The description, folded at word boundaries to fit the line width.
    std::string help = row.help, line;
    size_t pos = 0;
    while (pos < help.size()) {
      size_t space = help.find(' ', pos);
      std::string word = help.substr(pos, space == std::string::npos ? std::string::npos : space - pos);
      pos = space == std::string::npos ? help.size() : space + 1;
      // Starts a new line when the current line plus a blank and the next word would pass
      // kHelpWidth, counting the column and the blank printed before each line. An empty line
      // never wraps, so a word longer than the room is printed on a line of its own.
      if (!line.empty() && kHelpColumn + 1 + line.size() + 1 + word.size() > kHelpWidth) {
        std::printf(" %s\n%*s", line.c_str(), (int)kHelpColumn, "");
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    std::printf(" %s\n", line.c_str());
  }
  std::printf(
      "\nOptions take their value as the next argument or after '='.  Texts are\n"
      "UTF-8, and the self-extractor shows them as typed in any language; their\n"
      "limits count characters.  @FILE anywhere stands for the arguments in\n"
      "FILE, one a line (blank lines and lines starting with # skipped).  With\n"
      "SOURCE_DATE_EPOCH set, file times after it are written as it, DOS times\n"
      "in UTC, and the same input gives the same bytes (salts stay random).\n");
}

// The loop records each option: a repeated value option keeps its last value, --exclude and
// --version KEY=VALUE accumulate, and flag bits are ORed. Most combination checks run after the
// loop, once every option is known.
Options ParseOptions(int argc, char** argv) {
  Options o;
  // These values depend on other options, so they are held here and judged after the loop: the
  // password file against --password, --encryption against any password, and --languages against
  // --language.
  std::string startupAsk, passwordFile, encryption, languages = "all", textsFile;
  bool passwordGiven = false, skipHeaders = false;
  // Counts options, not arguments: an option and its separate value take one pass of the loop and
  // add one. --show and --text-keys use the count to require being alone.
  int optionCount = 0;
  const std::vector<std::string> args = ExpandArgumentFiles(argc, argv);
  const size_t count = args.size();
  for (size_t i = 0; i < count; ++i, ++optionCount) {
    std::string arg = args[i], value;
    size_t eq = arg.find('=');
    // Only "--" options split at the first '=', so "--caption=a=b" gives the value "a=b", while
    // "-o=x" stays whole and is refused as unknown.
    bool inlineValue = arg.compare(0, 2, "--") == 0 && eq != std::string::npos;
    if (inlineValue) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
    }
    if (arg == "-h") arg = "--help";
    // --version KEY=VALUE is version information; --version alone the builder's.
    if (arg == "--version" && (inlineValue || (i + 1 < count && IsVersionAssignment(args[i + 1])))) {
      if (!inlineValue) value = args[++i];
      size_t split = value.find('=');
      std::string key = value.substr(0, split);
      if (split == std::string::npos || !IsVersionKey(key))
        Fail("--version takes KEY=VALUE with KEY one of " + VersionKeyList() + " (not '" + value + "')");
      // A key may appear once; a second --version of the same key is refused rather than replacing
      // the first.
      for (const auto& kv : o.resources.version)
        if (kv.first == key) Fail("--version " + key + " is given twice");
      std::string text = value.substr(split + 1);
      u32 high, low;
      // FileVersion and ProductVersion are checked as dotted numbers here, so a bad one fails
      // before any work; the parsed numbers are not kept.
      if ((key == "FileVersion" || key == "ProductVersion") && !DottedVersion(text, &high, &low))
        Fail("--version " + key + "=" + text + ": a version is one to four numbers of at most 65535 separated "
             "by dots (1.2.3.4)");
      o.resources.version.emplace_back(key, text);
      continue;
    }
    const OptionRow* row = FindOption(arg);
    if (!row) {
      // A suggestion is offered only for an argument that looks like an option. A bare word such
      // as a file name gets the plain message, since no positional arguments exist.
      std::string nearest = arg.size() > 1 && arg[0] == '-' ? NearestOption(arg) : "";
      if (!nearest.empty()) Fail("unknown option '" + arg + "'; did you mean '" + nearest + "'? (see --help)");
      Fail("unknown option '" + arg + "' (see --help)");
    }
    if (row->value && !inlineValue) {
      if (i + 1 >= count) Fail(arg + " needs a value: " + row->value);
      // The next argument is taken as the value whatever it looks like: "--caption -o" sets the
      // caption to "-o" and leaves -o unseen.
      value = args[++i];
    } else if (!row->value && inlineValue) {
      Fail(arg + " takes no value");
    }

    if (arg == "--help") o.help = true;
    else if (arg == "--version") o.version = true;
    else if (arg == "--show") o.show = value;
    else if (arg == "--stub") o.stub = value;
    else if (arg == "-o") o.output = value;
    else if (arg == "--zip") o.zip = value;
    else if (arg == "--folder") o.folder = value;
    else if (arg == "--default-folder") o.defaultFolder = value;
    else if (arg == "--startup-message") o.startupMessage = value;
    else if (arg == "--caption") {
      o.caption = value;
      // hasCaption records that a caption was given, since an empty --caption= also counts as
      // given.
      o.hasCaption = true;
      o.flags |= SFXF_CAPTION;
    } else if (arg == "--info") o.info = value;
    else if (arg == "--overwrite") o.flags |= SFXF_OVERWRITE;
    else if (arg == "--auto") o.flags |= SFXF_AUTO;
    else if (arg == "--land-each") o.flags |= SFXF_LAND_EACH;
    else if (arg == "--ask-password") o.flags |= SFXF_PASSWORD;
    else if (arg == "--title") o.flags |= SFXF_TITLE;
    else if (arg == "--crc-skip-headers") skipHeaders = true;
    else if (arg == "--crc-whole-file") o.crcWholeFile = true;
    else if (arg == "--no-crc") o.noCrc = true;
    else if (arg == "--no-payload-crc") o.noPayloadCrc = true;
    else if (arg == "--startup-ask") startupAsk = value;
    else if (arg == "--flags-raw") {
      // ParseUnsigned allows up to 64 bits, so values wider than the 32-bit flags are refused
      // here. The bits are ORed with those the switches set, in either order.
      u64 raw = ParseUnsigned(value, 16, arg);
      if (raw > 0xFFFFFFFFull) Fail("--flags-raw: '" + value + "' does not fit in 32 bits");
      o.flags |= (u32)raw;
    } else if (arg == "--level") {
      u64 level = ParseUnsigned(value, 10, arg);
      if (level > 9) Fail("--level must be 0 to 9, not " + value);
      o.pack.level = (int)level;
      o.levelGiven = true;
    } else if (arg == "--threads") {
      u64 threads = ParseUnsigned(value, 10, arg);
      // kMaxPackThreads bounds the count; the message names 16, as the help text does.
      if (threads < 1 || threads > kMaxPackThreads) Fail("--threads must be 1 to 16, not " + value);
      o.pack.threads = (int)threads;
    } else if (arg == "--method") {
      if (value == "deflate") o.pack.method = kMethodDeflated;
      else if (value == "lzma") o.pack.method = kMethodLzma;
      else if (value == "store") o.pack.method = kMethodStored;
      else Fail("--method takes deflate, lzma or store (not '" + value + "')");
      // methodGiven lets the checks after the loop refuse --method with --zip or --solid, whatever
      // value was named.
      o.methodGiven = true;
    } else if (arg == "--solid") {
      o.solid = true;
      // --solid forces LZMA here, and a --method anywhere on the line is caught later by
      // methodGiven, so neither order yields a solid archive with another method.
      o.pack.method = kMethodLzma;
      o.flags |= SFXF_SOLID;
    } else if (arg == "--dict") {
      std::string digits = value;
      u64 unit = 1;
      // One trailing K or M, in either case, multiplies by 1024 or 1048576: "64M" gives 67,108,864
      // and "4k" gives 4096, the smallest accepted. "K" alone leaves no digits and fails as
      // needing a number.
      if (!digits.empty() && (digits.back() == 'K' || digits.back() == 'k')) unit = 1024;
      if (!digits.empty() && (digits.back() == 'M' || digits.back() == 'm')) unit = 1024 * 1024;
      if (unit > 1) digits.pop_back();
      u64 size = ParseUnsigned(digits, 10, arg) * unit;
      // 1u << 30 is 1024M, the upper bound.
      if (size < 4096 || size > (1u << 30)) Fail("--dict must be 4K to 1024M, not " + value);
      o.pack.dictionaryLimit = (u32)size;
    } else if (arg == "--password") {
      o.password = value;
      // passwordGiven is kept apart from o.password, so an empty --password= still counts as given
      // and is refused as empty rather than meaning no encryption.
      passwordGiven = true;
    } else if (arg == "--password-file") passwordFile = value;
    else if (arg == "--encryption") encryption = value;
    else if (arg == "--span") {
      o.spanBytes = ParseUnsigned(value, 10, arg);
      // 0 in spanBytes means one file, so an explicit 0 is refused here instead of being taken
      // silently as no spanning.
      if (o.spanBytes == 0) Fail("--span needs a volume size above 0");
    } else if (arg == "--exe-volumes") o.exeVolumes = true;
    else if (arg == "--run") {
      o.runCommand = value;
      // The checks after the loop test SFXF_RUN: --temp and --run-hidden need it, and the command
      // is validated only when it is set.
      o.flags |= SFXF_RUN;
    } else if (arg == "--temp") o.flags |= SFXF_TEMP;
    else if (arg == "--expand-folder") o.flags |= SFXF_EXPAND_FOLDER;
    else if (arg == "--follow-links") o.followLinks = true;
    else if (arg == "--name-codepage") {
      u64 page = ParseUnsigned(value, 10, arg);
      // 0 is the "by host" value of nameCodePage, and code page numbers fit in 16 bits. The page
      // must also be one this system's converter knows, checked now rather than at the first name.
      if (page == 0 || page > 65535 || !CodePageKnown((int)page))
        Fail("--name-codepage: this system cannot decode code page " + value);
      o.nameCodePage = (int)page;
    } else if (arg == "--run-hidden") o.flags |= SFXF_RUN_HIDDEN;
    else if (arg == "--no-archiver-button") o.flags |= SFXF_NO_ARCHIVER_BUTTON;
    else if (arg == "--icon") o.resources.iconPath = value;
    else if (arg == "--text-keys") o.textKeys = true;
    else if (arg == "--languages") languages = value;
    else if (arg == "--language") {
      const Language* language = FindLanguage(value);
      if (!language) Fail("--language: unknown language \"" + value + "\" (see --languages in --help)");
      // Keeps the code from the language table, not the text as typed.
      o.texts.only = language->code;
    } else if (arg == "--texts") textsFile = value;
    else if (arg == "--exclude") {
      // Paths are compared without a leading "./".
      while (value.compare(0, 2, "./") == 0) value.erase(0, 2);
      if (value.empty()) Fail("--exclude needs a pattern");
      o.excludes.push_back(value);
    } else if (arg == "--exclude-vcs") {
      // The VCS folder names join the ordinary exclude patterns; excludeVcs lets the check after
      // the loop name --exclude-vcs in its message.
      o.excludes.insert(o.excludes.end(), kVcsFolders, kVcsFolders + kVcsFolderCount);
      o.excludeVcs = true;
    } else if (arg == "--execution-level" || arg == "--elevate") {
      // --elevate is the same as --execution-level requireAdministrator. Naming one level several
      // times is allowed, and two different levels are refused in either order.
      std::string level = arg == "--elevate" ? "requireAdministrator" : value;
      if (!IsExecutionLevel(level))
        Fail("--execution-level takes asInvoker, highestAvailable or requireAdministrator (not '" + value + "')");
      if (!o.resources.executionLevel.empty() && o.resources.executionLevel != level)
        Fail("--execution-level " + o.resources.executionLevel + " and " +
             (arg == "--elevate" ? std::string("--elevate") : "--execution-level " + level) + " contradict each other");
      o.resources.executionLevel = level;
    }
  }
  // --help and --version return before the checks below, so they work without -o or an input.
  // Unknown options and bad values have already failed in the loop.
  if (o.help || o.version) return o;
  if (o.textKeys) {
    // --text-keys must be the only option.
    if (optionCount != 1) Fail("--text-keys takes no other option");
    return o;
  }
  o.texts.languages = LanguageList(languages);
  // --language passes with the default "all"; any explicit --languages other than "all"
  // contradicts it.
  if (!o.texts.only.empty() && languages != "all") Fail("--language and --languages contradict each other");
  if (!textsFile.empty()) {
    Bytes content = ReadWholeFile(textsFile, "--texts file " + textsFile);
    o.texts.replaced = ParseTexts(std::string(content.begin(), content.end()), textsFile);
  }
  if (!o.show.empty()) {
    if (optionCount != 1) Fail("--show takes no other option");
    return o;
  }

  if (o.stub.empty()) {
    o.stub = FindDefaultStub();
    if (o.stub.empty()) {
      std::string looked;
      for (const std::string& path : DefaultStubCandidates()) looked += (looked.empty() ? "" : ", ") + path;
      Fail("no --stub given and no stub installed beside mksfx" +
           (looked.empty() ? std::string() : " (looked for " + looked + ")") + "; give --stub FILE");
    }
  }
  if (o.output.empty()) Fail("-o FILE is required (see --help)");
  // Equal emptiness means both or neither were given, and either way is refused.
  if (o.zip.empty() == o.folder.empty()) Fail("give exactly one of --zip FILE and --folder DIR");
  // --level and --method are judged by whether they were given, not by the value held.
  if (!o.zip.empty() && (o.levelGiven || o.methodGiven))
    Fail(std::string(o.levelGiven ? "--level" : "--method") + " applies to --folder only; --zip keeps the archive's data");
  // Also refuses --level with --solid, which set the method to LZMA in the loop.
  if (o.levelGiven && o.pack.method != kMethodDeflated) Fail("--level applies to --method deflate only");
  if (o.followLinks && o.folder.empty()) Fail("--follow-links applies to --folder only");
  time_t epoch;
  SourceDateEpoch(&epoch);  // a malformed value is refused before any work
  if (!o.excludes.empty() && o.folder.empty())
    Fail(std::string(o.excludeVcs ? "--exclude-vcs" : "--exclude") + " applies to --folder only");
  if (o.nameCodePage && o.zip.empty()) Fail("--name-codepage applies to --zip only; names in a folder are UTF-8");
  if (o.solid && !o.zip.empty()) Fail("--solid applies to --folder only; --zip keeps the archive's entries");
  if (o.solid && o.methodGiven) Fail("--solid always uses LZMA; leave out --method");
  if (o.solid && o.spanBytes) Fail("--solid cannot be written as a spanned set; leave out --span");
  // Passes with --solid, which set the method to LZMA in the loop.
  if (o.pack.dictionaryLimit && o.pack.method != kMethodLzma) Fail("--dict applies to --method lzma and --solid only");
  if (o.exeVolumes && o.spanBytes == 0) Fail("--exe-volumes needs --span BYTES");
  if ((o.flags & SFXF_TEMP) && !(o.flags & SFXF_RUN)) Fail("--temp needs --run: a temporary unzip exists to run a program");
  if ((o.flags & SFXF_RUN_HIDDEN) && !(o.flags & SFXF_RUN)) Fail("--run-hidden needs --run: it is about the program started");
  if (o.flags & SFXF_RUN) {
    CheckText(o.runCommand, kMaxRunCommand, "--run");
    RunCommandParts parts;
    // An embedded NUL is refused first because SplitRunCommand reads the C string and would check
    // only the part before it, while the whole text is stored.
    if (o.runCommand.find('\0') != std::string::npos || !SplitRunCommand(o.runCommand.c_str(), &parts))
      Fail("--run: '" + o.runCommand +
           "' does not start with a program inside the unzip folder (a relative path that an archive entry "
           "could have: no drive, \"..\", device names or empty parts; put it in double quotes when it holds "
           "blanks)");
  }

  // Signing rewrites the optional header's CheckSum and Security directory,
  // so the self-check leaves the headers out unless asked not to.
  if (o.crcWholeFile && (skipHeaders || o.noCrc))
    Fail(std::string("--crc-whole-file contradicts ") + (o.noCrc ? "--no-crc" : "--crc-skip-headers"));
  // SFXF_CRC_SKIP_HEADERS ends up set by default or with --crc-skip-headers, and clear with
  // --crc-whole-file or with --no-crc alone.
  if (skipHeaders || (!o.crcWholeFile && !o.noCrc)) o.flags |= SFXF_CRC_SKIP_HEADERS;

  if (!startupAsk.empty()) {
    // ok-cancel sets both bits: the ask bit makes the message a question, and the second bit picks
    // OK and Cancel buttons.
    if (startupAsk == "yes-no") o.flags |= SFXF_STARTMSG_ASK;
    else if (startupAsk == "ok-cancel") o.flags |= SFXF_STARTMSG_ASK | SFXF_STARTMSG_OKCANCEL;
    else Fail("--startup-ask takes yes-no or ok-cancel");
  }

  // Checked before the file is read, so a conflict fails without touching the password file.
  if (passwordGiven && !passwordFile.empty()) Fail("give only one of --password and --password-file");
  if (!passwordFile.empty()) {
    o.password = ReadPasswordFile(passwordFile);
    passwordGiven = true;
  }
  if (passwordGiven) {
    // Refusals come in this order: --solid, --zip, then an empty password, so an empty password
    // file given with --zip fails by naming --zip.
    if (o.solid) Fail("--password cannot be used with --solid");
    if (!o.zip.empty())
      Fail("--password cannot be used with --zip: mksfx does not re-encrypt an existing archive "
           "(encrypt its entries when you create it, or use --folder)");
    if (o.password.empty()) Fail("the password is empty");
    long characters = CountCharacters(o.password);
    // CountCharacters gives a negative count for invalid UTF-8. The limit counts characters, so
    // 254 Cyrillic letters (508 bytes) pass.
    if (characters < 0) Fail("the password is not valid UTF-8 (give it in a UTF-8 locale or file)");
    if ((size_t)characters > kMaxPasswordChars)
      Fail("the password is longer than the self-extractor accepts (" + std::to_string(kMaxPasswordChars) +
           " characters)");
    o.encrypt = true;
    // SFXF_PASSWORD is set whenever files are encrypted, as well as by --ask-password, so the
    // self-extractor asks for the password before the first unzip.
    o.flags |= SFXF_PASSWORD;
  }
  if (!encryption.empty()) {
    // Validated after the loop because whether it is allowed depends on a password from either
    // option. aes is the default, so zipCrypto stays false unless zipcrypto is named.
    if (encryption != "aes" && encryption != "zipcrypto")
      Fail("--encryption takes aes or zipcrypto (not '" + encryption + "')");
    if (!passwordGiven) Fail("--encryption needs --password or --password-file");
    o.zipCrypto = encryption == "zipcrypto";
  }
  return o;
}

}  // namespace mksfx
