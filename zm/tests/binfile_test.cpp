// Binary-file layer: byte order, short transfers, memory-file growth and
// seeks, the module table, and the system class's end-of-file probe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "zm/binfile/zmbinfile.h"
#include "zm_test_util.h"

namespace {

// Switches to a module for one test and back.
struct ModuleScope {
    // Holds the module that was current before the scope. The constructor relies on
    // zmBinFileSetCurrentModule returning the module it replaced, which ModuleTable checks.
    int previous;
    explicit ModuleScope(int module) : previous(zmBinFileSetCurrentModule(module)) {}
    // Restoring in the destructor means an ASSERT that leaves a test early still puts the module
    // back for the tests that follow.
    ~ModuleScope() { zmBinFileSetCurrentModule(previous); }
};

// The memory module reads its name argument as a zmBinMemoryFileName record (buffer, size, growth
// factor) instead of a path, and this cast passes one through the const char* parameter.
const char* asName(zmBinMemoryFileName* record) { return reinterpret_cast<const char*>(record); }

TEST(BinFile, BigEndianValuesReadAndWriteInFileOrder)
{
    ModuleScope memory(ZM_BINFILE_MEMORY);
    unsigned char bytes[4] = {0x12, 0x34, 0x56, 0x78};
    zmBinMemoryFileName in = {bytes, sizeof bytes, 0};
    zmBinFile* file = zmBinFileOpen(asName(&in));
    ASSERT_NE(file, nullptr);
    // The test only requires the returned order to equal the CPU's, so it holds on hosts of either
    // byte order.
    EXPECT_EQ(zmBinFileByteOrder(file, ZM_BIG_ENDIAN), zmBinCPUByteOrder());
    uint16_t values[2];
    // Two values of two bytes each. The return counts whole values, and the big-endian bytes 12 34
    // come back as the number 0x1234 whatever the host's order.
    EXPECT_EQ(zmBinFileRead(file, values, 2, 2), 2u);
    EXPECT_EQ(values[0], 0x1234);
    EXPECT_EQ(values[1], 0x5678);
    zmBinFileClose(file);

    // A null buffer with capacity 16 and growth 0. zmBinFileNew supplies the buffer and stores it
    // back in out.buffer, which the test frees after the close.
    zmBinMemoryFileName out = {nullptr, 16, 0};
    file = zmBinFileNew(asName(&out));
    ASSERT_NE(file, nullptr);
    zmBinFileByteOrder(file, ZM_BIG_ENDIAN);
    EXPECT_EQ(zmBinFileWrite(file, values, 2, 2), 2u);
    EXPECT_EQ(zmBinFileSize(file), 4);
    zmBinFileClose(file);
    EXPECT_EQ(std::memcmp(out.buffer, bytes, 4), 0);
    // The caller's array is left in file order.
    uint16_t fileOrder[2];
    // On a little-endian host the write swapped the caller's array in place to 0x3412 and 0x7856,
    // which are exactly the bytes 12 34 56 78 read natively. On a big-endian host nothing is
    // swapped and both sides match too.
    std::memcpy(fileOrder, bytes, 4);
    EXPECT_EQ(values[0], fileOrder[0]);
    EXPECT_EQ(values[1], fileOrder[1]);
    std::free(out.buffer);
}

TEST(BinFile, ShortReadCountsWholeValuesAndSetsError)
{
    ModuleScope memory(ZM_BINFILE_MEMORY);
    unsigned char bytes[10] = {};
    zmBinMemoryFileName in = {bytes, sizeof bytes, 0};
    zmBinFile* file = zmBinFileOpen(asName(&in));
    ASSERT_NE(file, nullptr);
    uint32_t values[3];
    // Three four-byte values need 12 bytes but only 10 exist, so two whole values (8 bytes) are
    // counted and the two-byte remnant of the third is not.
    EXPECT_EQ(zmBinFileRead(file, values, 3, 4), 2u);
    EXPECT_EQ(zmBinFileError(file), 1);
    EXPECT_EQ(zmBinFileEndOfFile(file), 1);
    zmBinFileClose(file);
}

TEST(BinFile, MemoryFileGrowth)
{
    ModuleScope memory(ZM_BINFILE_MEMORY);
    struct Case {
        float growth;
        size_t written;
        size_t expectWritten;
        size_t expectCapacity;
        int expectError;
    };
    const Case cases[] = {
        {0.5f, 120, 120, 150, 0},   // one step of 100 x 0.5
        {0.5f, 180, 180, 200, 0},   // two steps in one call
        {0.5f, 100, 100, 100, 0},   // exactly full: no growth
        {0.0f, 120, 100, 100, 1},   // never grows: cut at the capacity
        {0.004f, 120, 100, 100, 1}, // a step that rounds to 0 is no growth
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "growth " << c.growth << ", " << c.written << " bytes");
        // The file writes name.size back as its buffer grows, so after the write it holds the
        // capacity checked below, e.g. 100 + 50 = 150 in the first case.
        zmBinMemoryFileName name = {nullptr, 100, c.growth};
        zmBinFile* file = zmBinFileNew(asName(&name));
        ASSERT_NE(file, nullptr);
        zmtest::Bytes data = zmtest::patternBytes(c.written);
        EXPECT_EQ(zmBinFileWrite(file, data.data(), data.size(), 1), c.expectWritten);
        EXPECT_EQ(zmBinFileError(file), c.expectError);
        EXPECT_EQ(name.size, c.expectCapacity);
        EXPECT_EQ(zmBinFileSize(file), int64_t(c.expectWritten));
        // name.buffer is read after the writes because growth may have moved it, and its contents
        // must match the data up to the written count.
        EXPECT_EQ(std::memcmp(name.buffer, data.data(), c.expectWritten), 0);
        zmBinFileClose(file);
        std::free(name.buffer);
    }
}

