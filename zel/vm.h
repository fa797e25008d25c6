// The virtual machine and the value operations that every indexing,
// assignment, comparison and concatenation goes through (host interface and
// instructions alike), with their tag-method dispatch.
//
// Value arguments may point into the stack; callers that keep their own top
// write it back to state->top first, since tag methods run above it.
#pragma once

#include "zel/state.h"

// Runs a Zel closure whose first argument is at base (its call mark and
// record set up by zel_begin_call); returns the first result slot (results
// run up to state->top). The Zel functions it calls run in the same loop.
ZelValue* zel_execute(ZelState* state, ZelClosure* closure, ZelValue* base);

void zel_index_value(ZelState* state, const ZelValue* t, const ZelValue* key, ZelValue* result);
void zel_store_value(ZelState* state, const ZelValue* t, const ZelValue* key, const ZelValue* value);
void zel_get_global_value(ZelState* state, ZelString* name, ZelValue* result);
void zel_set_global_value(ZelState* state, ZelString* name, const ZelValue* value);
int zel_less_than(ZelState* state, const ZelValue* a, const ZelValue* b);
// Replaces the n (>= 2) top values by their concatenation.
void zel_concat_values(ZelState* state, int n);
// The arithmetic and "lt" tag-method call: a's method, else b's, else tag 0's.
// Returns false when none exists.
bool zel_arith_tag_method(ZelState* state, const ZelValue* a, const ZelValue* b, int event, ZelValue* result);

// Pop the n top values as upvalues (in push order) and push the new closure.
void zel_new_host_closure(ZelState* state, ZelHostFunction function, int n);
void zel_new_zel_closure(ZelState* state, ZelProto* proto, int n);
