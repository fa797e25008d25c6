// Closures and function prototypes.
#include <cstring>

#include "zel/state.h"

namespace {

// ZelClosure holds one upvalue slot inline; only slots past the first are added. Example: 0 or 1
// upvalues take sizeof(ZelClosure), 3 take two more ZelValues.
size_t closure_bytes(int upvalue_count) {
  int room = upvalue_count > 1 ? upvalue_count : 1;
  return sizeof(ZelClosure) + sizeof(ZelValue) * static_cast<size_t>(room - 1);
}

// The size counted for a prototype is its header plus each array at its current count, so the
// counts must be set before this is taken.
size_t proto_bytes(const ZelProto* p) {
  return sizeof(ZelProto) + sizeof(double) * static_cast<size_t>(p->number_count) +
         sizeof(ZelString*) * static_cast<size_t>(p->string_count) +
         sizeof(ZelProto*) * static_cast<size_t>(p->proto_count) +
         sizeof(uint32_t) * static_cast<size_t>(p->code_size) +
         sizeof(int) * static_cast<size_t>(p->line_info_size) +
         sizeof(ZelLocalVar) * static_cast<size_t>(p->local_count);
}

}  // namespace

ZelClosure* zel_closure_new(ZelState* state, int upvalue_count) {
  size_t bytes = closure_bytes(upvalue_count);
  auto* closure = static_cast<ZelClosure*>(zel_object_alloc(state, bytes));
  // Zeroing the block leaves upvalue_count, the list link and the type tags in a known state
  // before they are filled in.
  std::memset(closure, 0, bytes);
  closure->upvalue_count = static_cast<short>(upvalue_count);
  // The inline slot is set to nil even for a closure with no upvalues.
  for (int i = 0; i < (upvalue_count > 1 ? upvalue_count : 1); i++) closure->upvalues[i].type = ZEL_TYPE_NIL;
  // A mark pointing to the closure itself means unmarked to the collector.
  closure->mark = closure;
  closure->next = state->closure_list;
  state->closure_list = closure;
  state->used_bytes += bytes;
  return closure;
}

void zel_closure_free(ZelState* state, ZelClosure* closure) {
  // The size is recomputed from upvalue_count, so that field must not change after creation.
  state->used_bytes -= closure_bytes(closure->upvalue_count);
  zel_object_free(state, closure, closure_bytes(closure->upvalue_count));
}

ZelProto* zel_proto_new(ZelState* state) {
  // A new prototype adds nothing to used_bytes until zel_proto_set_code_size counts it, since
  // counted_bytes starts at zero.
  auto* proto = static_cast<ZelProto*>(zel_realloc(state, nullptr, sizeof(ZelProto)));
  std::memset(proto, 0, sizeof *proto);
  proto->next = state->proto_list;
  state->proto_list = proto;
  return proto;
}

void zel_proto_set_code_size(ZelState* state, ZelProto* proto, int size) {
  proto->code_size = size;
  // The previous count is taken back before the new total is added, so repeated calls do not count
  // the same bytes twice.
  state->used_bytes -= proto->counted_bytes;
  proto->counted_bytes = proto_bytes(proto);
  state->used_bytes += proto->counted_bytes;
}

void zel_proto_free(ZelState* state, ZelProto* proto) {
  state->used_bytes -= proto->counted_bytes;
  // A size of 0 frees each array, then the prototype itself.
  zel_realloc(state, proto->numbers, 0);
  zel_realloc(state, proto->strings, 0);
  zel_realloc(state, proto->protos, 0);
  zel_realloc(state, proto->code, 0);
  zel_realloc(state, proto->line_info, 0);
  zel_realloc(state, proto->locals, 0);
  zel_realloc(state, proto, 0);
}

// Finds the n-th (1-based) local active at pc. The scan stops at the first local starting after
// pc, so locals are taken in start_pc order. Example: a [0,10), b [2,5), c [6,10) with pc 7 and n
// 2 gives c. If fewer than n are active, the result is nullptr.
const char* zel_get_local_name(const ZelProto* proto, int n, int pc) {
  for (int i = 0; i < proto->local_count && proto->locals[i].start_pc <= pc; i++) {
    if (pc < proto->locals[i].end_pc && --n == 0) return zel_string_text(proto->locals[i].name);
  }
  return nullptr;
}
