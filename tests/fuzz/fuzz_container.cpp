// The start-up checks of the self-extractor's own file: self-check, message
// table, text block, end record, entry point.
//
// Input: the settings record's 52 bytes behind its Signature (the Signature
// itself stays as built, so that the self-check can find the record in the
// file), then the file.  A spanned set is left out: it would wait for disks.
#include <cstring>

#include "container/settings.h"
#include "extract/state.h"
#include "fake_ui.h"
#include "fuzz_support.h"
#include "platform/platform_posix_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t fields = sizeof(StubSettingsRecord) - kSettingsSignatureSize;
  if (size < fields) return 0;
  static const StubSettingsRecord built = StubSettings;
  const std::string path = fuzz::ScratchFolder() + "/self.exe";
  fuzz::WriteBytes(path, data + fields, size - fields);

  PosixResetPlatform();
  Fake.Reset();
  PrepareStubTablesOnce();
  StubSettings = built;
  std::memcpy((uint8_t*)&StubSettings + kSettingsSignatureSize, data, fields);
  StubSettings.Flags &= ~(u32)(SFXF_SPANNED | SFXF_SPANNED_EXE);
  ResetStubState();
  StrCopy(Container.ArchivePath, kPathSize, path.c_str());

  i32 result = RunGuarded([] {
    OpenArchive();
    CheckEntryPoint();
  });
  fuzz::Describe(result, 0, Fake.boxes);
  fuzz::CheckFailureHasMessage(result, Fake.boxes);
  // Every text the start-up read ends inside its buffer.
  if (std::strlen(Container.UnzipToFolder) >= kPathSize || std::strlen(Container.InfoText) >= kInfoTextSize ||
      std::strlen(Container.CaptionText) >= kCaptionSize ||
      std::strlen(Container.StartupMessageBlock) >= kStartupMessageSize)
    abort();
  ReleaseArchiveResources();
  // Start-up unpacks the catalogue again; put the sound one back for the next input.
  if (!MessageTable) abort();
  StubSettings = built;
  return 0;
}
