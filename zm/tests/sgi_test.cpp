// SGI driver: run-length coding of 8 and 16-bit lines, files of netpbm and
// ImageMagick decoded as those tools decode them (16-bit samples compared
// whole), files written here read back by them, damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "raster_oracles.h"
#include "zm/formats/raster_rle.h"
#include "zm/zm.h"

namespace {

using namespace rasteroracle;

TEST(SgiRle, CodesAsTheFormatExpects)
{
    Bytes line(300, 9);
    // zmSgiRleEncodedMax bounds the coded size; the buffer is then shrunk to the count the encoder
    // returns.
    Bytes coded(static_cast<size_t>(zmSgiRleEncodedMax(300)));
    coded.resize(size_t(zmSgiRleEncodeLine(coded.data(), line.data(), 300)));
    // Runs are capped at 126 values: 300 = 126 + 126 + 48, each header followed by its value, then
    // a 0 header ends the line.
    EXPECT_EQ(coded, (Bytes{126, 9, 126, 9, 48, 9, 0}));

    // Literals up to the first three equal values, then the run.
    line = {1, 2, 2, 3, 3, 3, 3};
    // Buffer refilled with zeroes so leftovers from the previous line cannot match the expected
    // bytes.
    coded.assign(static_cast<size_t>(zmSgiRleEncodedMax(7)), 0);
    coded.resize(size_t(zmSgiRleEncodeLine(coded.data(), line.data(), 7)));
    // The pair of 2s does not start a run, so 1, 2, 2 go out as a literal packet (0x80 | 3) and
    // the four 3s as a run of 4, then the 0 terminator.
    EXPECT_EQ(coded, (Bytes{0x83, 1, 2, 2, 4, 3, 0}));

    // 16 bits: headers are values too; a full literal packet is 254.
    std::vector<uint16_t> wide(200);
    // i * 1000 gives 200 distinct values, so no runs form and the whole line is literals.
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = uint16_t(i * 1000);
    std::vector<uint16_t> wideCoded(static_cast<size_t>(zmSgiRleEncodedMax(200)));
    wideCoded.resize(size_t(zmSgiRleEncodeLine16(wideCoded.data(), wide.data(), 200)));
    // 126 literals behind header 254 (0x80 | 126), a second header at position 127 for the
    // remaining 74, then the terminator: 1 + 126 + 1 + 74 + 1 = 203.
    ASSERT_EQ(wideCoded.size(), 203u);
    EXPECT_EQ(wideCoded[0], 254);
    EXPECT_EQ(wideCoded[127], 0x80 | 74);
    std::vector<uint16_t> back(200);
    // The decode must restore the original 16-bit line exactly.
    ASSERT_TRUE(zmSgiRleDecodeLine16(back.data(), wideCoded.data(), wideCoded.size(), 200));
    EXPECT_EQ(back, wide);
}

TEST(SgiRle, DamagedLinesFailWithoutOverrun)
{
    // A four-pixel line prefilled with 0xEE.
    Bytes out(4, 0xEE);
    struct Case {
        const char* name;
        Bytes coded;
    } cases[] = {
        {"too many pixels", {5, 7, 0}},
        {"too few pixels", {2, 7, 0}},
        {"literal past the coded values", {0x84, 1, 2}},
        {"no end and no more values", {0x82, 1, 2}},
        {"run without its value", {4}},
    };
    // Each coded line is wrong for a width of 4: a run of 5 overfills, a run of 2 then the end
    // underfills, a literal of 4 has only 2 values, a complete literal lacks the 0 terminator, and
    // a run header lacks its value.
    for (const Case& c : cases)
        EXPECT_FALSE(zmSgiRleDecodeLine(out.data(), c.coded.data(), c.coded.size(), 4)) << c.name;
    // A run of two 7s and a literal of 1, 2 fill exactly four pixels before the terminator.
    const Bytes good = {2, 7, 0x82, 1, 2, 0};
    ASSERT_TRUE(zmSgiRleDecodeLine(out.data(), good.data(), good.size(), 4));
    EXPECT_EQ(out, (Bytes{7, 7, 1, 2}));
}

// Samples of an image, top line first, each pixel's channels together: the
// library's read in the file's own type, or a netpbm plain file's numbers.
struct Samples {
    // channels counts colour channels only; values run line by line from the top, channels of each
    // pixel together.
    int width = 0, height = 0, channels = 0;
    std::vector<int> values;
};

// Decodes the first image with the library into plane order and turns it into Samples, keeping
// 16-bit values whole so they can be compared with the tools' 16-bit output.
int zmSamples(const std::string& path, Samples* out)
{
    int error = 0;
    zmFile* file = zmFileOpen(path.c_str(), &error);
    if (!file)
        return error;
    int width, height, mode, type;
    error = zmFileReadImageInfo(file, 0, &width, &height, &mode, &type);
    if (error == ZM_ERR_NONE) {
        // The alpha flag is masked off, so only colour planes are counted, matching the tools,
        // which run with -alpha off or drop alpha.
        const int channels = zmColorModeDepth(mode & ~ZM_ALPHA);  // colour channels only
        const size_t count = size_t(width) * height;
        // The buffer is sized by the file's own data type: 1 byte per sample for ZM_BYTE, 2 for
        // ZM_USHORT.
        const int size = zmDataTypeSize(type);
        Bytes data(count * size_t(channels) * size_t(size));
        error = zmFileReadImageData(file, data.data(), 0, 0);
        *out = {width, height, channels, {}};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c) {
                    size_t at = c * count + size_t(height - 1 - y) * width + x;
                    // Two-byte samples are read as uint16_t in host order; any other size is read
                    // as one byte.
                    out->values.push_back(size == 2 ? reinterpret_cast<const uint16_t*>(data.data())[at] : data[at]);
                }
    }
    zmFileClose(file);
    return error;
}

