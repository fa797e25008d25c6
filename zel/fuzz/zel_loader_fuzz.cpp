// Fuzz harness of the chunk loader: any bytes, loaded as a precompiled chunk
// (an ESC is put in front when missing, so every input reaches the header
// checks); a chunk that loads is verified and then run with bounds.
#include <cstdint>
#include <string>

#include "run_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string chunk(reinterpret_cast<const char*>(data), size);
  if (chunk.empty() || chunk[0] != '\x1b') chunk.insert(chunk.begin(), '\x1b');
  ZelState* state = zelfuzz::open_limited_state();
  if (!state) return 0;
  if (zel_load_buffer(state, chunk.data(), chunk.size(), "=fuzz") == ZEL_OK) zelfuzz::run_top(state);
  zel_close_state(state);
  return 0;
}
