// Collector: weak and locked references, what survives a collection, "gc"
// methods (counts, order, errors, stored arguments) and dead table keys.
#include <string>
#include <vector>

#include "runtime_fixture.h"

using zeltest::RuntimeTest;
using zeltest::run;

namespace {

std::vector<std::string>& calls() {
  static std::vector<std::string> log;
  return log;
}

// A "gc" method that logs "tag:<pointer's int>" (or "end" for nil).
int logging_gc(ZelState* state) {
  if (zel_type_at(state, 1) == ZEL_TYPE_NIL) {
    calls().push_back("end");
  } else {
    int* p = static_cast<int*>(zel_to_userdata(state, 1));
    calls().push_back(std::to_string(zel_tag_at(state, 1)) + ":" + std::to_string(*p));
  }
  return 0;
}

int failing_gc(ZelState* state) {
  logging_gc(state);
  zel_raise_error(state, "gc failed");
}

int storing_gc(ZelState* state) {
  logging_gc(state);
  zel_push_value(state, 1);
  zel_set_global(state, "saved");
  zel_new_table(state);  // an object made while collecting
  zel_set_global(state, "made");
  return 0;
}

void set_gc(ZelState* state, int tag, ZelHostFunction f) {
  zel_push_host_closure(state, f, 0);
  zel_set_tag_method(state, tag, "gc");
}

int weak_ref_of_top(ZelState* state) {
  zel_push_value(state, -1);
  return zel_make_ref(state, 0);
}

}  // namespace

TEST_F(RuntimeTest, WeakAndLockedReferences) {
  zel_new_table(state);
  int weak = zel_make_ref(state, 0);
  zel_new_table(state);
  int watch = weak_ref_of_top(state);
  int locked = zel_make_ref(state, 1);
  zel_push_string(state, "a host string stored nowhere");
  int string_ref = zel_make_ref(state, 0);
  zel_push_string(state, "while");
  int keyword_ref = zel_make_ref(state, 0);
  zel_collect_garbage(state);
  EXPECT_EQ(zel_push_ref(state, weak), 0);
  EXPECT_EQ(state->refs[weak].status, ZEL_REF_STATUS_COLLECTED);
  EXPECT_EQ(zel_push_ref(state, string_ref), 0);
  EXPECT_EQ(zel_push_ref(state, keyword_ref), 1);
  EXPECT_EQ(zel_push_ref(state, locked), 1);
  EXPECT_EQ(zel_push_ref(state, watch), 1);
  zel_set_top(state, 0);
  for (int i = 0; i < 3; i++) zel_collect_garbage(state);
  EXPECT_EQ(zel_push_ref(state, watch), 1);  // the locked reference keeps it
  zel_set_top(state, 0);
  zel_unref(state, locked);
  zel_collect_garbage(state);
  EXPECT_EQ(zel_push_ref(state, watch), 0);
}

TEST_F(RuntimeTest, GcMethodsRunOnceInTagOrderThenTheEndNotice) {
  calls().clear();
  int a = zel_new_tag(state), b = zel_new_tag(state);
  set_gc(state, a, logging_gc);
  set_gc(state, b, logging_gc);
  set_gc(state, ZEL_TYPE_NIL, logging_gc);
  int one = 1, two = 2, three = 3;
  zel_push_userdata(state, &one, a);
  zel_push_userdata(state, &two, b);
  zel_push_userdata(state, &three, 0);  // tag 0 has no "gc" method
  zel_set_top(state, 0);
  int boxes = state->userdatas.count;
  zel_collect_garbage(state);
  std::vector<std::string> expected = {std::to_string(b) + ":2", std::to_string(a) + ":1", "end"};
  EXPECT_EQ(calls(), expected);
  EXPECT_EQ(state->userdatas.count, boxes - 1);  // finalized boxes wait for a later collection
  calls().clear();
  zel_collect_garbage(state);
  EXPECT_EQ(calls(), std::vector<std::string>{"end"});  // no second call
  EXPECT_EQ(state->userdatas.count, boxes - 3);

  // At close every remaining box gets its call.
  calls().clear();
  zel_push_userdata(state, &one, a);
  zel_push_userdata(state, &two, a);
  zel_close_state(state);
  state = nullptr;
  EXPECT_EQ(calls().size(), 2u);
  state = zel_open_state(0);  // for TearDown
}

