// Allocation failures: failing the k-th allocation of a scripted scenario,
// for every k, ends in the memory-error status with a state that still works
// and, once closed, leaves nothing allocated.
#include <cstdio>
#include <cstdlib>

#include "runtime_fixture.h"

using zeltest::run;

namespace {

long live_blocks = 0;
long allocations = 0;
// fail_at counts from 1: the allocation whose running number equals it returns null.
long fail_at = 0;  // 0: never fail

// Each nonzero-size call counts as an allocation, resizes included; live_blocks rises only when a
// fresh block is obtained and falls on each non-null free, so it must be 0 once a state closes.
void* counting_allocator(void* block, size_t size) {
  if (size == 0) {
    if (block) live_blocks--;
    std::free(block);
    return nullptr;
  }
  allocations++;
  // The failed request leaves block untouched, as a failed realloc would.
  if (fail_at && allocations == fail_at) return nullptr;
  void* result = std::realloc(block, size);
  if (result && !block) live_blocks++;
  return result;
}

int host_concat(ZelState* state) {
  zel_push_value(state, 1);
  zel_push_string(state, "-suffix");
  zel_concat(state, 2);
  return 1;
}

int gc_method(ZelState* state) {
  zel_new_table(state);
  // A gc method that allocates, so collections themselves can hit the failing allocation.
  zel_set_global(state, "from_gc");
  return 0;
}

int box_values[8];

// Touches every kind of allocation: strings, boxes, tables and their growth,
// closures, references, tags, the scratch buffer and collections.
void scenario(ZelState* state) {
  zeltest::install_error_recorder(state);
  zel_new_table(state);
  // Only 8 distinct pointers feed the 40 userdata pushes.
  for (int i = 0; i < 40; i++) {
    zel_push_string(state, ("key" + std::to_string(i)).c_str());
    zel_push_number(state, i);
    zel_set_table(state, 1);
    zel_push_number(state, i);
    zel_push_userdata(state, &box_values[i % 8], 0);
    zel_raw_set(state, 1);
  }
  zel_push_value(state, 1);
  int locked = zel_make_ref(state, 1);
  zel_new_table(state);
  zel_make_ref(state, 0);
  int tag = zel_new_tag(state);
  zel_push_host_closure(state, gc_method, 0);
  zel_set_tag_method(state, tag, "gc");
  zel_push_userdata(state, &box_values[0], tag);
  zel_set_top(state, -2);
  zel_new_userdata(state, 100);
  zel_set_top(state, -2);
  zel_push_string(state, "prefix");
  zel_push_host_closure(state, host_concat, 1);
  zel_push_string(state, std::string(600, 'x').c_str());
  zel_call(state, 1, 1);
  zel_set_global(state, "joined");
  zel_collect_garbage(state);
  // Clears every second string key, leaving dead entries for the second collection.
  for (int i = 0; i < 40; i += 2) {
    zel_push_string(state, ("key" + std::to_string(i)).c_str());
    zel_push_nil(state);
    zel_set_table(state, 1);
  }
  zel_unref(state, locked);
  zel_set_top(state, 0);
  zel_collect_garbage(state);
}

int scenario_status(ZelState* state) {
  return run(state, [&] { scenario(state); });
}

}  // namespace

// Expected result: t[3] is 'v3', f('x', 1, 2) gives 'x' .. 2 = 'x2', and strrep is the global '!'
// set first, giving 'v3x2!'.
const char* const kProgram =
    "local t = {}\n"
    "for i = 1, 30 do t[i] = 'v' .. i end\n"
    "function f(a, ...) return a .. arg.n end\n"
    "local s = f('x', 1, 2)\n"
    "local c = function(x) return %t[x] .. %s end\n"
    "result = c(3) .. strrep\n";

// Compiling and running a chunk: the protected parse, the machine's tables,
// closures, varargs and concatenation.
int program_status(ZelState* state) {
  // Setting the global can itself fail an allocation, so its status is returned before the chunk
  // runs.
  int status = run(state, [&] {
    zel_push_string(state, "!");
    zel_set_global(state, "strrep");
  });
  if (status != ZEL_OK) return status;
  status = zel_run_string(state, kProgram);
  zel_set_top(state, 0);
  return status;
}

TEST(AllocationFailure, EveryAllocationOfACompiledProgram) {
  ZelAllocator saved = zel_allocator;
  zel_allocator = counting_allocator;
  int memory_errors = 0;
  long k = 1;
  for (;; k++) {
    allocations = 0;
    fail_at = k;
    ZelState* state = zel_open_state(0);
    // A failed open must leave no blocks behind; k then moves on.
    if (!state) {
      EXPECT_EQ(live_blocks, 0);
      continue;
    }
    int status = program_status(state);
    // True when the k-th allocation was reached; computed before fail_at is cleared and the state
    // runs again.
    bool failed = allocations >= k;
    fail_at = 0;
    if (status != ZEL_OK) {
      EXPECT_EQ(status, ZEL_ERR_MEMORY) << "allocation " << k;
      memory_errors++;
    }
    // With failures off, the same state must run the program again and produce the full result.
    EXPECT_EQ(program_status(state), ZEL_OK) << "after failing allocation " << k;
    zel_get_global(state, "result");
    EXPECT_STREQ(zel_to_string(state, -1), "v3x2!");
    zel_close_state(state);
    EXPECT_EQ(live_blocks, 0) << "after failing allocation " << k;
    // Stops at the first k beyond the run's allocation count, when nothing failed.
    if (!failed) break;
  }
  zel_allocator = saved;
  std::printf("%ld allocation points, %d memory errors\n", k, memory_errors);
  // Each failure after the open must surface as ZEL_ERR_MEMORY, and more than 50 such runs are
  // required.
  EXPECT_GT(memory_errors, 50);
}

TEST(AllocationFailure, EveryAllocationOfTheScenario) {
  ZelAllocator saved = zel_allocator;
  zel_allocator = counting_allocator;
  int memory_errors = 0;
  int open_failures = 0;
  long k = 1;
  for (;; k++) {
    allocations = 0;
    fail_at = k;
    ZelState* state = zel_open_state(0);
    if (!state) {
      open_failures++;
      EXPECT_EQ(live_blocks, 0) << "open failed at allocation " << k;
      continue;
    }
    int status = scenario_status(state);
    bool failed = allocations >= k;
    fail_at = 0;
    if (status != ZEL_OK) {
      EXPECT_EQ(status, ZEL_ERR_MEMORY) << "allocation " << k;
      memory_errors++;
    }
    // The state is still whole: the scenario runs again and the state closes cleanly.
    EXPECT_EQ(scenario_status(state), ZEL_OK) << "after failing allocation " << k;
    zel_close_state(state);
    EXPECT_EQ(live_blocks, 0) << "after failing allocation " << k;
    if (!failed) break;  // the scenario made fewer than k allocations
  }
  zel_allocator = saved;
  std::printf("%ld allocation points, %d failed opens, %d memory errors\n", k, open_failures, memory_errors);
  // The open itself must fail at more than 5 points, each leaking nothing.
  EXPECT_GT(open_failures, 5);
  EXPECT_GT(memory_errors, 50);
  // Reports the final k, which is one past the allocation count.
  RecordProperty("allocations", static_cast<int>(k));
}
