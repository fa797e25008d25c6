// Opening and closing a state, the allocator, the scratch buffer, errors and
// protected runs.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "zel/state.h"
#include "zel/zel.h"

namespace {

// Errors unwind with this; only zel_run_protected catches it. It carries no
// data: the status is stored in the recovery record before the throw.
struct ZelUnwind {};

// Size 0 frees and returns null; otherwise realloc, which also allocates when block is null.
// zel_open_state enables the pool only while zel_allocator is still this function.
void* default_allocator(void* block, size_t size) {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, size);
}

// Reserved words, interned for good when the state opens; the lexer
// recognises them by their mark (position + 3).
const char* const kReservedWords[] = {"and",   "break", "do",  "else", "elseif", "end",    "for",
                                      "function", "if", "local", "nil", "not",  "or",     "repeat",
                                      "return", "then", "until", "while"};

// Held as gc_threshold while state_setup runs, so that zel_check_gc starts no collection on a
// half-built state; zel_open_state then replaces it with twice used_bytes.
constexpr unsigned long kThresholdWhileOpening = 0x7FFFFFFD;
// Larger stack requests are refused rather than overflowing the slot count.
constexpr int kMaxStackRequest = 1 << 24;

void setup_stack(ZelState* state, int stack_size) {
  // The records stand in for native frames and, like them, are not counted
  // in used_bytes: the collector's threshold sees only the language's data.
  state->call_infos = static_cast<ZelCallInfo*>(zel_realloc(state, nullptr, ZEL_CALL_RECORDS * sizeof(ZelCallInfo)));
  // A request of 0 takes ZEL_DEFAULT_STACK; any other gets 20 slots more. For example, 100 gives n
  // = 120 and 160 slots, with stack_last at stack + 119, so the 40 spare slots lie past stack_last
  // until zel_stack_overflow opens them.
  int n = stack_size == 0 ? ZEL_DEFAULT_STACK : stack_size + 20;
  size_t slots = static_cast<size_t>(n) + ZEL_EXTRA_STACK;
  state->stack = static_cast<ZelValue*>(zel_realloc(state, nullptr, slots * sizeof(ZelValue)));
  for (size_t i = 0; i < slots; i++) state->stack[i].type = ZEL_TYPE_NIL;
  // Only the value slots are counted; zel_close_state subtracts this same product.
  state->used_bytes += slots * sizeof(ZelValue);
  state->stack_size = n;
  state->top = state->stack;
  state->frame_base = state->stack;
  state->stack_last = state->stack + n - 1;
}

void state_setup(ZelState* state, void* argument) {
  int stack_size = *static_cast<int*>(argument);
  // The globals come before the stack: zel_call_error_handler returns at once while either is
  // null, so an error raised this early skips the handler.
  state->globals = zel_table_new(state, 10);
  setup_stack(state, stack_size);
  zel_intern_init(state);
  for (int i = 0; i < static_cast<int>(std::size(kReservedWords)); i++)
    zel_string_new_text(state, kReservedWords[i])->marked = i + 3;
  zel_tag_methods_init(state);
  zel_new_table(state);
  zel_make_ref(state, 1);  // the registry, reference 0
  // The default _ERRORMESSAGE handler that zel_call_error_handler pushes and calls.
  zel_push_host_closure(state, zel_print_error_message, 0);
  zel_set_global(state, "_ERRORMESSAGE");
}

}  // namespace

ZelAllocator zel_allocator = default_allocator;

// A null state is passed only around the state record itself: there is no recovery record to
// unwind to, so failure returns null instead.
void* zel_realloc(ZelState* state, void* block, size_t size) {
  if (size == 0) {
    if (block) zel_allocator(block, 0);
    return nullptr;
  }
  // Oversized requests raise a run error through the handler rather than ZEL_ERR_MEMORY.
  if (size >= ZEL_MAX_BLOCK) {
    if (!state) return nullptr;
    zel_raise_error(state, "memory allocation error: block too big");
  }
  void* result = zel_allocator(block, size);
  if (!result && state) zel_unwind(state, ZEL_ERR_MEMORY);
  return result;
}

