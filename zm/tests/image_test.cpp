// zmImage: creation per colour mode, reshaping, palettes, binary and grey
// conversions, and loading from and saving to PNM files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "zm/zm_image.h"
#include "zm_test_util.h"

namespace {

struct ImageScope {
    zmImage* image;
    explicit ImageScope(zmImage* i) : image(i) {}
    ~ImageScope() { zmImageDestroy(image); }
};

// Treats plane p as bytes; for ZM_USHORT images the index counts bytes, not samples, so those
// tests cast data[p] themselves.
unsigned char* plane(zmImage* image, int p) { return static_cast<unsigned char*>(image->data[p]); }

TEST(Image, CreateClearsPerColourMode)
{
    struct Case {
        const char* what;
        int mode, type;
        bool valid;
        int neutral;        // expected value of planes 1 and 2 (-1: 0 everywhere)
        int paletteCount;   // -1: no palette
    };
    const Case cases[] = {
        {"Y'CbCr bytes", ZM_YCBCR, ZM_BYTE, true, 128, -1},
        {"L*a*b* shorts", ZM_LAB, ZM_USHORT, true, 32768, -1},
        {"RGB", ZM_RGB, ZM_BYTE, true, -1, -1},
        {"Map", ZM_MAP, ZM_BYTE, true, -1, 256},
        {"Binary", ZM_BINARY, ZM_BYTE, true, -1, 2},
        {"Map of ints", ZM_MAP, ZM_INT, false, 0, 0},
        {"Binary of floats", ZM_BINARY, ZM_FLOAT, false, 0, 0},
    };
    // For a combination that is not valid, only the null result is checked before going on to the
    // next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageScope s(zmImageCreate(10, 10, c.mode, c.type));
        // Creation must return null exactly when a Map or Binary image is asked for with a type
        // other than bytes.
        ASSERT_EQ(s.image != nullptr, c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(s.image->depth, zmColorModeDepth(c.mode));
        EXPECT_EQ(s.image->paletteCount, c.paletteCount < 0 ? 0 : c.paletteCount);
        EXPECT_EQ(s.image->palette != nullptr, c.paletteCount >= 0);
        // Plane 0 is read as bytes here, so for the L*a*b* shorts case this checks the first count
        // bytes of that plane.
        for (int64_t i = 0; i < s.image->count; ++i)
            ASSERT_EQ(plane(s.image, 0)[i], 0);
        // Y'CbCr and L*a*b* fill both chroma planes with the midpoint of their type: 128 for bytes
        // and 32768 for shorts. Only the last pixel is sampled.
        if (c.neutral >= 0) {
            for (int p = 1; p <= 2; ++p) {
                if (c.type == ZM_BYTE)
                    EXPECT_EQ(plane(s.image, p)[s.image->count - 1], c.neutral);
                else
                    EXPECT_EQ(static_cast<uint16_t*>(s.image->data[p])[s.image->count - 1], c.neutral);
            }
        }
    }
    // A zero width is refused.
    EXPECT_EQ(zmImageCreate(0, 10, ZM_RGB, ZM_BYTE), nullptr);
    // 32768 × 16384 is 2^29 pixels; with three byte planes that is refused too.
    EXPECT_EQ(zmImageCreate(1 << 15, 1 << 14, ZM_RGB, ZM_BYTE), nullptr);
}

TEST(Image, ReshapeKeepsOrGrowsTheBlock)
{
    // The 8×8 RGB block holds 3 × 64 = 192 bytes, and all of them are set to 7 so that later zeros
    // must come from the reshape.
    ImageScope s(zmImageCreate(8, 8, ZM_RGB, ZM_BYTE));
    std::memset(s.image->data[0], 7, size_t(s.image->size));
    void* block = s.image->data[0];
    // Shrinking to 4×2 needs 8 × 3 = 24 bytes, so the same block is reused and plane 2 starts 2 ×
    // 8 = 16 bytes after plane 0.
    zmImageReshape(s.image, 4, 2);
    EXPECT_EQ(s.image->data[0], block);
    EXPECT_EQ(s.image->size, 24);
    EXPECT_EQ(plane(s.image, 2) - plane(s.image, 0), 16);
    // Byte 23 is the last byte of plane 2; it reads 0, not the 7 written earlier, so a reshape
    // clears the pixels it keeps.
    EXPECT_EQ(plane(s.image, 0)[23], 0);
    // Growing to 20×20 needs 400 × 3 = 1200 bytes; the last pixel of plane 2 (index 399) is
    // cleared as well.
    zmImageReshape(s.image, 20, 20);
    EXPECT_EQ(s.image->size, 1200);
    EXPECT_EQ(plane(s.image, 2)[399], 0);
}

TEST(Image, BinaryAndGrey)
{
    const struct {
        const char* what;
        zmtest::Bytes pixels;
        bool binary;
        zmtest::Bytes after;
    } cases[] = {
        {"0 and 255", {0, 255, 255, 0}, true, {0, 1, 1, 0}},
        {"0, 1 and 255", {0, 1, 255, 0}, true, {0, 1, 1, 0}},
        {"a 128 stays grey", {0, 255, 128, 0}, false, {0, 255, 128, 0}},
    };
    // Grey becomes Binary only when every pixel is 0, 1 or 255; 255 is stored as 1. A single 128
    // leaves both the mode and the bytes unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageScope s(zmImageCreate(2, 2, ZM_GRAY, ZM_BYTE));
        std::memcpy(s.image->data[0], c.pixels.data(), 4);
        zmImageMakeBinaryIfPossible(s.image);
        EXPECT_EQ(s.image->colorMode, c.binary ? ZM_BINARY : ZM_GRAY);
        EXPECT_EQ(zmtest::Bytes(plane(s.image, 0), plane(s.image, 0) + 4), c.after);
    }
    // A map whose palette is the reversed grey ramp turns grey with v -> 255 - v.
    ImageScope m(zmImageCreate(2, 2, ZM_MAP, ZM_BYTE));
    for (int i = 0; i < 256; ++i)
        m.image->palette[i] = zmColorEncode(255 - i, 255 - i, 255 - i);
    const unsigned char pixels[4] = {0, 1, 100, 255};
    std::memcpy(m.image->data[0], pixels, 4);
    zmImageMakeGray(m.image);
    EXPECT_EQ(m.image->colorMode, ZM_GRAY);
    // Pixels pass through the palette: 0 → 255, 1 → 254, 100 → 155 and 255 → 0.
    EXPECT_EQ(zmtest::Bytes(plane(m.image, 0), plane(m.image, 0) + 4), (zmtest::Bytes{255, 254, 155, 0}));
    // After the conversion the palette is the identity grey ramp, so entry 10 is grey 10.
    EXPECT_EQ(m.image->palette[10], zmColorEncode(10, 10, 10));
    // A colour entry keeps it a map.
    ImageScope c(zmImageCreate(2, 2, ZM_MAP, ZM_BYTE));
    // Changing a single entry of the palette that zmImageCreate gave is enough to keep the image a
    // map.
    c.image->palette[3] = zmColorEncode(1, 2, 3);
    zmImageMakeGray(c.image);
    EXPECT_EQ(c.image->colorMode, ZM_MAP);
}

