// PCX driver: run-length coding, files of netpbm, ImageMagick and PIL decoded
// as those tools decode them, files written here read back by them, damaged
// headers.
#include <gtest/gtest.h>

#include <cstring>

#include "raster_oracles.h"
#include "zm/formats/raster_rle.h"
#include "zm/zm.h"

namespace {

using namespace rasteroracle;

// Runs are coded as 0xC0 plus a count of at most 63: 100 equal bytes become 63 (0xFF) plus 37
// (0xE5). Bytes below 64 stand alone, while 64 and above, or a repeated byte, get a count byte, so
// 100 becomes 0xC1,100.
TEST(PcxRle, CodesAsTheFormatExpects)
{
    struct Case {
        const char* name;
        Bytes line;
        Bytes coded;
    } cases[] = {
        {"100 equal bytes", Bytes(100, 7), {0xFF, 7, 0xE5, 7}},
        {"single byte of 64 and more", {100}, {0xC1, 100}},
        {"single small bytes", {1, 63, 2}, {1, 63, 2}},
        {"single byte with the top bits set", {0xC5}, {0xC1, 0xC5}},
        {"pair", {9, 9}, {0xC2, 9}},
    };
    for (const Case& c : cases) {
        // The buffer is sized for the worst case, then shrunk to the length the encoder returns.
        Bytes coded(static_cast<size_t>(zmPcxRleEncodedMax(int64_t(c.line.size()))));
        coded.resize(size_t(zmPcxRleEncodeLine(coded.data(), c.line.data(), int64_t(c.line.size()))));
        EXPECT_EQ(coded, c.coded) << c.name;
    }
    // A run that passes the end of the line is cut; the next line starts after it.
    Bytes stream = {0xC5, 3, 4, 0xC2, 8};
    // The stream holds a run of five 3s, a literal 4 and a run of two 8s.
    zmBinMemoryFileName name = {stream.data(), stream.size(), 0};
    // The memory module is selected only while opening, so the name is taken as a memory
    // descriptor; the previous module is restored immediately for later file calls.
    int previous = zmBinFileSetCurrentModule(ZM_BINFILE_MEMORY);
    zmBinFile* file = zmBinFileOpen(reinterpret_cast<const char*>(&name));
    zmBinFileSetCurrentModule(previous);
    zmByteSource source;
    zmByteSourceInit(&source, file);
    Bytes line(3);
    ASSERT_TRUE(zmPcxRleDecodeLine(&source, line.data(), 3));
    // The first line takes three of the five 3s; the other two are dropped, so the second line
    // starts at the 4.
    EXPECT_EQ(line, (Bytes{3, 3, 3}));
    ASSERT_TRUE(zmPcxRleDecodeLine(&source, line.data(), 3));
    EXPECT_EQ(line, (Bytes{4, 8, 8}));
    // The stream is exhausted, so even a one-byte line fails.
    EXPECT_FALSE(zmPcxRleDecodeLine(&source, line.data(), 1));
    zmBinFileClose(file);
}

// Substitutes the quoted input for the first "%in", sends the tool's stdout to the work file and
// discards stderr; the path is returned even if the tool fails.
std::string toolFile(const std::string& name, const std::string& command, const std::string& in)
{
    std::string path = zmtest::workPath(name);
    std::string line = command;
    line.replace(line.find("%in"), 3, zmtest::quote(in));
    line += " > ";
    line += zmtest::quote(path);
    line += " 2>/dev/null";
    EXPECT_EQ(zmtest::runTool(line), 0) << command;
    return path;
}

// Decodes the file with this library into RGB and compares it with the oracle's picture.
void expectLikeOracle(const std::string& path, const RgbPicture& oracle, const std::string& what)
{
    RgbPicture actual;
    ASSERT_EQ(zmtest::zmDecodeRgb(path, &actual), ZM_ERR_NONE) << what;
    expectSame(oracle, actual, what);
}

TEST(PcxRead, FilesOfOtherToolsDecodeAsTheToolDecodesThem)
{
    const std::string rgb = writePnm("pcx_src.ppm", sourceRgb());
    const std::string bilevel = writePnm("pcx_src_bw.ppm", sourceBilevel());
    const std::string colors16 = writePnm("pcx_src16.ppm", sourceIndexed(16));
    const std::string colors200 = writePnm("pcx_src200.ppm", sourceIndexed(200));
    struct Case {
        const char* name;
        const char* command;
        const std::string* input;
        bool netpbm;  // else ImageMagick decodes it
    } cases[] = {
        {"ppmtopcx 1 bit", "ppmtopcx %in", &bilevel, true},
        {"ppmtopcx 4 planes", "ppmtopcx %in", &colors16, true},
        {"ppmtopcx 8 bit", "ppmtopcx -8bit %in", &colors200, true},
        {"ppmtopcx 24 bit", "ppmtopcx -24bit %in", &rgb, true},
        {"magick 8 bit raw", "convert %in -compress None pcx:-", &colors200, false},
        {"magick 8 bit rle", "convert %in pcx:-", &colors200, false},
        {"magick 24 bit raw", "convert %in -compress None pcx:-", &rgb, false},
        {"magick 24 bit rle", "convert %in pcx:-", &rgb, false},
    };
    // The counter gives each tool case its own output file.
    int i = 0;
    for (const Case& c : cases) {
        std::string path = toolFile(std::string("pcx_tool") + std::to_string(i++) + ".pcx", c.command, *c.input);
        RgbPicture oracle;
        // The reference picture comes from pcxtoppm for netpbm cases and from ImageMagick
        // otherwise.
        ASSERT_TRUE(c.netpbm ? netpbmDecode("pcxtoppm", path, &oracle) : magickDecode(path, &oracle)) << c.name;
        expectLikeOracle(path, oracle, c.name);
    }

    // PIL writes 1-bit, 8-bit (grey and palette) and 24-bit files.
    static const char* code =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1])\n"
        "im.convert('1').save(sys.argv[2] + '1.pcx')\n"
        "im.convert('L').save(sys.argv[2] + 'L.pcx')\n"
        "im.convert('P').save(sys.argv[2] + 'P.pcx')\n"
        "im.save(sys.argv[2] + 'RGB.pcx')\n";
    const std::string prefix = zmtest::workPath("pcx_pil_");
    // The script receives the source image and the prefix, to which it appends 1, L, P and RGB.
    ASSERT_EQ(runPython(code, {rgb, prefix}), 0);
    std::vector<std::string> paths = {prefix + "1.pcx", prefix + "L.pcx", prefix + "P.pcx", prefix + "RGB.pcx"};
    std::vector<RgbPicture> oracles;
    // All four PIL files are decoded by PIL in one call, and each result is then compared with
    // this library's decoding.
    ASSERT_TRUE(pilDecodeAll(paths, &oracles));
    for (size_t k = 0; k < paths.size(); ++k)
        expectLikeOracle(paths[k], oracles[k], paths[k]);
}

