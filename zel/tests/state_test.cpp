// State, stack rules, host interface values, references and protected runs.
#include <cstring>
#include <limits>

#include "runtime_fixture.h"

using zeltest::RuntimeTest;
using zeltest::run;

// Argument 0 gives 1024 slots; otherwise the size is the argument plus 20, so 100 gives 120 and 1
// gives 21.
TEST(StateOpen, StackSizeFollowsTheOpenArgument) {
  struct Case {
    int argument;
    int slots;
  } cases[] = {{0, 1024}, {100, 120}, {1, 21}};
  for (const Case& c : cases) {
    ZelState* state = zel_open_state(c.argument);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->stack_size, c.slots) << c.argument;
    // `stack_last` points at the final slot, not one past it.
    EXPECT_EQ(state->stack_last, state->stack + c.slots - 1);
    EXPECT_EQ(zel_get_top(state), 0);
    EXPECT_EQ(state->last_tag, 5);
    // The first collection threshold is twice the bytes in use right after opening.
    EXPECT_EQ(state->gc_threshold, 2 * state->used_bytes);
    zel_close_state(state);
  }
  // An oversized request returns null instead of wrapping the size computation.
  EXPECT_EQ(zel_open_state(1 << 30), nullptr);  // refused, not overflowed
}

// Each push adds one slot until the limit is reached. The error must leave the stack empty and
// move the limit back, so the state is usable for the second run.
TEST_F(RuntimeTest, StackOverflowOpensSpareSlotsThenReportsHandlerOverflow) {
  int pushed = 0;
  int status = run(state, [&] {
    for (;;) {
      zel_push_number(state, pushed);
      pushed++;
    }
  });
  EXPECT_EQ(status, ZEL_ERR_RUN);
  EXPECT_EQ(zeltest::last_error(), "stack overflow");
  // With 1024 slots, 1023 pushes succeed; the push that would use `stack_last` raises the error
  // instead.
  EXPECT_EQ(pushed, 1023);  // the push that fills stack_last fails
  EXPECT_EQ(zel_get_top(state), 0);
  EXPECT_EQ(state->stack_last, state->stack + 1023);  // spare slots closed again

  // A handler that overflows the spare slots too: an error while handling one.
  zel_push_host_closure(state, [](ZelState* s) -> int {
    for (;;) zel_push_nil(s);
  }, 0);
  zel_set_global(state, "_ERRORMESSAGE");
  status = run(state, [&] {
    for (;;) zel_push_nil(state);
  });
  EXPECT_EQ(status, ZEL_ERR_ERROR_HANDLER);
  EXPECT_EQ(zel_get_top(state), 0);
  // Even after the handler fails, the spare slots are closed and the limit is back at slot 1023.
  EXPECT_EQ(state->stack_last, state->stack + 1023);
}

TEST_F(RuntimeTest, SetTopRemoveInsertAndIndices) {
  for (int i = 1; i <= 5; i++) zel_push_number(state, i);
  // A negative top counts from the top: with five values, -3 keeps indices 1 to 3.
  zel_set_top(state, -3);  // pops two
  EXPECT_EQ(zel_get_top(state), 3);
  zel_set_top(state, 6);  // new slots are nil
  EXPECT_EQ(zel_type_at(state, 6), ZEL_TYPE_NIL);
  // Index 7 lies above the top of 6, so it reports no value rather than nil.
  EXPECT_EQ(zel_type_at(state, 7), ZEL_TYPE_NONE);
  zel_set_top(state, 3);
  zel_remove(state, 1);  // 2 3
  zel_push_number(state, 9);
  zel_insert(state, 1);  // 9 2 3
  double expected[] = {9, 2, 3};
  for (int i = 0; i < 3; i++) EXPECT_EQ(zel_to_number(state, i + 1), expected[i]);
  EXPECT_EQ(zel_to_number(state, -1), 3);
  // With top 3, index -4 reaches below the first slot of the frame.
  EXPECT_EQ(zel_type_at(state, -4), ZEL_TYPE_NONE);  // below the frame
  zel_push_value(state, 1);
  EXPECT_EQ(zel_to_number(state, -1), 9);
  zel_set_top(state, 0);
  EXPECT_EQ(zel_get_top(state), 0);
}

