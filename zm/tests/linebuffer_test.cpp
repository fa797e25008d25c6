// Line conversion: bit unpacking and packing, data types to bytes, line
// order, packed and planar layouts with alpha, the sign switch.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zm/zm_format.h"
#include "zm_test_util.h"

namespace {

// A file record around one line buffer, without a driver.
struct Record {
    // A zmFile filled by hand, with no driver behind it; only the fields set in the constructor
    // matter to the line functions tested here.
    zmFile file;
    std::vector<unsigned char> buffer;

    // 4096 bytes holds every line used in these tests; unfilled bytes stay zero.
    Record(int width, int height, int fileMode, int fileType, int userMode, int userType) : buffer(4096)
    {
        file.width = width;
        file.height = height;
        file.fileColorMode = fileMode;
        file.fileDataType = fileType;
        file.userColorMode = userMode;
        file.userDataType = userType;
        file.lineBuffer = buffer.data();
        // lineSize is derived from the file side's width, mode and type, as a driver would set it.
        file.lineSize = zmImageLineSize(width, fileMode, fileType);
    }
    // Copies from the start of the buffer and leaves the remaining bytes as they were.
    void fill(const std::vector<unsigned char>& bytes) { std::copy(bytes.begin(), bytes.end(), buffer.begin()); }
};

// Worked example: 0xA5 is 10100101, giving pixels 1,0,1,0,0,1,0,1, and the top two bits of 0xC0
// give the last two pixels of the width-10 line. 0x9B splits into 2,1,2,3, and multiplying by 85
// gives 170,85,170,255. A negative bitConversion reads one whole byte per pixel but scales it as
// that many bits.
TEST(LineBuffer, BitUnpacking)
{
    struct Case {
        const char* what;
        int bits, space, width;
        std::vector<unsigned char> line, expect;
    };
    const Case cases[] = {
        {"1 bit", 1, ZM_BINARY, 10, {0xA5, 0xC0}, {1, 0, 1, 0, 0, 1, 0, 1, 1, 1}},
        {"4-bit grey scales by 17", 4, ZM_GRAY, 2, {0xF3}, {255, 51}},
        {"4-bit map stays", 4, ZM_MAP, 3, {0xF3, 0x70}, {15, 3, 7}},
        {"2-bit grey scales by 85", 2, ZM_GRAY, 4, {0x9B}, {170, 85, 170, 255}},
        {"2-bit map", 2, ZM_MAP, 5, {0x1B, 0xC0}, {0, 1, 2, 3, 3}},
        {"whole bytes scaled as 4 bits", -4, ZM_GRAY, 2, {15, 3}, {255, 51}},
        {"whole bytes scaled as 2 bits", -2, ZM_GRAY, 2, {3, 1}, {255, 85}},
        {"whole bytes, 1 bit: unchanged", -1, ZM_GRAY, 2, {1, 0}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // File and user sides share mode and byte type, so only the bit conversion changes the
        // values.
        Record r(c.width, 1, c.space, ZM_BYTE, c.space, ZM_BYTE);
        r.file.bitConversion = c.bits;
        r.fill(c.line);
        std::vector<unsigned char> out(size_t(c.width));
        zmFileLineBufferRead(&r.file, out.data(), 0, 0);
        EXPECT_EQ(out, c.expect);
    }
}

TEST(LineBuffer, BitPacking)
{
    Record r(10, 1, ZM_BINARY, ZM_BYTE, ZM_BINARY, ZM_BYTE);
    r.file.bitConversion = 1;
    const unsigned char pixels[10] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1};
    zmFileLineBufferWrite(&r.file, pixels, 0, 0);
    EXPECT_EQ(r.buffer[0], 0xA5);
    // Only the top two bits of the second byte are checked, since its other six bits are padding.
    EXPECT_EQ(r.buffer[1] & 0xC0, 0xC0);
    // Other bit conversions write 0 and 1 images as 0 and 255.
    Record w(3, 1, ZM_GRAY, ZM_BYTE, ZM_GRAY, ZM_BYTE);
    // With whole-byte conversion, 0 stays 0 and any nonzero value, here 1 and 7, is written as
    // 255.
    w.file.bitConversion = -1;
    const unsigned char grey[3] = {0, 1, 7};
    zmFileLineBufferWrite(&w.file, grey, 0, 0);
    EXPECT_EQ(std::vector<unsigned char>(w.buffer.begin(), w.buffer.begin() + 3),
              (std::vector<unsigned char>{0, 255, 255}));
}

// Expected bytes keep the top of each type's range. A ushort keeps its high byte: 256 gives 1 and
// 255 gives 0. An int keeps bits 16 to 23 and clamps to 0..255: 65536 gives 1. A float is scaled
// by 255 and clamped: 0.5 gives 127.5, which becomes 128. A cfloat uses its magnitude: sqrt(0.3² +
// 0.4²) = 0.5, which becomes 128.
TEST(LineBuffer, ValuesToBytes)
{
    struct Case {
        const char* what;
        int type;
        double value;  // stored in the type
        int expect;
    };
    const Case cases[] = {
        {"ushort 65535", ZM_USHORT, 65535, 255}, {"ushort 256", ZM_USHORT, 256, 1},
        {"ushort 255", ZM_USHORT, 255, 0},       {"ushort 0", ZM_USHORT, 0, 0},
        {"int 16777215", ZM_INT, 16777215, 255}, {"int above 24 bits", ZM_INT, 1e9, 255},
        {"int negative", ZM_INT, -5, 0},         {"int 65536", ZM_INT, 65536, 1},
        {"float 0.5", ZM_FLOAT, 0.5, 128},       {"float 1", ZM_FLOAT, 1, 255},
        {"float -0.1", ZM_FLOAT, -0.1, 0},       {"float 0.999", ZM_FLOAT, 0.999, 255},
        {"cfloat magnitude 0.5", ZM_CFLOAT, 0.3, 128},  // (0.3, 0.4)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record r(1, 1, ZM_GRAY, c.type, ZM_GRAY, ZM_BYTE);
        switch (c.type) {
        case ZM_USHORT: {
            uint16_t v = uint16_t(c.value);
            std::memcpy(r.buffer.data(), &v, 2);
            break;
        }
        case ZM_INT: {
            int32_t v = int32_t(c.value);
            std::memcpy(r.buffer.data(), &v, 4);
            break;
        }
        case ZM_FLOAT: {
            float v = float(c.value);
            std::memcpy(r.buffer.data(), &v, 4);
            break;
        }
        default: {
            float v[2] = {float(c.value), 0.4f};
            std::memcpy(r.buffer.data(), v, 8);
            break;
        }
        }
        // Preset to 0xAA, so a read that writes nothing cannot pass by accident.
        unsigned char out = 0xAA;
        zmFileLineBufferRead(&r.file, &out, 0, 0);
        EXPECT_EQ(out, c.expect);
    }
}

TEST(LineBuffer, LineOrder)
{
    // Bottom-up file, top-down user buffer: file line 0 is user line 2.
    Record r(2, 3, ZM_GRAY, ZM_BYTE, ZM_GRAY | ZM_TOPDOWN, ZM_BYTE);
    std::vector<unsigned char> out(6, 0);
    r.fill({9, 8});
    zmFileLineBufferRead(&r.file, out.data(), 0, 0);
    EXPECT_EQ(out, (std::vector<unsigned char>{0, 0, 0, 0, 9, 8}));
    // Same order: straight.
    Record s(2, 3, ZM_GRAY | ZM_TOPDOWN, ZM_BYTE, ZM_GRAY | ZM_TOPDOWN, ZM_BYTE);
    s.fill({9, 8});
    zmFileLineBufferRead(&s.file, out.data(), 0, 0);
    EXPECT_EQ(out[0], 9);
    // Lines outside the image are ignored, not written out of bounds.
    zmFileLineBufferRead(&s.file, out.data(), 3, 0);
    // Both out-of-range calls are checked only by the absence of a crash or sanitizer report.
    zmFileLineBufferRead(&s.file, out.data(), -1, 0);
}

// Each case reads a two-pixel line into planar user buffers: packed RGBA 1,2,3,4 and 5,6,7,8
// becomes planes R 1,5, G 2,6, B 3,7 and A 4,8. CMYK 0,255,255,0 becomes red 255,0,0, and all-zero
// CMYK becomes white.
TEST(LineBuffer, PackedAndPlanarWithAlpha)
{
    struct Case {
        const char* what;
        int fileMode, userMode;
        std::vector<unsigned char> line;
        std::vector<unsigned char> expect;  // user buffer of 2 x 1 pixels
    };
    const Case cases[] = {
        {"packed RGBA into planar RGB drops alpha", ZM_RGB | ZM_PACKED | ZM_ALPHA, ZM_RGB,
         {1, 2, 3, 4, 5, 6, 7, 8}, {1, 5, 2, 6, 3, 7}},
        {"packed RGBA into planar RGBA", ZM_RGB | ZM_PACKED | ZM_ALPHA, ZM_RGB | ZM_ALPHA,
         {1, 2, 3, 4, 5, 6, 7, 8}, {1, 5, 2, 6, 3, 7, 4, 8}},
        {"packed CMYK into RGB", ZM_CMYK | ZM_PACKED, ZM_RGB, {0, 0, 0, 0, 255, 255, 255, 255},
         {255, 0, 255, 0, 255, 0}},
        {"packed CMYK with alpha into RGB with alpha", ZM_CMYK | ZM_PACKED | ZM_ALPHA, ZM_RGB | ZM_ALPHA,
         {0, 255, 255, 0, 77, 0, 0, 0, 0, 88}, {255, 255, 0, 255, 0, 255, 77, 88}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record r(2, 1, c.fileMode, ZM_BYTE, c.userMode, ZM_BYTE);
        r.fill(c.line);
        // Prefilled with 0xAA, so a plane the read skips would show up in the comparison.
        std::vector<unsigned char> out(c.expect.size(), 0xAA);
        zmFileLineBufferRead(&r.file, out.data(), 0, 0);
        EXPECT_EQ(out, c.expect);
    }
    // Writing planar RGB into a packed file line.
    Record w(2, 1, ZM_RGB | ZM_PACKED, ZM_BYTE, ZM_RGB, ZM_BYTE);
    // Planes R 1,5, G 2,6 and B 3,7 interleave to the packed bytes 1,2,3 and 5,6,7.
    const unsigned char planes[6] = {1, 5, 2, 6, 3, 7};
    zmFileLineBufferWrite(&w.file, planes, 0, 0);
    EXPECT_EQ(std::vector<unsigned char>(w.buffer.begin(), w.buffer.begin() + 6),
              (std::vector<unsigned char>{1, 2, 3, 5, 6, 7}));
}

// With the sign switch, byte 0x80 is read as -128 and mapped to 0, and 0x7F is read as 127 and
// mapped to 255. Writing the 0 back restores 0x80.
TEST(LineBuffer, SignSwitch)
{
    Record b(2, 1, ZM_GRAY, ZM_BYTE, ZM_GRAY, ZM_BYTE);
    b.file.signSwitch = 1;
    b.fill({0x80, 0x7F});  // -128 and 127
    unsigned char out[2];
    zmFileLineBufferRead(&b.file, out, 0, 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 255);
    zmFileLineBufferWrite(&b.file, out, 0, 0);
    EXPECT_EQ(b.buffer[0], 0x80);

    // Doubles in the file, floats in the caller's buffer, both ways.
    Record f(3, 1, ZM_GRAY, ZM_FLOAT, ZM_GRAY, ZM_FLOAT);
    // With float type the sign switch makes the file side hold doubles, so the line occupies 24
    // bytes for 3 values.
    f.file.signSwitch = 1;
    const float values[3] = {0.25f, -1.5f, 3.0f};
    zmFileLineBufferWrite(&f.file, values, 0, 0);
    double doubles[3];
    std::memcpy(doubles, f.buffer.data(), sizeof doubles);
    EXPECT_EQ(doubles[0], 0.25);
    EXPECT_EQ(doubles[1], -1.5);
    EXPECT_EQ(doubles[2], 3.0);
    float back[3];
    zmFileLineBufferRead(&f.file, back, 0, 0);
    EXPECT_EQ(back[1], -1.5f);
    EXPECT_EQ(back[2], 3.0f);
}

TEST(LineBuffer, StepsAndSizes)
{
    Record planar(4, 2, ZM_RGB | ZM_ALPHA, ZM_BYTE, ZM_RGB | ZM_ALPHA, ZM_BYTE);
    // A planar image yields one transfer per line per plane: 2 lines times 4 RGBA planes gives 8.
    // Dropping user alpha leaves 6, while a packed file needs only 2.
    EXPECT_EQ(zmFileLineCount(&planar.file), 8);
    planar.file.userColorMode = ZM_RGB;
    EXPECT_EQ(zmFileLineCount(&planar.file), 6);
    Record packed(4, 2, ZM_RGB | ZM_PACKED, ZM_BYTE, ZM_RGB, ZM_BYTE);
    EXPECT_EQ(zmFileLineCount(&packed.file), 2);
    int line = 1, plane = 0;
    zmFileNextLine(&planar.file, &line, &plane);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(plane, 1);
    zmFileNextLine(&packed.file, &line, &plane);
    EXPECT_EQ(line, 1);

    struct Aligned {
        int width, bits, alignment;
        int64_t expect;
    };
    // Bits are rounded up to bytes, then to the alignment: 10 bits is 2 bytes, padded to 4; 33
    // bits is 5 bytes, padded to 8; 3 x 24 bits is 9 bytes, padded to 12; 5 x 4 bits is 3 bytes,
    // padded to 4 at alignment 2, kept at 3 at alignment 1; alignment 0 adds no padding.
    const Aligned sizes[] = {{10, 1, 4, 4}, {33, 1, 4, 8}, {3, 24, 4, 12}, {5, 4, 2, 4}, {5, 4, 1, 3}, {9, 1, 0, 2}};
    for (const Aligned& a : sizes)
        EXPECT_EQ(zmFileLineSizeAligned(a.width, a.bits, a.alignment), a.expect) << a.width << "x" << a.bits;
}

}  // namespace