TEST(PcxWrite, FilesOpenIdenticallyInTheTools)
{
    std::vector<uint32_t> palette;
    Bytes indices;
    // palette and indices from the 200-colour source feed the map case; other modes are written
    // without a palette.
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
    std::vector<std::string> rlePaths;
    std::vector<const RgbPicture*> rlePictures;
    for (const Case& c : cases)
        for (const char* compression : {"NONE", "RLE"}) {
            std::string what = std::string(c.name) + " " + compression;
            std::string path = zmtest::workPath(std::string("pcx_out_") + c.name + compression + ".pcx");
            Bytes planes = planesOf(*c.picture, c.mode, &indices);
            ASSERT_EQ(zmWrite(path, "PCX", compression, kWidth, kHeight, c.mode, ZM_BYTE, planes.data(),
                              c.mode == ZM_MAP ? &palette : nullptr),
                      ZM_ERR_NONE)
                << what;
            RgbPicture byNetpbm, byMagick;
            // ImageMagick (6.9) shows every 1-bit file inverted, those of
            // ppmtopcx and PIL too; netpbm and PIL read them as written.
            if (c.mode != ZM_BINARY) {
                ASSERT_TRUE(magickDecode(path, &byMagick)) << what;
                expectSame(*c.picture, byMagick, what + " (ImageMagick)");
            }
            if (std::strcmp(compression, "RLE") == 0) {  // netpbm and PIL read coded files only
                ASSERT_TRUE(netpbmDecode("pcxtoppm", path, &byNetpbm)) << what;
                expectSame(*c.picture, byNetpbm, what + " (pcxtoppm)");
                rlePaths.push_back(path);
                rlePictures.push_back(c.picture);
            }
        }
    // Only the RLE outputs collected above are checked with PIL.
    std::vector<RgbPicture> byPil;
    ASSERT_TRUE(pilDecodeAll(rlePaths, &byPil));
    for (size_t k = 0; k < rlePaths.size(); ++k)
        expectSame(*rlePictures[k], byPil[k], rlePaths[k] + " (PIL)");

    // A grey image is an 8-bit file whose end palette is the grey ramp.
    Bytes file = zmtest::readFile(zmtest::workPath("pcx_out_grayNONE.pcx"));
    // The last 769 bytes are the marker byte plus 256 three-byte palette entries.
    ASSERT_GT(file.size(), 769u);
    // Byte 3 is bits per plane, so grey is stored as an 8-bit file.
    EXPECT_EQ(file[3], 8);
    EXPECT_EQ(file[file.size() - 769], 12);
    // Only the middle byte of each entry is checked; it must equal the entry's index.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(file[file.size() - 768 + 3 * i + 1], i);
}