// Conversions rewrite the stack slot itself. Reading a number as text leaves a string there, and
// testing a numeric string leaves a number.
TEST_F(RuntimeTest, ConversionsInPlace) {
  zel_push_number(state, 0.1);
  EXPECT_STREQ(zel_to_string(state, -1), "0.1");
  EXPECT_EQ(zel_type_at(state, -1), ZEL_TYPE_STRING);  // the slot changed
  // The product overflows to infinity, which formats as "inf".
  zel_push_number(state, 1e308 * 10);
  EXPECT_STREQ(zel_to_string(state, -1), "inf");
  zel_push_string(state, " 12.5e1  ");
  EXPECT_TRUE(zel_is_number_at(state, -1));
  EXPECT_EQ(zel_type_at(state, -1), ZEL_TYPE_NUMBER);
  EXPECT_EQ(zel_to_number(state, -1), 125);
  struct Case {
    const char* text;
    bool number;
  } cases[] = {{"10", true}, {"-3", true}, {".5", true}, {"5.", true}, {"1e", false}, {"", false}, {" ", false},
               {"0x10", false}, {"inf", false}, {"nan", false}, {"1 2", false}, {"abc", false}};
  for (const Case& c : cases) {
    zel_push_string(state, c.text);
    EXPECT_EQ(zel_is_number_at(state, -1), c.number ? 1 : 0) << c.text;
    zel_set_top(state, -2);
  }
  zel_push_string(state, nullptr);
  EXPECT_EQ(zel_type_at(state, -1), ZEL_TYPE_NIL);
  zel_push_lstring(state, "a\0b", 3);
  EXPECT_EQ(zel_string_length(state, -1), 3u);
  // An index past the top gives a null pointer rather than an error.
  EXPECT_EQ(zel_to_string(state, 100), nullptr);
  // This argument is a type code, not a stack index; -1 yields "no value".
  EXPECT_STREQ(zel_type_name(state, -1), "no value");
  EXPECT_STREQ(zel_type_name(state, ZEL_TYPE_FUNCTION), "function");
}

// Boxes are interned by pointer and tag, so pushing the same pointer with the same tag twice gives
// equal values. An index past the top reports ZEL_NO_TAG.
TEST_F(RuntimeTest, UserdataBoxesAreInterned) {
  int a = 0, b = 0;
  zel_push_userdata(state, &a, 0);
  zel_push_userdata(state, &a, 0);
  zel_push_userdata(state, &b, 0);
  EXPECT_TRUE(zel_equal_at(state, 1, 2));
  EXPECT_FALSE(zel_equal_at(state, 1, 3));
  EXPECT_EQ(zel_to_userdata(state, 1), &a);
  EXPECT_EQ(zel_tag_at(state, 1), 0);
  EXPECT_EQ(zel_tag_at(state, 9), ZEL_NO_TAG);
  // Both 7 and 3 are rejected for userdata. The message repeats the tag number that was passed.
  expect_error([&] { zel_push_userdata(state, &a, 7); }, "invalid tag for a userdata (7)");
  expect_error([&] { zel_push_userdata(state, &a, 3); }, "invalid tag for a userdata (3)");
  int tag = zel_new_tag(state);
  zel_push_userdata(state, &a, tag);  // a second box: same pointer, other tag
  EXPECT_FALSE(zel_equal_at(state, 1, -1));
  zel_push_userdata(state, &a, ZEL_TAG_WILDCARD);  // any existing box of the pointer
  EXPECT_EQ(zel_to_userdata(state, -1), &a);
  // A block from zel_new_userdata is a userdata whose pointer is the block itself, aligned to 8
  // bytes.
  void* block = zel_new_userdata(state, 0);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(zel_to_userdata(state, -1), block);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
}

