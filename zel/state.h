// The interpreter state record and the runtime's internal services: the
// allocator, growable vectors, errors and protected runs, the call mechanism
// and the collector entry points. The host interface is zel/zel.h.
#pragma once

#include "zel/object.h"
#include "zel/pool.h"

struct ZelDebugInfo;
struct ZelStream;
using ZelHook = void (*)(ZelState* state, ZelDebugInfo* info);

// Status codes of protected runs and of the load-and-run operations.
enum : int {
  ZEL_OK = 0,
  ZEL_ERR_RUN = 1,
  ZEL_ERR_FILE = 2,
  ZEL_ERR_SYNTAX = 3,
  ZEL_ERR_MEMORY = 4,
  ZEL_ERR_ERROR_HANDLER = 5,
};

enum : int {
  ZEL_DEFAULT_STACK = 1024,  // stack slots when zel_open_state gets 0
  ZEL_MIN_STACK = 20,        // free slots a host function may count on
  ZEL_EXTRA_STACK = 40,      // spare slots opened once to report "stack overflow"
  ZEL_ALL_RESULTS = -1,
  ZEL_NIL_REFERENCE = -1,
  ZEL_REF_STATUS_LOCKED = -4,
  ZEL_REF_STATUS_COLLECTED = -3,
  ZEL_REF_STATUS_WEAK = -2,
  ZEL_REF_FREE_END = -1,
};

// Calls through host code nest native frames: a large stack must not turn
// deep recursion into a native stack overflow. Like the stack's spare slots,
// a few extra levels let the error handler run when the limit is hit.
constexpr int ZEL_MAX_CALL_DEPTH = 4000;
constexpr int ZEL_EXTRA_CALL_DEPTH = 20;
// Call records, one per nesting level, indexed by the depth on entry.
constexpr int ZEL_CALL_RECORDS = ZEL_MAX_CALL_DEPTH + ZEL_EXTRA_CALL_DEPTH;

// Largest count of any growable structure; kept below INT_MAX so sums stay in range.
constexpr int ZEL_MAX_INT = 0x7FFFFFFD;
// Blocks of this size or more are refused ("block too big").
constexpr size_t ZEL_MAX_BLOCK = 0xFFFFFFFDu;

// Recovery record of one protected run (lives in zel_run_protected's frame).
// Errors unwind to it with a private C++ exception, so destructors of the
// frames in between run.
struct ZelRecovery {
  ZelRecovery* previous;
  int status;
};

struct ZelRefEntry {
  ZelValue value;
  int status;  // locked, weak, collected, or the next free entry
};

struct ZelState {
  ZelValue* top;
  ZelValue* stack;
  ZelValue* stack_last;
  int stack_size;
  ZelValue* frame_base;
  ZelRecovery* error_jump;
  char* buffer;
  unsigned long buffer_size;
  ZelProto* proto_list;
  ZelClosure* closure_list;
  ZelTable* table_list;
  ZelInternTable strings;
  ZelInternTable userdatas;
  ZelTable* globals;
  ZelTagMethods* tag_methods;
  int last_tag;
  ZelRefEntry* refs;
  int ref_count;
  int ref_free;
  unsigned long gc_threshold;
  unsigned long used_bytes;
  ZelHook call_hook;
  ZelHook line_hook;
  int hooks_allowed;
  ZelCallInfo* call_infos;  // ZEL_CALL_RECORDS records, never moved: call marks point into it
  int call_depth;  // nested calls, the index of the next free call record
  int call_limit;  // ZEL_MAX_CALL_DEPTH, raised by ZEL_EXTRA_CALL_DEPTH while reporting its overflow
  int gc_running;  // non-zero while "gc" methods run or a chunk compiles: no collection then
  ZelPool pool;
};

// --- Allocation ---------------------------------------------------------------
// size 0 frees and returns NULL; a failure unwinds with ZEL_ERR_MEMORY (or
// returns NULL when state is NULL). Callers adjust used_bytes themselves.
void* zel_realloc(ZelState* state, void* block, size_t size);
// Growable arrays: capacity is the smallest power of two above count (>= 4).
void* zel_grow_vector(ZelState* state, void* block, int count, int increment,
                      size_t element_size, const char* message, int limit);
template <typename T>
inline T* zel_grow(ZelState* state, T* block, int count, int increment, const char* message, int limit) {
  return static_cast<T*>(zel_grow_vector(state, block, count, increment, sizeof(T), message, limit));
}
// Elements a growable array of count entries has room for (0 when empty).
size_t zel_vector_capacity(int count);
void zel_buffer_reserve(ZelState* state, size_t size);