// Builds a 128-byte header with only the fields the tests use; xmin and ymin stay 0, so width is
// xmax + 1 and height is ymax + 1. Only the low byte of each 16-bit field is set, so values must
// be under 256.
Bytes pcxHeader(int version, int encoding, int bitsPerPlane, int planes, int bytesPerLine, int xmax, int ymax)
{
    Bytes b(128, 0);
    b[0] = 10;
    b[1] = (unsigned char)version;
    b[2] = (unsigned char)encoding;
    b[3] = (unsigned char)bitsPerPlane;
    b[8] = (unsigned char)xmax;
    b[10] = (unsigned char)ymax;
    b[65] = (unsigned char)planes;
    b[66] = (unsigned char)bytesPerLine;
    return b;
}

TEST(PcxRead, PalettesByVersionAndDepth)
{
    // Version 3, four planes: the default palette; one line of 8 pixels
    // holding the indices 0, 15, 9, 6 twice.
    Bytes file = pcxHeader(3, 0, 1, 4, 1, 7, 0);
    // index bits: plane k holds bit k of each pixel's index
    file.insert(file.end(), {0x66, 0x55, 0x55, 0x66});
    std::string path = zmtest::workPath("pcx_v3.pcx");
    zmtest::writeFile(path, file);
    RgbPicture picture;
    ASSERT_EQ(zmDecodeImage(path, 0, &picture), ZM_ERR_NONE);
    const Bytes expected = {0, 0, 0, 255, 255, 255, 85, 85, 85, 255, 255, 0};
    EXPECT_EQ(Bytes(picture.rgb.begin(), picture.rgb.begin() + 12), expected);

    // Version 2, 1 bit with an empty header palette (both entries black, as
    // PIL writes it): black and white, as every reader shows it.
    file = pcxHeader(2, 0, 1, 1, 2, 9, 0);
    // Width 10 uses 2 bytes per line; the first bit of 0xA5 is 1 and shows as white, the second is
    // 0 and shows as black.
    file.insert(file.end(), {0xA5, 0xC0});
    path = zmtest::workPath("pcx_v2_mono.pcx");
    zmtest::writeFile(path, file);
    ASSERT_EQ(zmDecodeImage(path, 0, &picture), ZM_ERR_NONE);
    EXPECT_EQ(picture.rgb[0], 255);
    EXPECT_EQ(picture.rgb[3], 0);

    // Version 5, 1 bit: black and white, whatever the header palette holds.
    file = pcxHeader(5, 0, 1, 1, 2, 9, 0);
    // Offset 16 is where the header palette begins.
    file[16] = 200;  // entry 0 red
    file.insert(file.end(), {0xA5, 0xC0});
    path = zmtest::workPath("pcx_mono.pcx");
    zmtest::writeFile(path, file);
    int width, height, mode, type;
    ASSERT_EQ(zmReadInfo(path, &width, &height, &mode, &type), ZM_ERR_NONE);
    EXPECT_EQ(mode & 0xFF, ZM_BINARY);
    ASSERT_EQ(zmDecodeImage(path, 0, &picture), ZM_ERR_NONE);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(picture.rgb[3 * size_t(x)], ((0xA5C0 >> (15 - x)) & 1) ? 255 : 0) << x;
}