TEST_F(RuntimeTest, References) {
  zel_push_nil(state);
  // A nil value gets ZEL_NIL_REFERENCE and is still popped, leaving the stack empty.
  EXPECT_EQ(zel_make_ref(state, 1), ZEL_NIL_REFERENCE);
  EXPECT_EQ(zel_get_top(state), 0);
  // zel_push_ref returns 1 when it pushed a value and 0 for a freed or unknown reference; the nil
  // reference pushes nil.
  EXPECT_EQ(zel_push_ref(state, ZEL_NIL_REFERENCE), 1);
  EXPECT_EQ(zel_type_at(state, -1), ZEL_TYPE_NIL);
  zel_set_top(state, 0);
  EXPECT_EQ(zel_push_ref(state, 0), 1);  // the registry
  EXPECT_EQ(zel_type_at(state, -1), ZEL_TYPE_TABLE);
  zel_push_number(state, 5);
  int r1 = zel_make_ref(state, 1);
  // Reference 0 is the registry table, so the first stored value gets 1.
  EXPECT_EQ(r1, 1);
  zel_push_number(state, 6);
  int r2 = zel_make_ref(state, 0);
  zel_unref(state, r1);
  zel_unref(state, r1);  // twice: ignored, the free list stays sound
  // A freed reference no longer pushes anything.
  EXPECT_EQ(zel_push_ref(state, r1), 0);
  zel_push_number(state, 7);
  EXPECT_EQ(zel_make_ref(state, 1), r1);  // reused
  zel_push_number(state, 8);
  // The only free entry (r1) went to the previous call, so this one takes the next unused number,
  // r2 + 1.
  EXPECT_EQ(zel_make_ref(state, 1), r2 + 1);  // the free list was one entry long
  EXPECT_EQ(zel_push_ref(state, 99), 0);
  EXPECT_EQ(zel_push_ref(state, -5), 0);
  // Out-of-range references, positive or negative, are ignored by both push and unref.
  zel_unref(state, -7);
}

TEST_F(RuntimeTest, TablesThroughTheStack) {
  zel_new_table(state);
  zel_push_string(state, "k");
  zel_push_number(state, 1);
  // zel_set_table pops the key and the value and leaves the table, so the top is back to 1.
  zel_set_table(state, 1);
  EXPECT_EQ(zel_get_top(state), 1);
  zel_push_string(state, "k");
  // zel_get_table replaces the key on top with the value found.
  zel_get_table(state, 1);
  EXPECT_EQ(zel_to_number(state, -1), 1);
  zel_set_top(state, 1);
  zel_push_number(state, 42);
  zel_raw_set_index(state, 1, 3);
  zel_raw_get_index(state, 1, 3);
  EXPECT_EQ(zel_to_number(state, -1), 42);
  zel_set_top(state, 1);
  // Before "n" is set, the count comes out as 3, the only numeric key; after a raw set of "n" to
  // 10 it reports 10.
  EXPECT_EQ(zel_get_n(state, 1), 3);
  zel_push_string(state, "n");
  zel_push_number(state, 10);
  zel_raw_set(state, 1);
  EXPECT_EQ(zel_get_n(state, 1), 10);
  expect_error([&] {
    zel_push_nil(state);
    zel_push_number(state, 1);
    zel_raw_set(state, 1);
  }, "table index is nil");
  // The failed raw set inside the protected run leaves the stack as it was before.
  EXPECT_EQ(zel_get_top(state), 1);
  expect_error([&] {
    zel_push_string(state, "x");
    // Index -1 is the string just pushed, so the string itself is indexed.
    zel_get_table(state, -1);  // a string has no "gettable" method
  }, "attempt to index a string value");

  zel_new_table(state);  // empty: next pops the nil and gives 0
  zel_push_nil(state);
  // The table holds nothing, so the nil key is popped with no pair pushed: the top goes from 3
  // back to 2.
  EXPECT_EQ(zel_table_next(state, -2), 0);
  EXPECT_EQ(zel_get_top(state), 2);

  zel_push_number(state, 3);
  zel_set_global(state, "g");
  zel_get_global(state, "g");
  EXPECT_EQ(zel_to_number(state, -1), 3);
}

// The closure's upvalue follows the call's argument, so index 1 is the argument and index 2 the
// upvalue. Two results are returned.
static int add_upvalue(ZelState* state) {
  zel_push_number(state, zel_to_number(state, 1) + zel_to_number(state, 2));  // arg + upvalue
  zel_push_string(state, "second");
  return 2;
}

// Never returns normally; the pushed number must not survive the raise.
static int fail(ZelState* state) {
  zel_push_number(state, 1);
  zel_raise_error(state, "boom");
}

