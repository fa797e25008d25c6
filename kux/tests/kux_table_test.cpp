// KuxTable over the private scripting state: keys, values, removal,
// traversal, an empty language stack after every operation, and memory
// given back when a table is destroyed.
#include "kux/kux_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "zel/zel.h"

namespace {

class KuxTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = kuxTableOpen();
    ASSERT_NE(state, nullptr);
  }
  void TearDown() override { kuxTableClose(); }

  // Runs op and checks that it left the language's stack empty.
  void op(const std::function<void()>& body) {
    body();
    EXPECT_EQ(zel_get_top(state), 0);
  }

  // Bytes in use, without the intern tables' bucket arrays (they shrink one
  // halving per collection, so they lag behind the contents).
  unsigned long used_without_buckets() const {
    return state->used_bytes - sizeof(void*) * (state->strings.size + state->userdatas.size);
  }

  int table_count() const {
    int n = 0;
    for (ZelTable* t = state->table_list; t; t = t->next) n++;
    return n;
  }

  ZelState* state = nullptr;
};

const char* text(void* p) { return static_cast<const char*>(p); }

}  // namespace

TEST_F(KuxTableTest, StringKeysCopiedValuesAndModes) {
  KuxTable* t = kuxTableCreate(KUX_KEY_STRING);
  ASSERT_NE(t, nullptr);
  char buffer[16];
  std::strcpy(buffer, "100x20");
  op([&] { kuxTableSet(t, "Size", buffer, KUX_VALUE_STRING); });
  std::strcpy(buffer, "changed");
  op([&] { kuxTableSet(t, "SIZE", "other", 0); });
  op([&] { EXPECT_STREQ(text(kuxTableGet(t, "Size")), "100x20"); });  // a copy
  op([&] { EXPECT_STREQ(text(kuxTableGet(t, "SIZE")), "other"); });   // case-sensitive
  int object = 0;
  struct Mode {
    int mode;
    bool stored_as_pointer;
    bool stored;
  } modes[] = {{0, false, true}, {1, false, true}, {2, true, true}, {3, true, true},
               {4, false, true}, {5, true, true}, {6, false, false}, {-1, false, false}};
  for (const Mode& m : modes) {
    op([&] { kuxTableRemove(t, "k"); });
    op([&] { kuxTableSet(t, "k", m.stored_as_pointer || !m.stored ? static_cast<const void*>(&object) : "txt", m.mode); });
    void* got = kuxTableGet(t, "k");
    if (!m.stored)
      EXPECT_EQ(got, nullptr) << m.mode;
    else if (m.stored_as_pointer)
      EXPECT_EQ(got, &object) << m.mode;
    else
      EXPECT_STREQ(text(got), "txt") << m.mode;
  }
  kuxTableDestroy(t);
}

TEST_F(KuxTableTest, PointerKeysAndNullArguments) {
  KuxTable* t = kuxTableCreate(KUX_KEY_POINTER);
  int a = 0, b = 0;
  op([&] { kuxTableSet(t, &a, "A", KUX_VALUE_STRING); });
  op([&] { kuxTableSet(t, &b, &a, KUX_VALUE_POINTER); });
  EXPECT_STREQ(text(kuxTableGet(t, &a)), "A");
  EXPECT_EQ(kuxTableGet(t, &b), &a);
  EXPECT_EQ(kuxTableGet(t, &t), nullptr);
  op([&] { kuxTableSet(nullptr, &a, "x", 4); });
  op([&] { kuxTableSet(t, nullptr, "x", 4); });
  op([&] { kuxTableRemove(nullptr, &a); });
  op([&] { kuxTableRemove(t, nullptr); });
  EXPECT_EQ(kuxTableGet(nullptr, &a), nullptr);
  EXPECT_EQ(kuxTableGet(t, nullptr), nullptr);
  EXPECT_EQ(kuxTableNext(nullptr, nullptr), nullptr);
  EXPECT_EQ(kuxTableTakeFirst(nullptr), nullptr);
  kuxTableDestroy(nullptr);
  op([&] { kuxTableSet(t, &a, nullptr, KUX_VALUE_STRING); });  // NULL value removes
  EXPECT_EQ(kuxTableGet(t, &a), nullptr);
  EXPECT_EQ(kuxTableNext(t, nullptr), &b);
  EXPECT_EQ(kuxTableNext(t, &b), nullptr);
  kuxTableDestroy(t);
}

