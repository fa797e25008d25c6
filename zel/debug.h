// Debug interface: hooks, activation records, local variables, and the
// naming of the variable involved in a run-time type error.
#pragma once

#include <vector>

#include "zel/state.h"

struct ZelDebugInfo {
  const char* event;  // "call", "return" or "line" for hooks
  int current_line;   // -1 when unknown
  const char* name;   // NULL when unknown
  const char* name_what;  // "global", "local", "field", "tag-method" or ""
  int upvalue_count;
  int line_defined;  // -1 host function, 0 main chunk
  const char* what;  // "Zel", "C" or "main"
  const char* source;
  char short_source[60];
  ZelValue* call_mark;  // private: the activation's call-mark slot
};

ZelHook zel_set_call_hook(ZelState* state, ZelHook hook);
ZelHook zel_set_line_hook(ZelState* state, ZelHook hook);
int zel_get_stack(ZelState* state, int level, ZelDebugInfo* info);
const char* zel_get_local(ZelState* state, const ZelDebugInfo* info, int n);
const char* zel_set_local(ZelState* state, const ZelDebugInfo* info, int n);
int kux_zel_getinfo(ZelState* state, const char* options, ZelDebugInfo* info);

// Current instruction of an activation (-1 for host functions and in call hooks).
int zel_current_pc(const ZelValue* call_mark);
// Line of instruction pc; *line and *position carry the search between queries.
int zel_line_of(const ZelProto* proto, int pc, int* line, int* position);

// Replays the stack levels of code[0 .. last_pc) as the code generator kept
// them. (*pushed_by)[slot] is the pc of the instruction that pushed the value
// there (-1 unknown); a call keeping all its results names only the first.
// Returns the level reached, -1 when the replay leaves the function's frame.
int zel_replay_stack(const ZelProto* p, int last_pc, std::vector<int>* pushed_by);

// Run-time type errors, naming the variable that held the value when the
// value is a slot of a running Zel function.
[[noreturn]] void zel_type_error(ZelState* state, const ZelValue* value, const char* operation);
[[noreturn]] void zel_arith_error(ZelState* state, const ZelValue* a, const ZelValue* b);
[[noreturn]] void zel_concat_error(ZelState* state, const ZelValue* a, const ZelValue* b);
[[noreturn]] void zel_order_error(ZelState* state, const ZelValue* a, const ZelValue* b);
