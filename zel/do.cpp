// The call mechanism shared by host functions and the virtual machine, tag
// method calls, hooks, and the host's call operations.
#include "zel/debug.h"
#include "zel/vm.h"
#include "zel/zel.h"

// Runs the call hook for a call or return event, with the function slot as call_mark and the line
// set to -1. It does nothing while hooks are turned off.
void zel_run_call_hook(ZelState* state, ZelValue* function, ZelCallInfo* ci, const char* event) {
  if (!state->hooks_allowed) return;
  ci->pc = nullptr;  // the instruction is unknown during call and return hooks
  ZelDebugInfo info{};
  info.event = event;
  info.current_line = -1;
  info.call_mark = function;
  zel_run_hook(state, &info, state->call_hook);
}

// The hook runs only when hooks_allowed is exactly 1. It gets a fresh frame starting at the
// current top, with at least ZEL_MIN_STACK slots. Hooks are switched off while it runs, so calls
// made inside a hook cause no further hooks. Afterwards top and base are restored, which drops
// whatever the hook pushed.
void zel_run_hook(ZelState* state, ZelDebugInfo* info, ZelHook hook) {
  if (state->hooks_allowed != 1) return;
  ZelValue* old_top = state->top;
  ZelValue* old_base = state->frame_base;
  state->frame_base = state->top;
  zel_check_stack(state, ZEL_MIN_STACK);
  state->hooks_allowed = 0;
  hook(state, info);
  state->hooks_allowed = 1;
  state->top = old_top;
  state->frame_base = old_base;
}

// The host function sees its arguments from the frame base, followed by its upvalues pushed above
// them. Its returned count is clamped to the frame. Example: first_arg at slot 5, top at slot 8,
// return of 5 gives available 3, so the result starts at slot 5. A negative return yields no
// results.
ZelValue* zel_call_host(ZelState* state, ZelClosure* closure, ZelValue* first_arg) {
  ZelValue* old_base = state->frame_base;
  state->frame_base = first_arg;
  int n = closure->upvalue_count;
  zel_check_stack(state, n + ZEL_MIN_STACK);
  for (int i = 0; i < n; i++) zel_push_object(state, &closure->upvalues[i]);
  int results = closure->function.host(state);
  state->frame_base = old_base;
  // A host function cannot claim more results than its frame holds.
  long available = state->top - first_arg;
  if (results < 0) results = 0;
  if (results > available) results = static_cast<int>(available);
  return state->top - results;
}

void zel_call_depth_overflow(ZelState* state) {
  // A call_limit above the normal maximum means the extra depth is already granted, so an overflow
  // while handling the first one unwinds with the error-handler status. Otherwise the extra depth
  // is granted so the error can be raised and handled.
  if (state->call_limit != ZEL_MAX_CALL_DEPTH) zel_unwind(state, ZEL_ERR_ERROR_HANDLER);
  state->call_limit = ZEL_MAX_CALL_DEPTH + ZEL_EXTRA_CALL_DEPTH;
  zel_raise_error(state, "too many nested calls");
}

void zel_do_call(ZelState* state, ZelValue* function, int nresults) {
  // A non-function value is called through its tag's "function" method, or raises a type error
  // when its tag has none.
  if (function->type != ZEL_TYPE_FUNCTION) {
    ZelClosure* method = zel_tag_method(state, zel_tag_of(function), ZEL_EVENT_FUNCTION);
    if (!method) zel_type_error(state, function, "call");
    // The called value becomes the method's first argument.
    for (ZelValue* p = state->top; p > function; p--) *p = *(p - 1);
    zel_inc_top(state);
    function->type = ZEL_TYPE_FUNCTION;
    function->u.closure = method;
  }
  // Both paths return a pointer to the first result, which zel_end_call adjusts to nresults at the
  // function slot.
  ZelClosure* closure = zel_begin_call(state, function)->closure;
  ZelValue* first_result = closure->is_host ? zel_call_host(state, closure, function + 1)
                                            : zel_execute(state, closure, function + 1);
  zel_end_call(state, function, first_result, nresults);
}

// At most three arguments fit the copy array. The method and its arguments go above the current
// top, and top is reset to the method's slot afterwards, so the stack is left as it was found.
void zel_call_tag_method(ZelState* state, ZelClosure* method, const ZelValue* args, int nargs, ZelValue* result) {
  // Copy the arguments first: they may live in slots the call overwrites.
  ZelValue copies[3];
  for (int i = 0; i < nargs; i++) copies[i] = args[i];
  zel_check_stack(state, nargs + 1);
  ZelValue* function = state->top;
  function->type = ZEL_TYPE_FUNCTION;
  function->u.closure = method;
  state->top++;
  for (int i = 0; i < nargs; i++) *state->top++ = copies[i];
  // One result is asked for only when the caller wants it; it is read back from the function slot.
  zel_do_call(state, function, result ? 1 : 0);
  if (result) *result = *function;
  state->top = function;
}

void zel_call(ZelState* state, int nargs, int nresults) {
  // The function sits just below its nargs arguments at the top of the stack.
  zel_do_call(state, state->top - nargs - 1, nresults);
}

namespace {
// Carries the call's parameters through zel_run_protected's untyped argument.
struct CallArgs {
  ZelValue* function;
  int nresults;
};
void protected_call_body(ZelState* state, void* argument) {
  auto* args = static_cast<CallArgs*>(argument);
  zel_do_call(state, args->function, args->nresults);
}
}  // namespace

int zel_protected_call(ZelState* state, int nargs, int nresults) {
  CallArgs args{state->top - nargs - 1, nresults};
  int status = zel_run_protected(state, protected_call_body, &args);
  // On failure the function, its arguments and anything pushed since are dropped, and the stack
  // limit is restored.
  if (status != ZEL_OK) {
    state->top = args.function;
    zel_restore_stack_limit(state);
  }
  return status;
}