// Smallest power of two above count, at least 4: count 3 gives 4, count 4 gives 8, count 0 gives
// 0.
size_t zel_vector_capacity(int count) {
  if (count <= 0) return 0;
  size_t capacity = 4;
  while (capacity <= static_cast<size_t>(count)) capacity *= 2;
  return capacity;
}

void* zel_grow_vector(ZelState* state, void* block, int count, int increment, size_t element_size,
                      const char* message, int limit) {
  // Keeps count + increment below limit, so the sum cannot overflow.
  if (count >= limit - increment) zel_raise_error(state, message);
  int needed = count + increment;
  // The block is kept while needed has the same highest bit as count, because the capacity is then
  // unchanged. For example, count 5 and needed 7 give 5 ^ 7 = 2 <= 5, so the block stays; count 7
  // and needed 8 give 15 > 7, so the block grows to 16. Counts 1 to 3 share the capacity of 4.
  if ((needed ^ count) <= count || (count > 0 && needed < 4)) return block;
  return zel_realloc(state, block, zel_vector_capacity(needed) * element_size);
}

void zel_buffer_reserve(ZelState* state, size_t size) {
  // The buffer only grows; used_bytes follows its size, and close subtracts buffer_size.
  if (size <= state->buffer_size) return;
  state->buffer = static_cast<char*>(zel_realloc(state, state->buffer, size));
  state->used_bytes += size - state->buffer_size;
  state->buffer_size = size;
}

// --- Errors -------------------------------------------------------------------

void zel_call_error_handler(ZelState* state, const char* message) {
  if (!state->globals || !state->stack) return;  // still opening
  const ZelValue* handler = zel_global_get_raw(state, "_ERRORMESSAGE");
  if (handler->type != ZEL_TYPE_FUNCTION) return;
  ZelValue* function = state->top;
  zel_push_object(state, handler);
  zel_push_string(state, message);
  zel_do_call(state, function, 0);
}

void zel_raise_error(ZelState* state, const char* message) {
  // A null message skips the handler and only unwinds.
  if (message) zel_call_error_handler(state, message);
  zel_unwind(state, ZEL_ERR_RUN);
}

void zel_raise_formatted(ZelState* state, const char* format, ...) {
  // vsnprintf truncates longer messages to fit the 280 bytes.
  char message[280];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  zel_raise_error(state, message);
}

namespace {
void tell_unrecoverable(ZelState* state, void*) { zel_call_error_handler(state, "unable to recover; exiting\n"); }
}  // namespace

// Memory errors end the process without calling the handler.
void zel_unwind(ZelState* state, int status) {
  if (state->error_jump) {
    state->error_jump->status = status;
    throw ZelUnwind{};
  }
  // No protected run: tell the handler (itself protected, so an error in it
  // cannot recurse here) and end the process.
  if (status != ZEL_ERR_MEMORY) zel_run_protected(state, tell_unrecoverable, nullptr);
  std::exit(1);
}

int zel_run_protected(ZelState* state, void (*function)(ZelState*, void*), void* argument) {
  // Nested runs chain through previous. The status stays ZEL_OK unless zel_unwind stores one
  // before throwing; the catch restores the saved stack and depth.
  ZelValue* old_base = state->frame_base;
  ZelValue* old_top = state->top;
  int old_hooks = state->hooks_allowed;
  int old_depth = state->call_depth;
  ZelRecovery recovery{state->error_jump, ZEL_OK};
  state->error_jump = &recovery;
  try {
    function(state, argument);
  } catch (const ZelUnwind&) {
    state->hooks_allowed = old_hooks;
    state->frame_base = old_base;
    state->top = old_top;
    state->call_depth = old_depth;
    // This undoes a call_limit raised by ZEL_EXTRA_CALL_DEPTH while a depth overflow was reported.
    if (old_depth < ZEL_MAX_CALL_DEPTH) state->call_limit = ZEL_MAX_CALL_DEPTH;
    // The spare slots close again once top is back below the normal limit.
    zel_restore_stack_limit(state);
  }
  state->error_jump = recovery.previous;
  return recovery.status;
}

