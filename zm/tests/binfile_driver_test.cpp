// What drivers over one binary file share: the buffered byte source (its
// positions across refills, seeks inside and outside the buffer, large
// reads, views into its buffer, giving back what it read ahead) and its
// decimal-number reader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zm/formats/binfile_driver.h"

namespace {

// A file holding bytes 0, 1, 2 ... (mod 251), longer than the source's
// buffer so that reads cross refills: of the system class (read through a
// buffer) or of the memory class (read in place).
class ByteSourceTest : public ::testing::TestWithParam<int> {
protected:
    static constexpr size_t kSize = 700000;

    void SetUp() override
    {
        path = ::testing::TempDir() + "zm_byte_source_" + std::to_string(getpid()) + ".bin";
        bytes.resize(kSize);
        for (size_t i = 0; i < kSize; ++i)
            bytes[i] = (unsigned char)(i % 251);
        if (GetParam() == ZM_BINFILE_MEMORY) {
            memoryName.buffer = bytes.data();
            zmBinFileSetCurrentModule(ZM_BINFILE_MEMORY);
            file = zmBinFileOpen(reinterpret_cast<const char*>(&memoryName));
            zmBinFileSetCurrentModule(ZM_BINFILE_SYSTEM);
        } else {
            zmBinFile* out = zmBinFileNew(path.c_str());
            ASSERT_NE(out, nullptr);
            ASSERT_TRUE(zmBinFileWriteAll(out, bytes.data(), bytes.size(), 1));
            zmBinFileClose(out);
            file = zmBinFileOpen(path.c_str());
        }
        ASSERT_NE(file, nullptr);
        zmByteSourceInit(&source, file);
    }
    void TearDown() override
    {
        if (file)
            zmBinFileClose(file);
        std::remove(path.c_str());
    }

    std::string path;
    std::vector<unsigned char> bytes;
    zmBinMemoryFileName memoryName = {nullptr, kSize, 0};
    zmBinFile* file = nullptr;
    zmByteSource source;
};

TEST_P(ByteSourceTest, PositionsHoldAcrossRefillsAndSeeks)
{
    // A read of a buffer or more goes straight to the file, also when the
    // buffer has just been used up.
    std::vector<unsigned char> got(300000);
    EXPECT_EQ(zmByteSourceGet(&source), bytes[0]);
    ASSERT_TRUE(zmByteSourceSkip(&source, 262143));  // the buffer's size, less the byte above
    ASSERT_TRUE(zmByteSourceRead(&source, got.data(), got.size()));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 262144));
    EXPECT_EQ(zmByteSourceTell(&source), 562144);
    ASSERT_TRUE(zmByteSourceSeekTo(&source, 562138));
    EXPECT_EQ(zmByteSourceGet(&source), bytes[562138]);
    ASSERT_TRUE(zmByteSourceSkip(&source, 70000));  // across a refill
    EXPECT_EQ(zmByteSourceGet(&source), bytes[632139]);
    EXPECT_EQ(zmByteSourceTell(&source), 632140);

    struct Case {
        int64_t offset;
    } cases[] = {{632000}, {570000}, {5}, {600500}, {699999}};  // back, far back, farther, ahead, last
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        ASSERT_TRUE(zmByteSourceSeekTo(&source, c.offset));
        EXPECT_EQ(zmByteSourceTell(&source), c.offset);
        EXPECT_EQ(zmByteSourcePeek(&source), bytes[size_t(c.offset)]);
        EXPECT_EQ(zmByteSourceGet(&source), bytes[size_t(c.offset)]);
    }
    EXPECT_EQ(zmByteSourceGet(&source), -1);  // the end
    EXPECT_FALSE(zmByteSourceRead(&source, got.data(), 1));

    // Giving back the bytes read ahead leaves the file where reading stopped.
    ASSERT_TRUE(zmByteSourceSeekTo(&source, 1000));
    ASSERT_TRUE(zmByteSourceSkip(&source, 10));
    zmByteSourceRelease(&source);
    EXPECT_EQ(zmBinFileTell(file), 1010);
}

