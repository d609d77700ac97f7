// The unpacking of the message catalogue from a packed stream: whatever the
// stream holds, the table stays inside its buffer and every text ends
// inside the table.
#include <cstring>

#include "fake_ui.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PrepareStubTablesOnce();
  Fake.Reset();
  RunGuarded([&] { UnpackMessageStream(data, (u32)size, kGuardPos1); });
  size_t total = 0;
  for (MsgId id = 0; id <= MAIN_DIALOG_SLOT; id++) total += std::strlen(MessageText(id));
  if (total > (size_t)(MAIN_DIALOG_SLOT + 1) * kMessageWorkSize) abort();
  return 0;
}