TEST(Image, DuplicateCloneAndMatch)
{
    ImageScope a(zmImageCreate(3, 2, ZM_MAP, ZM_BYTE));
    a.image->palette[0] = zmColorEncode(9, 9, 1);
    a.image->paletteCount = 17;
    plane(a.image, 0)[5] = 42;
    int value = 5;
    zmImageSetAttribute(a.image, "Answer", ZM_INT, 1, &value);
    // Duplicate copies the pixels; Clone copies the shape, the palette, paletteCount and the
    // attributes, but its pixels stay cleared.
    ImageScope d(zmImageDuplicate(a.image));
    ImageScope c(zmImageClone(a.image));
    EXPECT_EQ(plane(d.image, 0)[5], 42);
    EXPECT_EQ(plane(c.image, 0)[5], 0);
    EXPECT_EQ(c.image->paletteCount, 17);
    EXPECT_EQ(c.image->palette[0], zmColorEncode(9, 9, 1));
    EXPECT_NE(zmImageGetAttribute(c.image, "Answer", nullptr, nullptr), nullptr);
    EXPECT_TRUE(zmImageMatch(a.image, d.image));
    // Same 3×2 size, but Gray shorts differ from Map bytes in colour mode and in sample size.
    ImageScope other(zmImageCreate(3, 2, ZM_GRAY, ZM_USHORT));
    EXPECT_TRUE(zmImageMatchSize(a.image, other.image));
    EXPECT_FALSE(zmImageMatchColor(a.image, other.image));
    EXPECT_FALSE(zmImageMatchDataSize(a.image, other.image));
    // Palettes past 256 entries are capped.
    uint32_t* palette = static_cast<uint32_t*>(std::calloc(256, sizeof(uint32_t)));
    // A count of 1000 is stored as 256.
    zmImageSetPalette(a.image, palette, 1000);
    EXPECT_EQ(a.image->paletteCount, 256);
}

TEST(Image, LoadAndSaveThroughFiles)
{
    std::string path = zmtest::workPath("image.ppm");
    // A 2×2 binary PPM whose samples are 1 through 12, top line first.
    zmtest::writeFile(path, std::string("P6\n2\n2\n255\n\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c"));
    int error;
    zmFile* file = zmFileOpen(path.c_str(), &error);
    ASSERT_NE(file, nullptr);
    ImageScope s(zmFileLoadImage(file, 0, &error));
    zmFileClose(file);
    ASSERT_NE(s.image, nullptr);
    EXPECT_EQ(error, ZM_ERR_NONE);
    EXPECT_EQ(s.image->colorMode, ZM_RGB);
    // Planar, line 0 at the bottom: the file's second line comes first.
    EXPECT_EQ(plane(s.image, 0)[0], 7);
    EXPECT_EQ(plane(s.image, 2)[3], 6);

    std::string out = zmtest::workPath("image_out.ppm");
    file = zmFileNew(out.c_str(), "PNM", &error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(zmFileSaveImage(file, s.image), ZM_ERR_NONE);
    zmFileClose(file);
    // Saving undoes the line flip and the planar split, so the output matches the source file byte
    // for byte.
    EXPECT_EQ(zmtest::readFile(out), zmtest::readFile(path));

    // A bitmap file loads as Binary with values 0 and 1.
    std::string pbm = zmtest::workPath("image.pbm");
    zmtest::writeFile(pbm, std::string("P1\n3 1\n1 0 1\n"));
    file = zmFileOpen(pbm.c_str(), &error);
    ASSERT_NE(file, nullptr);
    ImageScope b(zmFileLoadBitmap(file, 0, &error));
    zmFileClose(file);
    ASSERT_NE(b.image, nullptr);
    EXPECT_EQ(b.image->colorMode, ZM_BINARY);
    // In the PBM source 1 means black; "1 0 1" loads as 0, 1, 0.
    EXPECT_EQ(zmtest::Bytes(plane(b.image, 0), plane(b.image, 0) + 3), (zmtest::Bytes{0, 1, 0}));
}

}  // namespace