TEST_P(ByteSourceTest, ViewsCrossRefillsAndKeepPositions)
{
    // Line-sized views that straddle the buffer's end, then a seek back
    // into what the last refill kept, then the largest view.
    size_t at = 3;
    ASSERT_TRUE(zmByteSourceSkip(&source, at));
    for (int i = 0; i < 60; ++i, at += 5763) {
        SCOPED_TRACE(i);
        const unsigned char* view = zmByteSourceView(&source, 5763);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(std::equal(view, view + 5763, bytes.begin() + int64_t(at)));
        EXPECT_EQ(zmByteSourceTell(&source), int64_t(at + 5763));
    }
    ASSERT_TRUE(zmByteSourceSeekTo(&source, int64_t(at - 100)));
    EXPECT_EQ(zmByteSourceGet(&source), bytes[at - 100]);
    at -= 99;
    const unsigned char* view = zmByteSourceView(&source, zmByteSourceViewMax);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(std::equal(view, view + zmByteSourceViewMax, bytes.begin() + int64_t(at)));
    at += zmByteSourceViewMax;

    EXPECT_EQ(zmByteSourceView(&source, zmByteSourceViewMax + 1), nullptr);  // more than it hands out
    EXPECT_EQ(zmByteSourceTell(&source), int64_t(at));
    ASSERT_TRUE(zmByteSourceSeekTo(&source, int64_t(kSize - 10)));
    EXPECT_EQ(zmByteSourceView(&source, 11), nullptr);  // past the end
    zmByteSourceRelease(&source);
    EXPECT_EQ(zmBinFileTell(file), int64_t(kSize));
}

TEST_P(ByteSourceTest, ReleaseKeepsWhatTheDriverReadItself)
{
    // A driver may read the file beside a source it never used.
    unsigned char got[10];
    ASSERT_TRUE(zmBinFileReadAll(file, got, sizeof got, 1));
    zmByteSourceRelease(&source);
    EXPECT_EQ(zmBinFileTell(file), 10);
    zmByteSourceInit(&source, file);
    EXPECT_EQ(zmByteSourceGet(&source), bytes[10]);
    zmByteSourceRelease(&source);
    EXPECT_EQ(zmBinFileTell(file), 11);
}

INSTANTIATE_TEST_SUITE_P(Classes, ByteSourceTest, ::testing::Values(ZM_BINFILE_SYSTEM, ZM_BINFILE_MEMORY));

TEST(ByteSource, DecimalNumbers)
{
    struct Case {
        const char* text;
        int maxDigits;
        bool comments;
        bool ok;
        int64_t value;
        int next;  // the byte after the number's end, -1 for the end of the file
    } cases[] = {
        {"  42 7", 10, false, true, 42, '7'},
        {"x-17\n", 10, false, true, 17, -1},                // signs are not digits
        {"123", 10, false, true, 123, -1},                   // the end ends the number
        {"# 99 is a comment\n 5 ", 10, true, true, 5, -1},   // PNM headers
        {"# 99 not skipped\n", 10, false, true, 99, 'n'},
        {"12345678901", 10, false, false, 0, 0},             // one digit too many
        {"12345678901 ", 11, false, true, 12345678901, -1},
        {"   ", 10, false, false, 0, 0},
        {"#only a comment", 10, true, false, 0, 0},
    };
    zmBinFileSetCurrentModule(ZM_BINFILE_MEMORY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        zmBinMemoryFileName name = {reinterpret_cast<unsigned char*>(text.data()), text.size(), 0};
        zmBinFile* file = zmBinFileOpen(reinterpret_cast<const char*>(&name));
        ASSERT_NE(file, nullptr);
        zmByteSource source;
        zmByteSourceInit(&source, file);
        int64_t value = -1;
        EXPECT_EQ(zmByteSourceReadDecimal(&source, c.maxDigits, c.comments, &value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(zmByteSourceGet(&source), c.next);
        }
        zmBinFileClose(file);
    }
    zmBinFileSetCurrentModule(ZM_BINFILE_SYSTEM);
}

}  // namespace