// Cases either fail the header read (infoError) or pass it and fail the data read (dataError). No
// palette marker: an 8-bit single-plane file padded with zeros, so the marker byte is 0. Truncated
// lines: RLE data of five bytes for four lines of three 4-byte planes.
TEST(PcxRead, DamagedHeadersGiveErrorCodes)
{
    struct Case {
        const char* name;
        Bytes file;
        int infoError;
        int dataError;
    } cases[] = {
        {"line shorter than the width", pcxHeader(5, 0, 8, 1, 4, 99, 0), ZM_ERR_DATA, 0},
        {"xmax below xmin", pcxHeader(5, 0, 8, 3, 2, 0, 0), ZM_ERR_DATA, 0},
        {"planes of 24 bits too short", pcxHeader(5, 1, 8, 3, 2, 9, 0), ZM_ERR_DATA, 0},
        {"two bits", pcxHeader(5, 0, 2, 1, 2, 3, 0), ZM_ERR_DATA, 0},
        {"no palette marker", pcxHeader(5, 0, 8, 1, 2, 1, 0), ZM_ERR_ACCESS, 0},
        {"truncated lines", pcxHeader(5, 1, 8, 3, 4, 3, 3), 0, ZM_ERR_ACCESS},
    };
    // Offset 4 is the low byte of xmin.
    cases[1].file[4] = 5;  // xmin 5 > xmax 0
    // The file is padded with zeros, so a byte is present where the palette marker belongs but it
    // holds no marker.
    cases[4].file.resize(128 + 2 + 769, 0);
    cases[5].file.insert(cases[5].file.end(), {0xC5, 1});
    for (const Case& c : cases) {
        std::string path = zmtest::workPath("pcx_damaged.pcx");
        zmtest::writeFile(path, c.file);
        int error = 0;
        zmFile* file = zmFileOpen(path.c_str(), &error);
        ASSERT_NE(file, nullptr) << c.name;
        int width, height, mode, type;
        error = zmFileReadImageInfo(file, 0, &width, &height, &mode, &type);
        EXPECT_EQ(error, c.infoError) << c.name;
        // Data is read only when the header succeeded, into a buffer of three bytes per pixel.
        if (error == ZM_ERR_NONE) {
            Bytes data(size_t(width) * height * 3);
            EXPECT_EQ(zmFileReadImageData(file, data.data(), 1, 0), c.dataError) << c.name;
        }
        zmFileClose(file);
    }
}

TEST(PcxWrite, ResolutionAndOriginRoundTrip)
{
    std::string path = zmtest::workPath("pcx_dpi.pcx");
    int error = 0;
    zmFile* file = zmFileNew(path.c_str(), "PCX", &error);
    ASSERT_NE(file, nullptr);
    const float x = 300, y = 118.11f;
    const uint16_t origin[2] = {4, 6};
    zmFileSetAttribute(file, "XResolution", ZM_FLOAT, 1, &x);
    zmFileSetAttribute(file, "YResolution", ZM_FLOAT, 1, &y);
    zmFileSetAttribute(file, "ResolutionUnit", ZM_BYTE, 4, "DPI");
    zmFileSetAttribute(file, "XScreen", ZM_USHORT, 1, &origin[0]);
    zmFileSetAttribute(file, "YScreen", ZM_USHORT, 1, &origin[1]);
    Bytes data(6, 1);
    ASSERT_EQ(zmFileWriteImageInfo(file, 3, 2, ZM_GRAY, ZM_BYTE), ZM_ERR_NONE);
    ASSERT_EQ(zmFileWriteImageData(file, data.data()), ZM_ERR_NONE);
    zmFileClose(file);
    Bytes bytes = zmtest::readFile(path);
    // Offsets 12 and 14 hold the resolution as little-endian 16-bit integers, so 118.11 is stored
    // as 118.
    EXPECT_EQ(bytes[12] | bytes[13] << 8, 300);
    EXPECT_EQ(bytes[14] | bytes[15] << 8, 118);
    // The XScreen origin becomes xmin, so xmax at offset 8 is 4 + 3 - 1 = 6.
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 4 + 3 - 1);

    file = zmFileOpen(path.c_str(), &error);
    ASSERT_NE(file, nullptr);
    int width, height, mode, type;
    ASSERT_EQ(zmFileReadImageInfo(file, 0, &width, &height, &mode, &type), ZM_ERR_NONE);
    EXPECT_EQ(width, 3);
    int count = 0;
    const float* xr = static_cast<const float*>(zmFileGetAttribute(file, "XResolution", &type, &count));
    ASSERT_NE(xr, nullptr);
    EXPECT_EQ(*xr, 300.0f);
    const uint16_t* xs = static_cast<const uint16_t*>(zmFileGetAttribute(file, "XScreen", &type, &count));
    ASSERT_NE(xs, nullptr);
    // The origin comes back from xmin as the XScreen attribute.
    EXPECT_EQ(*xs, 4);
    EXPECT_STREQ(static_cast<const char*>(zmFileGetAttribute(file, "ResolutionUnit", &type, &count)), "DPI");
    zmFileClose(file);

    // Mapped images can be written with RLE, YCbCr cannot be written at all, and compressions
    // other than NONE and RLE are refused with their own code.
    EXPECT_EQ(zmFormatCanWriteImage("PCX", "RLE", ZM_MAP, ZM_BYTE), ZM_ERR_NONE);
    EXPECT_EQ(zmFormatCanWriteImage("PCX", "NONE", ZM_YCBCR, ZM_BYTE), ZM_ERR_DATA);
    EXPECT_EQ(zmFormatCanWriteImage("PCX", "DEFLATE", ZM_RGB, ZM_BYTE), ZM_ERR_COMPRESS);
}

}  // namespace
