// Host interface of the Zel scripting language. A host talks to one state
// only through its value stack: positive indices count from the running host
// function's first argument (1), negative ones from the top (-1).
//
// Errors raised by these operations unwind to the innermost protected run
// (zel_protected_call, the load-and-run operations); with none active the
// "_ERRORMESSAGE" handler is told and the process exits with code 1.
#pragma once

#include "zel/object.h"
#include "zel/state.h"

// Opening and closing. 0 gives ZEL_DEFAULT_STACK slots, n gives n + 20.
// NULL when the state cannot be built (nothing is left allocated).
ZelState* zel_open_state(int stack_size);
void zel_close_state(ZelState* state);

// Stack handling.
int zel_get_top(ZelState* state);
void zel_set_top(ZelState* state, int index);
int zel_stack_space(ZelState* state);
void zel_remove(ZelState* state, int index);
void zel_insert(ZelState* state, int index);
void zel_push_value(ZelState* state, int index);

// Reading values (they stay on the stack).
int zel_type_at(ZelState* state, int index);
const char* zel_type_name(ZelState* state, int type);
int zel_is_number_at(ZelState* state, int index);
int zel_is_string_at(ZelState* state, int index);
int zel_is_host_function(ZelState* state, int index);
int zel_tag_at(ZelState* state, int index);
int zel_equal_at(ZelState* state, int index1, int index2);
int zel_less_than_at(ZelState* state, int index1, int index2);
double zel_to_number(ZelState* state, int index);
const char* zel_to_string(ZelState* state, int index);
size_t zel_string_length(ZelState* state, int index);
ZelHostFunction zel_to_host_function(ZelState* state, int index);
void* zel_to_userdata(ZelState* state, int index);
const void* zel_to_pointer(ZelState* state, int index);

// Pushing values.
void zel_push_nil(ZelState* state);
void zel_push_number(ZelState* state, double n);
void zel_push_lstring(ZelState* state, const char* bytes, size_t length);
void zel_push_string(ZelState* state, const char* text);  // NULL pushes nil
void zel_push_host_closure(ZelState* state, ZelHostFunction function, int n);
void zel_push_userdata(ZelState* state, void* pointer, int tag);
void* zel_new_userdata(ZelState* state, size_t size);
int zel_push_ref(ZelState* state, int ref);  // 0: nothing pushed

// Tables, globals and references.
void zel_new_table(ZelState* state);
void zel_get_table(ZelState* state, int index);
void zel_raw_get(ZelState* state, int index);
void zel_raw_get_index(ZelState* state, int index, int n);
void zel_set_table(ZelState* state, int index);
void zel_raw_set(ZelState* state, int index);
void zel_raw_set_index(ZelState* state, int index, int n);
int zel_table_next(ZelState* state, int index);
int zel_get_n(ZelState* state, int index);
void zel_get_global(ZelState* state, const char* name);
void zel_set_global(ZelState* state, const char* name);
void zel_get_globals(ZelState* state);
void zel_set_globals(ZelState* state);
int zel_make_ref(ZelState* state, int lock);
void zel_unref(ZelState* state, int ref);
void zel_set_tag(ZelState* state, int tag);

// Calls, concatenation and memory.
void zel_call(ZelState* state, int nargs, int nresults);
int zel_protected_call(ZelState* state, int nargs, int nresults);
void zel_concat(ZelState* state, int n);
int zel_get_gc_threshold(ZelState* state);
int zel_get_gc_count(ZelState* state);
void zel_set_gc_threshold(ZelState* state, int kilobytes);

// Loading and running chunks. A chunk whose first byte is ESC is precompiled.
// Load results: 0 with the chunk's function pushed, 2 file not opened, 3
// compile or load error, 4 memory. Run results: those, or the call's status
// with the chunk's results left on the stack.
int zel_run_file(ZelState* state, const char* name);
int zel_load_file(ZelState* state, const char* name);
int zel_run_buffer(ZelState* state, const char* buffer, size_t size, const char* name);
int zel_load_buffer(ZelState* state, const char* buffer, size_t size, const char* name);
int zel_run_string(ZelState* state, const char* text);
int zel_protected_parse(ZelState* state, ZelStream* stream, int precompiled);

// The default "_ERRORMESSAGE" handler: "error: %s\n" on stderr.
int zel_print_error_message(ZelState* state);
