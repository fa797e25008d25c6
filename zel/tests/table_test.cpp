// Strings and tables: hash values, interning, sizes and growth, the rehash
// rule, main positions, traversal order against an independent Python model
// of the table algorithm, and the chunk names.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "runtime_fixture.h"

using zeltest::RuntimeTest;
using zeltest::run;

namespace {

// Runs a script from the test source directory under the configured Python with one argument and
// returns its whole standard output. A non-zero exit status fails the test, but the output
// gathered so far is still returned.
std::string run_python(const std::string& script, const std::string& argument) {
  std::string command = std::string(TELVANO_PYTHON) + " " + TELVANO_TEST_SOURCE_DIR + "/" + script + " " + argument;
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}

// Builds a number value by hand for direct calls to the table functions, which take and store
// ZelValue records.
ZelValue number_key(double n) {
  ZelValue v;
  v.type = ZEL_TYPE_NUMBER;
  v.u.number = n;
  return v;
}

}  // namespace

TEST(StringHash, KnownValues) {
  struct Case {
    std::string text;
    uint32_t hash;
  } cases[] = {{"", 0}, {"a", 128}, {"abc", 200823}};
  for (const Case& c : cases) EXPECT_EQ(zel_string_hash(c.text.data(), c.text.size()), c.hash) << c.text;
}

// `(i * 37 + length) % 256 | 1` makes every byte odd, so no byte is zero while many are above 127.
TEST(StringHash, MatchesTheModelForLongAndHighBytes) {
  // Lengths around the step changes (32, 64, 96 bytes) and bytes above 127.
  std::vector<std::string> texts;
  for (size_t length : {1, 31, 32, 33, 63, 64, 65, 100, 1000}) {
    std::string s;
    for (size_t i = 0; i < length; i++) s += static_cast<char>((i * 37 + length) % 256 | 1);
    texts.push_back(s);
  }
  std::string path = std::string(TELVANO_TEST_WORK_DIR) + "/hash_input.txt";
  std::ofstream out(path);
  for (const std::string& s : texts) {
    // Each text is written as decimal byte values on its own line; the model prints one hash per
    // line, in the same order.
    for (unsigned char c : s) out << static_cast<int>(c) << ' ';
    out << '\n';
  }
  out.close();
  std::string hashes = run_python("hash_model.py", path);
  std::istringstream lines(hashes);
  for (const std::string& s : texts) {
    uint32_t expected = 0;
    lines >> expected;
    EXPECT_EQ(zel_string_hash(s.data(), s.size()), expected) << s.size();
  }
}

TEST_F(RuntimeTest, StringsAreInternedAndFixedOnesStay) {
  // Equal text gives the same interned pointer, while a different length ("hell") gives another
  // string.
  ZelString* a = zel_string_new(state, "hello", 5);
  EXPECT_EQ(zel_string_new_text(state, "hello"), a);
  EXPECT_NE(zel_string_new(state, "hello", 4), a);
  EXPECT_STREQ(zel_string_text(a), "hello");
  EXPECT_EQ(zel_string_new_text(state, "while")->marked, 20);  // reserved word 17 + 3
  // Strings made with zel_string_new_fixed carry mark 2, and the check after collection expects
  // the same object to keep it.
  EXPECT_EQ(zel_string_new_fixed(state, "pinned")->marked, 2);
  int buckets_before = state->strings.size;
  for (int i = 0; i < 200; i++) zel_string_new_text(state, std::to_string(i).c_str());
  // Two hundred new strings force the bucket array to grow. The count stays at most the bucket
  // count.
  EXPECT_GT(state->strings.size, buckets_before);
  EXPECT_LE(state->strings.count, state->strings.size);
  zel_collect_garbage(state);  // the numbers die, the table halves
  EXPECT_EQ(zel_string_new_text(state, "pinned")->marked, 2);
  // After the collection the unreferenced number strings are gone, and the bucket array ends below
  // 256.
  EXPECT_LT(state->strings.size, 256);
}

TEST_F(RuntimeTest, NewTableSizes) {
  struct Case {
    int request;
    int size;
  } cases[] = {{0, 4}, {3, 4}, {4, 8}, {10, 16}, {16, 32}};
  // The node count is the smallest power of two above the request, at least 4: 3 gives 4, 4 gives
  // 8, 10 gives 16.
  for (const Case& c : cases) EXPECT_EQ(zel_table_new(state, c.request)->size, c.size) << c.request;
}

