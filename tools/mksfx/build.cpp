// Building a self-extractor: the order of the steps.
//
// 1. Load and check the stub, build the text block (with the builder's
//    notes: the stub's identity, what --exclude left out); the prefix is
//    the stub followed by the text block, and the archive starts right
//    behind it.
// 2. Open the entry source (a folder walk or a zip's central directory);
//    every name and header is checked here, before any output exists.
// 3. Write the prefix as it is, then the archive behind it, into a temporary
//    file (or a temporary folder of volumes).
// 4. Patch the settings record in the prefix with the archive's facts (for
//    a single file also the archive's CRC-32, read back from the file),
//    compute StubCrc last, and write the prefix again at offset 0.
// 5. Write the PE checksum of the whole file (the self-check counts the
//    checksum field as zero, so the two do not depend on each other).
// 6. Move the result to its final name.
// A failure in any step throws; the temporary output is then removed and
// the final name was never touched.
#include "build.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/run_command.h"
#include "archive_writer.h"
#include "container/settings.h"
#include "file_io.h"
#include "folder_source.h"
#include "name_clashes.h"
#include "pe_checksum.h"
#include "solid_source.h"
#include "progress.h"
#include "reproducible.h"
#include "resources.h"
#include "stub_image.h"
#include "stub_location.h"
#include "text_block.h"
#include "zip_source.h"

namespace mksfx {

namespace {

const u64 kMaxVolumeBytes = 0xFFFFFFFFull;

// A name as Windows compares it: "/" for every separator, no leading one,
// ASCII letters in lower case.
std::string ComparableName(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
    else if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  }
  size_t first = name.find_first_not_of('/');
  return first == std::string::npos ? std::string() : name.substr(first);
}

// The program of --run is always taken from the unzip folder; a build whose
// archive does not hold it gets a warning (the file may be there already
// when the self-extractor runs, so it is not refused).
void CheckRunProgram(const Options& o, const EntrySource& source) {
  if (o.runCommand.empty()) return;
  RunCommandParts parts;
  if (!SplitRunCommand(o.runCommand.c_str(), &parts)) return;
  std::string program = ComparableName(std::string(parts.Program, parts.ProgramLength));
  for (size_t i = 0; i < source.Count(); ++i)
    if (ComparableName(source.Headers(i).name) == program) return;
  std::fprintf(stderr, "mksfx: warning: --run names '%s', which is not in the archive; the self-extractor "
                       "will say that it cannot start it unless the unzip folder already holds it\n",
               std::string(parts.Program, parts.ProgramLength).c_str());
}

void BuildSingleFile(const Options& o, const StubImage& stub, Bytes prefix, EntrySource& source,
                     SettingsValues values) {
  TempOutput out(o.output);
  out.File().Write(prefix);  // the record is patched once the archive is known
  SingleFileSink sink(out.File());
  ArchiveSummary summary = WriteArchive(source, sink);
  progress::Finish();
  values.endRecordOffset = summary.endRecordOffset;
  values.totalUncompressed = summary.totalUncompressed;
  // The archive ends with the end record: its CRC-32 is the file's from
  // the archive's start on, read back once the headers are final.
  if (!o.noPayloadCrc) {
    values.flags |= SFXF_PAYLOAD_CRC;
    values.payloadCrc = FileCrcFrom(out.File().Path(), values.archiveStart);
  }
  FinishPrefix(prefix, stub, values, o.noCrc);
  out.File().WriteAt(0, prefix);
  WriteFileChecksum(out.File().Path());
  u64 size = out.File().Size();
  out.Commit();
  std::printf("mksfx: wrote %s (%zu %s, %llu bytes)\n", o.output.c_str(), source.Count(),
              source.Count() == 1 ? "entry" : "entries", (unsigned long long)size);
}

void BuildSpannedSet(const Options& o, const StubImage& stub, Bytes prefix, EntrySource& source,
                     SettingsValues values) {
  const bool exe = o.exeVolumes;
  const u64 capacity = std::min(o.spanBytes, kMaxVolumeBytes);
  const std::string span = "--span " + std::to_string(o.spanBytes);
  values.flags |= SFXF_SPANNED | (exe ? (u32)SFXF_SPANNED_EXE : 0u);

  u64 firstNeeds = prefix.size() + (exe ? kSpanMarkerSize : 0);
  if (firstNeeds > capacity)
    Fail(span + " is too small: the stub and text block" + (exe ? " with the spanning marker" : "") + " take " +
         std::to_string(firstNeeds) + " bytes");
  std::string which;
  u64 largest = LargestWholePiece(source, &which);
  if (largest > capacity)
    Fail(span + " is too small: " + which + " takes " + std::to_string(largest) + " bytes in one piece");

  std::string folder = DirName(o.output), base = BaseName(o.output);
  size_t dot = base.find_last_of('.');
  std::string stem = (dot == std::string::npos || dot == 0) ? base : base.substr(0, dot);
  if (stem.empty()) Fail("-o needs a file name for the volumes");
  std::string first = folder + "/" + SpannedSink::DiskFolderName(0);
  if (PathExists(first)) Fail("'" + first + "' already exists; remove it first");

  TempFolder temp(folder);
  SpannedSink sink(temp.Path(), stem + (exe ? ".EXE" : ".ZIP"), capacity, exe ? prefix : Bytes());
  ArchiveSummary summary = WriteArchive(source, sink);
  sink.Finish();
  progress::Finish();
  values.endRecordOffset = 0;  // the end record lies on another disk; not checked
  values.totalUncompressed = summary.totalUncompressed;
  FinishPrefix(prefix, stub, values, o.noCrc);
  std::string program = exe ? sink.VolumePath(0)
                            : temp.Path() + "/" + SpannedSink::DiskFolderName(0) + "/" + stem + ".EXE";
  if (exe) PatchFile(program, 0, prefix);
  else WriteWholeFile(program, prefix);
  WriteFileChecksum(program);

  std::vector<std::string> disks;
  for (u32 d = 0; d < sink.VolumeCount(); ++d) disks.push_back(SpannedSink::DiskFolderName(d));
  temp.CommitChildren(disks);
  std::printf("mksfx: wrote a set of %u volumes (%zu %s) into %s/disk1 to disk%u\n", sink.VolumeCount(),
              source.Count(), source.Count() == 1 ? "entry" : "entries", folder.c_str(), sink.VolumeCount());
}

}  // namespace

