// Colour-space conversion to RGB, per data type.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "zm/zm_format.h"

namespace {

TEST(ColorSpace, BytePixels)
{
    struct Case {
        const char* what;
        int space;
        std::vector<unsigned char> in, expect;
    };
    const Case cases[] = {
        {"Y'CbCr grey", ZM_YCBCR, {128, 128, 128}, {128, 128, 128}},
        // Green: 255 - 0.714 x 127 = 164.3; red and blue clamp.
        {"Y'CbCr clamped", ZM_YCBCR, {255, 128, 255}, {255, 164, 255}},
        {"Y'CbCr black stays", ZM_YCBCR, {0, 128, 128}, {0, 0, 0}},
        {"CMYK red", ZM_CMYK, {0, 255, 255, 0}, {255, 0, 0, 0}},
        {"CMYK white", ZM_CMYK, {0, 0, 0, 0}, {255, 255, 255, 0}},
        {"CMYK black", ZM_CMYK, {255, 255, 255, 255}, {0, 0, 0, 255}},
        {"CMYK half", ZM_CMYK, {128, 0, 0, 128}, {63, 127, 127, 128}},  // 127 x 127 / 255 = 63
        {"XYZ black", ZM_XYZ, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> pixel = c.in;
        zmColorConvertToRgb(c.space, ZM_BYTE, pixel.data());
        EXPECT_EQ(pixel, c.expect);
    }
}

// Independent numbers: the sRGB white point in XYZ and L*a*b* white give
// white; mid grey of L*a*b* (L 50) is sRGB 119.
TEST(ColorSpace, CieWhiteAndGrey)
{
    // Byte chroma 128 normalises to 0.502, a hair off neutral: near black.
    for (int space : {ZM_LAB, ZM_LUV}) {
        unsigned char black[3] = {0, 128, 128};
        zmColorConvertToRgb(space, ZM_BYTE, black);
        for (unsigned char v : black)
            EXPECT_LE(v, 1) << space;
    }
    float xyz[3] = {0.9505f, 1.0f, 1.089f};
    zmColorConvertToRgb(ZM_XYZ, ZM_FLOAT, xyz);
    for (float v : xyz)
        EXPECT_NEAR(v, 1.0f, 0.002f);
    unsigned char lab[3] = {255, 128, 128};
    zmColorConvertToRgb(ZM_LAB, ZM_BYTE, lab);
    for (unsigned char v : lab)
        EXPECT_GE(v, 253);
    float grey[3] = {0.5f, 0.5f, 0.5f};  // L 50, a 0, b 0
    zmColorConvertToRgb(ZM_LAB, ZM_FLOAT, grey);
    for (float v : grey)
        EXPECT_NEAR(v * 255, 119, 1.5);
}

TEST(ColorSpace, OtherTypesUseTheirRange)
{
    uint16_t ycc16[3] = {65535, 32768, 65535};
    zmColorConvertToRgb(ZM_YCBCR, ZM_USHORT, ycc16);
    EXPECT_EQ(ycc16[0], 65535);
    EXPECT_EQ(ycc16[1], uint16_t(65535 - 0.714f * 32767));
    // Floats keep fractions and use the offset 0.5.
    float ycc[3] = {0.5f, 0.5f, 0.6f};
    zmColorConvertToRgb(ZM_YCBCR, ZM_FLOAT, ycc);
    EXPECT_NEAR(ycc[0], 0.5 + 1.402 * 0.1, 1e-6);
    EXPECT_NEAR(ycc[1], 0.5 - 0.714 * 0.1, 1e-6);
    EXPECT_NEAR(ycc[2], 0.5, 1e-6);
    // 24-bit integers: products formed without overflow.
    int32_t cmyk[4] = {0, 8388608, 16777215, 0};
    zmColorConvertToRgb(ZM_CMYK, ZM_INT, cmyk);
    EXPECT_EQ(cmyk[0], 16777215);
    EXPECT_EQ(cmyk[1], 8388607);
    EXPECT_EQ(cmyk[2], 0);
}

}  // namespace