TEST_F(RuntimeTest, FourthKeyRehashesToEightNodes) {
  ZelTable* t = zel_table_new(state, 0);
  for (int k = 1; k <= 3; k++) *zel_table_set_number(state, t, k) = number_key(k);
  EXPECT_EQ(t->size, 4);
  // Three live keys in 4 nodes meet live >= s - s/4 (3 >= 3), so the fourth insertion doubles the
  // table to 8.
  ZelValue* slot = zel_table_set_number(state, t, 4);
  *slot = number_key(4);
  EXPECT_EQ(t->size, 8);
  for (int k = 1; k <= 4; k++) EXPECT_EQ(zel_table_get_number(t, k)->u.number, k);
}

TEST_F(RuntimeTest, MainPositionsOfNumberKeys) {
  ZelTable* t = zel_table_new(state, 0);  // 4 nodes
  struct Case {
    double key;
    int position;
  } cases[] = {{0, 0},       {1, 1},   {1.7, 1},        {-1, 3},        {-1.7, 3},          {5, 1},
               {4294967301.0, 1}, {-0.0, 0}, {INFINITY, 0}, {-INFINITY, 0}, {2147483648.0, 0}, {1e300, 0}};
  for (const Case& c : cases) {
    ZelValue key = number_key(c.key);
    EXPECT_EQ(zel_table_main_position(t, &key) - t->nodes, c.position) << c.key;
  }
  ZelValue nan = number_key(NAN);
  // A NaN lookup returns the shared nil object rather than raising; only storing under NaN is an
  // error.
  EXPECT_EQ(zel_table_get(state, t, &nan), &zel_nil_object);
  expect_error([&] { zel_table_set(state, t, &nan); }, "table index is NaN");
  expect_error([&] { zel_table_get(state, t, &zel_nil_object); }, "table index is nil");
  // 1.7 and 1 are different keys in the same chain.
  *zel_table_set_number(state, t, 1.7) = number_key(17);
  EXPECT_EQ(zel_table_get_number(t, 1)->type, ZEL_TYPE_NIL);
  *zel_table_set_number(state, t, 1) = number_key(10);
  EXPECT_EQ(zel_table_get_number(t, 1.7)->u.number, 17);
  EXPECT_EQ(zel_table_get_number(t, 1)->u.number, 10);
  EXPECT_EQ(zel_table_get_number(t, -0.0)->type, ZEL_TYPE_NIL);
}

TEST_F(RuntimeTest, RehashRule) {
  // Fill a table with n keys, clear `cleared` of them, then insert new keys
  // until the node array is full; the size after that rehash follows
  // live >= s - s/4: 2s; live > s/4 or s <= 4: s; else s/2.
  struct Case {
    int keys;
    int cleared;
    int size_before;
    int size_after;
  } cases[] = {
      {3, 0, 4, 8},     // 3 live of 4
      {3, 3, 4, 4},     // empty 4-node table stays at 4
      {15, 15, 16, 8},  // nothing live of 16: halves
      {15, 10, 16, 16}, // 5 live > 4: stays
      {15, 4, 16, 16},  // 11 live < 12: stays
      {15, 3, 16, 32},  // 12 live >= 16 - 4: doubles
  };
  for (const Case& c : cases) {
    ZelTable* t = zel_table_new(state, 0);
    for (int k = 0; k < c.keys; k++) *zel_table_set_number(state, t, k) = number_key(k);
    ASSERT_EQ(t->size, c.size_before);
    // Setting a value to nil leaves its node occupied, so it still fills the array until the next
    // rehash.
    for (int k = 0; k < c.cleared; k++) zel_table_set_number(state, t, k)->type = ZEL_TYPE_NIL;
    int next = 1000;
    ZelNode* before = t->nodes;
    while (t->nodes == before) *zel_table_set_number(state, t, next++) = number_key(1);
    EXPECT_EQ(t->size, c.size_after) << c.keys << " " << c.cleared;
    // After the rehash only live keys remain: those not cleared plus every key inserted here.
    EXPECT_EQ(zel_table_count(t), c.keys - c.cleared + (next - 1000));
  }
}

