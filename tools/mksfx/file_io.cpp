// File access for the builder; see file_io.h for the design.
#include "file_io.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mksfx {

namespace {

std::string ErrnoText() { return std::strerror(errno); }

// The temporary file of the running build, for the signal handler.  A plain
// character array, because the handler may only call async-signal-safe
// functions and must not touch a std::string.
const size_t kTempPathCapacity = 4096;
// Holds the temporary path with its terminating NUL; it is only read while g_pendingSet is 1.
char g_pendingTemp[kTempPathCapacity];
volatile sig_atomic_t g_pendingSet = 0;

// Removes the unfinished output, then restores the default action and raises the signal again, so
// the process still ends as that signal would end it.
extern "C" void RemovePendingAndDie(int sig) {
  if (g_pendingSet) unlink(g_pendingTemp);
  signal(sig, SIG_DFL);
  raise(sig);
}

// The flag is cleared before the buffer is rewritten, so a signal arriving mid-copy never unlinks
// a half-copied name. A path of 4096 bytes or more is not registered, and is then left behind on a
// signal. The handlers are installed on the first registration only.
void RegisterPending(const std::string& path) {
  g_pendingSet = 0;
  if (path.size() >= kTempPathCapacity) return;
  std::memcpy(g_pendingTemp, path.c_str(), path.size() + 1);
  g_pendingSet = 1;
  static bool installed = false;
  if (!installed) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, RemovePendingAndDie);
    installed = true;
  }
}

void ClearPending() { g_pendingSet = 0; }

// umask offers no read-only query, so the mask is set to 0 and put straight back.
mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// nftw callback: a failed removal is ignored and 0 keeps the walk going; with FTW_DEPTH a folder's
// contents come before the folder, so its own removal finds it empty.
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

}  // namespace

// Bytes below 0x20 and DEL become "\xHH" (a tab prints as "\x09"); bytes from 0x80 up pass
// unchanged, so UTF-8 names still print.
std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += (char)c;
    }
  }
  return out;
}

