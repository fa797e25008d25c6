// RAS driver: byte-run coding, files of netpbm and ImageMagick decoded as
// those tools decode them, files written here read back by them, damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "raster_oracles.h"
#include "zm/formats/raster_rle.h"
#include "zm/zm.h"

namespace {

using namespace rasteroracle;

// Stores v big-endian; for example, 0x01020304 becomes 01 02 03 04.
void put32(Bytes* b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        (*b)[at + i] = (unsigned char)(v >> (24 - 8 * i));
}

// A raster header: width, height, depth, type, map type, map length.
Bytes rasHeader(int width, int height, int depth, int type, int mapType, int mapLength)
{
    // Eight big-endian words. The fixed first word comes first, and the fifth word, the data
    // length, is left at 0.
    Bytes b(32);
    const uint32_t values[8] = {0x59A66A95, uint32_t(width), uint32_t(height), uint32_t(depth), 0, uint32_t(type),
                                uint32_t(mapType), uint32_t(mapLength)};
    for (int i = 0; i < 8; ++i)
        put32(&b, size_t(4 * i), values[i]);
    return b;
}

bool decodeLines(const Bytes& coded, int64_t lineBytes, int lines, Bytes* out)
{
    // Wraps the coded bytes in a memory file; the class is switched only for the open.
    zmBinMemoryFileName name = {const_cast<unsigned char*>(coded.data()), coded.size(), 0};
    int previous = zmBinFileSetCurrentModule(ZM_BINFILE_MEMORY);
    zmBinFile* file = zmBinFileOpen(reinterpret_cast<const char*>(&name));
    zmBinFileSetCurrentModule(previous);
    zmByteSource source;
    zmByteSourceInit(&source, file);
    // A single state is kept across lines, so a run that crosses a line end carries on into the
    // next line.
    zmRasRleState state;
    // Fills with 0xEE so that bytes never decoded stand out.
    out->assign(size_t(lineBytes * lines), 0xEE);
    bool ok = true;
    // Stops at the first line that fails, and reports that failure.
    for (int line = 0; line < lines && ok; ++line)
        ok = zmRasRleDecodeLine(&source, out->data() + line * lineBytes, lineBytes, &state);
    zmBinFileClose(file);
    return ok;
}

TEST(RasRle, CodesAsTheFormatExpects)
{
    struct Case {
        const char* name;
        Bytes line;
        Bytes coded;
    } cases[] = {
        {"300 equal bytes", Bytes(300, 5), {0x80, 0xFF, 5, 0x80, 0x2B, 5}},
        {"single escape byte", {1, 0x80, 2}, {1, 0x80, 0, 2}},
        {"two escape bytes", {0x80, 0x80}, {0x80, 1, 0x80}},
        {"pairs stay literal", {7, 7, 9}, {7, 7, 9}},
        {"three make a run", {4, 4, 4}, {0x80, 2, 4}},
    };
    for (const Case& c : cases) {
        // Sized by the worst-case bound, then trimmed to the length the encoder returns.
        Bytes coded(size_t(zmRasRleEncodedMax(int64_t(c.line.size()))));
        coded.resize(size_t(zmRasRleEncodeLine(coded.data(), c.line.data(), int64_t(c.line.size()))));
        EXPECT_EQ(coded, c.coded) << c.name;
        Bytes decoded;
        ASSERT_TRUE(decodeLines(coded, int64_t(c.line.size()), 1, &decoded)) << c.name;
        EXPECT_EQ(decoded, c.line) << c.name;
    }
}

TEST(RasRle, RunAcrossTheLineEndContinuesOnTheNextLine)
{
    // Other writers code the image as one stream: 6 bytes of 9 over lines of 4.
    Bytes decoded;
    // 0x80 5 9 codes six nines: four fill line one, two start line two, and 1 and 2 follow as
    // literals.
    ASSERT_TRUE(decodeLines({0x80, 5, 9, 1, 2}, 4, 2, &decoded));
    EXPECT_EQ(decoded, (Bytes{9, 9, 9, 9, 9, 9, 1, 2}));
    // A stream that ends inside a line is a read error.
    EXPECT_FALSE(decodeLines({0x80, 2, 9}, 4, 1, &decoded));
    EXPECT_FALSE(decodeLines({0x80}, 4, 1, &decoded));
}

struct ToolFile {
    const char* name;
    std::string command;  // writes the file from %in to %out
    const char* reader;   // "netpbm" or "magick"
};

// Replaces the first "%in" and "%out" with quoted paths; each command in the table contains both.
std::string substitute(std::string text, const std::string& in, const std::string& out)
{
    text.replace(text.find("%in"), 3, zmtest::quote(in));
    text.replace(text.find("%out"), 4, zmtest::quote(out));
    return text;
}

TEST(RasRead, FilesOfOtherToolsDecodeAsTheToolDecodesThem)
{
    const std::string rgb = writePnm("ras_src.ppm", sourceRgb());
    const std::string gray = writePnm("ras_src.pgm", sourceGray(), '5');
    const std::string bits = writePnm("ras_src.pbm", sourceBilevel(), '4');
    const std::string indexed = writePnm("ras_src_indexed.ppm", sourceIndexed(200));
    const ToolFile files[] = {
        {"pnmtorast 1 bit raw", "pnmtorast -standard %in > %out", "netpbm"},
        {"pnmtorast 1 bit rle", "pnmtorast -rle %in > %out", "netpbm"},
        {"pnmtorast 8 bit grey raw", "pnmtorast -standard %in > %out", "netpbm"},
        {"pnmtorast 8 bit grey rle", "pnmtorast -rle %in > %out", "netpbm"},
        {"pnmtorast 8 bit map raw", "pnmtorast -standard %in > %out", "netpbm"},
        {"pnmtorast 8 bit map rle", "pnmtorast -rle %in > %out", "netpbm"},
        {"pnmtorast 24 bit raw", "pnmtorast -standard %in > %out", "netpbm"},
        {"pnmtorast 24 bit rle", "pnmtorast -rle %in > %out", "netpbm"},
        {"magick 8 bit map", "convert %in -type Palette %out", "magick"},
        {"magick 24 bit", "convert %in %out", "magick"},
        {"magick 32 bit", "convert %in -alpha set %out", "magick"},
    };
    // Matched to the files table by index, so the two arrays must stay the same length and order.
    const std::string inputs[] = {bits, bits, gray, gray, indexed, indexed, rgb, rgb, indexed, rgb, rgb};
    for (size_t i = 0; i < std::size(files); ++i) {
        const ToolFile& f = files[i];
        std::string path = zmtest::workPath("ras_tool_" + std::to_string(i) + ".ras");
        // The tool's error output is discarded.
        ASSERT_EQ(zmtest::runTool(substitute(f.command, inputs[i], path) + " 2>/dev/null"), 0) << f.name;
        RgbPicture expected, actual;
        // The file is decoded by the tool family that wrote it, and that result serves as the
        // reference.
        bool decoded = std::string(f.reader) == "netpbm" ? netpbmDecode("rasttopnm", path, &expected)
                                                         : magickDecode(path, &expected);
        ASSERT_TRUE(decoded) << f.name;
        ASSERT_EQ(zmtest::zmDecodeRgb(path, &actual), ZM_ERR_NONE) << f.name;
        expectSame(expected, actual, f.name);
    }
}

TEST(RasWrite, FilesOpenIdenticallyInTheTools)
{
    std::vector<uint32_t> palette;
    Bytes indices;
    const RgbPicture indexed = sourceIndexed(200, &palette, &indices);
    const RgbPicture rgb = sourceRgb(), gray = sourceGray(), bilevel = sourceBilevel();
    struct Case {
        const char* name;
        int mode;
        const RgbPicture* picture;
    } cases[] = {
        {"rgb", ZM_RGB, &rgb},
        {"map", ZM_MAP, &indexed},
        {"gray", ZM_GRAY, &gray},
        {"binary", ZM_BINARY, &bilevel},
    };
    for (const Case& c : cases)
        for (const char* compression : {"NONE", "RLE"}) {
            std::string what = std::string(c.name) + " " + compression;
            std::string path = zmtest::workPath(std::string("ras_out_") + c.name + compression + ".ras");
            // Map mode fills `indices` and takes its colours from `palette`, so only map mode
            // passes the palette.
            Bytes planes = planesOf(*c.picture, c.mode, &indices);
            ASSERT_EQ(zmWrite(path, "RAS", compression, kWidth, kHeight, c.mode, ZM_BYTE, planes.data(),
                              c.mode == ZM_MAP ? &palette : nullptr),
                      ZM_ERR_NONE)
                << what;
            RgbPicture byNetpbm, byMagick;
            ASSERT_TRUE(netpbmDecode("rasttopnm", path, &byNetpbm)) << what;
            // rasttopnm is checked for every mode and compression.
            expectSame(*c.picture, byNetpbm, what + " (rasttopnm)");
            // ImageMagick (6.9) loses the end of coded files, takes coded deep
            // pixels as red, green, blue and 1-bit pixels as inverted
            // whatever the colour map says; netpbm reads all as written.
            if (c.mode != ZM_BINARY && std::strcmp(compression, "NONE") == 0) {
                ASSERT_TRUE(magickDecode(path, &byMagick)) << what;
                expectSame(*c.picture, byMagick, what + " (ImageMagick)");
            }
            // The header's length is that of the stored (coded) lines.
            Bytes file = zmtest::readFile(path);
            // Bytes 16 to 19 hold the big-endian length word; the map length word starts at 28,
            // and only its low three bytes are read.
            const uint32_t length = uint32_t(file[16] << 24 | file[17] << 16 | file[18] << 8 | file[19]);
            const uint32_t mapLength = uint32_t(file[29] << 16 | file[30] << 8 | file[31]);
            // The length equals the file size minus the 32-byte header and the colour map, so it
            // counts coded bytes for RLE.
            EXPECT_EQ(length, file.size() - 32 - mapLength) << what;
        }
}

TEST(RasWrite, AlphaGivesDepth32WithAlphaFirst)
{
    const RgbPicture rgb = sourceRgb();
    Bytes planes = planesOf(rgb, ZM_RGB);
    const size_t count = size_t(kWidth) * kHeight;
    // Adds the alpha plane as a fourth plane, with values i*3 kept to their low byte.
    for (size_t i = 0; i < count; ++i)
        planes.push_back((unsigned char)(i * 3));
    std::string path = zmtest::workPath("ras_alpha.ras");
    ASSERT_EQ(zmWrite(path, "RAS", "NONE", kWidth, kHeight, ZM_RGB | ZM_ALPHA, ZM_BYTE, planes.data()), ZM_ERR_NONE);
    Bytes file = zmtest::readFile(path);
    // The depth word ends at byte 15, so its low byte is 32.
    EXPECT_EQ(file[15], 32);
    // The top-left pixel is user line height - 1: alpha, blue, green, red.
    const size_t top = size_t(kHeight - 1) * kWidth;
    EXPECT_EQ(file[32], planes[3 * count + top]);
    EXPECT_EQ(file[33], planes[2 * count + top]);
    EXPECT_EQ(file[35], planes[top]);
    RgbPicture byMagick;
    ASSERT_TRUE(magickDecode(path, &byMagick));
    expectSame(rgb, byMagick, "32 bit (ImageMagick)");
    int width, height, mode, type;
    ASSERT_EQ(zmReadInfo(path, &width, &height, &mode, &type), ZM_ERR_NONE);
    EXPECT_EQ(mode, ZM_RGB | ZM_PACKED | ZM_ALPHA | ZM_TOPDOWN);
}

TEST(RasRead, ColourMapsAndPixelsAfterThem)
{
    // Type 1 map of 6 bytes: two entries as planes of reds, greens, blues.
    Bytes file = rasHeader(2, 1, 8, 1, 1, 6);
    // Map bytes 10 and 20 are the reds, 30 and 40 the greens, 50 and 60 the blues. Pixel 1 gives
    // (20, 40, 60) and pixel 0 gives (10, 30, 50).
    file.insert(file.end(), {10, 20, 30, 40, 50, 60, 1, 0});
    zmtest::writeFile(zmtest::workPath("ras_map6.ras"), file);
    RgbPicture picture;
    ASSERT_EQ(zmDecodeImage(zmtest::workPath("ras_map6.ras"), 0, &picture), ZM_ERR_NONE);
    EXPECT_EQ(picture.rgb, (Bytes{20, 40, 60, 10, 30, 50}));

    // 300 entries: 256 are kept, the pixels still start after all 900 bytes.
    file = rasHeader(2, 1, 8, 1, 2, 900);
    for (int i = 0; i < 300; ++i)
        file.insert(file.end(), {(unsigned char)i, (unsigned char)(i + 1), (unsigned char)(i + 2)});
    file.insert(file.end(), {255, 3});
    zmtest::writeFile(zmtest::workPath("ras_map300.ras"), file);
    ASSERT_EQ(zmDecodeImage(zmtest::workPath("ras_map300.ras"), 0, &picture), ZM_ERR_NONE);
    // Pixels 255 and 3 give (255, 0, 1) and (3, 4, 5), so these 900 bytes are read as consecutive
    // triples.
    EXPECT_EQ(picture.rgb, (Bytes{255, 0, 1, 3, 4, 5}));

    // A colour map in front of 24-bit pixels is passed over.
    file = rasHeader(1, 1, 24, 1, 1, 3);
    // The three nines are the skipped map. The pixel bytes 1 2 3 are blue, green, red, so the
    // image is (3, 2, 1), and the final 0 makes the line an even number of bytes.
    file.insert(file.end(), {9, 9, 9, 1, 2, 3, 0});
    zmtest::writeFile(zmtest::workPath("ras_map24.ras"), file);
    ASSERT_EQ(zmDecodeImage(zmtest::workPath("ras_map24.ras"), 0, &picture), ZM_ERR_NONE);
    EXPECT_EQ(picture.rgb, (Bytes{3, 2, 1}));
}

TEST(RasRead, DamagedFilesGiveErrorCodes)
{
    struct Case {
        const char* name;
        Bytes file;
        int openError;
        int infoError;
        int dataError;
    } cases[] = {
        {"no driver's signature", Bytes(40, 'x'), ZM_ERR_FORMAT, 0, 0},
        {"short header", Bytes{0x59, 0xA6, 0x6A}, ZM_ERR_ACCESS, 0, 0},
        {"unknown type", rasHeader(2, 2, 8, 5, 0, 0), ZM_ERR_COMPRESS, 0, 0},
        {"depth 16", rasHeader(2, 2, 16, 1, 0, 0), 0, ZM_ERR_DATA, 0},
        {"huge size", rasHeader(0x7FFFFFFF, 0x7FFFFFFF, 8, 1, 0, 0), 0, ZM_ERR_DATA, 0},
        {"map beyond the end", rasHeader(2, 2, 8, 1, 1, 768), 0, ZM_ERR_ACCESS, 0},
        {"truncated pixels", rasHeader(4, 4, 8, 1, 0, 0), 0, 0, ZM_ERR_ACCESS},
        {"truncated run", rasHeader(4, 4, 8, 2, 0, 0), 0, 0, ZM_ERR_ACCESS},
    };
    // A 4x4 8-bit image needs 16 pixel bytes; this case gives 5.
    cases[6].file.insert(cases[6].file.end(), 5, 7);
    // The run codes four sevens, where 16 bytes are needed.
    cases[7].file.insert(cases[7].file.end(), {0x80, 3, 7});
    for (const Case& c : cases) {
        std::string path = zmtest::workPath("ras_damaged.ras");
        zmtest::writeFile(path, c.file);
        int error = 0;
        zmFile* file = zmFileOpen(path.c_str(), &error);
        // Open errors are expected to come with a null file.
        if (c.openError) {
            EXPECT_EQ(error, c.openError) << c.name;
            EXPECT_EQ(file, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(file, nullptr) << c.name;
        int width, height, mode, type;
        error = zmFileReadImageInfo(file, 0, &width, &height, &mode, &type);
        EXPECT_EQ(error, c.infoError) << c.name;
        // The data read is tried only when the header read succeeds; the buffer holds one byte per
        // pixel, which is enough for these 8-bit cases.
        if (error == ZM_ERR_NONE) {
            Bytes data(size_t(width) * height);
            EXPECT_EQ(zmFileReadImageData(file, data.data(), 1, 0), c.dataError) << c.name;
        }
        zmFileClose(file);
    }
}

TEST(RasWrite, CanWriteRefusesWhatTheFormatCannotHold)
{
    EXPECT_EQ(zmFormatCanWriteImage("RAS", "RLE", ZM_RGB, ZM_BYTE), ZM_ERR_NONE);
    // A null compression is accepted.
    EXPECT_EQ(zmFormatCanWriteImage("RAS", nullptr, ZM_BINARY, ZM_BYTE), ZM_ERR_NONE);
    // CMYK images and 16-bit samples are refused as data; LZW is refused as a compression.
    EXPECT_EQ(zmFormatCanWriteImage("RAS", "NONE", ZM_CMYK, ZM_BYTE), ZM_ERR_DATA);
    EXPECT_EQ(zmFormatCanWriteImage("RAS", "NONE", ZM_GRAY, ZM_USHORT), ZM_ERR_DATA);
    EXPECT_EQ(zmFormatCanWriteImage("RAS", "LZW", ZM_RGB, ZM_BYTE), ZM_ERR_COMPRESS);
}

}  // namespace
