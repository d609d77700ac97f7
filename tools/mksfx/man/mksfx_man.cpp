// Writes the manual page mksfx(1) in roff to the file named by its argument.
//
// The OPTIONS section comes from the builder's own option table, the one
// that --help prints, so the page cannot fall behind the parser; the build
// runs this program and installs its output as share/man/man1/mksfx.1.
// The other sections describe what the option table cannot: argument
// files, SOURCE_DATE_EPOCH, where the stub is found, the switches of the
// self-extractors mksfx makes, and the exit codes of both.
#include <cstdio>
#include <string>

#include "options.h"

namespace {

// Text for roff: backslashes and hyphens escaped, and a line that would
// start with a control character ("." or "'") guarded.
std::string Roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

struct Item {
  const char* term;
  const char* text;
};

void Items(const Item* items, size_t count) {
  for (size_t i = 0; i < count; ++i)
    std::printf(".TP\n\\fB%s\\fR\n%s\n", Roff(items[i].term).c_str(), Roff(items[i].text).c_str());
}

const Item kSwitches[] = {
    {"-info", "shows the information text stored in the file and ends (exact lower case, as a word of its own)."},
    {"-auto [FOLDER]",
     "unzips at once into FOLDER (or the built-in folder) with the dialog shown, and closes when done; "
     "prompts still appear. A folder with blanks goes in double quotes; \".\" is the program's own folder."},
    {"-silent [FOLDER]",
     "unzips at once, overwriting without asking, with no window and no message box; every message goes to "
     "the caller's console as a line \"Ambrel Self-Extractor: TEXT\". Then starts the program of a file built "
     "with --run and waits for it."},
    {"-extract [FOLDER]", "the same unzip as -silent, but never starts the program."},
    {"-list", "prints one line per entry (size, date and time, name) and writes nothing."},
    {"-test", "reads every entry and checks its CRC-32 without writing anything."},
    {"-noauto", "shows the dialog even when the file was built with --auto."},
    {"-- ARGS", "ends the self-extractor's switches: ARGS are passed on to the program of --run."},
};

const Item kBuilderExits[] = {
    {"0", "the self-extractor was written (or --help, --version, --show answered)."},
    {"1", "the build was refused or failed; a line \"mksfx: ...\" on standard error says why, and no output "
          "file was written or replaced."},
    {"2", "no arguments: the usage was printed."},
};

const Item kStubExits[] = {
    {"0", "the files were unzipped, or the dialog was closed without unzipping; -info."},
    {"1", "the user chose Cancel at an overwrite prompt, or declined the start-up message."},
    {"2", "an error ended the run or start-up (a message said which), the user aborted, a disk prompt was "
          "abandoned, or the program to run after unzipping could not be started."},
    {"3", "with --temp: the program ended with 0, but its temporary folder could not be removed completely."},
    {"other", "with --run in an -auto or -silent run (and always with --temp): the program's own exit code."},
};

template <size_t N>
void Items(const Item (&items)[N]) {
  Items(items, N);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !std::freopen(argv[1], "w", stdout)) {
    std::fprintf(stderr, "usage: mksfx_man OUTPUT.1\n");
    return 2;
  }
  std::printf(".\\\" Generated from mksfx's option table by mksfx_man; do not edit.\n");
  std::printf(".TH MKSFX 1 \"\" \"%s\" \"Ambrel Self-Extractor\"\n", mksfx::BuilderName().c_str());
  std::printf(".SH NAME\nmksfx \\- build an Ambrel self-extractor for Windows from a folder or a zip\n");
  std::printf(".SH SYNOPSIS\n.B mksfx\n[\\fB\\-\\-stub\\fR \\fISTUB\\fR] \\fB\\-o\\fR \\fIOUT.exe\\fR "
              "(\\fB\\-\\-folder\\fR \\fIDIR\\fR | \\fB\\-\\-zip\\fR \\fIFILE\\fR) [\\fIoptions\\fR] [\\fB@\\fR\\fIFILE\\fR]\n"
              ".br\n.B mksfx \\-\\-show\n\\fIFILE\\fR\n");
  std::printf(".SH DESCRIPTION\n%s\n", Roff(
      "mksfx writes a self-extracting archive: a small Windows program (the stub, which runs on Windows 95 "
      "to today's Windows), a text block with the texts it shows, and a ZIP archive of the folder or of the "
      "entries of the zip given. The result is also an ordinary zip file. When it runs, it unzips the files "
      "into a folder the user chooses, or unattended with the switches below.").c_str());
  std::printf(".SH OPTIONS\n");
  size_t count;
  const mksfx::OptionRow* rows = mksfx::OptionTable(&count);
  for (size_t i = 0; i < count; ++i) {
    std::printf(".TP\n\\fB%s\\fR", Roff(rows[i].name).c_str());
    if (rows[i].value) std::printf(" \\fI%s\\fR", Roff(rows[i].value).c_str());
    std::printf("\n%s\n", Roff(rows[i].help).c_str());
  }
  std::printf(".PP\n%s\n", Roff("Options take their value as the next argument or after \"=\". Texts are UTF-8 "
                                "and the self-extractor shows them as typed in any language; their limits count "
                                "characters.").c_str());
  std::printf(".SH ARGUMENT FILES\n%s\n", Roff(
      "An argument @FILE, anywhere on the command line, stands for the arguments in FILE, one a line, with "
      "blanks around each line removed; blank lines and lines starting with # are skipped, and a line @OTHER "
      "reads OTHER in turn. A value that starts with @ is written --name=@value.").c_str());
  std::printf(".SH ENVIRONMENT\n.TP\n.B SOURCE_DATE_EPOCH\n%s\n", Roff(
      "seconds since 1970-01-01 00:00 UTC. File and folder times after it are written as it, DOS times are "
      "written in UTC, and the times mksfx makes itself (the program header's time stamp, the entry of "
      "--solid) are it, so the same folder gives the same bytes whatever its files' times and the time zone. "
      "Encryption stays random: every build draws new salts.").c_str());
  std::printf(".SH FILES\n.TP\n.I PREFIX/share/ambrel/ambrel\\-stub.exe\n%s\n", Roff(
      "the i686 stub that mksfx uses without --stub, found from mksfx's own path (PREFIX/bin/mksfx). Run from "
      "its build tree, mksfx uses build/win32/ambrel-stub.exe.").c_str());
  std::printf(".SH SELF\\-EXTRACTOR SWITCHES\n%s\n", Roff(
      "A self-extractor reads these switches after its name; \"/\" works like \"-\", the words but -info in "
      "any letter case, and only the first switch counts.").c_str());
  Items(kSwitches);
  std::printf(".SH EXIT STATUS\nmksfx:\n");
  Items(kBuilderExits);
  std::printf(".PP\nThe self\\-extractor:\n");
  Items(kStubExits);
  std::printf(".SH EXAMPLES\n.nf\nmksfx \\-o SETUP.EXE \\-\\-folder app \\-\\-exclude\\-vcs \\-\\-run \"setup.exe /q\"\n"
              "mksfx @release.args\nmksfx \\-\\-show SETUP.EXE\n.fi\n");
  std::printf(".SH SEE ALSO\n%s\n", Roff(
      "The documents in PREFIX/share/doc/ambrel: mksfx.md (every option in detail), installers.md (the "
      "switches), file-format.md.").c_str());
  return std::fclose(stdout) == 0 ? 0 : 1;
}