// Unlike plainToRgb, the numbers are kept unscaled, so a 16-bit file keeps values up to 65535; P3
// gives three channels, P1 and P2 one.
bool plainSamples(const std::string& text, Samples* out)
{
    zmtest::PlainPnm pnm;
    if (!zmtest::parsePlainPnm(text, &pnm))
        return false;
    *out = {pnm.width, pnm.height, pnm.type == 3 ? 3 : 1, pnm.samples};
    return true;
}

bool netpbmSamples(const std::string& path, Samples* out)
{
    std::string text;
    return zmtest::runTool("sgitopnm " + zmtest::quote(path) + " 2>/dev/null | pnmtoplainpnm", &text) == 0 &&
           plainSamples(text, out);
}

// -depth 16 keeps 16-bit samples whole, and pgm output keeps one channel instead of repeating the
// grey value three times.
bool magickSamples(const std::string& path, int channels, bool sixteen, Samples* out)
{
    std::string text;
    std::string command = "convert " + zmtest::quote(path) + " -alpha off -depth " + (sixteen ? "16" : "8") +
                          " -compress none " + (channels == 1 ? "pgm:-" : "ppm:-");
    return zmtest::runTool(command, &text) == 0 && plainSamples(text, out);
}

// ASSERT_EQ stops at the first differing sample, so each case reports one mismatch, not thousands.
void expectSameSamples(const Samples& expected, const Samples& actual, const std::string& what)
{
    ASSERT_EQ(expected.width, actual.width) << what;
    ASSERT_EQ(expected.height, actual.height) << what;
    ASSERT_EQ(expected.channels, actual.channels) << what;
    ASSERT_EQ(expected.values.size(), actual.values.size()) << what;
    for (size_t i = 0; i < expected.values.size(); ++i)
        ASSERT_EQ(expected.values[i], actual.values[i]) << what << ": sample " << i;
}