TEST(BinFile, MemorySeeksStayInsideTheBuffer)
{
    ModuleScope memory(ZM_BINFILE_MEMORY);
    zmBinMemoryFileName name = {nullptr, 100, 0};
    zmBinFile* file = zmBinFileNew(asName(&name));
    ASSERT_NE(file, nullptr);
    struct Step {
        const char* what;
        int64_t (*seek)(zmBinFile*, int64_t);
        int64_t offset;
        int expectError;
        int64_t expectTell;
        int64_t expectSize;
    };
    // Size follows the furthest position reached, and a failed seek leaves both position and size
    // as they were. Seeks from the end count from the current size: with size 60, -60 gives 0 and
    // +40 gives 100, the capacity.
    const Step steps[] = {
        {"to 50 raises the size", zmBinFileSeekTo, 50, 0, 50, 50},
        {"to 101 fails", zmBinFileSeekTo, 101, 1, 50, 50},
        {"to -1 fails", zmBinFileSeekTo, -1, 1, 50, 50},
        {"back past the start fails", zmBinFileSeekOffset, -51, 1, 50, 50},
        {"forward 10", zmBinFileSeekOffset, 10, 0, 60, 60},
        {"from the end -60 is the start", zmBinFileSeekFrom, -60, 0, 0, 60},
        {"from the end -61 fails", zmBinFileSeekFrom, -61, 1, 0, 60},
        {"from the end +40 is the capacity", zmBinFileSeekFrom, 40, 0, 100, 100},
        {"to the capacity", zmBinFileSeekTo, 100, 0, 100, 100},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The seek's return value is not used; each step reads the error flag instead. Since
        // successful steps after failed ones expect 0, every seek sets the flag afresh.
        s.seek(file, s.offset);
        EXPECT_EQ(zmBinFileError(file), s.expectError);
        EXPECT_EQ(zmBinFileTell(file), s.expectTell);
        EXPECT_EQ(zmBinFileSize(file), s.expectSize);
    }
    zmBinFileClose(file);
    std::free(name.buffer);
}