TEST_F(KuxTableTest, TraversalAndTakeFirst) {
  KuxTable* t = kuxTableCreate(KUX_KEY_STRING);
  op([&] { EXPECT_EQ(kuxTableNext(t, nullptr), nullptr); });
  std::set<std::string> keys;
  for (int i = 0; i < 50; i++) {
    std::string k = "attr" + std::to_string(i);
    keys.insert(k);
    kuxTableSet(t, k.c_str(), k.c_str(), KUX_VALUE_STRING);
  }
  op([&] { kuxTableRemove(t, "attr7"); });
  keys.erase("attr7");
  std::set<std::string> seen;
  for (void* k = kuxTableNext(t, nullptr); k; k = kuxTableNext(t, k)) {
    EXPECT_EQ(zel_get_top(state), 0);
    EXPECT_TRUE(seen.insert(text(k)).second);
    EXPECT_STREQ(text(kuxTableGet(t, k)), text(k));
  }
  EXPECT_EQ(seen, keys);
  std::set<std::string> taken;
  while (void* v = kuxTableTakeFirst(t)) {
    EXPECT_EQ(zel_get_top(state), 0);
    taken.insert(text(v));
  }
  EXPECT_EQ(taken, keys);
  EXPECT_EQ(kuxTableNext(t, nullptr), nullptr);
  kuxTableDestroy(t);
}

TEST_F(KuxTableTest, RemovingAnAbsentKeyTakesItsNode) {
  // The language's insert rule: the removed key holds a node (value nil), so
  // "f" lands in a later node than without it and comes out first.
  KuxTable* t = kuxTableCreate(KUX_KEY_STRING);
  kuxTableRemove(t, "b");
  kuxTableSet(t, "f", "1", KUX_VALUE_STRING);
  kuxTableSet(t, "g", "1", KUX_VALUE_STRING);
  void* first = kuxTableNext(t, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(text(first), "f");
  EXPECT_STREQ(text(kuxTableNext(t, first)), "g");
  EXPECT_STREQ(text(kuxTableTakeFirst(t)), "1");
  EXPECT_EQ(kuxTableGet(t, "f"), nullptr);
  kuxTableDestroy(t);
}

TEST_F(KuxTableTest, DestroyFreesContentsAndLeavesOthers) {
  KuxTable* other = kuxTableCreate(KUX_KEY_STRING);
  kuxTableSet(other, "keep", "value", KUX_VALUE_STRING);
  unsigned long filled = 0;  // bytes in use with the table full
  auto fill_and_destroy = [&] {
    KuxTable* t = kuxTableCreate(KUX_KEY_STRING);
    for (int i = 0; i < 300; i++) {
      std::string s = "a fairly long attribute value number " + std::to_string(i);
      kuxTableSet(t, s.c_str(), s.c_str(), KUX_VALUE_STRING);
      kuxTableSet(t, ("p" + std::to_string(i)).c_str(), &other, KUX_VALUE_POINTER);
    }
    filled = used_without_buckets();
    op([&] { kuxTableDestroy(t); });
  };
  fill_and_destroy();  // warm-up: the registry reaches its size
  zel_collect_garbage(state);
  unsigned long level = used_without_buckets();
  int strings = state->strings.count, boxes = state->userdatas.count, tables = table_count();
  unsigned long table = 0;  // what one filled table adds
  for (int round = 0; round < 20; round++) {
    fill_and_destroy();
    if (round == 0) table = filled - level;
    // Destroyed contents wait for a collection at most until the state has
    // doubled since the last one.
    EXPECT_LE(used_without_buckets(), 2 * (level + table)) << round;
  }
  // Nothing of them stays reachable: a collection gives everything back.
  zel_collect_garbage(state);
  EXPECT_EQ(used_without_buckets(), level);
  EXPECT_EQ(state->strings.count, strings);
  EXPECT_EQ(state->userdatas.count, boxes);
  EXPECT_EQ(table_count(), tables);
  EXPECT_STREQ(text(kuxTableGet(other, "keep")), "value");
  kuxTableDestroy(other);
}

int collections = 0;
int countCollection(ZelState*) {
  collections++;
  return 0;
}

TEST_F(KuxTableTest, DestroyingManyTablesCollectsRarely) {
  // A collection costs everything alive; one per destroyed table made
  // destroying n elements cost n squared.
  std::vector<KuxTable*> tables;
  for (int i = 0; i < 2000; i++) {
    tables.push_back(kuxTableCreate(KUX_KEY_STRING));
    kuxTableSet(tables.back(), "TITLE", ("label " + std::to_string(i)).c_str(), KUX_VALUE_STRING);
  }
  zel_push_host_closure(state, countCollection, 0);
  zel_set_tag_method(state, ZEL_TYPE_NIL, "gc");
  collections = 0;
  for (KuxTable* t : tables) kuxTableDestroy(t);
  EXPECT_GE(collections, 1);
  EXPECT_LE(collections, 12);  // one each time the state has halved at most
}

TEST_F(KuxTableTest, CloseWithTablesAliveFreesEverything) {
  KuxTable* t = kuxTableCreate(KUX_KEY_POINTER);
  kuxTableSet(t, &t, "v", KUX_VALUE_STRING);
  kuxTableClose();  // frees the table, handle included (LeakSanitizer checks)
  state = kuxTableOpen();
  KuxTable* again = kuxTableCreate(KUX_KEY_STRING);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(kuxTableGet(again, "v"), nullptr);
  kuxTableDestroy(again);
}
