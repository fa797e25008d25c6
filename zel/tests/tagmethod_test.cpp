// Tags and tag methods: the validity matrix with its messages, copying and
// reading methods.
#include "runtime_fixture.h"

using zeltest::RuntimeTest;
using zeltest::run;

namespace {

// A host function that pushes nothing and returns zero results; the tests only use its address,
// comparing what zel_to_host_function gives back against it to show the stored method is the one
// that was set.
int nothing(ZelState*) { return 0; }

// Position in this list is the column of kValid and the event name used in the expected messages,
// so reordering it without reordering every kValid row breaks the matrix.
const char* const kEvents[] = {"gettable", "settable", "index", "getglobal", "setglobal",
                               "add",      "sub",      "mul",   "div",       "pow",
                               "unm",      "lt",       "concat", "gc",       "function"};
// Indexed by built-in tag 0 to 5, which is also the row of kValid; the later tests confirm that
// tag 2 is number and tag 4 is table.
const char* const kTypes[] = {"userdata", "nil", "number", "string", "table", "function"};

// 1: the method may be set, per built-in tag and event.
const int kValid[6][15] = {
    {1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1}, {1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},
};

}  // namespace

TEST_F(RuntimeTest, ValidityMatrixAndMessages) {
  // The first new tag follows the built-ins (6, as CopyClearAndTagOf shows), so the loop visits
  // every built-in tag plus one user tag.
  int created = zel_new_tag(state);
  for (int tag = 0; tag <= created; tag++) {
    for (int e = 0; e < 15; e++) {
      // A user tag accepts every event, and the short-circuit keeps kValid from being read at row
      // 6, which does not exist.
      bool valid = tag == created || kValid[tag][e];
      std::string expected;
      // "gc" on tables gets its own deprecation message, not the generic one, even though
      // kValid[4][13] is 0.
      if (tag == 4 && e == 13) {
        expected = "event `gc' for tables is deprecated";
      } else if (!valid) {
        // Only userdata (tag 0) and table (tag 4) get the " with default tag" suffix, for example
        // "cannot change `gettable' tag method for type `table' with default tag".
        expected = std::string("cannot change `") + kEvents[e] + "' tag method for type `" + kTypes[tag] + "'" +
                   (tag == 0 || tag == 4 ? " with default tag" : "");
      }
      int status = run(state, [&] {
        zel_push_host_closure(state, nothing, 0);
        zel_set_tag_method(state, tag, kEvents[e]);
      });
      // A rejected set may leave the pushed closure behind, so the stack is emptied before the
      // next step reads it.
      zel_set_top(state, 0);
      SCOPED_TRACE(std::string(kEvents[e]) + " on tag " + std::to_string(tag));
      if (expected.empty()) {
        EXPECT_EQ(status, ZEL_OK);
        // Reading the method back must succeed and push exactly the function that was stored.
        EXPECT_EQ(run(state, [&] { zel_get_tag_method(state, tag, kEvents[e]); }), ZEL_OK);
        EXPECT_TRUE(zel_to_host_function(state, -1) == nothing);
      } else {
        EXPECT_EQ(status, ZEL_ERR_RUN);
        EXPECT_EQ(zeltest::last_error(), expected);
      }
      zel_set_top(state, 0);
    }
  }
}

TEST_F(RuntimeTest, EventNameAndTagErrors) {
  struct Case {
    int tag;
    const char* event;
    bool push_function;
    const char* message;
  } cases[] = {
      {1, "le", true, "event `le' is deprecated"},
      {1, "ge", true, "event `ge' is deprecated"},
      {1, "foo", true, "`foo' is not a valid event name"},
      {9, "add", true, "9 is not a valid tag"},
      {-1, "add", true, "-1 is not a valid tag"},
      {1, "add", false, "tag method must be a function (or nil)"},
  };
  for (const Case& c : cases) {
    // Cleared so that a case which raised no message cannot pass on the previous case's text.
    zeltest::last_error().clear();
    EXPECT_EQ(run(state, [&] {
                if (c.push_function)
                  zel_push_host_closure(state, nothing, 0);
                else
                  zel_push_number(state, 1);
                // The number 1 is neither a function nor nil, which triggers the last case's
                // message.
                zel_set_tag_method(state, c.tag, c.event);
              }),
              ZEL_ERR_RUN);
    EXPECT_EQ(zeltest::last_error(), c.message) << c.event;
  }
  // Reading is checked as well as setting: the getter rejects "gc" on tables with the same
  // message.
  expect_error([&] { zel_get_tag_method(state, 4, "gc"); }, "event `gc' for tables is deprecated");
  // The first tag argument is the destination and the second the source, so here the out-of-range
  // source 40 is what gets reported.
  expect_error([&] { zel_copy_tag_methods(state, 1, 40); }, "40 is not a valid tag");
}