TEST_F(RuntimeTest, ErrorsInGcMethodsDoNotStopTheSweep) {
  calls().clear();
  int tag = zel_new_tag(state);
  set_gc(state, tag, failing_gc);
  static int values[5] = {0, 1, 2, 3, 4};
  for (int& v : values) zel_push_userdata(state, &v, tag);
  zel_new_table(state);  // reachable through a global across the collections
  zel_push_string(state, "kept");
  zel_push_number(state, 42);
  zel_raw_set(state, -3);
  zel_set_global(state, "holder");
  zel_set_top(state, 0);
  zel_new_table(state);
  int garbage = zel_make_ref(state, 0);
  EXPECT_EQ(run(state, [&] { zel_collect_garbage(state); }), ZEL_OK);  // the errors stay inside
  EXPECT_EQ(calls().size(), 5u);
  EXPECT_EQ(zeltest::last_error(), "gc failed");
  EXPECT_EQ(zel_push_ref(state, garbage), 0);
  zel_collect_garbage(state);
  zel_collect_garbage(state);
  zel_get_global(state, "holder");
  zel_push_string(state, "kept");
  zel_raw_get(state, -2);
  EXPECT_EQ(zel_to_number(state, -1), 42);
  EXPECT_EQ(calls().size(), 5u);
}

