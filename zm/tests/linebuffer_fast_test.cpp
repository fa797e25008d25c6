// The per-line transfers against the element walk, over every pairing of
// packed and planar layouts, alpha, data types and widths around the 16 and
// 32-pixel steps of the byte shuffles: same bytes everywhere in the
// buffers, including the elements neither should touch.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zm/linebuffer_fast.h"
#include "zm/zm_format.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Values valid in the type (no NaN bit patterns), some out of range.
Bytes randomValues(std::mt19937& rng, int dataType, int64_t count)
{
    Bytes out(size_t(count) * size_t(zmDataTypeSize(dataType)));
    std::uniform_real_distribution<float> real(-0.2f, 1.2f);
    for (int64_t i = 0; i < count; ++i) {
        unsigned char* at = out.data() + i * zmDataTypeSize(dataType);
        switch (dataType) {
        case ZM_BYTE: *at = (unsigned char)rng(); break;
        case ZM_USHORT: {
            uint16_t v = uint16_t(rng());
            std::memcpy(at, &v, 2);
            break;
        }
        case ZM_INT: {
            int32_t v = int32_t(rng() % 40000000) - 4000000;
            std::memcpy(at, &v, 4);
            break;
        }
        case ZM_FLOAT: {
            float v = real(rng);
            std::memcpy(at, &v, 4);
            break;
        }
        default: {
            float v[2] = {real(rng), real(rng)};
            std::memcpy(at, v, 8);
            break;
        }
        }
    }
    return out;
}

struct Modes {
    int fileMode, fileType, userMode, userType, width;
};

std::string describe(const Modes& s, int plane)
{
    return "file mode " + std::to_string(s.fileMode) + " type " + std::to_string(s.fileType) + ", user mode " +
           std::to_string(s.userMode) + " type " + std::to_string(s.userType) + ", width " +
           std::to_string(s.width) + ", plane " + std::to_string(plane);
}

// Packed colour-space conversion to RGB is left to the element walk, and so
// is a type pair it does not convert (it leaves the buffer alone).
bool readNeedsWalk(const Modes& s)
{
    int fileSpace = s.fileMode & 0xFF, userSpace = s.userMode & 0xFF;
    if (s.fileType == s.userType && fileSpace == userSpace)
        return false;
    if (s.userType != ZM_BYTE)
        return true;
    return (s.fileMode & ZM_PACKED) && userSpace == ZM_RGB && fileSpace == ZM_CMYK && s.fileType != ZM_CFLOAT;
}

std::vector<Modes> allModes()
{
    const std::vector<int> allWidths = {1, 5, 15, 16, 17, 31, 33, 48, 50, 81}, someWidths = {1, 5, 17};
    const int layouts[] = {0, ZM_ALPHA, ZM_PACKED, ZM_PACKED | ZM_ALPHA};
    const int spaces[][2] = {
        {ZM_RGB, ZM_RGB}, {ZM_GRAY, ZM_GRAY}, {ZM_CMYK, ZM_CMYK}, {ZM_CMYK, ZM_RGB}, {ZM_MAP, ZM_GRAY}};
    const int typePairs[][2] = {{ZM_BYTE, ZM_BYTE},   {ZM_USHORT, ZM_USHORT}, {ZM_INT, ZM_INT},
                                {ZM_FLOAT, ZM_FLOAT}, {ZM_CFLOAT, ZM_CFLOAT}, {ZM_USHORT, ZM_BYTE},
                                {ZM_INT, ZM_BYTE},    {ZM_FLOAT, ZM_BYTE},    {ZM_CFLOAT, ZM_BYTE},
                                {ZM_BYTE, ZM_USHORT}};
    std::vector<Modes> out;
    for (const auto& types : typePairs)
        for (const auto& space : spaces)
            for (int fileLayout : layouts)
                for (int userLayout : layouts)
                    // Wide lines matter for the byte shuffles.
                    for (int width : types[0] == ZM_BYTE && types[1] == ZM_BYTE ? allWidths : someWidths)
                        out.push_back({space[0] | fileLayout, types[0], space[1] | userLayout, types[1], width});
    return out;
}

