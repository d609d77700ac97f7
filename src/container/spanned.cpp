// Spanned disk sets: making sure the wanted disk is in the drive and
// reopening the ArchiveFile on its volume file.
//
// Each disk of a set carries a volume label "PKBACK#", then a blank or ".",
// then its number; each holds one volume file named like the self-extractor
// with the extension ".EXE" or ".ZIP".  RequestDisk is the only place that
// closes and reopens the ArchiveFile after start-up.  While it asks, the file
// is closed; when the user gives up it stays closed and the run (or start-up)
// ends through UnzipAbort.
//
// Labels are read fresh on every look, into a 32-byte buffer that is always
// terminated; the number is kept to 16 bits, and 0xFFFF (also reached by
// 65535 itself) stands for "no set label".  A label with a blank or "." but
// no digit behind it counts as no set label.
//
// The volume file name replaces the extension of the program's own file
// name.  Only the file name part is searched for the last ".": a dot in a
// folder name is not an extension.  A name without any "." gets the
// extension appended.  The name buffer has room for the longest path plus
// the extension, so nothing is ever cut.
#include "spanned.h"

#include "../platform/ui_codes.h"
#include "../platform/ui_seam.h"
#include "container.h"
#include "errors.h"
#include "messages.h"

SpanState Span = {1};

void ResetSpanState() { Span.CurrentDisk = 1; }

namespace {

const u32 kLabelSize = 32;
const char kSetLabelPrefix[] = SET_LABEL_PREFIX;
const u32 kSetLabelPrefixLength = sizeof kSetLabelPrefix - 1;
const u32 kDriveSize = 3;       // "A:" and the terminator
const char kExeExtension[] = ".EXE";
const char kZipExtension[] = ".ZIP";
const u32 kExtensionLength = sizeof kExeExtension - 1;
const u32 kVolumeNameSize = kPathSize + kExtensionLength;

static_assert(sizeof kExeExtension == sizeof kZipExtension, "both extensions have one length");
static_assert(kSetLabelPrefixLength < kLabelSize, "the prefix fits a label");

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The volume file of the set: ArchivePath with the extension of its file
// name replaced (or, without one, followed) by extension.
void BuildVolumeName(char* name, const char* extension) {
  StrCopy(name, kVolumeNameSize, Container.ArchivePath);
  char* dot = nullptr;
  for (char* p = (char*)FileNamePart(name); *p; p++)
    if (*p == '.') dot = p;
  if (dot) *dot = 0;
  StrAppend(name, kVolumeNameSize, extension);
}

[[noreturn]] void GiveUp() { UnzipAbort(ABORT_FAILED); }

// Message 4 with Abort, Retry and Ignore until a set label appears or the
// user takes the disk as it is.
u16 AskForLabelledDisk(const char* drive, u16 wanted) {
  for (;;) {
    const char* text = FormatBoxText(MessageText(MSG_BAD_LABEL), (i32)wanted);
    i32 answer = UiMessageBox(text, MessageText(MSG_CAPTION), MB_ABORTRETRYIGNORE | MB_ICONQUESTION);
    if (answer == IDIGNORE) return wanted;
    if (answer != IDRETRY) GiveUp();
    u16 number = ReadSetLabelNumber(drive);
    if (number != kNoSetLabel) return number;
  }
}

}  // namespace

static bool AskOkCancel(const char* text) { return UiMessageBox(text, MessageText(MSG_CAPTION), MB_OKCANCEL) == IDOK; }

u16 ReadSetLabelNumber(const char* drive) {
  char root[kDriveRootSize] = {drive[0], ':', '\\', 0};
  char label[kLabelSize];
  label[0] = 0;
  if (!PlatVolumeLabel(root, label, kLabelSize)) return kNoSetLabel;
  label[kLabelSize - 1] = 0;
  if (memcmp(label, kSetLabelPrefix, kSetLabelPrefixLength) != 0) return kNoSetLabel;

  const char* p = label;
  while (*p && *p != ' ' && *p != '.') p++;
  if (!*p) return kNoSetLabel;
  while (*p && !IsDigit(*p)) p++;
  if (!*p) return kNoSetLabel;
  u16 number = 0;
  for (; IsDigit(*p); p++) number = (u16)(number * 10 + (*p - '0'));
  return number;
}

void RequestDisk(u16 wanted, bool exeNames) {
  if (Container.ArchiveFile != kNoFile) {
    PlatClose(Container.ArchiveFile);
    Container.ArchiveFile = kNoFile;
  }
  char drive[kDriveSize] = {Container.ArchivePath[0], ':', 0};

  for (;;) {
    u16 number = ReadSetLabelNumber(drive);
    if (number == kNoSetLabel) number = AskForLabelledDisk(drive, wanted);
    Span.CurrentDisk = number;
    if (number == wanted) break;
    if (!AskOkCancel(FormatBoxText(MessageText(MSG_INSERT_DISK), (i32)wanted, drive))) GiveUp();
  }

  char name[kVolumeNameSize];
  BuildVolumeName(name, exeNames ? kExeExtension : kZipExtension);
  FileHandle file = PlatOpenRead(name, false);
  if (file == kFileError) ReportHeaderCorrupt();
  Container.ArchiveFile = file;
}
