// File access for the builder: whole-file and positional reads of inputs,
// and the output file that only appears under its final name once complete.
//
// Inputs are read either whole (the stub, a password file) or by position
// (a zip to wrap, which may be large), always with the count checked.
//
// Outputs are written into a temporary file created next to the final name
// (same folder, so the final rename cannot cross file systems).  Until
// Commit() the final name is untouched; a TempOutput destroyed without a
// commit removes its file.  A spanned set is built the same way inside a
// temporary folder whose disk folders are renamed into place at the end.
// The single-file case also registers its temporary name with a signal
// handler, so an interrupted build leaves nothing behind.
#pragma once

#include <string>
#include <sys/types.h>

#include "common.h"

namespace mksfx {

Bytes ReadWholeFile(const std::string& path, const std::string& what);
void WriteWholeFile(const std::string& path, const Bytes& data);
bool PathExists(const std::string& path);
// Overwrites bytes of an existing file in place.
void PatchFile(const std::string& path, u64 offset, const Bytes& data);

// An input file read by position.
class InputFile {
 public:
  InputFile(const std::string& path, const std::string& what);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  u64 Size() const { return size_; }
  // Reads exactly count bytes at offset; anything less is a BuildError.
  Bytes ReadAt(u64 offset, u64 count) const;
  const std::string& What() const { return what_; }

 private:
  int fd_ = -1;
  u64 size_ = 0;
  std::string what_;
};

// An output file written front to back, with positional patching.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  void Create(const std::string& path);       // fails if the path exists
  void AdoptFd(int fd, const std::string& path);
  void Write(const u8* data, size_t count);
  void Write(const Bytes& b) { Write(b.data(), b.size()); }
  void WriteAt(u64 offset, const Bytes& b);
  u64 Size() const { return size_; }
  void Close();
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  u64 size_ = 0;
  std::string path_;
};

// A single output file under a temporary name until Commit().
class TempOutput {
 public:
  explicit TempOutput(const std::string& finalPath);
  ~TempOutput();
  OutputFile& File() { return file_; }
  void Commit();

 private:
  std::string finalPath_;
  std::string tempPath_;
  OutputFile file_;
  bool committed_ = false;
};

// A temporary folder next to an output, removed with its contents unless
// its sub-folders have been moved into place with CommitChildren().
class TempFolder {
 public:
  explicit TempFolder(const std::string& finalFolder);
  ~TempFolder();
  const std::string& Path() const { return path_; }
  // Renames each named child of the temporary folder into finalFolder.
  // Refuses, renaming nothing, when any of the target names exists.
  void CommitChildren(const std::vector<std::string>& children);

 private:
  std::string finalFolder_;
  std::string path_;
};

std::string DirName(const std::string& path);
std::string BaseName(const std::string& path);

}  // namespace mksfx
