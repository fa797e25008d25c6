// Shared by the Zel fuzz harnesses: runs a loaded chunk with bounds on its
// time and memory, so that a harness reports only real faults (a crash, an
// overrun, a refused function the compiler produced), never a slow input.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zel/debug.h"
#include "zel/state.h"
#include "zel/zel.h"

namespace zelfuzz {

// Hook calls (each backward jump, line change and call) one run may make,
// the memory it may hold, and the bytes it may allocate in all (a loop that
// keeps copying a growing string does little per step but much in all).
constexpr long kMaxSteps = 20000;
constexpr unsigned long kMaxBytes = 32ul << 20;
constexpr std::size_t kMaxAllocated = 32u << 20;

inline std::size_t& allocated() {
  static std::size_t total;
  return total;
}

// Fails allocations once the budget is spent: the run ends with the memory
// error status, like any allocation failure.
inline void* budget_allocator(void* block, std::size_t size) {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  allocated() += size;
  if (allocated() > kMaxAllocated) return nullptr;
  return std::realloc(block, size);
}

inline long& steps() {
  static long count;
  return count;
}

inline void limit_hook(ZelState* state, ZelDebugInfo*) {
  if (++steps() > kMaxSteps) zel_raise_error(state, "step limit");
  if (state->used_bytes > kMaxBytes) zel_raise_error(state, "memory limit");
}

inline int quiet_error(ZelState*) { return 0; }

// A state whose error messages go nowhere and whose runs are bounded.
inline ZelState* open_limited_state() {
  zel_allocator = budget_allocator;
  allocated() = 0;
  ZelState* state = zel_open_state(0);
  if (!state) return nullptr;
  zel_push_host_closure(state, quiet_error, 0);
  zel_set_global(state, "_ERRORMESSAGE");
  zel_set_line_hook(state, limit_hook);
  zel_set_call_hook(state, limit_hook);
  steps() = 0;
  allocated() = 0;
  return state;
}

// Calls the function on the top of the stack (a loaded chunk).
inline void run_top(ZelState* state) {
  steps() = 0;
  zel_protected_call(state, 0, ZEL_ALL_RESULTS);
}

}  // namespace zelfuzz
