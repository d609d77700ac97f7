# The compile options of the stub's own code, shared by the stub build and
# the benchmark that measures the codec as the stub compiles it.
set(AMBREL_STUB_CODE_FLAGS
  -Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
  -ffreestanding -fno-builtin-memcpy -fno-tree-loop-distribute-patterns
  -fno-stack-protector -fno-threadsafe-statics)
