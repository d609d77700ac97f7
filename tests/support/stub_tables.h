// The tables start-up prepares once per process (the CRC table, the record
// signatures and the message catalogue), for tests and fuzz targets of the
// stub's core.
#pragma once

#include "codec/crc32.h"
#include "container/container.h"
#include "container/messages.h"
#include "guarded.h"

inline void PrepareStubTablesOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  BuildCrcTable();
  AssembleSignatures();
  RunGuarded([] { UnpackMessageTable(); });
}