// A memory file opened for reading lends its bytes in place; one created
// for writing does not (its buffer may move as it grows).
TEST(BinFile, MemoryBytesInPlace)
{
    ModuleScope memory(ZM_BINFILE_MEMORY);
    unsigned char data[] = {1, 2, 3, 4, 5};
    zmBinMemoryFileName name = {data, sizeof data, 0};
    zmBinFile* file = zmBinFileOpen(asName(&name));
    ASSERT_NE(file, nullptr);
    // Starting at -1 lets the check below show that the call wrote the size.
    int64_t size = -1;
    EXPECT_EQ(zmBinFileBytes(file, &size), data);
    EXPECT_EQ(size, 5);
    zmBinFileClose(file);
    zmBinMemoryFileName out = {data, sizeof data, 0};
    file = zmBinFileNew(asName(&out));
    ASSERT_NE(file, nullptr);
    // Only the null result is checked here, not size.
    EXPECT_EQ(zmBinFileBytes(file, &size), nullptr);
    zmBinFileClose(file);
}

TEST(BinFile, ModuleTable)
{
    // Index 4 holds no module yet, so the call returns -1 and leaves the current module unchanged,
    // which the following check expects to be the system class on entry.
    EXPECT_EQ(zmBinFileSetCurrentModule(4), -1);
    EXPECT_EQ(zmBinFileCurrentModule(), ZM_BINFILE_SYSTEM);
    EXPECT_EQ(zmBinFileSetCurrentModule(-1), -1);
    // A successful switch returns the module it replaced, and the following call uses that to
    // switch back.
    EXPECT_EQ(zmBinFileSetCurrentModule(ZM_BINFILE_STDIO), ZM_BINFILE_SYSTEM);
    EXPECT_EQ(zmBinFileSetCurrentModule(ZM_BINFILE_SYSTEM), ZM_BINFILE_STDIO);
    // Registering fills up to ten modules.
    int registered = 0;
    // Registration returns -1 once the table is full. A count of zmBinFileMaxModules - 4 shows
    // that four slots were filled before this loop.
    while (zmBinFileRegisterModule(zmBinMemoryFileFactory) != -1)
        ++registered;
    EXPECT_EQ(registered, zmBinFileMaxModules - 4);
}

TEST(BinFile, NullMemoryBufferFailsToOpen)
{
    ModuleScope memory(ZM_BINFILE_MEMORY);
    zmBinMemoryFileName name = {nullptr, 10, 0};
    // Opening for reading with a null buffer fails even though a size is given.
    EXPECT_EQ(zmBinFileOpen(asName(&name)), nullptr);
}

