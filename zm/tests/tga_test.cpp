// TGA driver: run-length coding, files of ImageMagick, netpbm and PIL decoded
// as those tools decode them, files written here read back by them, the
// extension area, colour maps and damaged headers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "raster_oracles.h"
#include "zm/formats/raster_rle.h"
#include "zm/zm.h"

namespace {

using namespace rasteroracle;

// Checks the encoder against packets worked by hand, then decodes a memory stream one line at a
// time. In a packet header the top bit marks a run and the low 7 bits hold the pixel count minus
// one. For example, 0x83 is a run of 4 three-byte pixels, and 0x01 is a raw packet of 2 pixels.
// The 130 equal bytes split into 0xFF, a run of 128, and 0x81, a run of 2, because one packet
// holds at most 128 pixels.
TEST(TgaRle, CodesAsTheFormatExpects)
{
    // One encoder case: the unpacked line, the bytes per pixel and the exact packet bytes
    // expected.
    struct Case {
        const char* name;
        Bytes line;
        int pixelSize;
        Bytes coded;
    } cases[] = {
        {"four equal pixels", {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}, 3, {0x83, 1, 2, 3}},
        {"literal then run", {5, 6, 7, 7}, 1, {0x01, 5, 6, 0x81, 7}},
        {"130 equal bytes", Bytes(130, 4), 1, {0xFF, 4, 0x81, 4}},
        {"single pixel", {9}, 1, {0x00, 9}},
    };
    for (const Case& c : cases) {
        // Pixels come from bytes divided by the pixel size, so "four equal pixels" gives 12 / 3 =
        // 4.
        const int pixels = int(c.line.size()) / c.pixelSize;
        // The buffer is sized for the worst case the encoder reports, then cut down to the length
        // that zmTgaRleEncodeLine returns.
        Bytes coded(static_cast<size_t>(zmTgaRleEncodedMax(pixels, c.pixelSize)));
        coded.resize(size_t(zmTgaRleEncodeLine(coded.data(), c.line.data(), pixels, c.pixelSize)));
        EXPECT_EQ(coded, c.coded) << c.name;
    }
    // A packet that runs past the width keeps only the pixels up to it.
    Bytes stream = {0x85, 7, 0x02, 1, 2, 3, 0x80, 9};
    // The memory module takes a pointer to this descriptor, cast to a file name, in place of a
    // path on disk.
    zmBinMemoryFileName name = {stream.data(), stream.size(), 0};
    // The memory module is current only for this one open. The previous module is restored right
    // after, so later opens in the process use whatever module was current before.
    int previous = zmBinFileSetCurrentModule(ZM_BINFILE_MEMORY);
    zmBinFile* file = zmBinFileOpen(reinterpret_cast<const char*>(&name));
    zmBinFileSetCurrentModule(previous);
    zmByteSource source;
    zmByteSourceInit(&source, file);
    Bytes line(4);
    // 0x85 is a run of 6 sevens, but the width is 4. The two extra sevens are dropped, not carried
    // into the next line, because the next call starts on the raw packet.
    ASSERT_TRUE(zmTgaRleDecodeLine(&source, line.data(), 4, 1));
    EXPECT_EQ(line, (Bytes{7, 7, 7, 7}));
    // 0x02 is a raw packet of three pixels (1, 2, 3). At width 2 only 1 and 2 land in the line.
    ASSERT_TRUE(zmTgaRleDecodeLine(&source, line.data(), 2, 1));
    EXPECT_EQ(line[0], 1);
    EXPECT_EQ(line[1], 2);
    ASSERT_TRUE(zmTgaRleDecodeLine(&source, line.data(), 1, 1));  // the raw packet's 3 was dropped
    // After the dropped 3, 0x80 is a run of one 9, so each line starts on a packet boundary.
    EXPECT_EQ(line[0], 9);
    zmBinFileClose(file);
}

// Runs a shell command with stdout sent to a file in the work directory and stderr discarded. A
// non-zero exit is reported, but the path is still returned, so the caller goes on to the decode.
std::string runTo(const std::string& command, const std::string& name)
{
    std::string path = zmtest::workPath(name);
    std::string line = command;
    line += " > ";
    line += zmtest::quote(path);
    line += " 2>/dev/null";
    EXPECT_EQ(zmtest::runTool(line), 0) << command;
    return path;
}

TEST(TgaRead, FilesOfOtherToolsDecodeAsTheToolDecodesThem)
{
    // The sources are a binary PPM, a binary PGM (magic '5') and the picture from
    // sourceIndexed(200), which feeds the palette cases.
    const std::string rgb = writePnm("tga_src.ppm", sourceRgb());
    const std::string gray = writePnm("tga_src.pgm", sourceGray(), '5');
    const std::string indexed = writePnm("tga_src200.ppm", sourceIndexed(200));
    const std::string q = zmtest::quote(rgb), g = zmtest::quote(gray), m = zmtest::quote(indexed);
    // Prefix for the netpbm alpha case: ImageMagick sets alpha to 50% and pipes a PAM to pamtotga,
    // so netpbm writes a 32-bit file from a picture that carries alpha.
    const std::string alphaPam = "convert " + q + " -alpha set -channel A -evaluate set 50% pam:- | ";
    struct Case {
        const char* name;
        std::string command;
        bool netpbm;  // else ImageMagick decodes it
    } cases[] = {
        {"magick type 2", "convert " + q + " -compress None tga:-", false},
        {"magick type 10", "convert " + q + " -compress RLE tga:-", false},
        {"magick type 1", "convert " + m + " -type Palette -compress None tga:-", false},
        {"magick type 9", "convert " + m + " -type Palette -compress RLE tga:-", false},
        {"magick type 3", "convert " + g + " -compress None tga:-", false},
        {"magick type 11", "convert " + g + " -compress RLE tga:-", false},
        {"magick 32 bits", "convert " + q + " -alpha set -channel A -evaluate set 50% tga:-", false},
        {"pamtotga type 2", "pamtotga -rgb -norle " + q, true},
        {"pamtotga type 10", "pamtotga -rgb " + q, true},
        {"pamtotga type 1", "pamtotga -cmap -norle " + m, true},
        {"pamtotga type 9", "pamtotga -cmap " + m, true},
        {"pamtotga type 3", "pamtotga -mono -norle " + g, true},
        {"pamtotga type 11", "pamtotga -mono " + g, true},
        {"pamtotga 32 bits", alphaPam + "pamtotga -rgb", true},
    };
    // The counter gives each case its own output file, so earlier fixtures stay on disk for
    // inspection.
    int i = 0;
    for (const Case& c : cases) {
        std::string path = runTo(c.command, std::string("tga_tool") + std::to_string(i++) + ".tga");
        RgbPicture oracle, actual;
        // The oracle is the same tool family that wrote the file: tgatoppm for pamtotga output,
        // ImageMagick for convert output.
        ASSERT_TRUE(c.netpbm ? netpbmDecode("tgatoppm", path, &oracle) : magickDecode(path, &oracle)) << c.name;
        ASSERT_EQ(zmtest::zmDecodeRgb(path, &actual), ZM_ERR_NONE) << c.name;
        expectSame(oracle, actual, c.name);
    }

    // 16-bit colour map entries: netpbm gives the 5-bit levels, read as x 8.
    std::string path = runTo("pamtotga -cmap16 " + m, "tga_cmap16.tga");
    std::string plain;
    RgbPicture unused, actual;
    // The plain text output is kept as well, because it holds the raw 5-bit levels. The decoded
    // picture is not used here.
    ASSERT_TRUE(netpbmDecode("tgatoppm", path, &unused, &plain));
    zmtest::PlainPnm levels;
    ASSERT_TRUE(zmtest::parsePlainPnm(plain, &levels));
    // A maximum of 31 shows that tgatoppm kept the 5-bit levels instead of scaling them. The
    // expected value is then level times 8, so 31 reads as 248, not 255.
    ASSERT_EQ(levels.maximum, 31);
    ASSERT_EQ(zmtest::zmDecodeRgb(path, &actual), ZM_ERR_NONE);
    // Sizes must agree before the loop indexes both vectors with the same k.
    ASSERT_EQ(actual.rgb.size(), levels.samples.size());
    for (size_t k = 0; k < levels.samples.size(); ++k)
        ASSERT_EQ(actual.rgb[k], levels.samples[k] * 8) << "sample " << k;

    // PIL: RGB, RGBA, palette and grey, raw and coded.
    static const char* code =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1])\n"
        "for rle in ('', 'tga_rle'):\n"
        "    for mode in ('RGB', 'RGBA', 'P', 'L'):\n"
        "        im.convert(mode).save(sys.argv[2] + mode + rle + '.tga', compression=rle or None)\n";
    // The script appends the mode and "tga_rle" or nothing to this prefix, for example
    // tga_pil_RGBtga_rle.tga.
    const std::string prefix = zmtest::workPath("tga_pil_");
    // PIL converts the indexed source into each of the four modes and saves each one raw and
    // RLE-coded, which makes eight files.
    ASSERT_EQ(runPython(code, {indexed, prefix}), 0);
    std::vector<std::string> paths;
    // The loops repeat the script's loop order, so paths[k] names the k-th file that PIL wrote.
    for (const char* rle : {"", "tga_rle"})
        for (const char* mode : {"RGB", "RGBA", "P", "L"})
            paths.push_back(prefix + mode + rle + ".tga");
    std::vector<RgbPicture> oracles;
    // One Python run decodes every file, and oracles[k] belongs to paths[k].
    ASSERT_TRUE(pilDecodeAll(paths, &oracles));
    for (size_t k = 0; k < paths.size(); ++k) {
        ASSERT_EQ(zmtest::zmDecodeRgb(paths[k], &actual), ZM_ERR_NONE) << paths[k];
        expectSame(oracles[k], actual, paths[k]);
    }
}

