// Precision codes, fixed-point and VDC conversions, element names and
// keywords.
#include <gtest/gtest.h>

#include <cmath>

#include "vek/cgm/cgm_encoding.h"

namespace {

TEST(CgmEncoding, PrecisionCodes)
{
    // 8 bits gives code 0 and 32 bits gives code 3. Any size the writer cannot use, zero or
    // negative sizes included, gives -1.
    EXPECT_EQ(cgmPrecisionCodeOfBits(8), 0);
    EXPECT_EQ(cgmPrecisionCodeOfBits(32), 3);
    for (long bits : {0L, 1L, 12L, 64L, -8L})
        EXPECT_EQ(cgmPrecisionCodeOfBits(bits), -1) << bits;
    // The triples are (form, exponent, fraction). Only the listed fixed and floating layouts map
    // to a code, and any other triple gives -1.
    EXPECT_EQ(cgmRealCodeOfTriple(1, 16, 16), kCgmFixed32);
    EXPECT_EQ(cgmRealCodeOfTriple(0, 12, 52), kCgmFloat64);
    EXPECT_EQ(cgmRealCodeOfTriple(0, 10, 20), -1);
    EXPECT_EQ(cgmRealCodeOfTriple(1, 9, 23), -1);
    EXPECT_EQ(cgmBytesOfReal(kCgmFloat32), 4);
    EXPECT_EQ(cgmBytesOfReal(kCgmFixed64), 8);
}

TEST(CgmEncoding, FixedPoint)
{
    struct Case {
        double value;
        int fractionBits;
        int64_t whole;
        uint64_t fraction;
    };
    // The whole part is floored and the fraction is counted in units of 2^-fractionBits. For
    // example, -1.5 becomes -2 + 32768/65536. Out-of-range values clamp to -32768 and 32767 +
    // 65535/65536. NaN gives 0, and so does a value below 1/65536.
    const Case cases[] = {
        {-1.5, 16, -2, 32768}, {2.75, 16, 2, 49152}, {0.5, 32, 0, 2147483648u},
        {-32768, 16, -32768, 0}, {-40000, 16, -32768, 0}, {40000, 16, 32767, 65535},
        {NAN, 16, 0, 0}, {1e-6, 16, 0, 0},
    };
    for (const Case& c : cases) {
        int64_t whole;
        uint64_t fraction;
        cgmFixedFromReal(c.value, c.fractionBits, &whole, &fraction);
        EXPECT_EQ(whole, c.whole) << c.value;
        EXPECT_EQ(fraction, c.fraction) << c.value;
    }
    EXPECT_EQ(cgmRealFromFixed(-2, 32768, 16), -1.5);
    EXPECT_EQ(cgmRealFromFixed(0, 2147483648u, 32), 0.5);
}

TEST(CgmEncoding, ComponentsAndIntegerVdc)
{
    // The component is value * (2^bits - 1), truncated and clamped to 0..max. For example, 0.5 *
    // 255 = 127.5 gives 127, and 7.0 at 16 bits gives 65535.
    EXPECT_EQ(cgmComponentValue(1.0, 8), 255u);
    EXPECT_EQ(cgmComponentValue(0.5, 8), 127u);
    EXPECT_EQ(cgmComponentValue(1.0, 32), 4294967295u);
    EXPECT_EQ(cgmComponentValue(-0.5, 16), 0u);
    EXPECT_EQ(cgmComponentValue(7.0, 16), 65535u);
    // The second argument is a byte count. The value is truncated and then clamped to that width:
    // 2 bytes clamps to 32767, 3 bytes to -8388608, and 8 bytes to INT64_MAX.
    EXPECT_EQ(cgmIntegerVdc(40000.7, 2), 32767);
    EXPECT_EQ(cgmIntegerVdc(40000.7, 4), 40000);
    EXPECT_EQ(cgmIntegerVdc(200, 1), 127);
    EXPECT_EQ(cgmIntegerVdc(-1e300, 3), -8388608);
    EXPECT_EQ(cgmIntegerVdc(1e300, 8), INT64_MAX);
}

TEST(CgmEncoding, EveryElementNameIsItsOwnKeyword)
{
    int names = 0;
    for (int c = 0; c < 16; ++c)
        for (int id = 0; id < 128; ++id) {
            const char* name = cgmElementName(c, id);
            if (!name)
                continue;
            ++names;
            int foundClass = -1, foundId = -1;
            // Each name must come back to its own class and id once normalised. Normalising
            // lowercases the name and drops '_' and '$'.
            ASSERT_TRUE(cgmFindElement(cgmNormaliseKeyword(name), &foundClass, &foundId)) << name;
            EXPECT_EQ(foundClass * 1000 + foundId, c * 1000 + id) << name;
        }
    // The expected total is the per-class name counts added together, 92 names in all.
    EXPECT_EQ(names, 5 + 16 + 7 + 6 + 19 + 35 + 2 + 2);
    EXPECT_EQ(cgmNormaliseKeyword("Beg_Pic$Body"), "begpicbody");
    EXPECT_STREQ(cgmElementName(1, 0), "END_MF_DEFAULTS");
    EXPECT_EQ(cgmElementName(0, 0), nullptr);
    EXPECT_EQ(cgmElementName(8, 1), nullptr);
    EXPECT_STREQ(cgmWord(cgmWordsVerticalAlign, 6), "CONTVERT");
    // An index past the word list gives an empty string, not null.
    EXPECT_STREQ(cgmWord(cgmWordsVerticalAlign, 7), "");
}

}  // namespace
