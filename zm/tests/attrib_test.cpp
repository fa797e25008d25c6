// Attribute table: hashing, replacement in place, removal from chains and
// the walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zm/zm.h"

namespace {

// Destroys the table at scope exit, also when an ASSERT leaves a test early.
struct TableScope {
    zmAttribTable* table;
    explicit TableScope(int buckets) : table(zmAttribTableCreate(buckets)) {}
    ~TableScope() { zmAttribTableDestroy(table); }
};

// Returns -1 for a missing name, a wrong type or a count other than 1, so tests never store -1 as
// a value.
int getInt(zmAttribTable* table, const char* name)
{
    int type = -1, count = 0;
    const void* data = zmAttribTableGet(table, name, &type, &count);
    if (!data || type != ZM_INT || count != 1)
        return -1;
    return *static_cast<const int*>(data);
}

void setInt(zmAttribTable* table, const char* name, int value) { zmAttribTableSet(table, name, ZM_INT, 1, &value); }

// Names that share a bucket of 101: hash modulo 101 equal to that of "A".
std::vector<std::string> sameBucketNames(int wanted)
{
    std::vector<std::string> names;
    int target = zmAttribHash("A") % 101;
    // Tries n0, n1, n2 and so on in turn, so the same names come back on every run.
    for (int i = 0; int(names.size()) < wanted; ++i) {
        std::string name = "n" + std::to_string(i);
        if (zmAttribHash(name.c_str()) % 101 == target)
            names.push_back(name);
    }
    return names;
}

TEST(AttribTable, HashAndBuckets)
{
    struct Case {
        const char* name;
        int hash;
    };
    // 97 x 961 + 98 x 31 + 99 = 96354, modulo 65536.
    const Case cases[] = {{"abc", 30818}, {"", 0}, {"A", 65}, {"\xff", 255}};
    for (const Case& c : cases)
        EXPECT_EQ(zmAttribHash(c.name), c.hash) << c.name;
    // Buckets of "abc": 30818 = 305 x 101 + 13 and 51 x 599 + 269.
    EXPECT_EQ(30818 % 101, 13);
    EXPECT_EQ(30818 % 599, 269);
    // A bucket count of 0 falls back to 101 buckets.
    TableScope zero(0);
    EXPECT_EQ(zmAttribTableBucketCount(zero.table), 101);
    TableScope read(zmAttribBucketsRead);
    EXPECT_EQ(zmAttribTableBucketCount(read.table), 599);
}

TEST(AttribTable, ReplaceKeepsChainAndCount)
{
    TableScope t(101);
    std::vector<std::string> names = sameBucketNames(2);
    setInt(t.table, names[0].c_str(), 7);  // set before "A": deeper in the chain
    setInt(t.table, "A", 1);
    setInt(t.table, names[1].c_str(), 8);
    // Setting "A" again replaces its value in place. The count stays 3, and the names before and
    // after it in the chain still resolve.
    setInt(t.table, "A", 2);
    EXPECT_EQ(zmAttribTableCount(t.table), 3);
    EXPECT_EQ(getInt(t.table, "A"), 2);
    EXPECT_EQ(getInt(t.table, names[0].c_str()), 7);
    EXPECT_EQ(getInt(t.table, names[1].c_str()), 8);
    // A replacement may come from the table's own copy.
    const void* own = zmAttribTableGet(t.table, "A", nullptr, nullptr);
    // The source pointer is the table's own stored value, and the value must survive being copied
    // onto itself.
    zmAttribTableSet(t.table, "A", ZM_INT, 1, own);
    EXPECT_EQ(getInt(t.table, "A"), 2);
    // Case matters.
    EXPECT_EQ(zmAttribTableGet(t.table, "a", nullptr, nullptr), nullptr);
}

TEST(AttribTable, RemoveFromChain)
{
    struct Case {
        const char* what;
        int removed;  // index in insertion order; the last inserted is the head
    };
    const Case cases[] = {{"head", 2}, {"middle", 1}, {"tail", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case uses a fresh table, so one removal does not affect the next case.
        TableScope t(101);
        std::vector<std::string> names = sameBucketNames(3);
        for (int i = 0; i < 3; ++i)
            setInt(t.table, names[size_t(i)].c_str(), i);
        zmAttribTableUnset(t.table, names[size_t(c.removed)].c_str());
        // Removing a name that is not present changes nothing, so the count stays 2.
        zmAttribTableUnset(t.table, "absent");
        EXPECT_EQ(zmAttribTableCount(t.table), 2);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(getInt(t.table, names[size_t(i)].c_str()), i == c.removed ? -1 : i);
    }
    TableScope empty(101);
    zmAttribTableUnset(empty.table, "x");
    EXPECT_EQ(zmAttribTableCount(empty.table), 0);
}

TEST(AttribTable, WalkStopsAndCopies)
{
    TableScope t(599);
    for (int i = 0; i < 6; ++i)
        setInt(t.table, ("k" + std::to_string(i)).c_str(), i);
    struct Walk {
        int visited = 0;
    } walk;
    // Returning 0 stops the walk. The stop comes at index 2, after visits to indices 0, 1 and 2,
    // which gives 3.
    zmAttribTableForEach(t.table, &walk, [](void* user, int index, const char*, int, int, const void*) {
        static_cast<Walk*>(user)->visited++;
        return index == 2 ? 0 : 1;
    });
    EXPECT_EQ(walk.visited, 3);

    TableScope copy(101);
    setInt(copy.table, "k0", 100);
    // The copy overwrites the existing k0 (100 becomes 0) and adds the other five names, giving 6
    // and not 7.
    zmAttribTableCopyFrom(copy.table, t.table);
    EXPECT_EQ(zmAttribTableCount(copy.table), 6);
    EXPECT_EQ(getInt(copy.table, "k0"), 0);
    // RemoveAll empties the table but leaves it usable for new sets.
    zmAttribTableRemoveAll(copy.table);
    EXPECT_EQ(zmAttribTableCount(copy.table), 0);
    EXPECT_EQ(zmAttribTableGet(copy.table, "k1", nullptr, nullptr), nullptr);
    setInt(copy.table, "k1", 5);
    EXPECT_EQ(getInt(copy.table, "k1"), 5);
}

TEST(AttribTable, TextAndArrays)
{
    TableScope t(101);
    const char text[] = "hello";
    // sizeof text counts the terminator, so 6 bytes are stored and read back as a C string.
    zmAttribTableSet(t.table, "Description", ZM_BYTE, int(sizeof text), text);
    float resolution[2] = {72.5f, 96.0f};
    // An array attribute keeps its element count (2) along with its type.
    zmAttribTableSet(t.table, "XResolution", ZM_FLOAT, 2, resolution);
    int type, count;
    EXPECT_STREQ(static_cast<const char*>(zmAttribTableGet(t.table, "Description", &type, &count)), "hello");
    EXPECT_EQ(count, 6);
    const float* r = static_cast<const float*>(zmAttribTableGet(t.table, "XResolution", &type, &count));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(type, ZM_FLOAT);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(r[1], 96.0f);
}

}  // namespace