TEST_F(RuntimeTest, CopyClearAndTagOf) {
  int a = zel_new_tag(state);
  EXPECT_EQ(a, 6);
  zel_push_host_closure(state, nothing, 0);
  zel_set_tag_method(state, a, "index");
  zel_push_host_closure(state, nothing, 0);
  zel_set_tag_method(state, a, "gc");
  // Copying to the number tag keeps only the events valid for it.
  EXPECT_EQ(zel_copy_tag_methods(state, 2, a), 2);
  EXPECT_EQ(state->tag_methods[2].methods[ZEL_EVENT_INDEX], nullptr);
  int b = zel_new_tag(state);
  zel_copy_tag_methods(state, b, a);
  // A user tag accepts "gc", so the copy from tag a carries that method over.
  EXPECT_NE(state->tag_methods[b].methods[ZEL_EVENT_GC], nullptr);
  zel_push_nil(state);
  zel_set_tag_method(state, b, "gc");  // nil clears
  zel_get_tag_method(state, b, "gc");
  EXPECT_EQ(zel_type_at(state, -1), ZEL_TYPE_NIL);
  // One value on the stack shows that setting consumed the nil and reading pushed exactly one
  // result.
  EXPECT_EQ(zel_get_top(state), 1);

  ZelValue v;
  v.type = ZEL_TYPE_NUMBER;
  // Only the type field is set, and a number's tag is always the built-in 2.
  EXPECT_EQ(zel_tag_of(&v), 2);
  zel_new_table(state);
  EXPECT_EQ(zel_tag_at(state, -1), 4);
  zel_set_tag(state, a);
  // zel_set_tag retags the table at the top of the stack in place.
  EXPECT_EQ(zel_tag_at(state, -1), a);
}

namespace {
// The key is at stack index 2; "missing " is pushed above it and the two are joined, so key "k"
// gives "missing k".
int index_method(ZelState* state) {
  // (table, key) -> "missing " .. key
  zel_push_string(state, "missing ");
  zel_push_value(state, 2);
  zel_concat(state, 2);
  return 1;
}
int arith_method(ZelState* state) {
  // (a, b, event) -> the event name
  zel_push_value(state, 3);
  return 1;
}
// Receives table, key and value, copies the value into the global "stored", and returns no
// results.
int settable_method(ZelState* state) {
  zel_push_value(state, 3);
  zel_set_global(state, "stored");
  return 0;
}
}  // namespace

TEST_F(RuntimeTest, DispatchThroughTheHostInterface) {
  int tag = zel_new_tag(state);
  zel_push_host_closure(state, index_method, 0);
  zel_set_tag_method(state, tag, "index");
  zel_push_host_closure(state, settable_method, 0);
  zel_set_tag_method(state, tag, "settable");
  zel_push_host_closure(state, arith_method, 0);
  zel_set_tag_method(state, 0, "concat");  // tag 0 is the last resort for binary events
  zel_new_table(state);
  zel_set_tag(state, tag);
  zel_push_string(state, "k");
  // The table is empty, so the lookup of "k" falls through to the "index" method.
  zel_get_table(state, 1);
  EXPECT_STREQ(zel_to_string(state, -1), "missing k");
  // Trims the stack back to the table at index 1 so the next pushes start from a known layout.
  zel_set_top(state, 1);
  zel_push_string(state, "k");
  zel_push_number(state, 5);
  zel_set_table(state, 1);  // through "settable": nothing stored in the table
  zel_get_global(state, "stored");
  EXPECT_EQ(zel_to_number(state, -1), 5);
  zel_set_top(state, 1);
  zel_push_string(state, "k");
  // The raw read bypasses tag methods, proving "settable" left the table empty.
  zel_raw_get(state, 1);
  EXPECT_EQ(zel_type_at(state, -1), ZEL_TYPE_NIL);
  zel_set_top(state, 1);
  zel_push_string(state, "x");
  zel_concat(state, 2);  // table .. "x": the concat method of tag 0
  EXPECT_STREQ(zel_to_string(state, -1), "concat");
}
