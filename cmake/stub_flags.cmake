# The compile options of the stub's own code, shared by the stub build and
# the benchmark that measures the codec as the stub compiles it.
set(AMBREL_STUB_CODE_FLAGS
  -Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
  -ffreestanding -fno-builtin-memcpy -fno-tree-loop-distribute-patterns
  -fno-stack-protector -fno-threadsafe-statics
  # Size: no frame pointer; data aligned only as the types need (not every
  # array of 32 bytes or more to 32); a function called once stays a
  # function of its own (inlining those into the large dialog and start-up
  # functions costs more than the calls; the decoder's inner loop has no
  # such call); no function split into an inlined test and a called rest
  # (the splits are all in text and file handling, where each costs more
  # than its call saves; the decoders have none); no inlining that makes a
  # frame much larger, and registers saved on entry rather than on the paths
  # that need them (the decoders' symbol loops are the same either way).
  -fomit-frame-pointer -malign-data=abi -fno-inline-functions-called-once -fno-partial-inlining
  -fconserve-stack -fno-shrink-wrap)
