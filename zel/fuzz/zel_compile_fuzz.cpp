// Fuzz harness of the source compiler: any bytes as a source chunk. What
// compiles must pass the chunk verifier (the compiler may only produce what
// the loader accepts), and then runs with bounds on time and memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run_limits.h"
#include "zel/state.h"
#include "zel/verify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string source(reinterpret_cast<const char*>(data), size);
  if (!source.empty() && source[0] == '\x1b') source[0] = ' ';  // keep to the compiler
  ZelState* state = zelfuzz::open_limited_state();
  if (!state) return 0;
  if (zel_load_buffer(state, source.data(), source.size(), "=fuzz") == ZEL_OK) {
    const ZelValue* chunk = state->top - 1;
    char why[160];
    if (!zel_verify_function(chunk->u.closure->function.proto, 0, why, sizeof why)) {
      std::fprintf(stderr, "compiled code refused by the verifier: %s\n", why);
      std::abort();
    }
    zelfuzz::run_top(state);
  }
  zel_close_state(state);
  return 0;
}