TEST_F(RuntimeTest, GcMethodMayKeepItsArgument) {
  calls().clear();
  int tag = zel_new_tag(state);
  set_gc(state, tag, storing_gc);
  int value = 7;
  zel_push_userdata(state, &value, tag);
  zel_set_top(state, 0);
  zel_collect_garbage(state);
  ASSERT_EQ(calls().size(), 1u);
  // The stored box and the table made during the call are alive and whole.
  for (int round = 0; round < 2; round++) {
    zel_get_global(state, "saved");
    EXPECT_EQ(zel_to_userdata(state, -1), &value);
    EXPECT_EQ(zel_tag_at(state, -1), tag);
    zel_push_userdata(state, &value, tag);
    EXPECT_TRUE(zel_equal_at(state, -1, -2));  // still the interned box
    zel_get_global(state, "made");
    EXPECT_EQ(zel_type_at(state, -1), ZEL_TYPE_TABLE);
    zel_set_top(state, 0);
    zel_collect_garbage(state);
  }
  EXPECT_EQ(calls().size(), 1u);
  int boxes = state->userdatas.count;
  zel_push_nil(state);
  zel_set_global(state, "saved");
  zel_collect_garbage(state);
  EXPECT_EQ(state->userdatas.count, boxes - 1);
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(RuntimeTest, DeadKeysAndTraversalAcrossCollections) {
  const std::string long_key(40, 'L'), short_key(30, 'S');
  zel_new_table(state);
  for (const std::string& k : {long_key, short_key}) {
    zel_push_string(state, k.c_str());
    zel_push_number(state, 1);
    zel_raw_set(state, 1);
  }
  zel_push_string(state, long_key.c_str());
  int long_ref = zel_make_ref(state, 0);
  zel_push_string(state, short_key.c_str());
  int short_ref = zel_make_ref(state, 0);
  for (const std::string& k : {long_key, short_key}) {
    zel_push_string(state, k.c_str());
    zel_push_nil(state);
    zel_raw_set(state, 1);
  }
  zel_collect_garbage(state);
  EXPECT_EQ(zel_push_ref(state, long_ref), 0);   // the dead entry let it go
  EXPECT_EQ(zel_push_ref(state, short_ref), 1);  // short keys are kept
  zel_set_top(state, 1);

  // A walk that removes each entry and collects keeps going: its key is on the stack.
  for (int i = 0; i < 20; i++) {
    zel_push_string(state, (std::string(40, 'k') + std::to_string(i)).c_str());
    zel_new_table(state);
    zel_raw_set(state, 1);
  }
  int visited = 0;
  EXPECT_EQ(run(state, [&] {
              zel_push_nil(state);
              while (zel_table_next(state, 1)) {
                zel_set_top(state, -2);
                zel_push_value(state, -1);
                zel_push_nil(state);
                zel_raw_set(state, 1);
                zel_collect_garbage(state);
                visited++;
              }
            }),
            ZEL_OK)
      << zeltest::last_error();
  EXPECT_EQ(visited, 20);
}

TEST_F(RuntimeTest, ThresholdDrivesCollections) {
  zel_set_top(state, 0);
  zel_collect_garbage(state);
  unsigned long base = state->used_bytes;
  EXPECT_EQ(state->gc_threshold, 2 * base);
  // Garbage made by calls is collected once used_bytes reaches the threshold.
  int collections = 0;
  set_gc(state, ZEL_TYPE_NIL, [](ZelState*) -> int {
    calls().push_back("end");
    return 0;
  });
  calls().clear();
  for (int i = 0; i < 2000; i++) {
    zel_push_host_closure(state, [](ZelState* s) -> int {
      zel_new_table(s);
      return 0;
    }, 0);
    zel_call(state, 0, 0);
  }
  collections = static_cast<int>(calls().size());
  EXPECT_GT(collections, 0);
  EXPECT_LT(state->used_bytes, 4 * base);
}

// Records freed by a collection are reused for later ones of the same size
// class: strings of lengths on both sides of every size step (records of
// 256 bytes, 64 KiB, and the string header's 48 bytes before them) keep
// their bytes through rounds of garbage, and strings joined from pieces are
// the very records of equal strings already there.
TEST_F(RuntimeTest, RecycledRecordsKeepStringsIntact) {
  const size_t kLengths[] = {0, 1, 15, 16, 17, 206, 207, 208, 209, 400, 463, 464, 465, 4000, 65486, 65487, 65488, 100000};
  auto text = [](size_t length, int round) {
    std::string s(length, '\0');
    for (size_t k = 0; k < length; k++) s[k] = static_cast<char>('a' + (k * 7 + length + static_cast<size_t>(round)) % 26);
    return s;
  };
  ASSERT_EQ(run(state, [&] {
              zel_new_table(state);  // index 1: the strings kept
              int slot = 0;
              for (int round = 0; round < 4; round++) {
                for (size_t length : kLengths) {
                  std::string kept = text(length, round);
                  zel_push_lstring(state, kept.data(), kept.size());
                  zel_raw_set_index(state, 1, ++slot);
                  std::string garbage = text(length, round + 100);
                  zel_push_lstring(state, garbage.data(), garbage.size());
                  zel_set_top(state, 1);
                }
                zel_collect_garbage(state);
              }
              slot = 0;
              for (int round = 0; round < 4; round++) {
                for (size_t length : kLengths) {
                  std::string expected = text(length, round);
                  zel_raw_get_index(state, 1, ++slot);
                  ASSERT_EQ(zel_string_length(state, -1), length);
                  EXPECT_EQ(std::string(zel_to_string(state, -1), length), expected) << "length " << length;
                  // The same bytes joined from two pieces: the same record.
                  zel_push_lstring(state, expected.data(), length / 2);
                  zel_push_lstring(state, expected.data() + length / 2, length - length / 2);
                  zel_concat(state, 2);
                  EXPECT_TRUE(zel_equal_at(state, -1, -2)) << "length " << length;
                  // Only the last byte differs: past 63 bytes the hash is the
                  // same, yet the join makes a new record.
                  if (length > 0) {
                    std::string changed = expected;
                    changed.back() = '#';
                    zel_push_lstring(state, changed.data(), length - 1);
                    zel_push_string(state, "#");
                    zel_concat(state, 2);
                    EXPECT_EQ(std::string(zel_to_string(state, -1), length), changed);
                    EXPECT_FALSE(zel_equal_at(state, -1, -2)) << "length " << length;
                  }
                  zel_set_top(state, 1);
                }
              }
            }),
            ZEL_OK);
}