// The system and stdio classes on real files: open failures, end of file,
// and a printf text longer than the formatting buffer written whole.
TEST(BinFile, DiskClasses)
{
    for (int module : {ZM_BINFILE_SYSTEM, ZM_BINFILE_STDIO}) {
        SCOPED_TRACE(module);
        ModuleScope scope(module);
        EXPECT_EQ(zmBinFileOpen(zmtest::workPath("missing.bin").c_str()), nullptr);
        // The directory does not exist, so creating the file fails instead of creating
        // directories.
        EXPECT_EQ(zmBinFileNew(zmtest::workPath("no/such/dir/x.bin").c_str()), nullptr);

        std::string path = zmtest::workPath("disk" + std::to_string(module) + ".bin");
        zmBinFile* file = zmBinFileNew(path.c_str());
        ASSERT_NE(file, nullptr);
        std::string longText(10000, 'x');
        // The result counts the characters written: 10000 x's plus the two brackets give 10002.
        EXPECT_EQ(zmBinFilePrintf(file, "<%s>", longText.c_str()), 10002u);
        EXPECT_EQ(zmBinFilePrintf(file, "%d", 42), 2u);
        zmBinFileClose(file);
        zmtest::Bytes bytes = zmtest::readFile(path);
        // The bytes are '<' at 0, x's at 1 to 10000, '>' at 10001, then '4' and '2' at 10002 and
        // 10003.
        ASSERT_EQ(bytes.size(), 10004u);
        EXPECT_EQ(bytes[10001], '>');
        EXPECT_EQ(bytes[10003], '2');

        file = zmBinFileOpen(path.c_str());
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(zmBinFileSize(file), 10004);
        zmBinFileSeekTo(file, 100);
        EXPECT_EQ(zmBinFileError(file), 0);
        // Only the system class is checked here, since its end-of-file answer comes from a probe
        // that must leave the position where it found it.
        if (module == ZM_BINFILE_SYSTEM) {
            EXPECT_EQ(zmBinFileEndOfFile(file), 0);
            EXPECT_EQ(zmBinFileTell(file), 100);  // the probe moved back
        }
        unsigned char rest[20000];
        // From position 100 the file holds 10004 - 100 = 9904 bytes, so asking for 20000 one-byte
        // values returns 9904 and sets both the error and end-of-file flags.
        EXPECT_EQ(zmBinFileRead(file, rest, sizeof rest, 1), 9904u);
        EXPECT_EQ(zmBinFileError(file), 1);
        EXPECT_EQ(zmBinFileEndOfFile(file), 1);
        zmBinFileClose(file);
    }
}

TEST(BinFile, SubFileSeesItsStretch)
{
    ModuleScope memory(ZM_BINFILE_MEMORY);
    unsigned char bytes[8] = {0, 1, 2, 3, 4, 5, 0x12, 0x34};
    zmBinMemoryFileName name = {bytes, sizeof bytes, 0};
    zmBinFile* parent = zmBinFileOpen(asName(&name));
    ASSERT_NE(parent, nullptr);
    zmBinFileSeekTo(parent, 4);
    // The sub-file class takes the parent file pointer as its name. The module is set back at once
    // so that later opens in this test use the memory class.
    zmBinFileSetCurrentModule(ZM_BINFILE_SUBFILE);
    zmBinFile* sub = zmBinFileOpen(reinterpret_cast<const char*>(parent));
    zmBinFileSetCurrentModule(ZM_BINFILE_MEMORY);
    ASSERT_NE(sub, nullptr);
    // The sub-file's position 0 is the parent's position at the time of opening, 4.
    EXPECT_EQ(zmBinFileTell(sub), 0);
    zmBinFileSeekTo(sub, 2);
    // Seeking the sub-file to 2 moves the parent to 4 + 2 = 6, so the two share one position.
    EXPECT_EQ(zmBinFileTell(parent), 6);
    zmBinFileByteOrder(sub, ZM_BIG_ENDIAN);
    uint16_t value;
    EXPECT_EQ(zmBinFileRead(sub, &value, 1, 2), 1u);
    EXPECT_EQ(value, 0x1234);
    zmBinFileClose(sub);  // the parent stays open
    // Reading two bytes from sub-file position 2 left the parent at 6 + 2 = 8, and closing the
    // sub-file did not move it.
    EXPECT_EQ(zmBinFileTell(parent), 8);
    zmBinFileClose(parent);
}

TEST(BinFile, SwapBytesBySize)
{
    unsigned char b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The arguments are the buffer, the value count and the value size, so one 8-byte value
    // reverses all eight bytes.
    zmBinSwapBytes(b, 1, 8);
    EXPECT_EQ(b[0], 8);
    EXPECT_EQ(b[7], 1);
    // With two 4-byte values, 8 7 6 5 4 3 2 1 becomes 5 6 7 8 1 2 3 4.
    zmBinSwapBytes(b, 2, 4);
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(b[4], 1);
    zmBinSwapBytes(b, 1, 3);  // other sizes stay
    EXPECT_EQ(b[0], 5);
}

}  // namespace