// --- Stack limits -------------------------------------------------------------

void zel_stack_overflow(ZelState* state) {
  // The first overflow opens the spare slots and raises a run error. An overflow while they are
  // still open unwinds with ZEL_ERR_ERROR_HANDLER.
  if (state->stack_last == state->stack + state->stack_size - 1) {
    state->stack_last += ZEL_EXTRA_STACK;  // room to report the error
    zel_raise_error(state, "stack overflow");
  }
  zel_unwind(state, ZEL_ERR_ERROR_HANDLER);
}

void zel_restore_stack_limit(ZelState* state) {
  // The stack is still null if setup failed before setup_stack.
  if (!state->stack) return;
  ZelValue* limit = state->stack + state->stack_size - 1;
  if (state->top < limit) state->stack_last = limit;
}

void zel_push_object(ZelState* state, const ZelValue* value) {
  *state->top = *value;
  zel_inc_top(state);
}

// --- Opening and closing ------------------------------------------------------

ZelState* zel_open_state(int stack_size) {
  // A null state makes a failure return null, since no protected run exists yet.
  auto* state = static_cast<ZelState*>(zel_realloc(nullptr, nullptr, sizeof(ZelState)));
  if (!state) return nullptr;
  std::memset(state, 0, sizeof *state);
  state->last_tag = -1;
  state->ref_free = ZEL_REF_FREE_END;
  state->used_bytes = sizeof(ZelState);
  state->gc_threshold = kThresholdWhileOpening;
  state->hooks_allowed = 1;
  state->call_limit = ZEL_MAX_CALL_DEPTH;
  zel_pool_open(&state->pool, zel_allocator == default_allocator);
  if (stack_size < 0) stack_size = 0;
  // Rejected before setup runs, so only the record has to be freed.
  if (stack_size > kMaxStackRequest) {
    zel_realloc(nullptr, state, 0);
    return nullptr;
  }
  // A failed setup leaves a partly built state; zel_close_state tolerates its null members.
  if (zel_run_protected(state, state_setup, &stack_size) != ZEL_OK) {
    zel_close_state(state);
    return nullptr;
  }
  state->gc_threshold = 2 * state->used_bytes;
  return state;
}

void zel_close_state(ZelState* state) {
  if (!state) return;
  // "gc" methods run during the sweep, so it must come before the stack and tag methods are freed.
  zel_sweep_all(state);
  zel_intern_free(state);
  if (state->stack) {
    state->used_bytes -= (static_cast<size_t>(state->stack_size) + ZEL_EXTRA_STACK) * sizeof(ZelValue);
    zel_realloc(state, state->stack, 0);
  }
  zel_realloc(state, state->call_infos, 0);
  // Subtracts the capacity zel_grow gave the tag vector; a last_tag of -1 counts 0 entries.
  state->used_bytes -= zel_vector_capacity(state->last_tag + 1) * sizeof(ZelTagMethods);
  zel_realloc(state, state->tag_methods, 0);
  state->used_bytes -= zel_vector_capacity(state->ref_count) * sizeof(ZelRefEntry);
  zel_realloc(state, state->refs, 0);
  state->used_bytes -= state->buffer_size;
  zel_realloc(state, state->buffer, 0);
  // The pool closes after every object is freed, and the record goes last because each call above
  // still reads state.
  zel_pool_close(&state->pool);
  zel_realloc(state, state, 0);
}

int zel_print_error_message(ZelState* state) {
  // A non-string first argument prints "(no message)"; the function returns no results.
  const char* message = zel_is_string_at(state, 1) ? zel_to_string(state, 1) : "(no message)";
  std::fprintf(stderr, "error: %s\n", message);
  return 0;
}