TEST(SgiRead, FilesOfOtherToolsDecodeAsTheToolDecodesThem)
{
    const std::string rgb = writePnm("sgi_src.ppm", sourceRgb());
    const std::string gray = writePnm("sgi_src.pgm", sourceGray(), '5');
    const std::string rgb16 = zmtest::workPath("sgi_src16.ppm");
    const std::string gray16 = zmtest::workPath("sgi_src16.pgm");
    // The slight scaling before the 16-bit write moves the samples away from the plain v * 257
    // values, so the low bytes carry information of their own.
    ASSERT_EQ(zmtest::runTool("convert " + zmtest::quote(rgb) + " -evaluate multiply 1.003 -depth 16 " +
                              zmtest::quote(rgb16)),
              0);
    // The grey 16-bit source comes from the RGB 16-bit one.
    ASSERT_EQ(zmtest::runTool("convert " + zmtest::quote(rgb16) + " -colorspace Gray -depth 16 " +
                              zmtest::quote(gray16)),
              0);
    struct Case {
        const char* name;
        std::string command;
        bool netpbm;
        int channels;
        bool sixteen;
    } cases[] = {
        {"pnmtosgi grey verbatim", "pnmtosgi -verbatim " + zmtest::quote(gray), true, 1, false},
        {"pnmtosgi grey rle", "pnmtosgi -rle " + zmtest::quote(gray), true, 1, false},
        {"pnmtosgi rgb verbatim", "pnmtosgi -verbatim " + zmtest::quote(rgb), true, 3, false},
        {"pnmtosgi rgb rle", "pnmtosgi -rle " + zmtest::quote(rgb), true, 3, false},
        {"pnmtosgi 16-bit grey rle", "pnmtosgi -rle " + zmtest::quote(gray16), true, 1, true},
        {"pnmtosgi 16-bit rgb verbatim", "pnmtosgi -verbatim " + zmtest::quote(rgb16), true, 3, true},
        {"magick grey", "convert " + zmtest::quote(gray) + " sgi:-", false, 1, false},
        {"magick rgb", "convert " + zmtest::quote(rgb) + " sgi:-", false, 3, false},
        {"magick rgba", "convert " + zmtest::quote(rgb) + " -alpha set -channel A -evaluate set 40% sgi:-", false, 3,
         false},
        {"magick 16-bit rgb", "convert " + zmtest::quote(rgb16) + " sgi:-", false, 3, true},
    };
    // The counter names the files, so case 8 (magick rgba) is sgi_tool8.sgi and case 9 (magick
    // 16-bit rgb) is sgi_tool9.sgi, as checked after the loop.
    int i = 0;
    for (const Case& c : cases) {
        std::string path = zmtest::workPath(std::string("sgi_tool") + std::to_string(i++) + ".sgi");
        ASSERT_EQ(zmtest::runTool(c.command + " > " + zmtest::quote(path) + " 2>/dev/null"), 0) << c.name;
        Samples expected, actual;
        ASSERT_TRUE(c.netpbm ? netpbmSamples(path, &expected) : magickSamples(path, c.channels, c.sixteen, &expected))
            << c.name;
        ASSERT_EQ(zmSamples(path, &actual), ZM_ERR_NONE) << c.name;
        expectSameSamples(expected, actual, c.name);
    }
    int width, height, mode, type;
    ASSERT_EQ(zmReadInfo(zmtest::workPath("sgi_tool8.sgi"), &width, &height, &mode, &type), ZM_ERR_NONE);
    // The alpha channel is dropped from the sample comparison but must still appear in the colour
    // mode.
    EXPECT_EQ(mode, ZM_RGB | ZM_ALPHA);
    ASSERT_EQ(zmReadInfo(zmtest::workPath("sgi_tool9.sgi"), &width, &height, &mode, &type), ZM_ERR_NONE);
    EXPECT_EQ(type, ZM_USHORT);
}

