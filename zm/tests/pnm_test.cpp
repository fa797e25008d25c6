// PNM driver against netpbm: files netpbm writes read pixel-identical, and
// files the driver writes decode identically in netpbm; then the header
// details and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zm/zm_format.h"
#include "zm_test_util.h"

namespace {

using zmtest::Bytes;

// Opens the path on construction and closes it on destruction. `error` is declared before `file`,
// so it already holds -1 when `zmFileOpen` writes to it, and a test can read the open's result
// from it. `file` may be null, and it may be replaced by the test, in which case the destructor
// closes the replacement.
struct FileScope {
    int error = -1;
    zmFile* file;
    explicit FileScope(const std::string& path) : file(zmFileOpen(path.c_str(), &error)) {}
    ~FileScope() { zmFileClose(file); }
};

// A PNM magic number paired with its maximum sample value; the bitmap types 1 and 4 carry no
// maximum in the file.
struct Kind {
    int type;     // 1 to 6
    int maximum;  // 1 for bitmaps
};

// Only P3 and P6 are colour with three samples per pixel; every other type has one sample per
// pixel.
int componentsOf(int type) { return type == 3 || type == 6 ? 3 : 1; }

// Known samples in netpbm's convention (1 is black in bitmaps).
std::vector<int> knownSamples(const Kind& k, int width, int height)
{
    std::vector<int> samples;
    // Takes width*height*3 bytes, enough for any type. The second argument comes from the kind, so
    // each kind gets its own data; for example {5, 1000} gives 6000.
    Bytes stir = zmtest::patternBytes(size_t(width * height * 3), uint32_t(k.type * 1000 + k.maximum));
    size_t count = size_t(width * height * componentsOf(k.type));
    for (size_t i = 0; i < count; ++i) {
        // Bitmaps keep the low bit. Other kinds mix the byte with the index and reduce the result
        // modulo maximum+1, so every value stays in 0..maximum. For example, byte 2 at index 1
        // with maximum 255 gives (514+13) % 256 = 15.
        int v = k.maximum == 1 ? stir[i] & 1 : int((uint32_t(stir[i]) * 257u + uint32_t(i) * 13u) % (k.maximum + 1u));
        samples.push_back(v);
    }
    // Forces the first two samples to 0 and the maximum, so both ends of the range are exercised.
    // Bitmaps are left as random bits. Every kind used has at least two samples.
    if (k.maximum > 1) {
        samples[0] = 0;
        samples[1] = k.maximum;  // both ends of the range
    }
    return samples;
}

// The same samples as a plain file, written by hand: P1, P2 or P3.
std::string plainText(const Kind& k, int width, int height, const std::vector<int>& samples)
{
    // Raw types 4 to 6 become plain types 1 to 3, for example P6 becomes P3; pamtopnm turns the
    // plain text back into raw later.
    int plainType = k.type > 3 ? k.type - 3 : k.type;
    std::string text = "P" + std::to_string(plainType) + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    // Bitmaps have no maximum line, matching the PNM header for P1 and P4.
    if (k.maximum > 1)
        text += std::to_string(k.maximum) + "\n";
    // Puts a newline after every 12th sample and a space after the others; the final newline ends
    // the last line.
    for (size_t i = 0; i < samples.size(); ++i)
        text += std::to_string(samples[i]) + ((i + 1) % 12 ? " " : "\n");
    return text + "\n";
}

// Our samples in our buffer's layout (the file's own: top-down, packed RGB).
std::vector<int> zmSamples(zmFile* file, int* colorMode, int* dataType)
{
    // Reads image 0's header first, because the buffer size below depends on the width, height,
    // mode and data type. Any failure returns an empty vector, which then fails the caller's
    // comparison.
    int width, height;
    if (zmFileReadImageInfo(file, 0, &width, &height, colorMode, dataType) != ZM_ERR_NONE)
        return {};
    // This size is in bytes, so the sample count below divides it by the size of one sample.
    int64_t bytes = zmImageDataSize(width, height, *colorMode, *dataType);
    Bytes data(static_cast<size_t>(bytes));
    if (zmFileReadImageData(file, data.data(), 0, -1) != ZM_ERR_NONE)
        return {};
    std::vector<int> out;
    // 16-bit samples are copied out with memcpy, in host byte order; 8-bit samples are taken byte
    // by byte.
    for (int64_t i = 0; i < bytes / zmDataTypeSize(*dataType); ++i) {
        if (*dataType == ZM_USHORT) {
            uint16_t v;
            std::memcpy(&v, data.data() + 2 * i, 2);
            out.push_back(v);
        } else {
            out.push_back(data[size_t(i)]);
        }
    }
    return out;
}

// For each kind: netpbm writes a fixture from hand-written plain text, the driver reads it, the
// driver writes the samples back, and netpbm decodes that output.
TEST(Pnm, NetpbmRoundTrips)
{
    const int width = 13, height = 5;
    // Covers each magic number at 8 and 16 bits, plus one maximum of 1000, which is neither 255
    // nor 65535.
    const Kind kinds[] = {{1, 1}, {4, 1}, {2, 255}, {5, 255}, {2, 65535}, {5, 65535},
                          {3, 255}, {6, 255}, {3, 65535}, {6, 65535}, {5, 1000}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(testing::Message() << "P" << k.type << " maximum " << k.maximum);
        std::vector<int> samples = knownSamples(k, width, height);
        std::string base = "rt" + std::to_string(k.type) + "_" + std::to_string(k.maximum);
        std::string plain = zmtest::workPath(base + ".plain");
        zmtest::writeFile(plain, plainText(k, width, height, samples));
        // Netpbm writes the fixture: plain through pnmtoplainpnm, raw through pamtopnm.
        std::string fixture = zmtest::workPath(base + ".pnm");
        // Plain types go through pnmtoplainpnm so they stay plain; raw types go through pamtopnm.
        std::string tool = k.type <= 3 ? "pnmtoplainpnm" : "pamtopnm";
        ASSERT_EQ(zmtest::runTool(tool + " " + zmtest::quote(plain) + " > " + zmtest::quote(fixture)), 0);

        // 1) Read what netpbm wrote.
        int mode = 0, type = 0;
        std::vector<int> read;
        {
            // The block closes the fixture before the driver writes its own file.
            FileScope f(fixture);
            ASSERT_NE(f.file, nullptr);
            read = zmSamples(f.file, &mode, &type);
        }
        // Any maximum above 255, including 1000, is read as 16-bit samples.
        EXPECT_EQ(type, k.maximum > 255 ? ZM_USHORT : ZM_BYTE);
        EXPECT_TRUE(mode & ZM_TOPDOWN);
        std::vector<int> expect = samples;
        // netpbm's bitmaps use 1 for black, while the driver gives 0 for black, so the expected
        // values are flipped here.
        if (k.maximum == 1)
            for (int& v : expect)
                v = 1 - v;  // Binary: 0 black, 1 white
        EXPECT_EQ(read, expect);

        // 2) Write it back in the same form; netpbm decodes the same samples.
        std::string written = zmtest::workPath(base + ".zm.pnm");
        int error;
        zmFile* out = zmFileNew(written.c_str(), "PNM", &error);
        ASSERT_NE(out, nullptr);
        // ASCII selects the plain forms P1 to P3 and NONE selects the raw forms, so the written
        // file has the same type as the fixture.
        zmFileSetCompression(out, k.type <= 3 ? "ASCII" : "NONE");
        std::vector<unsigned char> buffer;
        // Rebuilds a byte buffer from the samples read; 16-bit values go back in host byte order,
        // as zmSamples took them out.
        for (int v : read) {
            if (type == ZM_USHORT) {
                uint16_t s = uint16_t(v);
                buffer.insert(buffer.end(), reinterpret_cast<unsigned char*>(&s), reinterpret_cast<unsigned char*>(&s) + 2);
            } else {
                buffer.push_back((unsigned char)v);
            }
        }
        ASSERT_EQ(zmFileWriteImageInfo(out, width, height, mode, type), ZM_ERR_NONE);
        ASSERT_EQ(zmFileWriteImageData(out, buffer.data()), ZM_ERR_NONE);
        zmFileClose(out);
        Bytes head = zmtest::readFile(written);
        ASSERT_GE(head.size(), 2u);
        // The second byte of the file is the magic digit, for example '5' for P5.
        EXPECT_EQ(head[1], '0' + k.type);
        std::string decoded;
        // netpbm converts the driver's file to plain text, which is parsed into plain samples for
        // comparison.
        ASSERT_EQ(zmtest::runTool("pnmtoplainpnm " + zmtest::quote(written), &decoded), 0);
        zmtest::PlainPnm parsed;
        ASSERT_TRUE(zmtest::parsePlainPnm(decoded, &parsed));
        EXPECT_EQ(parsed.width, width);
        EXPECT_EQ(parsed.height, height);
        // For 16-bit data the file's maximum is expected to be 65535, so the {5, 1000} kind comes
        // back with maximum 65535 but unscaled values. Bitmaps keep maximum 1 and 8-bit kinds 255.
        EXPECT_EQ(parsed.maximum, k.maximum == 1 ? 1 : k.maximum > 255 ? 65535 : 255);
        // Compares against netpbm's own convention, so writing has to undo the bitmap flip made on
        // reading.
        EXPECT_EQ(parsed.samples, samples);
    }
}

// Netpbm's own 16-bit files are big-endian: the first sample's high byte
// comes first.
TEST(Pnm, SixteenBitBinaryIsBigEndian)
{
    std::string path = zmtest::workPath("be16.pgm");
    int error;
    zmFile* out = zmFileNew(path.c_str(), "PNM", &error);
    ASSERT_NE(out, nullptr);
    uint16_t samples[2] = {0x1234, 0xABCD};
    ASSERT_EQ(zmFileWriteImageInfo(out, 2, 1, ZM_GRAY, ZM_USHORT), ZM_ERR_NONE);
    ASSERT_EQ(zmFileWriteImageData(out, samples), ZM_ERR_NONE);
    zmFileClose(out);
    Bytes bytes = zmtest::readFile(path);
    // The expected header puts the magic number, width, height and maximum each on a line of its
    // own.
    const std::string header = "P5\n2\n1\n65535\n";
    ASSERT_EQ(bytes.size(), header.size() + 4);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + std::ptrdiff_t(header.size())), header);
    // The first sample 0x1234 starts with its high byte, 0x12.
    EXPECT_EQ(bytes[header.size()], 0x12);
    // The last byte is the low byte of the second sample, 0xABCD.
    EXPECT_EQ(bytes[header.size() + 3], 0xCD);
    // Byte order is changed without swapping the caller's samples in place.
    EXPECT_EQ(samples[0], 0x1234);  // the caller's buffer is not touched
}

