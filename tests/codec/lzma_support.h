// The codec's LZMA decoder run over the memory seam, beside liblzma's
// streams (lzma_reference.h).
#pragma once

#include "lzma_reference.h"
#include "memory_seam.h"

// What our decoder made of one entry's data.
struct LzmaRun {
  bool header = false;   // ReadLzmaHeader accepted the header
  i32 result = -1;
  std::vector<u8> output;
  std::vector<u32> chunks;
  u32 windowSize = 0;
};

// Runs ReadLzmaHeader and LzmaDecode over data handed out in pieces of at
// most pieceSize bytes, with the model and window the decoder asks for.
inline LzmaRun LzmaDecodeThroughSeam(const u8* data, size_t size, u64 outSize, u32 pieceSize = kChunkSize) {
  LzmaRun run;
  StartMemoryEntry(data, size, pieceSize);
  ResetEntryStreams();
  LzmaProperties props;
  run.header = ReadLzmaHeader(&props);
  if (!run.header) return run;
  std::vector<u16> model(LzmaModelBytes(props) / 2);
  run.windowSize = LzmaWindowSize(props, outSize);
  std::vector<u8> window(run.windowSize);
  run.result = LzmaDecode(props, model.data(), window.data(), run.windowSize, outSize);
  run.output = MemorySeam.output;
  run.chunks = MemorySeam.chunks;
  return run;
}