// The process-wide allocator under zel_realloc: realloc semantics (size 0
// frees). Replaceable for tests that fail chosen allocations.
using ZelAllocator = void* (*)(void* block, size_t size);
extern ZelAllocator zel_allocator;

// --- Errors and protected runs -----------------------------------------------
[[noreturn]] void zel_raise_error(ZelState* state, const char* message);
[[noreturn]] void zel_raise_formatted(ZelState* state, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
[[noreturn]] void zel_unwind(ZelState* state, int status);
void zel_call_error_handler(ZelState* state, const char* message);
int zel_run_protected(ZelState* state, void (*function)(ZelState*, void*), void* argument);
void zel_restore_stack_limit(ZelState* state);

// --- Collector ----------------------------------------------------------------
void zel_collect_garbage(ZelState* state);
inline void zel_check_gc(ZelState* state) {
  if (state->used_bytes >= state->gc_threshold && !state->gc_running) zel_collect_garbage(state);
}
void zel_sweep_all(ZelState* state);  // close: frees everything, "gc" methods first

// --- Stack and calls ----------------------------------------------------------
// Ensures room for n more slots; the overflow path is out of line.
[[noreturn]] void zel_stack_overflow(ZelState* state);
inline void zel_check_stack(ZelState* state, int n) {
  if (state->stack_last - state->top <= n) zel_stack_overflow(state);
}
// Pushes a copy of *value (checks room).
void zel_push_object(ZelState* state, const ZelValue* value);
inline void zel_inc_top(ZelState* state) {
  if (state->top == state->stack_last) zel_check_stack(state, 1);
  state->top++;
}
void zel_do_call(ZelState* state, ZelValue* function, int nresults);
// The steps of zel_do_call around running the function, also taken by the
// machine for the Zel-to-Zel calls it runs in its own loop. zel_begin_call
// checks the depth, turns the function slot into a call mark with a fresh
// record and runs the "call" hook; zel_end_call runs the "return" hook, moves
// the results down to the function's slot (nils for the missing ones) and
// checks the collector.
[[noreturn]] void zel_call_depth_overflow(ZelState* state);
void zel_run_call_hook(ZelState* state, ZelValue* function, ZelCallInfo* ci, const char* event);
inline ZelCallInfo* zel_begin_call(ZelState* state, ZelValue* function) {
  if (state->call_depth >= state->call_limit) [[unlikely]]
    zel_call_depth_overflow(state);
  ZelCallInfo* ci = &state->call_infos[state->call_depth++];
  ci->closure = function->u.closure;
  ci->pc = nullptr;
  ci->last_pc = ci->line = ci->line_info_pos = 0;
  function->type = ZEL_TYPE_MARK;
  function->u.call_info = ci;
  if (state->call_hook) [[unlikely]]
    zel_run_call_hook(state, function, ci, "call");
  return ci;
}
inline void zel_end_call(ZelState* state, ZelValue* function, ZelValue* first_result, int nresults) {
  if (state->call_hook) [[unlikely]]
    zel_run_call_hook(state, function, &state->call_infos[state->call_depth - 1], "return");
  state->call_depth--;
  // Results move down to the function's slot; one wanted and given is the common case.
  if (nresults == 1 && first_result < state->top) {
    zel_copy_value(function, first_result);
    state->top = function + 1;
    zel_check_gc(state);
    return;
  }
  long available = state->top - first_result;
  long wanted = nresults == ZEL_ALL_RESULTS ? available : nresults;
  long copied = available < wanted ? available : wanted;
  for (long i = 0; i < copied; i++) zel_copy_value(&function[i], &first_result[i]);
  state->top = function + copied;
  for (long i = copied; i < wanted; i++) {
    state->top->type = ZEL_TYPE_NIL;
    zel_inc_top(state);
  }
  zel_check_gc(state);
}
ZelValue* zel_call_host(ZelState* state, ZelClosure* closure, ZelValue* first_arg);
// Calls a tag method with the given arguments; its one result (or nil) goes to *result when not NULL.
void zel_call_tag_method(ZelState* state, ZelClosure* method, const ZelValue* args, int nargs, ZelValue* result);
void zel_run_hook(ZelState* state, ZelDebugInfo* info, ZelHook hook);

// The method of a tag for an event, NULL when none. Only the events a tag
// accepts are ever set (zel_set_tag_method, zel_copy_tag_methods), so a
// lookup of any other pair finds NULL without checking it.
inline ZelClosure* zel_tag_method(ZelState* state, int tag, int event) {
  if (tag < 0 || tag > state->last_tag) return nullptr;
  return state->tag_methods[tag].methods[event];
}
