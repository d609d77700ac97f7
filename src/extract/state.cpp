// The options, the run's record and the one reset of every record.
#include "state.h"

#include "../codec/streams.h"
#include "../container/container.h"
#include "../container/spanned.h"
#include "entry.h"
#include "landing.h"
#include "listing.h"

ProgramOptions Options;
RunState CurrentRun;

void ResetRunState() { CurrentRun = RunState(); }

void ResetStubState() {
  Options = ProgramOptions();
  ResetRunState();
  ResetEntryState();
  ResetEntryStreams();
  ResetContainerState();
  ResetSpanState();
  ResetListing();
  ResetLanding();
}
