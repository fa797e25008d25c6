// The writer's output layer: binary framing and partitions, number
// encodings, clear-text layout and stream errors.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "cgm_test_support.h"
#include "vek/cgm/cgm_writer_private.h"

namespace {

// Bytes 1 to 251 repeating, never zero, so a pad byte or a misplaced byte shows; byte 251 of the
// pattern is 1 again.
std::string pattern(size_t n)
{
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>(i % 251 + 1);
    return out;
}

// Element (4, 1) of n parameter bytes, as ISO 8632-3 lays it out: the
// short form below 31 bytes, else partitions of `partitions` bytes, all but
// the last flagged, and a pad byte after an odd last partition.
std::string expectedElement(const std::string& data, std::initializer_list<int> partitions)
{
    std::string out;
    if (data.size() < 31) {
        // Short form: the class and id in the header word with the length in its low five bits, so
        // 5 bytes of (4, 1) give 0x40 0x25.
        out = bytes({0x40, 0x20 | static_cast<int>(data.size())}) + data;
    } else {
        // A length field of 31 (0x3f in the low byte) announces a long form, and partition words
        // follow.
        out = bytes({0x40, 0x3f});
        size_t at = 0;
        int left = static_cast<int>(partitions.size());
        for (int p : partitions) {
            // The top bit of a partition word means that more partitions follow: 32767 bytes are
            // written as 0xfffe (32766 with the flag) and then 0x0001.
            const int word = p | (--left > 0 ? 0x8000 : 0);
            out += bytes({word >> 8, word & 0xff}) + data.substr(at, p);
            at += p;
        }
    }
    // An odd length gets one zero pad byte so that the next header is 16-bit aligned.
    if (data.size() % 2)
        out += '\0';
    return out;
}

TEST(CgmWriterFraming, ShortLongAndPartitionedElements)
{
    struct Case {
        size_t length;
        std::initializer_list<int> partitions;
    };
    // Lengths on each side of the short-form limit (30 and 31) and of the partition size (32766
    // and 32767), plus one length of three partitions: 32766 + 32766 + 4468 = 70000.
    const Case cases[] = {
        {5, {}}, {10, {}}, {30, {}}, {31, {31}}, {100, {100}}, {101, {101}},
        {32766, {32766}}, {32767, {32766, 1}}, {70000, {32766, 32766, 4468}},
    };
    for (const Case& c : cases) {
        const std::string data = pattern(c.length);
        const std::string file = writeMetafile(kCgmBinary, [&](CgmWriter* w) {
            w->ops->beginElement(w, 4, 1, static_cast<int>(c.length));
            cgmwPutBytes(w, reinterpret_cast<const uint8_t*>(data.data()), data.size());
            w->ops->endElement(w);
            cgmw_end_pic(w);
        });
        // The body starts just after BEGIN METAFILE's bytes and stops before END METAFILE; the END
        // PICTURE header (0, 5) is expected at its end as 0x00 0xa0.
        const std::string body = binaryBody(file);
        const std::string expected = expectedElement(data, c.partitions) + bytes({0x00, 0xa0});
        ASSERT_EQ(body.size(), expected.size()) << c.length;
        EXPECT_TRUE(body == expected) << c.length;

        ByteReader in(file);
        CgmReader& r = in.reader;
        // The first element is BEGIN METAFILE, which is skipped by marking it consumed.
        ASSERT_EQ(cgmReadElementData(r), 0);
        r.elementPos = r.elementLength;
        ASSERT_EQ(cgmReadElementData(r), 0);
        ASSERT_EQ(r.elementLength, static_cast<int>(c.length));
        EXPECT_EQ(std::memcmp(r.elementData.data(), data.data(), c.length), 0);
        r.elementPos = r.elementLength;
        ASSERT_EQ(cgmReadElementData(r), 0);
        EXPECT_EQ(r.elementClass * 100 + r.elementId, 5);  // END PICTURE follows
    }
}

TEST(CgmWriterFraming, FiveBytesThenTheNextHeaderEightBytesOn)
{
    const std::string body = binaryBody(writeMetafile(kCgmBinary, [](CgmWriter* w) {
        w->ops->beginElement(w, 4, 1, 5);
        cgmwPutBytes(w, reinterpret_cast<const uint8_t*>("abcde"), 5);
        w->ops->endElement(w);
        cgmw_end_pic(w);
    }));
    // Two header bytes, five data bytes and one pad byte make eight, so END PICTURE's header
    // starts at offset 8.
    EXPECT_EQ(body, bytes({0x40, 0x25, 'a', 'b', 'c', 'd', 'e', 0, 0x00, 0xa0}));
}

TEST(CgmWriterFraming, ADefaultsReplacementHoldsWholeElements)
{
    // Elements inside the defaults replacement are its data; a long one is
    // partitioned inside partitions of the outer element.
    std::vector<float> points;
    // 20000 points give one polyline far over one partition, which must be split inside the outer
    // element's data.
    for (int i = 0; i < 20000; ++i) {
        points.push_back(static_cast<float>(i % 3000));
        points.push_back(static_cast<float>(-i % 2000));
    }
    const std::string file = writeMetafile(kCgmBinary, [&](CgmWriter* w) {
        cgmw_beg_mf_defaults(w);
        cgmw_line_type(w, 4);
        cgmw_line(w, 20000, points.data());
        cgmw_text(w, 1, 1, 2, "abc");
        cgmw_end_mf_defaults(w);
        cgmw_end_pic(w);
    });
    ByteReader in(file);
    CgmReader& r = in.reader;
    ASSERT_EQ(cgmReadElementData(r), 0);
    r.elementPos = r.elementLength;
    ASSERT_EQ(cgmReadElementData(r), 0);
    ASSERT_EQ(r.elementClass * 100 + r.elementId, 112);
    // A second reader over the replacement's data alone shows that the data holds complete
    // elements with their own framing.
    ByteReader inner(std::string(r.elementData.begin(), r.elementData.begin() + r.elementLength));
    CgmReader& e = inner.reader;
    ASSERT_EQ(cgmReadElementData(e), 0);
    int32_t type = 0;
    ASSERT_EQ(cgmReadIndex(e, &type), 0);
    EXPECT_EQ(e.elementClass * 100 + e.elementId, 502);
    EXPECT_EQ(type, 4);
    ASSERT_EQ(cgmReadElementData(e), 0);
    EXPECT_EQ(e.elementClass * 100 + e.elementId, 401);
    // 80000 bytes for 20000 points means four bytes a point, two 16-bit coordinates, and all of
    // these values fit that width.
    ASSERT_EQ(e.elementLength, 80000);
    for (int i = 0; i < 20000; ++i) {
        double x, y;
        ASSERT_EQ(cgmReadPoint(e, &x, &y), 0);
        ASSERT_EQ(x, points[2 * i]);
        ASSERT_EQ(y, points[2 * i + 1]);
    }
    ASSERT_EQ(cgmReadElementData(e), 0);
    EXPECT_EQ(e.elementClass * 100 + e.elementId, 404);
    e.elementPos = e.elementLength;
    // A return of 1 is the end of the data, not an error, after exactly three elements.
    EXPECT_EQ(cgmReadElementData(e), 1);  // the data holds these three only
    r.elementPos = r.elementLength;
    ASSERT_EQ(cgmReadElementData(r), 0);
    EXPECT_EQ(r.elementClass * 100 + r.elementId, 5);
}

// The bytes that one output operation writes into a long-form element.
std::string operationBytes(const std::function<void(CgmWriter*)>& put)
{
    const std::string body = binaryBody(writeMetafile(kCgmBinary, [&](CgmWriter* w) {
        w->ops->beginElement(w, 4, 1, kCgmLongForm);
        put(w);
        w->ops->endElement(w);
    }));
    // The long-form element's first partition word, high byte first, gives the length of what the
    // operation wrote; it has no continuation flag when fewer than 32767 bytes were written.
    const size_t length = static_cast<uint8_t>(body[2]) << 8 | static_cast<uint8_t>(body[3]);
    return body.substr(4, length);
}

TEST(CgmWriterBinary, Reals)
{
    struct Case {
        int code;
        double value;
        std::string encoded;
    };
    const Case cases[] = {
        {kCgmFixed32, -1.5, bytes({0xff, 0xfe, 0x80, 0x00})},
        {kCgmFixed32, 2.25, bytes({0x00, 0x02, 0x40, 0x00})},
        {kCgmFixed32, 1e9, bytes({0x7f, 0xff, 0xff, 0xff})},  // clamped to the largest
        {kCgmFixed64, -1.5, bytes({0xff, 0xff, 0xff, 0xfe, 0x80, 0, 0, 0})},
        {kCgmFloat32, 1.5, bytes({0x3f, 0xc0, 0, 0})},
        {kCgmFloat64, -2.5, bytes({0xc0, 0x04, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        const std::string encoded = operationBytes([&](CgmWriter* w) {
            w->realPrecision = c.code;
            w->ops->putReal(w, c.value);
        });
        EXPECT_TRUE(encoded == c.encoded) << c.code << " " << c.value;
        // Four or eight encoded bytes fit one short-form header and need no pad.
        ByteReader in(bytes({0x40, static_cast<int>(0x20 | encoded.size())}) + encoded);
        in.reader.realPrecision = c.code;
        double back = 0;
        ASSERT_EQ(cgmReadElementData(in.reader), 0);
        ASSERT_EQ(cgmReadReal(in.reader, &back), 0);
        // Values the encoding clamps, such as 1e9 in fixed32, cannot read back equal, so they are
        // only checked as bytes.
        if (c.value < 1e6) {
            EXPECT_EQ(back, c.value) << c.code;
        }
    }
}

TEST(CgmWriterBinary, IntegerVdcIsClampedAtEveryWidth)
{
    struct Case {
        int code;
        double value;
        int64_t written;
    };
    // Codes 0 to 3 are 8, 16, 24 and 32 bits, shown by the clamps 127, 32767, 8388607 and
    // 2147483647; fractions are truncated toward zero (-5.9 becomes -5), and NaN becomes 0.
    const Case cases[] = {
        {0, 200, 127}, {0, -200, -128}, {0, -5.9, -5},
        {1, 40000.7, 32767}, {1, -40000.7, -32768}, {1, 12.9, 12},
        {2, 9e6, 8388607}, {2, -9e6, -8388608}, {2, 40000.7, 40000},
        {3, 40000.7, 40000}, {3, 3e9, 2147483647}, {3, -3e9, -2147483647 - 1},
        {1, NAN, 0},
    };
    for (const Case& c : cases) {
        const std::string encoded = operationBytes([&](CgmWriter* w) {
            w->vdcIntegerPrecision = c.code;
            w->ops->putVdc(w, c.value);
        });
        ByteReader in(bytes({0x40, static_cast<int>(0x20 | encoded.size())}) + encoded +
                      std::string(encoded.size() % 2, '\0'));
        in.reader.vdcIntegerPrecision = c.code;
        ASSERT_EQ(cgmReadElementData(in.reader), 0);
        double back = 0;
        ASSERT_EQ(cgmReadVdc(in.reader, &back), 0);
        EXPECT_EQ(back, static_cast<double>(c.written)) << c.code << " " << c.value;
        // Reading exactly the encoded length shows that the reader used the same width the writer
        // did.
        EXPECT_EQ(in.reader.elementPos, in.reader.elementLength);
    }
}

TEST(CgmWriterBinary, ColourComponentsAreScaledToThePrecision)
{
    // A component is scaled by 255 at 8 bits and truncated: 0.5 gives 127.5, written as 127.
    EXPECT_EQ(operationBytes([](CgmWriter* w) { w->ops->putDirectColor(w, 1.0, 0.5, 0.0); }), bytes({255, 127, 0}));
    EXPECT_EQ(operationBytes([](CgmWriter* w) {
                  w->colourPrecision = 1;
                  // At 16 bits, 0.5 gives 0x7fff, and 2.0 is clamped to 0xffff like 1.0.
                  w->ops->putDirectColor(w, 1.0, 0.5, 2.0);
              }),
              bytes({0xff, 0xff, 0x7f, 0xff, 0xff, 0xff}));
    EXPECT_EQ(operationBytes([](CgmWriter* w) {
                  w->colourIndexPrecision = 2;
                  w->ops->putColorIndex(w, 0x123456);
              }),
              bytes({0x12, 0x34, 0x56}));
}

TEST(CgmWriterBinary, StringsOfEveryLengthReadBack)
{
    // 254 and 255 straddle the one-byte count, and 32763 and 32764 straddle the first chunk of the
    // long count; 255, two count bytes and 32763 bytes fill one 32766-byte partition.
    for (size_t n : {0u, 1u, 254u, 255u, 32763u, 32764u, 70000u}) {
        const std::string text = pattern(n);
        const std::string file = writeMetafile(kCgmBinary, [&](CgmWriter* w) {
            w->ops->beginElement(w, 4, 1, kCgmLongForm);
            w->ops->putString(w, text);
            w->ops->endElement(w);
        });
        ByteReader in(file);
        CgmReader& r = in.reader;
        ASSERT_EQ(cgmReadElementData(r), 0);
        r.elementPos = r.elementLength;
        ASSERT_EQ(cgmReadElementData(r), 0);
        std::string back;
        ASSERT_EQ(cgmReadString(r, &back), 0) << n;
        EXPECT_TRUE(back == text) << n;
        EXPECT_EQ(r.elementPos, r.elementLength) << n;
        // The form: a count byte below 255, else 255 and 16-bit counts.
        const auto* data = r.elementData.data();
        if (n < 255) {
            EXPECT_EQ(data[0], n);
        } else {
            EXPECT_EQ(data[0], 255);
            const unsigned word = data[1] << 8 | data[2];
            // A top bit in the count word means that another count and chunk follow; 32764 bytes
            // are split after 32763.
            EXPECT_EQ(word, n <= 32763 ? n : 0x8000u | 32763) << n;
        }
    }
}

// Clear text written by one operation after an element name.
std::string textOf(int mode, const std::function<void(CgmWriter*)>& put)
{
    const std::string file = writeMetafile(mode, [&](CgmWriter* w) {
        w->ops->beginElement(w, 4, 1, 0);
        put(w);
        w->ops->endElement(w);
    });
    // The text starts just after "LINE", the clear-text name of (4, 1), and runs until the
    // element's terminator.
    const size_t start = file.find("LINE") + 4;
    return file.substr(start, file.find(";\n", start) - start);
}

TEST(CgmWriterText, OperationsAndTheirLayout)
{
    struct Case {
        int mode;
        std::function<void(CgmWriter*)> put;
        const char* text;
    };
    // Integer VDC in clear text is clamped and truncated as in binary (3e9 and -3.9 become
    // 2147483647 and -3), while the real text mode writes the value as it is; a direct colour is
    // written in the range 0–255 or as fractions, depending on the mode.
    const Case cases[] = {
        {kCgmText, [](CgmWriter* w) { w->vdcType = 1; w->ops->putPoint(w, 1.5, 2); }, " ( 1.5 , 2 )"},
        {kCgmText, [](CgmWriter* w) { w->ops->putPoint(w, 3000000000.0, -3.9); }, " ( 2147483647 , -3 )"},
        {kCgmTextReal, [](CgmWriter* w) { w->ops->putVdc(w, 3000000000.0); }, " 3000000000"},
        {kCgmText, [](CgmWriter* w) { w->ops->putVdc(w, 40000.7); }, " 40000"},
        {kCgmText, [](CgmWriter* w) { w->ops->putDirectColor(w, 1.0, 0.5, 0.0); }, " 255 127 0"},
        {kCgmTextReal, [](CgmWriter* w) { w->ops->putDirectColor(w, 1.0, 0.5, 0.0); }, " 1 , 0.5 , 0"},
        {kCgmText, [](CgmWriter* w) { w->ops->putColor(w, {.index = 9}); }, " 9"},
        {kCgmText, [](CgmWriter* w) { w->ops->putEnum(w, 6, cgmWordsVerticalAlign); }, " CONTVERT"},
        {kCgmText, [](CgmWriter* w) { w->ops->putInteger(w, -12); w->ops->putUnsigned(w, 4000000000ul); },
         " -12 4000000000"},
        {kCgmText, [](CgmWriter* w) { w->ops->putReal(w, 0.1); w->ops->putReal(w, 1e-30); }, " 0.1 1e-30"},
        {kCgmText, [](CgmWriter* w) { w->ops->putString(w, "say \"hi\""); }, "\"say \"\"hi\"\"\""},
        {kCgmText, [](CgmWriter* w) { w->ops->newLine(w); w->ops->padToColumn(w, 8); w->ops->putIndex(w, 3); },
         "\n        3"},
        {kCgmText, [](CgmWriter* w) { w->ops->putSeparator(w, "% c %"); }, " % c %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(c.mode, c.put), c.text);
}

TEST(CgmWriterText, TheColumnCountsEveryCharacter)
{
    writeMetafile(kCgmText, [](CgmWriter* w) {
        EXPECT_EQ(w->ops->getColumn(w), 1);  // after BEGMF
        w->ops->beginElement(w, 4, 4, 0);
        EXPECT_EQ(w->ops->getColumn(w), 5);
        w->ops->putString(w, "a\"b");
        // "a\"b" is written as the six characters "a""b", with its quotes and the doubled quote,
        // so the column goes from 5 to 11.
        EXPECT_EQ(w->ops->getColumn(w), 5 + 3 + 2 + 1);
        w->ops->padToColumn(w, 3);  // already beyond
        EXPECT_EQ(w->ops->getColumn(w), 11);
        w->ops->newLine(w);
        w->ops->padToColumn(w, 8);
        EXPECT_EQ(w->ops->getColumn(w), 8);
        w->ops->endElement(w);
        EXPECT_EQ(w->ops->getColumn(w), 1);
    });
    // Binary output has no columns and reports 0.
    writeMetafile(kCgmBinary, [](CgmWriter* w) { EXPECT_EQ(w->ops->getColumn(w), 0); });
}

// A stream that takes `room` bytes and then fails, counting what it is
// asked to write after its first failure.
struct FailingStream {
    size_t room;
    size_t written = 0;
    long position = 0;
    int failures = 0;
    int writesAfterFailure = 0;
};

// A call that would pass `room` bytes fails as a whole, with ENOSPC, and writes nothing.
ssize_t failingWrite(void* cookie, const char*, size_t n)
{
    auto* s = static_cast<FailingStream*>(cookie);
    if (s->failures)
        ++s->writesAfterFailure;
    if (s->written + n > s->room) {
        ++s->failures;
        errno = ENOSPC;
        return -1;
    }
    s->written += n;
    s->position += static_cast<long>(n);
    return static_cast<ssize_t>(n);
}

int failingSeek(void* cookie, off64_t* offset, int whence)
{
    auto* s = static_cast<FailingStream*>(cookie);
    // SEEK_END counts from the bytes accepted so far; the position is tracked for ftell and is
    // never checked against `room`.
    if (whence == SEEK_SET)
        s->position = *offset;
    else if (whence == SEEK_CUR)
        s->position += *offset;
    else
        s->position = static_cast<long>(s->written) + *offset;
    *offset = s->position;
    return 0;
}

TEST(CgmWriterErrors, TheFirstStreamErrorSticksAndIsReturned)
{
    for (size_t room : {0u, 3u, 40u, 1000u}) {
        // A room of 0 fails the first write, and larger rooms fail part of the way through the
        // repeated lines and texts.
        FailingStream stream{.room = room};
        CgmWriter* w = cgmw_begmf(testFileName(".cgm").c_str(), kCgmBinary, "m");
        ASSERT_NE(w, nullptr);
        std::fclose(w->file);
        // The cookie stream replaces the real file after BEGIN METAFILE, so every later byte the
        // writer puts out goes through failingWrite.
        w->file = fopencookie(&stream, "w+", {.read = nullptr, .write = failingWrite, .seek = failingSeek, .close = nullptr});
        // Unbuffered, so each write the writer makes reaches failingWrite at once, and any attempt
        // after the failure is counted.
        setvbuf(w->file, nullptr, _IONBF, 0);
        const float points[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
        for (int i = 0; i < 20; ++i) {
            cgmw_line(w, 9, points);
            cgmw_text(w, 1, 0, 0, "some text");
        }
        // Nothing more was attempted after the failure (closing the stream
        // may retry the byte stdio still holds).
        EXPECT_EQ(stream.failures, 1) << room;
        EXPECT_EQ(stream.writesAfterFailure, 0) << room;
        EXPECT_EQ(cgmw_endmf(w), ENOSPC) << room;
    }
}

TEST(CgmWriterErrors, AFullDiskIsReported)
{
    for (int mode : {kCgmBinary, kCgmText}) {
        // Writes to /dev/full fail with ENOSPC; the open itself succeeds, so the error has to
        // surface at cgmw_endmf.
        CgmWriter* w = cgmw_begmf("/dev/full", mode, "m");
        ASSERT_NE(w, nullptr);
        cgmw_beg_pic(w, "p");
        EXPECT_EQ(cgmw_endmf(w), ENOSPC) << mode;
    }
    // A path whose folder does not exist cannot be opened, and both encodings return null.
    EXPECT_EQ(cgmw_begmf("no-such-folder/x.cgm", kCgmText, "m"), nullptr);
    EXPECT_EQ(cgmw_begmf("no-such-folder/x.cgm", kCgmBinary, "m"), nullptr);
}

}  // namespace
