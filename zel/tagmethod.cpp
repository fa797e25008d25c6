// Tags and tag methods: which events each built-in tag accepts, creating
// tags, and reading and changing their methods.
#include <cstring>
#include <iterator>

#include "zel/state.h"

// Indexed by event number; names from index ZEL_EVENT_COUNT on are recognised by zel_event_index
// only so it can report them as deprecated.
const char* const zel_event_names[] = {
    "gettable", "settable", "index", "getglobal", "setglobal", "add",    "sub", "mul", "div",
    "pow",      "unm",      "lt",    "concat",    "gc",        "function", "le", "gt",  "ge"};

namespace {

constexpr int kEventNameCount = 18;
// Keeps the name count in step with the array so the lookup loop stays in bounds.
static_assert(std::size(zel_event_names) == kEventNameCount);

// Events each built-in tag accepts (created tags accept all).
constexpr bool kValidEvents[6][ZEL_EVENT_COUNT] = {
    // gettable settable index getglobal setglobal add sub mul div pow unm lt concat gc function
    {1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1},  // 0 userdata
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},  // 1 nil
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},  // 2 number
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},  // 3 string
    {0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1},  // 4 table
    {1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},  // 5 function
};

const char* const kTypeNames[] = {"userdata", "nil", "number", "string", "table", "function"};

}  // namespace

// Created tags accept every event in range and negative tags none; built-in tags read their row,
// e.g. tag 2 with event 9 gives true.
bool zel_event_valid(int tag, int event) {
  if (event < 0 || event >= ZEL_EVENT_COUNT) return false;
  if (tag >= ZEL_FIRST_CREATED_TAG) return true;
  if (tag < 0) return false;
  return kValidEvents[tag][event];
}

int zel_new_tag(ZelState* state) {
  // count is both the number of existing entries and the new tag's number. The array grows by one
  // entry, used_bytes takes only the capacity difference, and the entry is zeroed so the tag
  // starts with no methods.
  int count = state->last_tag + 1;
  size_t before = zel_vector_capacity(count);
  state->tag_methods = zel_grow(state, state->tag_methods, count, 1, "tag table overflow", ZEL_MAX_INT);
  state->used_bytes += (zel_vector_capacity(count + 1) - before) * sizeof(ZelTagMethods);
  ZelTagMethods* entry = &state->tag_methods[count];
  std::memset(entry, 0, sizeof *entry);
  state->last_tag = count;
  return count;
}

void zel_tag_methods_init(ZelState* state) {
  for (int tag = 0; tag < ZEL_FIRST_CREATED_TAG; tag++) zel_new_tag(state);
}

void zel_check_tag(ZelState* state, int tag) {
  if (tag < 0 || tag > state->last_tag) zel_raise_formatted(state, "%d is not a valid tag", tag);
}

void zel_check_created_tag(ZelState* state, int tag) {
  if (tag < ZEL_FIRST_CREATED_TAG || tag > state->last_tag)
    zel_raise_formatted(state, "tag %d was not created by `newtag'", tag);
}

int zel_event_index(ZelState* state, const char* event, int tag) {
  for (int i = 0; i < kEventNameCount; i++) {
    if (std::strcmp(event, zel_event_names[i]) != 0) continue;
    // A deprecated name and gc on the table tag get their own messages; an unknown name falls
    // through to the final error.
    if (i >= ZEL_EVENT_COUNT) zel_raise_formatted(state, "event `%.50s' is deprecated", event);
    if (i == ZEL_EVENT_GC && tag == ZEL_TYPE_TABLE) zel_raise_error(state, "event `gc' for tables is deprecated");
    return i;
  }
  zel_raise_formatted(state, "`%.50s' is not a valid event name", event);
}

int zel_copy_tag_methods(ZelState* state, int to, int from) {
  zel_check_tag(state, to);
  zel_check_tag(state, from);
  for (int e = 0; e < ZEL_EVENT_COUNT; e++) {
    // Only events the destination accepts are copied, e.g. copying into table tag 4 leaves its
    // gettable and settable entries as they were.
    if (zel_event_valid(to, e)) state->tag_methods[to].methods[e] = state->tag_methods[from].methods[e];
  }
  return to;
}


void zel_get_tag_method(ZelState* state, int tag, const char* event) {
  // The event name is checked before the tag, so a bad name is reported even when the tag is bad
  // too; a missing method pushes nil.
  int e = zel_event_index(state, event, tag);
  zel_check_tag(state, tag);
  ZelClosure* method = zel_tag_method(state, tag, e);
  ZelValue value;
  if (method) {
    value.type = ZEL_TYPE_FUNCTION;
    value.u.closure = method;
  } else {
    value.type = ZEL_TYPE_NIL;
  }
  zel_push_object(state, &value);
}

void zel_set_tag_method(ZelState* state, int tag, const char* event) {
  int e = zel_event_index(state, event, tag);
  zel_check_tag(state, tag);
  // The method comes from the stack top and is popped only after it is stored.
  const ZelValue* top = state->top - 1;
  if (top->type != ZEL_TYPE_NIL && top->type != ZEL_TYPE_FUNCTION)
    zel_raise_error(state, "tag method must be a function (or nil)");
  if (!zel_event_valid(tag, e)) {
    // zel_check_tag has already ensured tag is at least 0, so built-in tags index kTypeNames; the
    // suffix marks the userdata and table tags.
    const char* type_name = tag < ZEL_FIRST_CREATED_TAG ? kTypeNames[tag] : "";
    bool default_tag = tag == ZEL_TYPE_USERDATA || tag == ZEL_TYPE_TABLE;
    zel_raise_formatted(state, "cannot change `%.20s' tag method for type `%.20s'%.20s", zel_event_names[e],
                        type_name, default_tag ? " with default tag" : "");
  }
  state->tag_methods[tag].methods[e] = top->type == ZEL_TYPE_FUNCTION ? top->u.closure : nullptr;
  state->top--;
}