// "out/app.run" gives "out", "app.run" gives ".", "/app.run" gives "/".
std::string DirName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// "out/app.run" gives "app.run"; a trailing slash gives "".
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool PathExists(const std::string& path) {
  struct stat st;
  // lstat, so a dangling symbolic link still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

Bytes ReadWholeFile(const std::string& path, const std::string& what) {
  InputFile in(path, what);
  return in.ReadAt(0, in.Size());
}

void WriteWholeFile(const std::string& path, const Bytes& data) {
  OutputFile out;
  out.Create(path);
  out.Write(data);
  out.Close();
}

void PatchFile(const std::string& path, u64 offset, const Bytes& data) {
  // No O_CREAT or O_TRUNC: the file must exist and the bytes outside the patch are kept.
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open '" + path + "' for writing: " + ErrnoText());
  OutputFile file;
  file.AdoptFd(fd, path);
  file.WriteAt(offset, data);
  file.Close();
}

InputFile::InputFile(const std::string& path, const std::string& what) : what_(what) {
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // what names the file already ("zip archive 'x.zip'").
  if (fd_ < 0) Fail("cannot open " + what + ": " + ErrnoText());
  struct stat st;
  if (fstat(fd_, &st) != 0) Fail("cannot examine " + what + ": " + ErrnoText());
  if (!S_ISREG(st.st_mode)) Fail(what + " is not a regular file");
  size_ = (u64)st.st_size;
}

InputFile::~InputFile() {
  if (fd_ >= 0) close(fd_);
}

Bytes InputFile::ReadAt(u64 offset, u64 count) const {
  // Written as count > size_ - offset, after checking offset, so a huge count cannot overflow
  // offset + count.
  if (offset > size_ || count > size_ - offset) Fail(what_ + " is truncated");
  Bytes out(count);
  u64 done = 0;
  while (done < count) {
    ssize_t got = pread(fd_, out.data() + done, count - done, (off_t)(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail("cannot read " + what_ + ": " + ErrnoText());
    // The size comes from fstat at opening; a read of 0 before count means the file shrank since.
    if (got == 0) Fail(what_ + " is truncated (it changed while being read?)");
    done += (u64)got;
  }
  return out;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
}

void OutputFile::Create(const std::string& path) {
  // O_EXCL makes an existing path, a symbolic link included, a failure; 0666 is reduced by the
  // umask.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) Fail("cannot create '" + path + "': " + ErrnoText());
  AdoptFd(fd, path);
}

// Takes ownership of fd: the destructor or Close() closes it.
void OutputFile::AdoptFd(int fd, const std::string& path) {
  fd_ = fd;
  path_ = path;
  size_ = 0;
}

void OutputFile::Write(const u8* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t put = write(fd_, data + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) Fail("cannot write '" + path_ + "': " + ErrnoText());
    done += (size_t)put;
  }
  // Size() counts bytes from Write only; WriteAt patches earlier bytes without changing it.
  size_ += count;
}

void OutputFile::WriteAt(u64 offset, const Bytes& b) {
  size_t done = 0;
  while (done < b.size()) {
    ssize_t put = pwrite(fd_, b.data() + done, b.size() - done, (off_t)(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) Fail("cannot write '" + path_ + "': " + ErrnoText());
    done += (size_t)put;
  }
}

void OutputFile::Close() {
  if (fd_ < 0) return;
  int rc = close(fd_);
  // Cleared before Fail throws, so the destructor does not close the descriptor again; write
  // errors can first surface at close.
  fd_ = -1;
  if (rc != 0) Fail("cannot write '" + path_ + "': " + ErrnoText());
}

TempOutput::TempOutput(const std::string& finalPath) : finalPath_(finalPath) {
  // "out/app.run" gives "out/.app.run.mksfx-XXXXXX"; mkstemp rewrites the Xs in place, hence the
  // writable NUL-terminated copy.
  std::string pattern = DirName(finalPath) + "/." + BaseName(finalPath) + ".mksfx-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) Fail("cannot create a temporary file next to '" + finalPath + "': " + ErrnoText());
  tempPath_ = name.data();
  RegisterPending(tempPath_);
  file_.AdoptFd(fd, tempPath_);
}

TempOutput::~TempOutput() {
  if (!committed_) {
    // The descriptor is closed by file_'s destructor; unlinking first is fine.
    unlink(tempPath_.c_str());
    ClearPending();
  }
}

void TempOutput::Commit() {
  file_.Close();
  // mkstemp creates the file with mode 0600; this gives the mode a new executable would get, 0755
  // under umask 022.
  chmod(tempPath_.c_str(), 0777 & ~CurrentUmask());
  if (rename(tempPath_.c_str(), finalPath_.c_str()) != 0)
    Fail("cannot rename the finished file to '" + finalPath_ + "': " + ErrnoText());
  // Set only after the rename succeeds; if Fail throws, the destructor still removes the temporary
  // file.
  committed_ = true;
  ClearPending();
}

TempFolder::TempFolder(const std::string& finalFolder) : finalFolder_(finalFolder) {
  std::string pattern = finalFolder + "/.mksfx-span-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data()))
    Fail("cannot create a temporary folder in '" + finalFolder + "': " + ErrnoText());
  path_ = name.data();
}

TempFolder::~TempFolder() {
  // FTW_PHYS removes links themselves rather than what they lead to; children already moved by
  // CommitChildren are no longer there to remove.
  if (!path_.empty()) nftw(path_.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

void TempFolder::CommitChildren(const std::vector<std::string>& children) {
  // Every target is checked before any rename, so a refusal leaves the final folder untouched.
  for (const std::string& child : children) {
    std::string target = finalFolder_ + "/" + child;
    if (PathExists(target)) Fail("'" + target + "' already exists; remove it first");
  }
  std::vector<std::string> moved;
  for (const std::string& child : children) {
    std::string target = finalFolder_ + "/" + child;
    if (rename((path_ + "/" + child).c_str(), target.c_str()) != 0) {
      // Taken before the rollback renames below can change errno.
      std::string reason = ErrnoText();
      // Put back what was already moved, so that no partial set remains.
      for (const std::string& done : moved)
        rename((finalFolder_ + "/" + done).c_str(), (path_ + "/" + done).c_str());
      Fail("cannot move '" + child + "' into '" + finalFolder_ + "': " + reason);
    }
    moved.push_back(child);
  }
}

}  // namespace mksfx