// A TGA file of 16-bit pixels (x, 5 bits red, green, blue), raw or coded.
Bytes sixteenBitFile(int width, int height, bool rle, const std::vector<uint16_t>& pixels)
{
    // The 18-byte header has no ID and no colour map, and uses image type 10 (RLE) or 2. Width and
    // height are written as low bytes only, so they stay under 256. The depth field is 15, and
    // descriptor 0x20 puts the first stored line at the top.
    Bytes b = {0, 0, (unsigned char)(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0, (unsigned char)width, 0,
               (unsigned char)height, 0, 15, 0x20};
    // Each pixel is stored as two bytes, low byte first.
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The header width - 1 makes each line one raw packet, so the width must not pass 128.
        // Width 32 gives header byte 31.
        if (rle && i % size_t(width) == 0)
            b.push_back((unsigned char)(width - 1));  // one raw packet per line
        b.push_back((unsigned char)(pixels[i] & 0xFF));
        b.push_back((unsigned char)(pixels[i] >> 8));
    }
    return b;
}

TEST(TgaRead, SixteenBitPixelsGiveFiveBitLevelsTimesEight)
{
    std::vector<uint16_t> pixels;
    // The low 15 bits vary with (i * 37) & 0x7FFF, and the top bit is set on every pixel, so the
    // levels match only if neither reader lets that bit reach the colour.
    for (int i = 0; i < 32 * 3; ++i)
        pixels.push_back(uint16_t((i * 37) & 0x7FFF) | 0x8000);
    // The same pixels are written raw and RLE-coded, and both are checked against netpbm's 5-bit
    // levels times 8.
    for (bool rle : {false, true}) {
        std::string path = zmtest::workPath(rle ? "tga_16_rle.tga" : "tga_16.tga");
        zmtest::writeFile(path, sixteenBitFile(32, 3, rle, pixels));
        std::string plain;
        RgbPicture unused, actual;
        ASSERT_TRUE(netpbmDecode("tgatoppm", path, &unused, &plain));
        zmtest::PlainPnm levels;
        ASSERT_TRUE(zmtest::parsePlainPnm(plain, &levels));
        ASSERT_EQ(levels.maximum, 31);
        ASSERT_EQ(zmtest::zmDecodeRgb(path, &actual), ZM_ERR_NONE);
        ASSERT_EQ(actual.rgb.size(), levels.samples.size());
        for (size_t k = 0; k < levels.samples.size(); ++k)
            ASSERT_EQ(actual.rgb[k], levels.samples[k] * 8) << "sample " << k << (rle ? " rle" : "");
    }
}