void Build(const Options& o) {
  StubImage stub = LoadStub(o.stub);
  TextFields fields;
  fields.defaultFolder = o.defaultFolder;
  fields.reserved = o.runCommand;
  fields.startupMessage = o.startupMessage;
  fields.caption = o.hasCaption ? o.caption : "";
  fields.info = o.info;
  BuilderNotes notes;
  notes.builder = BuilderName();
  notes.stub = StubIdentity(stub.bytes);
  // An icon, version information or another execution level needs a
  // resource section of its own, which replaces the stub's; the payload
  // then follows it.
  Bytes prefix = stub.bytes;
  StampImageTime(prefix);
  ResourceOptions resources = o.resources;
  resources.texts = BuildTextsBlock(o.texts);
  if (NeedsResourceSection(resources)) AddResourceSection(prefix, resources);
  const u32 imageSize = (u32)prefix.size();
  BuildTextBlock(fields);  // the texts are judged before the folder is walked

  // The texts are UTF-8 (BuildTextBlock checked them).
  u32 flags = o.flags | SFXF_UTF8_TEXTS;
  std::unique_ptr<EntrySource> source;
  u64 excludedFiles = 0, excludedFolders = 0;
  if (!o.folder.empty()) {
    struct stat st;
    bool outputExists = stat(o.output.c_str(), &st) == 0;
    if (o.encrypt && o.zipCrypto)
      std::fprintf(stderr, "mksfx: warning: traditional ZIP encryption (--encryption zipcrypto) is weak: "
                           "a few known bytes of one file let public tools recover the keys in minutes; "
                           "the default, AES-256, has no such weakness\n");
    FolderSource* folder = new FolderSource(o.folder, o.pack, o.encrypt ? o.password : std::string(), o.zipCrypto,
                                            outputExists ? st.st_dev : 0, outputExists ? st.st_ino : 0,
                                            o.followLinks, o.excludes);
    source.reset(folder);
    excludedFiles = folder->ExcludedFiles();
    excludedFolders = folder->ExcludedFolders();
    RefuseNameClashes(*source);
    if (o.solid) {
      // The program to run is a file of the folder, inside the tar.
      if (!o.solid) CheckRunProgram(o, *source);
      source.reset(new SolidSource(static_cast<const FolderSource&>(*source), o.pack));
    }
  } else {
    ZipSource* zip = new ZipSource(o.zip, o.nameCodePage);
    source.reset(zip);
    RefuseNameClashes(*source);
    if (zip->AnyEncrypted() && !(flags & SFXF_PASSWORD)) {
      flags |= SFXF_PASSWORD;
      std::fprintf(stderr, "mksfx: the archive has encrypted entries; setting SFXF_PASSWORD so that the "
                           "password is asked for before unzipping\n");
    }
  }

  if (excludedFiles + excludedFolders)
    std::printf("mksfx: left out %llu %s and %llu %s (--exclude%s)\n", (unsigned long long)excludedFiles,
                excludedFiles == 1 ? "file" : "files", (unsigned long long)excludedFolders,
                excludedFolders == 1 ? "folder" : "folders", o.excludeVcs ? ", --exclude-vcs" : "");
  notes.excludedFiles = excludedFiles;
  notes.excludedFolders = excludedFolders;
  fields.notes = FormatNotes(notes);
  Bytes text = BuildTextBlock(fields);
  PutBytes(prefix, text.data(), text.size());

  SettingsValues values;
  values.textBlockOffset = imageSize;
  values.archiveStart = (u32)prefix.size();
  values.flags = flags;

  CheckRunProgram(o, *source);
  if (o.spanBytes == 0) BuildSingleFile(o, stub, prefix, *source, values);
  else BuildSpannedSet(o, stub, prefix, *source, values);
}

}  // namespace mksfx