TEST(SgiWrite, FilesOpenIdenticallyInTheTools)
{
    const RgbPicture rgb = sourceRgb(), gray = sourceGray(), bilevel = sourceBilevel();
    const size_t count = size_t(kWidth) * kHeight;
    struct Case {
        const char* name;
        int mode;
        int type;
        const RgbPicture* picture;
    } cases[] = {
        {"rgb", ZM_RGB, ZM_BYTE, &rgb},
        {"rgba", ZM_RGB | ZM_ALPHA, ZM_BYTE, &rgb},
        {"gray", ZM_GRAY, ZM_BYTE, &gray},
        {"binary", ZM_BINARY, ZM_BYTE, &bilevel},
        {"rgb16", ZM_RGB, ZM_USHORT, &rgb},
        {"gray16", ZM_GRAY, ZM_USHORT, &gray},
    };
    for (const Case& c : cases)
        for (const char* compression : {"NONE", "RLE"}) {
            std::string what = std::string(c.name) + " " + compression;
            std::string path = zmtest::workPath(std::string("sgi_out_") + c.name + compression + ".sgi");
            // The low byte of the mode is the colour layout without the alpha flag, which planesOf
            // expects.
            Bytes planes = planesOf(*c.picture, c.mode & 0xFF);
            if (c.mode & ZM_ALPHA) {
                // The alpha plane (pattern seed 99) goes after the colour planes.
                const Bytes alpha = zmtest::patternBytes(count, 99);
                planes.insert(planes.end(), alpha.begin(), alpha.end());
            }
            Samples expected;
            expected.width = kWidth;
            expected.height = kHeight;
            expected.channels = (c.mode & 0xFF) == ZM_RGB ? 3 : 1;
            for (size_t p = 0; p < count; ++p)
                for (int ch = 0; ch < expected.channels; ++ch) {
                    int v = c.picture->rgb[3 * p + size_t(ch)];
                    // Scaling by 257 maps 0..255 onto 0..65535 (255 becomes 65535), the same
                    // widening applied to the planes below.
                    expected.values.push_back(c.type == ZM_USHORT ? v * 257 : v);
                }
            std::vector<uint16_t> wide;
            const void* data = planes.data();
            if (c.type == ZM_USHORT) {
                // Every byte is widened, alpha included, so the 16-bit buffer keeps the plane
                // layout.
                for (unsigned char v : planes)
                    wide.push_back(uint16_t(v * 257));
                data = wide.data();
            }
            ASSERT_EQ(zmWrite(path, "SGI", compression, kWidth, kHeight, c.mode, c.type, data), ZM_ERR_NONE) << what;
            Samples byNetpbm, byMagick;
            ASSERT_TRUE(netpbmSamples(path, &byNetpbm)) << what;
            expectSameSamples(expected, byNetpbm, what + " (sgitopnm)");
            // ImageMagick (6.9) reads one 16-bit channel through a 256-entry
            // colour map and loses the values above 255.
            if (c.mode == ZM_GRAY && c.type == ZM_USHORT)
                continue;
            ASSERT_TRUE(magickSamples(path, expected.channels, c.type == ZM_USHORT, &byMagick)) << what;
            expectSameSamples(expected, byMagick, what + " (ImageMagick)");
        }
    // zsize is stored big-endian at offset 10, so byte 11 holds it: 4 channels for the rgba file.
    Bytes file = zmtest::readFile(zmtest::workPath("sgi_out_rgbaNONE.sgi"));
    EXPECT_EQ(file[11], 4);  // zsize
    file = zmtest::readFile(zmtest::workPath("sgi_out_binaryNONE.sgi"));
    // The binary picture is written with one byte per channel (offset 3) and a single channel.
    EXPECT_EQ(file[3], 1);
    EXPECT_EQ(file[11], 1);
}

// Builds a 512-byte header of big-endian fields: magic 474, storage, bytes per channel, dimension,
// then x, y and z sizes, the name at 24 and the colour map id at 107; everything else is zero.
Bytes sgiHeader(int storage, int bytesPerChannel, int dimension, int width, int height, int channels, int mapId)
{
    Bytes b(512, 0);
    auto put16 = [&](size_t at, int v) {
        b[at] = (unsigned char)(v >> 8);
        b[at + 1] = (unsigned char)v;
    };
    put16(0, 474);
    b[2] = (unsigned char)storage;
    b[3] = (unsigned char)bytesPerChannel;
    put16(4, dimension);
    put16(6, width);
    put16(8, height);
    put16(10, channels);
    b[107] = (unsigned char)mapId;
    std::memcpy(&b[24], "a name", 6);
    return b;
}

TEST(SgiRead, DimensionsColourMapsAndNames)
{
    // Dimension 1: one line of one channel, whatever ysize and zsize say.
    Bytes file = sgiHeader(0, 1, 1, 3, 5, 3, 0);
    file.insert(file.end(), {10, 20, 30});
    std::string path = zmtest::workPath("sgi_dim1.sgi");
    zmtest::writeFile(path, file);
    int error = 0;
    zmFile* f = zmFileOpen(path.c_str(), &error);
    ASSERT_NE(f, nullptr);
    int width, height, mode, type;
    ASSERT_EQ(zmFileReadImageInfo(f, 0, &width, &height, &mode, &type), ZM_ERR_NONE);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(mode, ZM_GRAY);
    int count = 0;
    // The Description attribute comes from the name field at offset 24.
    EXPECT_STREQ(static_cast<const char*>(zmFileGetAttribute(f, "Description", &type, &count)), "a name");
    zmFileClose(f);

    // Dithered: the 3-3-2 palette; entry 255 is white.
    file = sgiHeader(0, 1, 2, 2, 1, 1, 1);
    // 0x49 is blue 01 in the top two bits, green 001 and red 001, which expand to 255 * 1 / 7 = 36
    // for red and green and 255 * 1 / 3 = 85 for blue.
    file.insert(file.end(), {255, 0x49});  // blue 1, green 1, red 1
    path = zmtest::workPath("sgi_dither.sgi");
    zmtest::writeFile(path, file);
    RgbPicture picture;
    ASSERT_EQ(zmDecodeImage(path, 0, &picture), ZM_ERR_NONE);
    EXPECT_EQ(picture.rgb, (Bytes{255, 255, 255, 36, 36, 85}));
}