TEST(TgaWrite, FilesOpenIdenticallyInTheTools)
{
    std::vector<uint32_t> palette;
    Bytes indices;
    // The palette and index plane filled here are what planesOf and zmWrite use for the ZM_MAP
    // case.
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
    std::vector<std::string> paths;
    std::vector<const RgbPicture*> pictures;
    // Four modes, each written raw and RLE-coded, make eight files. Each file is checked by
    // tgatoppm, ImageMagick and this library right away, and by PIL in one batch at the end.
    for (const Case& c : cases)
        for (const char* compression : {"NONE", "RLE"}) {
            std::string what = std::string(c.name) + " " + compression;
            std::string path = zmtest::workPath(std::string("tga_out_") + c.name + compression + ".tga");
            // Converts the source picture to the plane layout of the mode. The map case takes the
            // saved indices.
            Bytes planes = planesOf(*c.picture, c.mode, &indices);
            // A palette is passed only for ZM_MAP, and the size always comes from kWidth and
            // kHeight.
            ASSERT_EQ(zmWrite(path, "TGA", compression, kWidth, kHeight, c.mode, ZM_BYTE, planes.data(),
                              c.mode == ZM_MAP ? &palette : nullptr),
                      ZM_ERR_NONE)
                << what;
            RgbPicture byNetpbm, byMagick, byZm;
            ASSERT_TRUE(netpbmDecode("tgatoppm", path, &byNetpbm)) << what;
            expectSame(*c.picture, byNetpbm, what + " (tgatoppm)");
            ASSERT_TRUE(magickDecode(path, &byMagick)) << what;
            expectSame(*c.picture, byMagick, what + " (ImageMagick)");
            ASSERT_EQ(zmtest::zmDecodeRgb(path, &byZm), ZM_ERR_NONE) << what;
            expectSame(*c.picture, byZm, what + " (read back)");
            paths.push_back(path);
            pictures.push_back(c.picture);
        }
    // PIL decodes all eight files in one run, and byPil[k] pairs with pictures[k].
    std::vector<RgbPicture> byPil;
    ASSERT_TRUE(pilDecodeAll(paths, &byPil));
    for (size_t k = 0; k < paths.size(); ++k)
        expectSame(*pictures[k], byPil[k], paths[k] + " (PIL)");
}

