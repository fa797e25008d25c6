// Binary element framing and reader primitives over hand-made bytes.
#include <gtest/gtest.h>

#include <cmath>

#include "cgm_test_support.h"

namespace {

// One element with its header, in the short form below 31 bytes and in the
// long form with one partition otherwise, and its pad byte.
std::string element(int elementClass, int id, const std::string& data)
{
    const int n = static_cast<int>(data.size());
    std::string out;
    // The 5-bit length field holds the size itself below 31; 31 means a 16-bit length word
    // follows.
    const int length = n < 31 ? n : 31;
    // The first byte has the class in its high four bits and the top four bits of the 7-bit id;
    // the second byte puts the id's low three bits above the length. element(4, 1, "abcde") gives
    // 0x40 then 0x25.
    out += static_cast<char>(elementClass << 4 | id >> 3);
    out += static_cast<char>((id & 7) << 5 | length);
    // The long form writes one partition with no continuation flag, so data must stay below 32768
    // bytes, because the high bit of this word is that flag.
    if (n >= 31)
        out += bytes({n >> 8, n & 0xff});
    out += data;
    // Odd data is followed by a pad byte so the next header starts on an even offset.
    if (n % 2)
        out += '\0';
    return out;
}

// A reader positioned on the parameters of one element holding `data`.
struct ElementReader : ByteReader {
    // Frames data as a POLYLINE (class 4, id 1) and reads its header, so each test reads from the
    // first parameter byte.
    explicit ElementReader(const std::string& data) : ByteReader(element(4, 1, data))
    {
        EXPECT_EQ(cgmReadElementData(reader), 0);
    }
};

TEST(CgmReadElementData, ShortAndLongFormsAndTheNextHeader)
{
    // A 5-byte element is padded; the next header starts 8 bytes on.
    ByteReader in(element(4, 1, "abcde") + element(0, 2, ""));
    CgmReader& r = in.reader;
    ASSERT_EQ(cgmReadElementData(r), 0);
    EXPECT_EQ(r.elementClass, 4);
    EXPECT_EQ(r.elementId, 1);
    EXPECT_EQ(r.elementLength, 5);
    EXPECT_EQ(std::string(r.elementData.begin(), r.elementData.begin() + 5), "abcde");
    // 2 header bytes, 5 data bytes and 1 pad byte make 8.
    EXPECT_EQ(std::ftell(r.file), 8);
    // The element must be used up before the next is read.
    EXPECT_EQ(cgmReadElementData(r), 1);
    // Marking the data consumed lets the next header be read.
    r.elementPos = r.elementLength;
    ASSERT_EQ(cgmReadElementData(r), 0);
    EXPECT_EQ(r.elementClass, 0);
    EXPECT_EQ(r.elementId, 2);
    EXPECT_EQ(r.elementLength, 0);
    EXPECT_EQ(cgmReadElementData(r), 1);  // end of file
}

TEST(CgmReadElementData, ContinuedPartitionsAreJoinedAndTheBufferGrows)
{
    std::string data;
    for (int i = 0; i < 3000; ++i)
        data += static_cast<char>(i % 251);
    // Partitions of 1001 (flagged), 1998 (flagged) and 1 byte.
    std::string file = bytes({0x40, 0x3f, 0x83, 0xe9}) + data.substr(0, 1001) + '\0' +
                       bytes({0x87, 0xce}) + data.substr(1001, 1998) + bytes({0x00, 0x01}) +
                       data.substr(2999) + '\0';
    // The header 0x40 0x3f is class 4, id 1 with length 31. 0x83e9 sets the continuation bit over
    // 0x3e9 = 1001, 0x87ce over 0x7ce = 1998, and 0x0001 ends with 1 byte. The odd partitions each
    // carry a pad byte.
    ByteReader in(file);
    ASSERT_EQ(cgmReadElementData(in.reader), 0);
    EXPECT_EQ(in.reader.elementLength, 3000);
    // The buffer may be larger than the element; only the first elementLength bytes count.
    EXPECT_GE(in.reader.elementData.size(), 3000u);
    EXPECT_EQ(std::string(in.reader.elementData.begin(), in.reader.elementData.begin() + 3000), data);
    // Every pad byte is consumed, leaving the file at its end.
    EXPECT_EQ(std::ftell(in.reader.file), static_cast<long>(file.size()));
}

TEST(CgmReadElementData, AFileThatEndsInsideAnElementFails)
{
    // 0x8003 flags a 3-byte partition, padded, and 0x0001 a final 1-byte one, also padded: 12
    // bytes in all.
    const std::string whole = bytes({0x40, 0x3f, 0x80, 0x03, 'a', 'b', 'c', 0, 0x00, 0x01, 'd', 0});
    // Cut inside the header, the partition word, the data, the pad byte,
    // the continuation word and the last pad byte.
    for (size_t cut : {1u, 3u, 5u, 7u, 9u, 11u}) {
        ByteReader in(whole.substr(0, cut));
        EXPECT_EQ(cgmReadElementData(in.reader), 1) << cut;
        // A failed read leaves elementPos equal to elementLength, so nothing counts as unread
        // data.
        EXPECT_EQ(in.reader.elementLength, in.reader.elementPos) << cut;
    }
    ByteReader in(whole);
    EXPECT_EQ(cgmReadElementData(in.reader), 0);
}

TEST(CgmReadPrimitives, NumbersAtEveryPrecision)
{
    struct Case {
        const char* what;
        std::string data;
        void (*setup)(CgmReader&);
        int (*read)(CgmReader&, double*);
        double expected;
    };
    const auto none = [](CgmReader&) {};
    // Fixed point is a signed whole part followed by an unsigned fraction: 0xfffe8000 is -2 +
    // 0x8000/65536 = -1.5, and 0xfffffffe 0x40000000 is -2 + 0.25 = -1.75. Integer precision codes
    // 0 to 3 stand for 8, 16, 24 and 32 bits.
    const Case cases[] = {
        {"fixed 32", bytes({0xff, 0xfe, 0x80, 0x00}), none, cgmReadFixed32, -1.5},
        {"fixed 64 half", bytes({0, 0, 0, 0, 0x80, 0, 0, 0}), none, cgmReadFixed64, 0.5},
        {"fixed 64 negative", bytes({0xff, 0xff, 0xff, 0xfe, 0x40, 0, 0, 0}), none, cgmReadFixed64, -1.75},
        {"float 32", bytes({0x3f, 0xc0, 0, 0}), none, cgmReadFloat32, 1.5},
        {"float 64", bytes({0x3f, 0xf8, 0, 0, 0, 0, 0, 0}), none, cgmReadFloat64, 1.5},
        {"real at the default precision", bytes({0xff, 0xfe, 0x80, 0x00}), none, cgmReadReal, -1.5},
        {"real at code 1", bytes({0xc0, 0x04, 0, 0, 0, 0, 0, 0}),
         [](CgmReader& r) { r.realPrecision = kCgmFloat64; }, cgmReadReal, -2.5},
        {"integer VDC at 16 bits", bytes({0x80, 0x00}), none, cgmReadVdc, -32768},
        {"integer VDC at 24 bits", bytes({0xff, 0xff, 0xff}),
         [](CgmReader& r) { r.vdcIntegerPrecision = 2; }, cgmReadVdc, -1},
        {"integer VDC at 8 bits", bytes({0x80}), [](CgmReader& r) { r.vdcIntegerPrecision = 0; }, cgmReadVdc, -128},
        {"real VDC at code 3", bytes({0, 0, 0, 3, 0x20, 0, 0, 0}),
         [](CgmReader& r) { r.vdcType = 1; r.vdcRealPrecision = kCgmFixed64; }, cgmReadVdc, 3.125},
    };
    for (const Case& c : cases) {
        ElementReader in(c.data);
        c.setup(in.reader);
        // NaN matches nothing, so a read that never writes the value cannot pass.
        double value = NAN;
        ASSERT_EQ(c.read(in.reader, &value), 0) << c.what;
        EXPECT_EQ(value, c.expected) << c.what;
        // Each read must use up exactly the bytes it was given.
        EXPECT_EQ(in.reader.elementPos, in.reader.elementLength) << c.what;
    }
}

TEST(CgmReadPrimitives, SignedAndUnsignedReadingsOfTheSameBytes)
{
    struct Case {
        std::string data;
        int code;
        int32_t asInteger;
        uint32_t asColourIndex;
    };
    const Case cases[] = {
        {bytes({0xff, 0xff, 0xff}), 2, -1, 16777215},
        {bytes({0x80}), 0, -128, 128},
        {bytes({0x7f, 0xff}), 1, 32767, 32767},
        {bytes({0x80, 0, 0, 0}), 3, INT32_MIN, 0x80000000u},
    };
    for (const Case& c : cases) {
        // The bytes are written three times, one copy for each of the three reads.
        ElementReader in(c.data + c.data + c.data);
        CgmReader& r = in.reader;
        // All three precisions take the same code, so each read takes the same number of bytes.
        r.integerPrecision = r.indexPrecision = r.colourIndexPrecision = c.code;
        int32_t integer = 0, index = 0;
        uint32_t colourIndex = 0;
        ASSERT_EQ(cgmReadInteger(r, &integer), 0);
        ASSERT_EQ(cgmReadIndex(r, &index), 0);
        ASSERT_EQ(cgmReadColourIndex(r, &colourIndex), 0);
        EXPECT_EQ(integer, c.asInteger);
        EXPECT_EQ(index, c.asInteger);
        // The colour index reads the same bytes unsigned: 0x80 is 128, not -128.
        EXPECT_EQ(colourIndex, c.asColourIndex);
    }
    ElementReader in(bytes({0xff, 0xfe}));
    int16_t e = 0;
    // An enum is a signed 16-bit value: 0xfffe is -2.
    ASSERT_EQ(cgmReadEnum(in.reader, &e), 0);
    EXPECT_EQ(e, -2);
}

TEST(CgmReadPrimitives, ColoursFollowTheSelectionMode)
{
    ElementReader in(bytes({10, 20, 30, 40}));
    CgmColour c;
    // The default mode is indexed: one byte is read, and the index lands in red.
    ASSERT_EQ(cgmReadColour(in.reader, &c), 0);
    EXPECT_EQ(c.red, 10u);
    in.reader.colourSelectionMode = 1;
    // Mode 1 is direct: three components of one byte each, 20, 30 and 40.
    ASSERT_EQ(cgmReadColour(in.reader, &c), 0);
    EXPECT_EQ(c.red, 20u);
    EXPECT_EQ(c.green, 30u);
    EXPECT_EQ(c.blue, 40u);
}

TEST(CgmReadPrimitives, PackedCells)
{
    ElementReader in(bytes({0xa0, 0xb4, 0xc5, 0x12, 0x34, 0x56}));
    CgmReader& r = in.reader;
    std::vector<uint32_t> ones, twos, fours;
    uint32_t v;
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(cgmReadCellIndex(r, 1, &v), 0);
        ones.push_back(v);
    }
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(cgmReadCellIndex(r, 2, &v), 0);
        twos.push_back(v);
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(cgmReadBits4(r, &v), 0);
        fours.push_back(v);
    }
    // 0xa0 is 1010 0000, read as eight 1-bit cells; 0xb4 is 10 11 01 00, read as four 2-bit cells;
    // 0xc5 gives the nibbles 12 and 5.
    EXPECT_EQ(ones, (std::vector<uint32_t>{1, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(twos, (std::vector<uint32_t>{2, 3, 1, 0}));
    EXPECT_EQ(fours, (std::vector<uint32_t>{12, 5}));
    // 16-bit cells ignore the bit position.
    ASSERT_EQ(cgmReadCellIndex(r, 16, &v), 0);
    EXPECT_EQ(v, 0x1234u);
    // A direct colour of 4-bit cells packs its components one after the other.
    r.bitPos = 0;
    CgmColour c;
    EXPECT_EQ(cgmReadCellDirect(r, 4, &c), 1);  // one byte holds two components only
    EXPECT_EQ(cgmReadCellIndex(r, 3, &v), 1);   // no such local precision
}

TEST(CgmReadPrimitives, DirectCellsOfSubBytePrecision)
{
    ElementReader in(bytes({0x12, 0x34, 0x56}));
    CgmColour a, b;
    // A 4-bit direct cell takes 12 bits: 0x12 and the high nibble of 0x34 give 1, 2, 3. The second
    // cell starts mid-byte and gives 4, 5, 6.
    ASSERT_EQ(cgmReadCellDirect(in.reader, 4, &a), 0);
    ASSERT_EQ(cgmReadCellDirect(in.reader, 4, &b), 0);
    EXPECT_EQ(a.red, 1u);
    EXPECT_EQ(a.green, 2u);
    EXPECT_EQ(a.blue, 3u);
    EXPECT_EQ(b.red, 4u);
    EXPECT_EQ(b.green, 5u);
    EXPECT_EQ(b.blue, 6u);
}

TEST(CgmReadPrimitives, StringsShortLongAndContinued)
{
    std::string text;
    // A count byte below 255 is the length itself.
    ElementReader shortForm(bytes({3}) + "abc");
    ASSERT_EQ(cgmReadString(shortForm.reader, &text), 0);
    EXPECT_EQ(text, "abc");

    const std::string long300(300, 'x');
    // A count of 255 means a 16-bit length follows: 0x012c is 300.
    ElementReader longForm(bytes({255, 0x01, 0x2c}) + long300);
    ASSERT_EQ(cgmReadString(longForm.reader, &text), 0);
    EXPECT_EQ(text, long300);

    // Every piece of a continued string is kept.
    ElementReader continued(bytes({255, 0x80, 0x03}) + "abc" + bytes({0x80, 0x02}) + "de" + bytes({0x00, 0x01}) + "f");
    // 0x8003 and 0x8002 carry the continuation bit over 3 and 2 bytes; 0x0001 ends the string with
    // one byte.
    ASSERT_EQ(cgmReadString(continued.reader, &text), 0);
    EXPECT_EQ(text, "abcdef");

    // The last piece declares 5 bytes while only 2 remain, so the read fails and leaves text
    // untouched.
    ElementReader cut(bytes({255, 0x80, 0x03}) + "abc" + bytes({0x00, 0x05}) + "de");
    text = "unchanged";
    EXPECT_EQ(cgmReadString(cut.reader, &text), 1);
    EXPECT_EQ(text, "unchanged");
}

TEST(CgmReadPrimitives, DataThatRunsOutFailsAndLeavesTheResult)
{
    ElementReader in(bytes({1, 2, 3}));
    CgmReader& r = in.reader;
    // 16-bit VDC makes a point 4 bytes, against the 3 available.
    r.vdcIntegerPrecision = 1;
    double x = 7, y = 8;
    EXPECT_EQ(cgmReadPoint(r, &x, &y), 1);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    double real = 9;
    EXPECT_EQ(cgmReadFloat32(r, &real), 1);
    EXPECT_EQ(cgmReadFixed64(r, &real), 1);
    EXPECT_EQ(real, 9);
    uint32_t v = 5;
    EXPECT_EQ(cgmReadUInt32(r, &v), 1);
    EXPECT_EQ(v, 5u);
    CgmColour c{.red = 1, .green = 2, .blue = 3};
    // Direct colour at precision code 1 needs three 16-bit components, six bytes in all.
    r.colourPrecision = 1;
    EXPECT_EQ(cgmReadDirectColour(r, &c), 1);
    EXPECT_EQ(c.red, 1u);
    uint8_t byte;
    // The failed reads moved nothing, so this reads the first byte, 1.
    EXPECT_EQ(cgmReadByte(r, &byte), 0);
    EXPECT_EQ(byte, 1);
}

}  // namespace