zmFile record(const Modes& s, int height, unsigned char* lineBuffer)
{
    zmFile f;
    f.width = s.width;
    f.height = height;
    f.fileColorMode = s.fileMode;
    f.fileDataType = s.fileType;
    f.userColorMode = s.userMode;
    f.userDataType = s.userType;
    f.lineBuffer = lineBuffer;
    f.lineSize = zmImageLineSize(s.width, s.fileMode, s.fileType);
    return f;
}

int filePlanes(const Modes& s) { return s.fileMode & ZM_PACKED ? 1 : zmColorModeDepth(s.fileMode); }

TEST(LineBufferFast, ReadMatchesElementWalk)
{
    std::mt19937 rng(7);
    constexpr int height = 3;
    for (const Modes& s : allModes()) {
        for (int y : {0, height - 1})  // the buffer's first and last lines, for the sanitizers
            for (int plane = 0; plane < filePlanes(s); ++plane) {
                SCOPED_TRACE(describe(s, plane) + ", line " + std::to_string(y));
                const int64_t fileCount = zmLineComponents(s.width, s.fileMode);
                const int64_t userCount = int64_t(s.width) * height * zmColorModeDepth(s.userMode);
                const Bytes line = randomValues(rng, s.fileType, fileCount);
                const Bytes before = randomValues(rng, s.userType, userCount);
                Bytes lineFast = line, lineWalk = line, fast = before, walk = before;
                zmFile a = record(s, height, lineFast.data()), b = record(s, height, lineWalk.data());
                bool done = zmLineReadFast(&a, a.lineBuffer, fast.data(), y, plane);
                EXPECT_EQ(done, !readNeedsWalk(s));
                if (!done)
                    continue;
                zmLineReadWalk(&b, b.lineBuffer, walk.data(), y, plane);
                EXPECT_EQ(fast, walk);
                EXPECT_EQ(lineFast, line);  // the line buffer is only read
            }
    }
}

TEST(LineBufferFast, WriteMatchesElementWalk)
{
    std::mt19937 rng(11);
    constexpr int height = 3;
    for (const Modes& s : allModes()) {
        if (s.userType != s.fileType || (s.fileMode & 0xFF) != (s.userMode & 0xFF))
            continue;  // writing keeps colour space and type
        for (int y : {0, height - 1})
            for (int plane = 0; plane < filePlanes(s); ++plane) {
                SCOPED_TRACE(describe(s, plane) + ", line " + std::to_string(y));
                const int64_t fileCount = zmLineComponents(s.width, s.fileMode);
                const int64_t userCount = int64_t(s.width) * height * zmColorModeDepth(s.userMode);
                const Bytes user = randomValues(rng, s.userType, userCount);
                const Bytes before = randomValues(rng, s.fileType, fileCount);  // what the line buffer held
                Bytes fast = before, walk = before;
                zmFile a = record(s, height, fast.data()), b = record(s, height, walk.data());
                EXPECT_TRUE(zmLineWriteFast(&a, user.data(), y, plane));
                zmLineWriteWalk(&b, user.data(), y, plane);
                EXPECT_EQ(fast, walk);
            }
    }
}

// A run of file lines read at once lands where the same lines read one by
// one do, in both line orders; a run reaching past the last line is refused.
TEST(LineBufferFast, LineRunsMatchSingleLines)
{
    std::mt19937 rng(13);
    constexpr int height = 5, first = 1, count = 3;
    for (const Modes& m : allModes())
        for (int order : {0, ZM_TOPDOWN}) {
            Modes s = m;
            s.fileMode |= order;
            for (int plane = 0; plane < filePlanes(s); ++plane) {
                SCOPED_TRACE(describe(s, plane));
                zmFile f = record(s, height, nullptr);
                const int64_t userCount = int64_t(s.width) * height * zmColorModeDepth(s.userMode);
                const Bytes lines = randomValues(rng, s.fileType, zmLineComponents(s.width, s.fileMode) * count);
                const Bytes before = randomValues(rng, s.userType, userCount);
                Bytes run = before, single = before;
                zmFileLinesRead(&f, lines.data(), run.data(), first, count, plane);
                for (int i = 0; i < count; ++i)
                    zmFileLineRead(&f, lines.data() + i * f.lineSize, single.data(), first + i, plane);
                EXPECT_EQ(run, single);
                Bytes past = before;
                zmFileLinesRead(&f, lines.data(), past.data(), height - count + 1, count, plane);
                EXPECT_EQ(past, before);
            }
        }
}

}  // namespace