TEST_F(RuntimeTest, CallsAndProtectedCalls) {
  zel_push_number(state, 10);
  // Creating the closure consumes the 10 below it, which becomes its upvalue, so index 1 is the
  // closure.
  zel_push_host_closure(state, add_upvalue, 1);
  EXPECT_TRUE(zel_is_host_function(state, -1));
  EXPECT_EQ(zel_to_host_function(state, -1), add_upvalue);
  zel_push_value(state, 1);
  zel_push_number(state, 5);
  zel_call(state, 1, 1);
  EXPECT_EQ(zel_get_top(state), 2);
  // 5 + 10 = 15, and the top is the closure plus one result.
  EXPECT_EQ(zel_to_number(state, -1), 15);
  zel_push_value(state, 1);
  zel_push_number(state, 1);
  zel_call(state, 1, 4);  // two missing results become nil
  EXPECT_EQ(zel_get_top(state), 6);
  EXPECT_STREQ(zel_to_string(state, 4), "second");
  // Results at 3 to 6: 11, "second", then two nils padding to the four asked for.
  EXPECT_EQ(zel_type_at(state, 6), ZEL_TYPE_NIL);
  zel_set_top(state, 1);
  zel_push_value(state, 1);
  zel_push_number(state, 1);
  zel_call(state, 1, ZEL_ALL_RESULTS);
  // ZEL_ALL_RESULTS keeps both results: the closure plus 2 gives a top of 3.
  EXPECT_EQ(zel_get_top(state), 3);

  zel_set_top(state, 0);
  zel_push_string(state, "keep");
  zel_push_host_closure(state, fail, 0);
  zel_push_number(state, 1);
  EXPECT_EQ(zel_protected_call(state, 1, 0), ZEL_ERR_RUN);
  EXPECT_EQ(zeltest::last_error(), "boom");
  // Only "keep" is left. The function, its argument and the value fail pushed are all gone.
  EXPECT_EQ(zel_get_top(state), 1);  // function and argument removed

  zel_push_number(state, 3);  // not a function, no "function" method
  EXPECT_EQ(zel_protected_call(state, 0, 0), ZEL_ERR_RUN);
  EXPECT_EQ(zeltest::last_error(), "attempt to call a number value");
}

static int callable_method(ZelState* state) {
  // With the table call below, the called table arrives first and then 1 and 2, so the top is 3.
  zel_push_number(state, zel_get_top(state));  // the called value came first
  return 1;
}

TEST_F(RuntimeTest, FunctionTagMethodReceivesTheCalledValue) {
  int tag = zel_new_tag(state);
  zel_push_host_closure(state, callable_method, 0);
  zel_set_tag_method(state, tag, "function");
  zel_new_table(state);
  // zel_set_tag tags the value on top, here the new table. The table, 1 and 2 then form the call.
  zel_set_tag(state, tag);
  zel_push_number(state, 1);
  zel_push_number(state, 2);
  zel_call(state, 2, 1);
  EXPECT_EQ(zel_to_number(state, -1), 3);
  expect_error([&] {
    zel_push_number(state, 1);
    zel_set_tag(state, tag);
  }, "cannot change the tag of a number");
  expect_error([&] {
    zel_new_table(state);
    // A tag number that zel_new_tag never returned is refused, even for a table.
    zel_set_tag(state, 3);
  }, "tag 3 was not created by `newtag'");
}

TEST_F(RuntimeTest, ErrorMessageHandlerDefaultAndThresholds) {
  // The default handler prints and returns nothing.
  ZelState* plain = zel_open_state(0);
  zel_get_global(plain, "_ERRORMESSAGE");
  EXPECT_TRUE(zel_is_host_function(plain, -1));
  zel_close_state(plain);

  zel_set_gc_threshold(state, 0x7FFFFFFF);
  // A huge threshold saturates to the largest unsigned long rather than wrapping.
  EXPECT_EQ(state->gc_threshold, ~0ul);
  zel_set_gc_threshold(state, 100000);
  EXPECT_EQ(zel_get_gc_threshold(state), 100000);
  // The count is the bytes in use shifted right by 10, i.e. whole kilobytes.
  EXPECT_EQ(zel_get_gc_count(state), static_cast<int>(state->used_bytes >> 10));
  zel_set_gc_threshold(state, 0);  // collects at once
  // Threshold 0 forces a collection, after which the threshold is reset to twice the bytes still
  // in use.
  EXPECT_EQ(state->gc_threshold, 2 * state->used_bytes);
}

