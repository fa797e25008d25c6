// Loader of precompiled chunks: reads the chunk layout (header, then the
// main function and its nested functions, recursively) from a stream, in
// either byte order, into the same prototypes the parser builds, and
// verifies every function before it can run.
#pragma once

#include <bit>
#include <cstdint>

#include "zel/state.h"
#include "zel/stream.h"

constexpr int ZEL_CHUNK_ESC = 27;
constexpr int ZEL_CHUNK_VERSION = 0x40;  // 4.0: major in the high four bits
// The header's test number is defined by its bit pattern, 0x41B2B9B0A15BE612
// (314159265.3589793); the decimal 314159265.358979 is a different double
// (bits ...E60C). Both truncate to 314159265, which is what the loader compares.
constexpr std::uint64_t ZEL_CHUNK_TEST_BITS = 0x41B2B9B0A15BE612ull;
constexpr double ZEL_CHUNK_TEST_NUMBER = std::bit_cast<double>(ZEL_CHUNK_TEST_BITS);

// Reads a whole chunk (starting with ESC) and returns its main prototype;
// NULL when the first byte is not ESC. Errors (status 3 through the protected
// parse): "bad signature", "too new", "too old", "virtual machine mismatch",
// "unknown number format", "unexpected end of file", "bad code",
// "apparently contains more than one chunk", "too many nested functions".
ZelProto* zel_load_binary_chunk(ZelState* state, ZelStream* stream);