TEST(SgiRead, DamagedFilesGiveErrorCodes)
{
    // Builds an RLE file whose start and length tables (height * channels big-endian 32-bit
    // entries each) all hold the same value; with one line and one channel the tables end at 512 +
    // 8 = 520, where the data follows.
    auto rle = [](int width, int height, int channels, uint32_t start, uint32_t length, Bytes data) {
        Bytes b = sgiHeader(1, 1, channels == 1 ? 2 : 3, width, height, channels, 0);
        const size_t entries = size_t(height) * size_t(channels);
        for (int table = 0; table < 2; ++table)
            for (size_t e = 0; e < entries; ++e) {
                uint32_t v = table == 0 ? start : length;
                b.insert(b.end(), {(unsigned char)(v >> 24), (unsigned char)(v >> 16), (unsigned char)(v >> 8),
                                   (unsigned char)v});
            }
        b.insert(b.end(), data.begin(), data.end());
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
        int openError;
        int infoError;
        int dataError;
    } cases[] = {
        {"unknown storage", sgiHeader(2, 1, 2, 2, 2, 1, 0), ZM_ERR_COMPRESS, 0, 0},
        {"dimension 4", sgiHeader(0, 1, 4, 2, 2, 1, 0), 0, ZM_ERR_DATA, 0},
        {"two channels", sgiHeader(0, 1, 3, 2, 2, 2, 0), 0, ZM_ERR_DATA, 0},
        {"dithered with three channels", sgiHeader(0, 1, 3, 2, 2, 3, 1), 0, ZM_ERR_DATA, 0},
        {"colour map id 4", sgiHeader(0, 1, 2, 2, 2, 1, 4), 0, ZM_ERR_DATA, 0},
        {"tables beyond the end", sgiHeader(1, 1, 3, 1, 60000, 4, 0), 0, ZM_ERR_ACCESS, 0},
        {"length beyond the line area", rle(4, 1, 1, 520, 100000, {4, 7, 0}), 0, 0, ZM_ERR_ACCESS},
        {"line that decodes short", rle(4, 1, 1, 520, 3, {3, 7, 0}), 0, 0, ZM_ERR_ACCESS},
        {"start beyond the end", rle(4, 1, 1, 99999, 3, {4, 7, 0}), 0, 0, ZM_ERR_ACCESS},
        {"truncated verbatim", sgiHeader(0, 2, 2, 4, 4, 1, 0), 0, 0, ZM_ERR_ACCESS},
    };
    for (const Case& c : cases) {
        std::string path = zmtest::workPath("sgi_damaged.sgi");
        zmtest::writeFile(path, c.file);
        int error = 0;
        zmFile* file = zmFileOpen(path.c_str(), &error);
        if (c.openError) {
            EXPECT_EQ(error, c.openError) << c.name;
            EXPECT_EQ(file, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(file, nullptr) << c.name;
        int width, height, mode, type;
        error = zmFileReadImageInfo(file, 0, &width, &height, &mode, &type);
        EXPECT_EQ(error, c.infoError) << c.name;
        if (error == ZM_ERR_NONE) {
            // Room for three byte planes.
            Bytes data(size_t(width) * height * 3);
            EXPECT_EQ(zmFileReadImageData(file, data.data(), 1, 0), c.dataError) << c.name;
        }
        zmFileClose(file);
    }
    // The writer refuses palettes and int samples but accepts 16-bit grey.
    EXPECT_EQ(zmFormatCanWriteImage("SGI", "RLE", ZM_MAP, ZM_BYTE), ZM_ERR_DATA);
    EXPECT_EQ(zmFormatCanWriteImage("SGI", "RLE", ZM_GRAY, ZM_INT), ZM_ERR_DATA);
    EXPECT_EQ(zmFormatCanWriteImage("SGI", "RLE", ZM_GRAY, ZM_USHORT), ZM_ERR_NONE);
}

}  // namespace