TEST(Pnm, HeaderForms)
{
    struct Case {
        const char* what;
        std::string file;
        int error;
        int width, height;
        const char* description;  // null: none
        std::vector<int> samples;
    };
    // In "second comment is skipped", the comment "#two 3" runs to the end of its line, so the
    // height is the 1 on the next line. The unseparated bitmap "0110" reads as {1, 0, 0, 1}
    // because of the bitmap flip. Size errors give ZM_ERR_DATA; an over-long number or a header
    // cut short gives ZM_ERR_ACCESS.
    const Case cases[] = {
        {"one comment after the magic", "P6\n# made here\n2 1\n255\n\x01\x02\x03\x04\x05\x06", ZM_ERR_NONE, 2, 1,
         " made here\n", {1, 2, 3, 4, 5, 6}},
        {"carriage returns left out", "P5\n#dos\r\n1 1\n255\n\x07", ZM_ERR_NONE, 1, 1, "dos\n", {7}},
        {"header on one line", "P5 2 1 255\n\x09\x08", ZM_ERR_NONE, 2, 1, nullptr, {9, 8}},
        {"second comment is skipped, not kept", "P5\n#one\n2 #two 3\n1\n255\n\x09\x08", ZM_ERR_NONE, 2, 1, "one\n",
         {9, 8}},
        {"plain bitmap without separators", "P1\n4 1\n0110\n", ZM_ERR_NONE, 4, 1, nullptr, {1, 0, 0, 1}},
        {"plain grey above 255 is 16-bit", "P2\n2 1\n1000\n999 1000\n", ZM_ERR_NONE, 2, 1, nullptr, {999, 1000}},
        {"plain sample past the end of the file", "P2\n2 1\n255\n7 8", ZM_ERR_NONE, 2, 1, nullptr, {7, 8}},
        {"zero width", "P5\n0 1\n255\n", ZM_ERR_DATA, 0, 0, nullptr, {}},
        {"absurd size", "P5\n100000 100000\n255\n", ZM_ERR_DATA, 0, 0, nullptr, {}},
        {"number too long", "P5\n123456789012 1\n255\n", ZM_ERR_ACCESS, 0, 0, nullptr, {}},
        {"header cut short", "P5\n2", ZM_ERR_ACCESS, 0, 0, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = zmtest::workPath("header.pnm");
        zmtest::writeFile(path, c.file);
        FileScope f(path);
        ASSERT_NE(f.file, nullptr);
        int width = 0, height = 0;
        // Null mode and type pointers are accepted here.
        EXPECT_EQ(zmFileReadImageInfo(f.file, 0, &width, &height, nullptr, nullptr), c.error);
        if (c.error != ZM_ERR_NONE)
            continue;
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        // The Description attribute holds the first comment's text after '#'; it ends in a newline
        // and leaves out the carriage return. It is null when the header has no comment.
        const char* description = static_cast<const char*>(zmFileGetAttribute(f.file, "Description", nullptr, nullptr));
        if (c.description)
            EXPECT_STREQ(description, c.description);
        else
            EXPECT_EQ(description, nullptr);
        int mode, type;
        // Samples are read from a newly opened file, not from one whose header was already read.
        // Assigning to f.file makes the destructor close the new handle.
        zmFileClose(f.file);
        f.file = zmFileOpen(path.c_str(), &f.error);
        EXPECT_EQ(zmSamples(f.file, &mode, &type), c.samples);
    }
}

TEST(Pnm, DamagedFiles)
{
    struct Case {
        const char* what;
        std::string file;
        int openError;
        int dataError;
    };
    // The first two cases fail at open. The others open and read their header, then run out of
    // data: 4x4 P6 needs 48 bytes but has 2, 16-bit 2x1 needs 4 but has 3, P3 2x1 needs 6 samples
    // but has 3, and a 16x2 P4 needs 4 bytes but has 1.
    const Case cases[] = {
        {"not a PNM", "P7\n1 1\n255\n\x01", ZM_ERR_FORMAT, 0},
        {"one byte", "P", ZM_ERR_ACCESS, 0},
        {"raw data cut short", "P6\n4 4\n255\n\x01\x02", ZM_ERR_NONE, ZM_ERR_ACCESS},
        {"16-bit data cut short", "P5\n2 1\n65535\n\x01\x02\x03", ZM_ERR_NONE, ZM_ERR_ACCESS},
        {"plain samples missing", "P3\n2 1\n255\n1 2 3", ZM_ERR_NONE, ZM_ERR_ACCESS},
        {"bitmap cut short", "P4\n16 2\n\xff", ZM_ERR_NONE, ZM_ERR_ACCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = zmtest::workPath("damaged.ppm");
        zmtest::writeFile(path, c.file);
        FileScope f(path);
        // Checked even when the file opens, so success has to replace the -1 with ZM_ERR_NONE.
        EXPECT_EQ(f.error, c.openError);
        if (!f.file)
            continue;
        int width, height, mode, type;
        // Every case that opens is expected to read its header; the damage is only in the pixel
        // data.
        ASSERT_EQ(zmFileReadImageInfo(f.file, 0, &width, &height, &mode, &type), ZM_ERR_NONE);
        Bytes data(static_cast<size_t>(zmImageDataSize(width, height, mode, type)));
        EXPECT_EQ(zmFileReadImageData(f.file, data.data(), 0, -1), c.dataError);
    }
}

TEST(Pnm, SeveralImages)
{
    std::string path = zmtest::workPath("two.pgm");
    // Two concatenated images: a 2x1 8-bit one, then a commented 1x2 one with maximum 65535. The
    // byte 0x00 inside the data is why the length is passed explicitly.
    const char two[] = "P5\n2 1\n255\n\x01\x02P5\n#second\n1 2\n65535\n\x01\x00\x00\x02";
    zmtest::writeFile(path, std::string(two, sizeof two - 1));
    FileScope f(path);
    ASSERT_NE(f.file, nullptr);
    int count = 0;
    // Before the first image's data is read, only one image is counted.
    zmFileGetInfo(f.file, nullptr, nullptr, &count);
    EXPECT_EQ(count, 1);
    int mode, type;
    EXPECT_EQ(zmSamples(f.file, &mode, &type), (std::vector<int>{1, 2}));
    // After the first image's pixels are consumed, the second header is found.
    zmFileGetInfo(f.file, nullptr, nullptr, &count);
    EXPECT_EQ(count, 2);
    int width, height;
    ASSERT_EQ(zmFileReadImageInfo(f.file, 1, &width, &height, &mode, &type), ZM_ERR_NONE);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(type, ZM_USHORT);
    EXPECT_STREQ(static_cast<const char*>(zmFileGetAttribute(f.file, "Description", nullptr, nullptr)), "second\n");
    uint16_t data[2];
    ASSERT_EQ(zmFileReadImageData(f.file, data, 0, -1), ZM_ERR_NONE);
    // The bytes 0x01 0x00 are big-endian, giving 256; 0x00 0x02 gives 2.
    EXPECT_EQ(data[0], 256);
    EXPECT_EQ(data[1], 2);
}

// A bitmap followed by a grey map: the second image's grey levels are not
// put through the first one's two-entry palette.
TEST(Pnm, GreyAfterBitmap)
{
    std::string path = zmtest::workPath("mixed.pnm");
    // An 8x1 bitmap with the byte 0x0f, whose bits are 00001111, then a 2x1 grey map with samples
    // 1 and 128.
    zmtest::writeFile(path, std::string("P4\n8 1\n\x0fP5\n2 1\n255\n\x01\x80"));
    FileScope f(path);
    ASSERT_NE(f.file, nullptr);
    unsigned char bits[8], grey[2];
    ASSERT_EQ(zmFileReadImageInfo(f.file, 0, nullptr, nullptr, nullptr, nullptr), ZM_ERR_NONE);
    ASSERT_EQ(zmFileReadImageData(f.file, bits, 1, 0), ZM_ERR_NONE);
    // The first bit is 0, which is white in netpbm and 1 in the driver; the eighth bit is 1, which
    // is black, so 0.
    EXPECT_EQ(bits[0], 1);
    EXPECT_EQ(bits[7], 0);
    ASSERT_EQ(zmFileReadImageInfo(f.file, 1, nullptr, nullptr, nullptr, nullptr), ZM_ERR_NONE);
    ASSERT_EQ(zmFileReadImageData(f.file, grey, 1, 0), ZM_ERR_NONE);
    EXPECT_EQ(grey[0], 1);
    // 128 comes through as 128, not clipped to the bitmap's two palette entries.
    EXPECT_EQ(grey[1], 128);
    int count = 0;
    zmFileGetPalette(f.file, nullptr, &count);
    // The palette size follows the current image: 256 entries for the 8-bit grey map.
    EXPECT_EQ(count, 256);
}

TEST(Pnm, TextWritingAndComments)
{
    std::string path = zmtest::workPath("text.pgm");
    int error;
    zmFile* out = zmFileNew(path.c_str(), "PNM", &error);
    ASSERT_NE(out, nullptr);
    zmFileSetCompression(out, "ASCII");
    // A comment longer than any fixed buffer, with a second line dropped.
    std::string comment(5000, 'c');
    // The text after the newline tests that only the comment's first line is written.
    comment += "\nsecond line";
    // The length passed includes the terminating null.
    zmFileSetAttribute(out, "Description", ZM_BYTE, int(comment.size()) + 1, comment.c_str());
    Bytes grey(30, 200);
    ASSERT_EQ(zmFileWriteImageInfo(out, 30, 1, ZM_GRAY, ZM_BYTE), ZM_ERR_NONE);
    ASSERT_EQ(zmFileWriteImageData(out, grey.data()), ZM_ERR_NONE);
    zmFileClose(out);
    Bytes bytes = zmtest::readFile(path);
    std::string text(bytes.begin(), bytes.end());
    // The full 5000 characters are written on one comment line, and the width and height go on
    // separate lines.
    std::string expect = "P2\n#" + std::string(5000, 'c') + "\n30\n1\n255\n";
    // "200 " is 4 characters: a break once 61 are reached, after 16 samples.
    std::string line16;
    for (int i = 0; i < 16; ++i)
        line16 += "200 ";
    std::string line14;
    for (int i = 0; i < 14; ++i)
        line14 += "200 ";
    EXPECT_EQ(text, expect + line16 + "\n" + line14 + "\n");
    // Read back, the comment is cut to the driver's limit, never overrun.
    FileScope f(path);
    ASSERT_EQ(zmFileReadImageInfo(f.file, 0, nullptr, nullptr, nullptr, nullptr), ZM_ERR_NONE);
    int count = 0;
    zmFileGetAttribute(f.file, "Description", nullptr, &count);
    // The driver's limit is 4100, below the 5000 characters written.
    EXPECT_EQ(count, 4100);
    // ASCII cannot hold a mapped image, RLE is not a PNM compression, and int samples are refused
    // as data.
    EXPECT_EQ(zmFormatCanWriteImage("PNM", "ASCII", ZM_MAP, ZM_BYTE), ZM_ERR_DATA);
    EXPECT_EQ(zmFormatCanWriteImage("PNM", "RLE", ZM_RGB, ZM_BYTE), ZM_ERR_COMPRESS);
    EXPECT_EQ(zmFormatCanWriteImage("PNM", "", ZM_RGB, ZM_INT), ZM_ERR_DATA);
}

// Opens a file's bytes through one file class of the binary-file layer; a
// memory file reads them from a buffer kept here.
struct ClassFile {
    Bytes bytes;
    zmBinMemoryFileName record = {};
    int error = -1;
    zmFile* file = nullptr;

    ClassFile(int module, const std::string& path)
    {
        // The file class is switched only for the open and restored afterwards, so later opens use
        // the previous class.
        const int previous = zmBinFileSetCurrentModule(module);
        if (module == ZM_BINFILE_MEMORY) {
            // The bytes live in this object because the memory file reads from them. They are
            // declared before `file`, so they are destroyed only after the destructor body has
            // closed it.
            bytes = zmtest::readFile(path);
            record = {bytes.data(), bytes.size(), 0};
            // The memory record's address is passed in place of a file name.
            file = zmFileOpen(reinterpret_cast<const char*>(&record), &error);
        } else {
            file = zmFileOpen(path.c_str(), &error);
        }
        zmBinFileSetCurrentModule(previous);
    }
    ~ClassFile() { zmFileClose(file); }
};

const int fileClasses[] = {ZM_BINFILE_SYSTEM, ZM_BINFILE_STDIO, ZM_BINFILE_MEMORY};

// Reads image data as the caller's flags ask (-1: the file's packed top-down
// layout, 0: planes, bottom line first); false on an error.
bool readSamplesAs(zmFile* file, int flags, std::vector<int>* out, int* error)
{
    int width, height, mode, type;
    *error = zmFileReadImageInfo(file, 0, &width, &height, &mode, &type);
    if (*error != ZM_ERR_NONE)
        return false;
    // Computed in 64 bits so the width*height*depth product cannot overflow an int.
    const int64_t count = int64_t(width) * height * zmColorModeDepth(mode);
    Bytes data(size_t(count * zmDataTypeSize(type)));
    *error = zmFileReadImageData(file, data.data(), 0, flags);
    out->clear();
    for (int64_t i = 0; i < count; ++i) {
        // Starts from the byte value and is overwritten for 16-bit data with a host-order copy of
        // two bytes.
        uint16_t v = data[size_t(i)];
        if (type == ZM_USHORT)
            std::memcpy(&v, data.data() + 2 * i, 2);
        out->push_back(v);
    }
    // `out` is filled even when the data read fails; only the return value and `error` report the
    // failure.
    return *error == ZM_ERR_NONE;
}

// Netpbm's samples (top line first, components per pixel) as planes with the
// bottom line first.
std::vector<int> asPlanesBottomUp(const std::vector<int>& samples, int width, int height, int depth)
{
    // A worked index with width 2, height 3 and depth 3: sample (y 0, x 1, c 2) sits at
    // (0*2+1)*3+2 = 5 and moves to plane 2's bottom row, at 12+2*2+1 = 17.
    std::vector<int> planes(samples.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < depth; ++c)
                planes[size_t((int64_t(c) * height + height - 1 - y) * width + x)] =
                    samples[size_t((int64_t(y) * width + x) * depth + c)];
    return planes;
}

// Raw pictures larger than any read buffer, written by netpbm, followed by a
// second image: every file class and both layouts read netpbm's samples, and
// the second image is found after the first one's samples.
TEST(Pnm, LargeRawPicturesThroughEveryFileClass)
{
    const int width = 400, height = 300;
    // A 2x1 8-bit grey image with samples 7 and 9, appended after netpbm's output.
    const Bytes second = {'P', '5', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 7, 9};
    const Kind kinds[] = {{6, 255}, {5, 255}, {6, 65535}, {5, 65535}};
    for (const Kind& k : kinds) {
        std::vector<int> samples = knownSamples(k, width, height);
        std::string base = "large" + std::to_string(k.type) + "_" + std::to_string(k.maximum);
        std::string plain = zmtest::workPath(base + ".plain");
        zmtest::writeFile(plain, plainText(k, width, height, samples));
        std::string fixture = zmtest::workPath(base + ".pnm");
        ASSERT_EQ(zmtest::runTool("pamtopnm " + zmtest::quote(plain) + " > " + zmtest::quote(fixture)), 0);
        Bytes bytes = zmtest::readFile(fixture);
        bytes.insert(bytes.end(), second.begin(), second.end());
        zmtest::writeFile(fixture, bytes);
        const int depth = componentsOf(k.type);
        for (int fileClass : fileClasses)
            for (int flags : {-1, 0}) {
                SCOPED_TRACE(testing::Message() << "P" << k.type << " maximum " << k.maximum << " class "
                                                << fileClass << " flags " << flags);
                ClassFile f(fileClass, fixture);
                ASSERT_NE(f.file, nullptr);
                std::vector<int> read;
                int error;
                ASSERT_TRUE(readSamplesAs(f.file, flags, &read, &error)) << zmErrorText(error);
                // Flags -1 expect netpbm's own order; flags 0 expect planes with the bottom line
                // first.
                EXPECT_EQ(read, flags == -1 ? samples : asPlanesBottomUp(samples, width, height, depth));
                int count = 0;
                zmFileGetInfo(f.file, nullptr, nullptr, &count);
                // The count reaches 2 only once the first image's pixels have been read.
                EXPECT_EQ(count, 2);
                // The appended samples {7, 9} come back only if the first image's data ended
                // exactly where its pixels end.
                ASSERT_TRUE(readSamplesAs(f.file, -1, &read, &error)) << zmErrorText(error);
                EXPECT_EQ(read, (std::vector<int>{7, 9}));
            }
    }
}

// Pixel data cut short anywhere gives ZM_ERR_ACCESS in every file class and
// layout; the same file whole reads.
TEST(Pnm, LargeRawPicturesCutShort)
{
    const std::string header = "P6\n400 300\n255\n";
    const size_t pixelBytes = 400 * 300 * 3;
    const Bytes pixels = zmtest::patternBytes(pixelBytes, 6);
    // Keeps no pixel data, some, half, all but one byte, and the whole image; only the last case
    // is complete.
    const size_t kept[] = {0, 1000, pixelBytes / 2, pixelBytes - 1, pixelBytes};
    for (size_t n : kept) {
        Bytes bytes(header.begin(), header.end());
        bytes.insert(bytes.end(), pixels.begin(), pixels.begin() + std::ptrdiff_t(n));
        std::string path = zmtest::workPath("cut.ppm");
        zmtest::writeFile(path, bytes);
        for (int fileClass : fileClasses)
            for (int flags : {-1, 0}) {
                SCOPED_TRACE(testing::Message() << n << " bytes, class " << fileClass << " flags " << flags);
                ClassFile f(fileClass, path);
                ASSERT_NE(f.file, nullptr);
                std::vector<int> read;
                int error;
                // The return value is ignored; the error code alone is checked.
                readSamplesAs(f.file, flags, &read, &error);
                EXPECT_EQ(error, n == pixelBytes ? ZM_ERR_NONE : ZM_ERR_ACCESS);
            }
    }
}

}  // namespace