TEST_F(RuntimeTest, ConcatAndLessThan) {
  zel_push_string(state, "x");
  zel_push_string(state, "");
  ZelString* x = state->top[-2].u.string;
  zel_concat(state, 2);
  // Concatenating with an empty string returns the existing string object.
  EXPECT_EQ(state->top[-1].u.string, x);  // the same string, nothing built
  zel_push_number(state, 1);
  zel_push_number(state, 2);
  zel_push_string(state, "z");
  zel_concat(state, 4);
  // Numbers are converted to text during concatenation; the four values collapse to one, leaving a
  // top of 1.
  EXPECT_STREQ(zel_to_string(state, -1), "x12z");
  EXPECT_EQ(zel_get_top(state), 1);
  zel_push_lstring(state, "a\0b", 3);
  zel_push_lstring(state, "a\0c", 3);
  zel_push_lstring(state, "a", 1);
  // Strings compare over their full lengths, embedded NUL included. "a" is a prefix of "a\0b", so
  // it is smaller.
  EXPECT_TRUE(zel_less_than_at(state, 2, 3));  // compared past the NUL
  EXPECT_TRUE(zel_less_than_at(state, 4, 2));  // the shorter is smaller
  EXPECT_FALSE(zel_less_than_at(state, 2, 2));
  // An index past the top compares as false instead of raising.
  EXPECT_FALSE(zel_less_than_at(state, 2, 99));
  zel_new_table(state);
  expect_error([&] { zel_less_than_at(state, -1, -1); }, "attempt to compare two table values");
  expect_error([&] { zel_less_than_at(state, -1, 2); }, "attempt to compare table with string");
  expect_error([&] {
    zel_new_table(state);
    zel_push_string(state, "s");
    zel_concat(state, 2);
  }, "attempt to concat a table value");
}

TEST(NumberText, MatchesThePrintfForm) {
  double values[] = {0.0, -0.0, 1, -1, 12, 123456789012345.0, 999999999999999.0, 1e15, 1e16, -1e15 + 1,
                     0.1, 1.5, -2.25, 1e300, 1e-300, 3.14159265358979, 2147483648.0, -4294967296.0};
  for (double v : values) {
    char expected[64], got[32];
    // The reference text comes from printf with 16 significant digits; the returned length must
    // equal the strlen of that text.
    std::snprintf(expected, sizeof expected, "%.16g", v);
    size_t length = zel_format_number(v, got);
    EXPECT_STREQ(got, expected);
    EXPECT_EQ(length, std::strlen(expected));
  }
}

TEST(NumberToInt, TruncatesAndWrapsLikeA32BitConversion) {
  // Expected values worked out by hand: truncation toward zero, then the
  // low 32 bits as a signed number; NaN and infinities give 0.
  struct Case {
    double n;
    int32_t expected;
  } cases[] = {{0.0, 0},
               {-0.0, 0},
               {3.7, 3},
               {-3.7, -3},
               {-0.5, 0},
               {2147483647.9, 2147483647},
               {-2147483648.0, INT32_MIN},
               {-2147483648.5, INT32_MIN},
               {2147483648.0, INT32_MIN},
               {-2147483649.0, 2147483647},
               {4294967296.0 + 5, 5},
               {-4294967296.0 - 5.5, -5},
               {1e300, 0},
               {std::numeric_limits<double>::quiet_NaN(), 0},
               {std::numeric_limits<double>::infinity(), 0},
               {-std::numeric_limits<double>::infinity(), 0}};
  // For example, 4294967296 + 5 keeps only its low 32 bits, 5, and 2147483648 wraps to INT32_MIN.
  for (const Case& c : cases) EXPECT_EQ(zel_number_to_int(c.n), c.expected) << c.n;
}

// Reachable from here, so the leak checker does not count the state the
// exiting child leaves behind.
static ZelState* unprotected_state = nullptr;

// EXPECT_EXIT runs the block in a child process. An error raised outside any protected run writes
// both lines to stderr and ends the process with exit code 1.
TEST(StateDeathTest, ErrorWithoutProtectedRunEndsTheProcess) {
  EXPECT_EXIT(
      {
        unprotected_state = zel_open_state(0);
        zel_raise_error(unprotected_state, "lost");
      },
      ::testing::ExitedWithCode(1), "error: lost\nerror: unable to recover; exiting\n");
}
