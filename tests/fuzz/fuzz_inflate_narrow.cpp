// The Inflater against zlib, as the i686 stub compiles it: the same target
// linked with the codec built narrow (the 32-bit decoding loop and the
// single-lane CRC-32), which this host could not otherwise run.
#include "fuzz_inflate.cpp"