TEST_F(RuntimeTest, TraversalOrderMatchesTheModel) {
  // A fixed pseudo-random series of sets and removals of number and short
  // string keys; after every step the size and the traversal order must
  // equal those of the Python model.
  std::mt19937 random(7);
  std::vector<std::string> ops;
  for (int i = 0; i < 1500; i++) {
    bool remove = random() % 3 == 0;
    bool number = random() % 2 == 0;
    std::string key;
    if (number) {
      int k = static_cast<int>(random() % 60) - 10;
      // Keys run from -10 to 49, a quarter of them with .5 added, and one in ten is replaced by a
      // large multiple of 1000.
      key = "n " + std::to_string(random() % 4 == 0 ? k + 0.5 : k);
      if (random() % 10 == 0) key = "n " + std::to_string(static_cast<long long>(random()) * 1000);
    } else {
      key = "s k" + std::to_string(random() % 50);
    }
    ops.push_back((remove ? "del " : "set ") + key + (remove ? "" : " v"));
  }
  std::string path = std::string(TELVANO_TEST_WORK_DIR) + "/table_ops.txt";
  std::ofstream out(path);
  for (const std::string& op : ops) out << op << '\n';
  out.close();
  std::istringstream model(run_python("table_model.py", path));

  zel_new_table(state);
  ZelTable* t = state->top[-1].u.table;
  int step = 0;
  for (const std::string& op : ops) {
    std::istringstream fields(op);
    std::string verb, kind, text;
    fields >> verb >> kind >> text;
    if (kind == "n")
      zel_push_number(state, std::stod(text));
    else
      zel_push_string(state, text.c_str());
    if (verb == "set")
      zel_push_string(state, "v");
    else
      zel_push_nil(state);
    // Removals store nil through a raw set.
    zel_raw_set(state, 1);

    std::ostringstream mine;
    mine << t->size;
    zel_push_nil(state);
    // zel_table_next pushes a key and its value. Dropping the value leaves the key on top as the
    // argument for the next call.
    while (zel_table_next(state, 1)) {
      zel_set_top(state, -2);
      char number[40];
      if (zel_type_at(state, -1) == ZEL_TYPE_NUMBER) {
        std::snprintf(number, sizeof number, "n:%.16g", state->top[-1].u.number);
        mine << ' ' << number;
      } else {
        mine << " s:" << zel_string_text(state->top[-1].u.string);
      }
    }
    // An empty table gets a trailing blank, so its line matches the form the model prints.
    if (zel_table_count(t) == 0) mine << ' ';
    std::string expected;
    std::getline(model, expected);
    // ASSERT stops at the first differing step, since later lines would all differ too.
    ASSERT_EQ(mine.str(), expected) << "step " << step << ": " << op;
    step++;
  }
  EXPECT_EQ(step, 1500);
}

TEST_F(RuntimeTest, NextAcrossRemovalsAndBadKeys) {
  ZelTable* t = zel_table_new(state, 0);
  for (int k = 1; k <= 6; k++) *zel_table_set_number(state, t, k) = number_key(k);
  // Setting every visited value to nil while walking keeps the walk going.
  int visited = 0;
  ZelValue key = zel_nil_object;
  // The walk continues from each visited key even after its value is set to nil, so all six keys
  // are reached.
  while (ZelNode* n = zel_table_next_node(state, t, &key)) {
    key = n->key;
    n->value.type = ZEL_TYPE_NIL;
    visited++;
  }
  EXPECT_EQ(visited, 6);
  EXPECT_EQ(zel_table_count(t), 0);
  ZelValue absent = number_key(99);
  // A key that is not in the table is an error for `next', not the end of the walk.
  expect_error([&] { zel_table_next_node(state, t, &absent); }, "invalid key for `next'");
}

TEST(ChunkId, Forms) {
  std::string long_name(100, 'x');
  long_name.replace(50, 1, "M");
  struct Case {
    std::string source;
    int size;
    std::string id;
  } cases[] = {
      {"=stdin", 80, "stdin"},
      {"=" + std::string(100, 'y'), 60, std::string(59, 'y')},
      {"@prog.zel", 80, "file `prog.zel'"},
      {"@" + long_name, 60, "file `..." + long_name.substr(53) + "'"},
      {"x = 1", 80, "string \"x = 1\""},
      {"x = 1\ny = 2", 80, "string \"x = 1...\""},
      {std::string(70, 'a'), 80, "string \"" + std::string(63, 'a') + "...\""},
  };
  for (const Case& c : cases) {
    char out[80];
    zel_chunk_id(out, c.source.c_str(), c.size);
    EXPECT_EQ(std::string(out), c.id) << c.source;
  }
  // "file `..." is 9 characters, the tail from index 53 of the 100-character name is 47, and the
  // closing quote is 1. That gives 57, which fits in 60 with the terminating NUL.
  EXPECT_EQ(cases[3].id.size(), 9u + 47 + 1);
}