// Returns an attribute's value as text. Its type and count are fetched but not used.
const char* textAttribute(zmFile* file, const char* name)
{
    int type = 0, count = 0;
    return static_cast<const char*>(zmFileGetAttribute(file, name, &type, &count));
}

// Reads a 16-bit value stored low byte first at the given offset.
uint16_t le16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

TEST(TgaWrite, ExtensionAreaAndTitleRoundTrip)
{
    // Dates are local time: a zone far from the machine's shows the mistake.
    const char* savedZone = std::getenv("TZ");
    // The zone text is copied because setenv may change the storage that getenv's pointer refers
    // to.
    const std::string saved = savedZone ? savedZone : "";
    // In POSIX TZ syntax this is a zone named XYZ, 5 hours 30 minutes ahead of UTC. The half-hour
    // offset makes a UTC stamp differ from local time in both hour and minute.
    setenv("TZ", "XYZ-5:30", 1);
    // tzset makes localtime_r, mktime and ctime_r use the new zone.
    tzset();

    std::string path = zmtest::workPath("tga_ext.tga");
    int error = 0;
    zmFile* file = zmFileNew(path.c_str(), "TGA", &error);
    ASSERT_NE(file, nullptr);
    // The 300-character title is longer than the ID field, so the ID keeps only part of it. The
    // 200-character description fits whole.
    const std::string title(300, 'T'), description(200, 'd');
    const float gamma = 2.2f;
    // Each text count includes the terminating NUL, hence size() + 1.
    zmFileSetAttribute(file, "Title", ZM_BYTE, int(title.size()) + 1, title.c_str());
    zmFileSetAttribute(file, "Author", ZM_BYTE, 7, "Author");
    zmFileSetAttribute(file, "Description", ZM_BYTE, int(description.size()) + 1, description.c_str());
    zmFileSetAttribute(file, "JobName", ZM_BYTE, 4, "job");
    zmFileSetAttribute(file, "Software", ZM_BYTE, 3, "zm");
    // A value is given for DateTimeModified, but the checks below expect the moment of writing, so
    // the writer stamps its own time.
    zmFileSetAttribute(file, "DateTimeModified", ZM_BYTE, 2, "x");
    zmFileSetAttribute(file, "Gamma", ZM_FLOAT, 1, &gamma);
    Bytes data(6, 3);
    ASSERT_EQ(zmFileWriteImageInfo(file, 3, 2, ZM_GRAY, ZM_BYTE), ZM_ERR_NONE);
    // Taken just before the data is written, this time bounds the stamp that the checks below
    // compare within a minute and within two seconds.
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(zmFileWriteImageData(file, data.data()), ZM_ERR_NONE);
    zmFileClose(file);

    Bytes bytes = zmtest::readFile(path);
    // An ID length of 255 is the most one byte can hold, even though the title is 300 characters
    // long.
    EXPECT_EQ(bytes[0], 255);           // ID length
    // The ID starts after the 18-byte header. Its 255th byte is 0, so it holds 254 title
    // characters and a terminator.
    EXPECT_EQ(bytes[18 + 254], 0);      // the ID's last byte
    // The 26-byte footer ends the file, and the 495-byte extension area sits right before it.
    const size_t area = bytes.size() - 26 - 495;
    // The first field of the extension area is its own size.
    EXPECT_EQ(le16(bytes, area), 495);
    // The final 18 bytes are the signature and its NUL, so they read as a C string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[bytes.size() - 18])), "TRUEVISION-XFILE.");
    // Gamma is stored as a numerator and a denominator: 11 / 5 = 2.2.
    EXPECT_EQ(le16(bytes, area + 478), 11);  // 2.2 as 11 / 5
    EXPECT_EQ(le16(bytes, area + 480), 5);
    std::tm local;
    localtime_r(&before, &local);
    // The stamp starts at offset 367 of the area as six 16-bit fields: month, day, year, hour,
    // minute, second. +4 is the year.
    EXPECT_EQ(le16(bytes, area + 367 + 4), local.tm_year + 1900);
    // Hour and minute are compared as minutes of the day, with one minute of slack in case the
    // clock turned over between the two readings.
    EXPECT_NEAR(le16(bytes, area + 367 + 6) * 60 + le16(bytes, area + 367 + 8), local.tm_hour * 60 + local.tm_min, 1);

    file = zmFileOpen(path.c_str(), &error);
    ASSERT_NE(file, nullptr);
    int width, height, mode, type;
    ASSERT_EQ(zmFileReadImageInfo(file, 0, &width, &height, &mode, &type), ZM_ERR_NONE);
    // Reading the file back gives the 254 characters that fit in the ID.
    EXPECT_EQ(std::string(textAttribute(file, "Title")), title.substr(0, 254));
    EXPECT_STREQ(textAttribute(file, "Author"), "Author");
    EXPECT_EQ(std::string(textAttribute(file, "Description")), description);
    EXPECT_STREQ(textAttribute(file, "JobName"), "job");
    EXPECT_STREQ(textAttribute(file, "Software"), "zm");
    int count = 0;
    const float* readGamma = static_cast<const float*>(zmFileGetAttribute(file, "Gamma", &type, &count));
    ASSERT_NE(readGamma, nullptr);
    EXPECT_FLOAT_EQ(*readGamma, 2.2f);
    // The date reads back as the runtime's text of the same local time.
    std::tm written = {};
    // The stored stamp is rebuilt as a tm. Months there count from 0 and years from 1900.
    written.tm_mon = le16(bytes, area + 367) - 1;
    written.tm_mday = le16(bytes, area + 369);
    written.tm_year = le16(bytes, area + 371) - 1900;
    written.tm_hour = le16(bytes, area + 373);
    written.tm_min = le16(bytes, area + 375);
    written.tm_sec = le16(bytes, area + 377);
    // -1 lets mktime decide whether daylight time applies in the test zone.
    written.tm_isdst = -1;
    std::time_t when = std::mktime(&written);
    char expected[64];
    // ctime_r writes fixed-format text that ends in a newline. The next line strips it so the text
    // compares with the attribute.
    ctime_r(&when, expected);
    expected[std::strlen(expected) - 1] = 0;
    EXPECT_STREQ(textAttribute(file, "DateTimeModified"), expected);
    // The stamp, read as local time, must lie within two seconds of the time taken before writing.
    EXPECT_LE(std::abs(double(when - before)), 2.0);
    zmFileClose(file);

    // The caller's zone is restored, or TZ is unset if there was none, and tzset applies that to
    // later tests.
    if (savedZone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(TgaRead, ColourMapsHeadersAndFooters)
{
    // 300 map entries: 256 kept, the pixels follow the whole map.
    Bytes file = {0, 1, 1, 0, 0, 0x2C, 0x01, 24, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0};
    // Entries are stored blue, green, red, so entry i has blue i. An 8-bit index reaches only the
    // first 256 entries, and the reader must skip the other 44 entries (132 bytes) to find the
    // pixels.
    for (int i = 0; i < 300; ++i)
        file.insert(file.end(), {(unsigned char)i, 0, 0});
    // Pixel indices 255 and 1 give RGB (0, 0, 255) and (0, 0, 1).
    file.insert(file.end(), {255, 1});
    std::string path = zmtest::workPath("tga_map300.tga");
    zmtest::writeFile(path, file);
    RgbPicture picture;
    ASSERT_EQ(zmDecodeImage(path, 0, &picture), ZM_ERR_NONE);
    EXPECT_EQ(picture.rgb, (Bytes{0, 0, 255, 0, 0, 1}));

    // A true-colour image passes over its colour map; a top-down
    // descriptor puts the first stored line at the top; a footer whose
    // extension offset is 0 names no extension area.
    file = {0, 1, 2, 0, 0, 2, 0, 24, 0, 0, 0, 0, 1, 0, 2, 0, 24, 0x20, 9, 9, 9, 9, 9, 9, 3, 2, 1, 6, 5, 4};
    // These are the footer's extension-area and developer-directory offsets, both 0.
    file.insert(file.end(), 8, 0);
    const char footer[] = "TRUEVISION-XFILE.";
    // sizeof includes the NUL, so the signature adds 18 bytes and the footer is the full 26.
    file.insert(file.end(), footer, footer + sizeof footer);
    path = zmtest::workPath("tga_truecolour_map.tga");
    zmtest::writeFile(path, file);
    ASSERT_EQ(zmDecodeImage(path, 0, &picture), ZM_ERR_NONE);
    EXPECT_EQ(picture.rgb, (Bytes{1, 2, 3, 4, 5, 6}));

    // A non-zero openError means the open must fail with that code. Otherwise the open must
    // succeed and reading image 0's info must return infoError.
    struct Case {
        const char* name;
        Bytes file;
        int openError;
        int infoError;
    } cases[] = {
        {"mapped type without map", {0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0, 0}, ZM_ERR_FORMAT, 0},
        {"map type 2", {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 0}, ZM_ERR_FORMAT, 0},
        {"grey of 16 bits", {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 16, 0, 0, 0}, 0, ZM_ERR_DATA},
        {"map entries of 8 bits", {0, 1, 1, 0, 0, 1, 0, 8, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0, 0, 0}, 0, ZM_ERR_DATA},
        {"truncated map", {0, 1, 1, 0, 0, 9, 0, 24, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0, 0}, 0, ZM_ERR_ACCESS},
        {"truncated header", {0, 0, 2, 0, 0}, 0, ZM_ERR_ACCESS},
    };
    for (const Case& c : cases) {
        // Every case overwrites the same file.
        path = zmtest::workPath("tga_damaged.tga");
        zmtest::writeFile(path, c.file);
        int error = 0;
        zmFile* f = zmFileOpen(path.c_str(), &error);
        if (c.openError) {
            EXPECT_EQ(f, nullptr) << c.name;
            EXPECT_EQ(error, c.openError) << c.name;
            // If the open succeeded against expectation, the handle is still closed before moving
            // on.
            if (f)
                zmFileClose(f);
            continue;
        }
        ASSERT_NE(f, nullptr) << c.name;
        int width, height, mode, type;
        EXPECT_EQ(zmFileReadImageInfo(f, 0, &width, &height, &mode, &type), c.infoError) << c.name;
        zmFileClose(f);
    }
    // The write query accepts RLE for RGB bytes, refuses a Lab picture as a data error and refuses
    // LZW as a compression error.
    EXPECT_EQ(zmFormatCanWriteImage("TGA", "RLE", ZM_RGB, ZM_BYTE), ZM_ERR_NONE);
    EXPECT_EQ(zmFormatCanWriteImage("TGA", "RLE", ZM_LAB, ZM_BYTE), ZM_ERR_DATA);
    EXPECT_EQ(zmFormatCanWriteImage("TGA", "LZW", ZM_RGB, ZM_BYTE), ZM_ERR_COMPRESS);
}

}  // namespace
