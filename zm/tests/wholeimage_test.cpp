// Whole-image interface: the four calls the application uses on real
// files, checked against PIL and netpbm, and the resizing maths against
// SciPy's bilinear interpolation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

#include "zm/zm_format.h"
#include "zm/zm_wholeimage.h"
#include "codec_test_util.h"
#include "zm_test_util.h"

namespace {

using zmtest::Bytes;

// Random pictures written by PIL in the formats their extensions name, in
// the PIL modes given (name, mode, name, mode...), in one run of Python.
void pilPictures(const std::vector<std::string>& namesAndModes, int width, int height)
{
    static const char* code =
        "import sys\n"
        "from PIL import Image\n"
        "import random\n"
        "random.seed(7)\n"
        "w, h = int(sys.argv[1]), int(sys.argv[2])\n"
        "data = bytearray(random.getrandbits(8) for _ in range(w * h * 3))\n"
        "data[:w * 3] = b'\\xff' * (w * 3)\n"  // a white top line
        "data[-w * 3:] = bytes(w * 3)\n"        // a black bottom line
        "im = Image.frombytes('RGB', (w, h), bytes(data))\n"
        "for name, mode in zip(sys.argv[3::2], sys.argv[4::2]):\n"
        "    im.convert(mode).save(name)\n";
    std::vector<std::string> args = {std::to_string(width), std::to_string(height)};
    for (size_t i = 0; i < namesAndModes.size(); ++i)
        args.push_back(i % 2 ? namesAndModes[i] : zmtest::workPath(namesAndModes[i]));
    EXPECT_EQ(zmtest::runPython(code, args), 0);
}

std::string pilPicture(const std::string& name, const char* mode, int width, int height)
{
    pilPictures({name, mode}, width, height);
    return zmtest::workPath(name);
}

TEST(WholeImage, LoadRgbMatchesPil)
{
    struct Case {
        const char* name;
        const char* mode;
        int type;
        int paletteCount;  // -1: left untouched
    };
    const Case cases[] = {
        {"colour.ppm", "RGB", 0, -1},
        {"grey.pgm", "L", 1, 256},
        {"bits.pbm", "1", 1, 2},
    };
    pilPictures({"colour.ppm", "RGB", "grey.pgm", "L", "bits.pbm", "1"}, 37, 21);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = zmtest::workPath(c.name);
        int width = 0, height = 0, type = -1, colors = -1;
        ASSERT_EQ(zmImageInfo(path.c_str(), &width, &height, &type, &colors), ZM_ERR_NONE);
        EXPECT_EQ(width, 37);
        EXPECT_EQ(height, 21);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(colors, c.paletteCount);
        zmtest::RgbPicture ours, theirs;
        ASSERT_EQ(zmtest::zmDecodeRgb(path, &ours), ZM_ERR_NONE);
        ASSERT_TRUE(zmtest::pilDecodeRgb(path, &theirs));
        EXPECT_EQ(zmtest::firstDifference(ours, theirs), -1);
        // Line 0 of the planes is the bottom line: black here, white on top.
        EXPECT_EQ(ours.rgb.front(), 255);
        EXPECT_EQ(ours.rgb.back(), 0);
    }
}

// A grey picture of `levels` distinct levels, none on the identity ramp but
// the last, as a binary PGM for the tools to turn into palette files.
std::string greyLevelsPgm(int levels, int width, int height)
{
    std::string text = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int k = (x * 7 + y * 3) % levels;
            text += char(levels == 2 ? 128 + 127 * k : 255 - k * (levels == 256 ? 1 : 218 / (levels - 1)));
        }
    const std::string path = zmtest::workPath("levels" + std::to_string(levels) + ".pgm");
    zmtest::writeFile(path, text);
    return path;
}

// Palette pictures whose palette is all grey but may be shorter than 256
// entries: the indices become grey levels, so the reported palette must
// cover every level and the colours must be the file's.
TEST(WholeImage, GreyPalettesOfAnyLength)
{
    // netpbm writes GIFs of 2, 16, 64 and 256 entries and BMPs of 4 and 8
    // bits; ImageMagick turns each GIF into GIF, PNG, TIFF and BMP palette
    // files (BMP: 1, 4, then 8 bits run-length coded). Starting from a
    // palette spares ImageMagick its slow colour reduction; each start costs,
    // so the tools run in one shell and PIL once.
    const int width = 33, height = 17;
    std::string commands = "true";
    for (int levels : {2, 16, 64, 256}) {
        const std::string n = std::to_string(levels), in = zmtest::quote(greyLevelsPgm(levels, width, height));
        const std::string gif = zmtest::quote(zmtest::workPath("netpbm" + n + ".gif"));
        const std::string out = zmtest::workPath("im" + n);
        commands += " && ppmtogif " + in + " > " + gif + " && convert " + gif + " -type Palette -write GIF:" +
                    zmtest::quote(out + ".gif") + " -write PNG8:" + zmtest::quote(out + ".png") +
                    " -write TIFF:" + zmtest::quote(out + ".tif") + " BMP3:" + zmtest::quote(out + ".bmp");
    }
    auto netpbm = [](const char* tool, int levels, const char* name) {
        const std::string in = zmtest::workPath("levels" + std::to_string(levels) + ".pgm");
        return std::string(" && ") + tool + " " + zmtest::quote(in) + " > " + zmtest::quote(zmtest::workPath(name));
    };
    commands += netpbm("ppmtobmp -bpp 4", 2, "netpbm4_2.bmp") + netpbm("ppmtobmp -bpp 4", 16, "netpbm4_16.bmp") +
                netpbm("ppmtobmp -bpp 8", 64, "netpbm8_64.bmp");
    ASSERT_EQ(zmtest::runTool(commands + " 2>/dev/null"), 0);

    struct Case {
        const char* name;
        const char* oracle;  // netpbm reader writing PNM, or null for PIL
    };
    const Case cases[] = {
        {"im2.gif", "giftopnm"},    {"im16.gif", "giftopnm"},   {"im64.gif", "giftopnm"},
        {"im256.gif", "giftopnm"},  {"netpbm2.gif", "giftopnm"}, {"netpbm16.gif", "giftopnm"},
        {"netpbm64.gif", "giftopnm"}, {"netpbm256.gif", "giftopnm"}, {"im2.png", "pngtopam"},
        {"im16.png", "pngtopam"},   {"im64.png", "pngtopam"},   {"im256.png", "pngtopam"},
        {"im2.tif", "tifftopnm"},   {"im16.tif", "tifftopnm"},  {"im64.tif", "tifftopnm"},
        {"im256.tif", "tifftopnm"}, {"im2.bmp", nullptr},       {"im16.bmp", nullptr},
        {"im64.bmp", nullptr},      {"im256.bmp", nullptr},     {"netpbm4_2.bmp", nullptr},
        {"netpbm4_16.bmp", nullptr}, {"netpbm8_64.bmp", nullptr},
    };
    std::vector<std::string> pilPaths;
    for (const Case& c : cases)
        if (!c.oracle)
            pilPaths.push_back(zmtest::workPath(c.name));
    std::vector<zmtest::RgbPicture> pilPictures;
    ASSERT_TRUE(codectest::pilDecodeMany(pilPaths, &pilPictures));
    size_t nextPil = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = zmtest::workPath(c.name);
        zmtest::RgbPicture theirs, ours;
        if (c.oracle) {
            codectest::Pnm pnm;
            ASSERT_TRUE(codectest::toolPnm(std::string(c.oracle) + " " + zmtest::quote(path) + " 2>/dev/null", &pnm));
            ASSERT_EQ(pnm.maxval, 255);
            theirs.width = pnm.width;
            theirs.height = pnm.height;
            for (size_t i = 0; i < pnm.samples.size(); i += size_t(pnm.depth))
                for (int k = 0; k < 3; ++k)
                    theirs.rgb.push_back((unsigned char)pnm.samples[i + (pnm.depth == 3 ? k : 0)]);
        } else {
            theirs = pilPictures[nextPil++];
        }
        ASSERT_EQ(zmtest::zmDecodeRgb(path, &ours), ZM_ERR_NONE);
        EXPECT_EQ(zmtest::firstDifference(ours, theirs), -1);

        int w = 0, h = 0, type = 0, colors = 0;
        ASSERT_EQ(zmImageInfo(path.c_str(), &w, &h, &type, &colors), ZM_ERR_NONE);
        ASSERT_EQ(type, 1);
        Bytes index(size_t(w) * h);
        uint32_t palette[zmPaletteMax];
        ASSERT_EQ(zmLoadImageMap(path.c_str(), index.data(), palette), ZM_ERR_NONE);
        const int highest = *std::max_element(index.begin(), index.end());
        EXPECT_LT(highest, colors);
    }
}

TEST(WholeImage, PlanesInOneBlockOrApart)
{
    std::string path = pilPicture("block.ppm", "RGB", 9, 4);
    const size_t count = 9 * 4;
    Bytes block(count * 3);
    ASSERT_EQ(zmLoadImageRgb(path.c_str(), block.data(), block.data() + count, block.data() + 2 * count), ZM_ERR_NONE);
    // Planes in another order go through a temporary block; same pictures.
    Bytes red(count), green(count), blue(count);
    ASSERT_EQ(zmLoadImageRgb(path.c_str(), red.data(), green.data(), blue.data()), ZM_ERR_NONE);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + count), red);
    EXPECT_EQ(Bytes(block.begin() + count, block.begin() + 2 * count), green);
    EXPECT_EQ(Bytes(block.begin() + 2 * count, block.end()), blue);
    Bytes swapped(count * 3);
    ASSERT_EQ(zmLoadImageRgb(path.c_str(), swapped.data() + 2 * count, swapped.data() + count, swapped.data()),
              ZM_ERR_NONE);
    EXPECT_EQ(Bytes(swapped.begin(), swapped.begin() + count), blue);
}

TEST(WholeImage, Errors)
{
    std::string junk = zmtest::workPath("junk.dat");
    zmtest::writeFile(junk, Bytes(600, 0xEE));
    struct Case {
        const char* what;
        std::string path;
        int error;
    };
    const Case cases[] = {
        {"missing file", zmtest::workPath("missing.ppm"), ZM_ERR_OPEN},
        {"no driver takes it", junk, ZM_ERR_FORMAT},
    };
    unsigned char plane[16];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int w, h, t, n;
        EXPECT_EQ(zmImageInfo(c.path.c_str(), &w, &h, &t, &n), c.error);
        EXPECT_EQ(zmLoadImageRgb(c.path.c_str(), plane, plane, plane), c.error);
    }
    EXPECT_EQ(zmSaveImageRgb(2, 2, 9, plane, plane, plane, zmtest::workPath("x.out").c_str()), ZM_ERR_FORMAT);
    EXPECT_EQ(zmSaveImageRgb(2, 2, -1, plane, plane, plane, zmtest::workPath("x.out").c_str()), ZM_ERR_FORMAT);
}

// A noisy picture in every format PIL writes and the library reads, each
// file cut in the middle of its pixels: an error, never a picture made up.
TEST(WholeImage, PicturesCutShortAreErrors)
{
    static const char* code =
        "import sys, random\n"
        "from PIL import Image\n"
        "random.seed(3)\n"
        "im = Image.frombytes('RGB', (96, 64), bytes(random.getrandbits(8) for _ in range(96 * 64 * 3)))\n"
        "for name, mode, options in zip(sys.argv[1::3], sys.argv[2::3], sys.argv[3::3]):\n"
        "    im.convert(mode).save(name, **eval(options))\n";
    struct Case {
        const char* name;
        const char* mode;
        const char* options;  // PIL's save options
    };
    const Case cases[] = {
        {"baseline.jpg", "RGB", "{}"},
        {"progressive.jpg", "RGB", "{'progressive': True}"},
        {"grey.jpg", "L", "{}"},
        {"colour.png", "RGB", "{}"},
        {"palette.png", "P", "{}"},
        {"plain.tif", "RGB", "{}"},
        {"lzw.tif", "RGB", "{'compression': 'tiff_lzw'}"},
        {"deflate.tif", "RGB", "{'compression': 'tiff_adobe_deflate'}"},
        {"packbits.tif", "RGB", "{'compression': 'packbits'}"},
        {"colour.bmp", "RGB", "{}"},
        {"palette.gif", "P", "{}"},
        {"colour.pcx", "RGB", "{}"},
        {"colour.tga", "RGB", "{}"},
        {"colour.sgi", "RGB", "{}"},
        {"colour.ppm", "RGB", "{}"},
    };
    std::vector<std::string> args;
    for (const Case& c : cases)
        args.insert(args.end(), {zmtest::workPath(c.name), c.mode, c.options});
    ASSERT_EQ(zmtest::runPython(code, args), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = zmtest::workPath(c.name);
        const Bytes file = zmtest::readFile(path);
        for (int tenths : {5, 9}) {
            const std::string cut = zmtest::workPath(std::to_string(tenths) + "_" + c.name);
            zmtest::writeFile(cut, Bytes(file.begin(), file.begin() + std::ptrdiff_t(file.size() * tenths / 10)));
            zmtest::RgbPicture picture;
            EXPECT_NE(zmtest::zmDecodeRgb(cut, &picture), ZM_ERR_NONE) << tenths << " tenths kept";
        }
    }
}

void putBig32(Bytes* b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b->push_back((unsigned char)(v >> shift));
}

void putLittle32(Bytes* b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        (*b)[at + size_t(i)] = (unsigned char)(v >> (8 * i));
}

void pngChunk(Bytes* png, const char* type, const Bytes& data)
{
    putBig32(png, uint32_t(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png->insert(png->end(), typed.begin(), typed.end());
    putBig32(png, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

// An RGB PNG whose header says width x height, with one compressed row of
// zeros for data.
Bytes pngClaiming(uint32_t width, uint32_t height)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putBig32(&header, width);
    putBig32(&header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    pngChunk(&png, "IHDR", header);
    Bytes row(16, 0), packed(64);
    uLongf size = packed.size();
    compress(packed.data(), &size, row.data(), row.size());
    packed.resize(size);
    pngChunk(&png, "IDAT", packed);
    pngChunk(&png, "IEND", {});
    return png;
}

// A 24-bit BMP whose header says width x height, with `pixels` bytes of data.
Bytes bmpClaiming(uint32_t width, uint32_t height, uint32_t compression, Bytes pixels)
{
    Bytes bmp(54, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    putLittle32(&bmp, 10, 54);
    putLittle32(&bmp, 14, 40);
    putLittle32(&bmp, 18, width);
    putLittle32(&bmp, 22, height);
    bmp[26] = 1;
    bmp[28] = compression ? 8 : 24;
    putLittle32(&bmp, 30, compression);
    if (compression) {  // a palette of 256 colours
        putLittle32(&bmp, 10, 54 + 1024);
        for (int i = 0; i < 256; ++i)
            bmp.insert(bmp.end(), {(unsigned char)i, 0, 0, 0});
    }
    bmp.insert(bmp.end(), pixels.begin(), pixels.end());
    putLittle32(&bmp, 2, uint32_t(bmp.size()));
    return bmp;
}

// A header claiming far more than its file can hold is refused by the
// information call, before a caller sizes planes from it; what the file
// could hold is still read.
TEST(WholeImage, SmallFilesClaimingHugePicturesAreRefusedAtOnce)
{
    struct Case {
        const char* name;
        Bytes file;
        int error;
    };
    const Case cases[] = {
        {"huge.png", pngClaiming(16384, 4096), ZM_ERR_ACCESS},
        {"huge.bmp", bmpClaiming(16384, 4096, 0, Bytes(64, 0)), ZM_ERR_ACCESS},
        {"one line short.bmp", bmpClaiming(5, 4, 0, Bytes(16 * 3 + 15, 0)), ZM_ERR_ACCESS},
        {"exactly whole.bmp", bmpClaiming(5, 4, 0, Bytes(16 * 4, 0)), ZM_ERR_NONE},
        // Run-length data may end the picture at once: black, but whole.
        {"huge run-length.bmp", bmpClaiming(16384, 4096, 1, {0, 1}), ZM_ERR_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = zmtest::workPath(c.name);
        zmtest::writeFile(path, c.file);
        int width, height, type, colors;
        EXPECT_EQ(zmImageInfo(path.c_str(), &width, &height, &type, &colors), c.error);
    }
    // The most a deflate stream can expand is near 1032 to 1: a black
    // picture compressed that far still loads.
    const std::string black = zmtest::workPath("black.png");
    ASSERT_EQ(zmtest::runPython("import sys\nfrom PIL import Image\n"
                                "Image.new('RGB', (3000, 2000)).save(sys.argv[1], compress_level=9)\n",
                                {black}),
              0);
    zmtest::RgbPicture picture;
    EXPECT_EQ(zmtest::zmDecodeRgb(black, &picture), ZM_ERR_NONE);
    EXPECT_GT(picture.rgb.size() / std::filesystem::file_size(black), 900u);
}

int stopAtHalf(const char*, int percent, int) { return percent >= 50; }

// A save that fails leaves no partial file behind; what it could not open
// stays as it was.
TEST(WholeImage, FailedSavesLeaveNoFile)
{
    const int width = 64, height = 64;
    Bytes planes = zmtest::patternBytes(size_t(width) * height * 3, 4);
    auto saveBmp = [&](const std::string& path) {
        return zmSaveImageRgb(width, height, ZM_FORMAT_BMP, planes.data(), planes.data() + width * height,
                              planes.data() + 2 * width * height, path.c_str());
    };
    const std::string kept = zmtest::workPath("kept.bmp"), keptText = "the user's file";
    zmtest::writeFile(kept, keptText);
    const std::string folder = zmtest::workPath("folder.bmp");
    std::filesystem::create_directories(folder);

    // GIF takes no RGB picture: refused after the file was created.
    const std::string gif = zmtest::workPath("refused.gif");
    EXPECT_EQ(zmSaveImageRgb(width, height, ZM_FORMAT_GIF | ZM_FORMAT_COMPRESSED, planes.data(),
                             planes.data() + width * height, planes.data() + 2 * width * height, gif.c_str()),
              ZM_ERR_DATA);
    EXPECT_FALSE(std::filesystem::exists(gif));
    uint32_t grey[2] = {0, 0xFFFFFF};
    EXPECT_EQ(zmSaveImageMap(width, height, ZM_FORMAT_JPEG | ZM_FORMAT_COMPRESSED, planes.data(), 2, grey, gif.c_str()),
              ZM_ERR_DATA);
    EXPECT_FALSE(std::filesystem::exists(gif));

    // Cancelled half way by the progress callback (its relay is installed
    // from the second save on).
    const std::string cancelled = zmtest::workPath("cancelled.bmp");
    zmRegisterImageCallback(reinterpret_cast<zmImageCallback>(stopAtHalf), 0, -1);
    saveBmp(cancelled);
    EXPECT_EQ(saveBmp(cancelled), ZM_ERR_COUNTER);
    zmRegisterImageCallback(nullptr, 0, -1);
    zmCounterSetCallback(nullptr, nullptr);
    EXPECT_FALSE(std::filesystem::exists(cancelled));

    // Nothing was written: an unknown format, a name that is a folder.
    EXPECT_EQ(zmSaveImageRgb(width, height, 9, planes.data(), planes.data(), planes.data(), kept.c_str()),
              ZM_ERR_FORMAT);
    EXPECT_EQ(zmtest::readFile(kept), Bytes(keptText.begin(), keptText.end()));
    EXPECT_EQ(saveBmp(folder), ZM_ERR_OPEN);
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    // A save that succeeds replaces the file.
    EXPECT_EQ(saveBmp(kept), ZM_ERR_NONE);
    EXPECT_GT(std::filesystem::file_size(kept), size_t(width) * height * 3);
}

// The application saves snapshots with code 0: an uncompressed 24-bit BMP
// whose first stored line is the bottom line of the planes.
TEST(WholeImage, SaveRgbAsBmp)
{
    zmFormat* bmp = zmFormatFind("BMP");
    if (!bmp)
        GTEST_SKIP() << "no BMP driver registered";
    delete bmp;
    const int width = 5, height = 3;
    const size_t count = width * height;
    Bytes red = zmtest::patternBytes(count, 1), green = zmtest::patternBytes(count, 2),
          blue = zmtest::patternBytes(count, 3);
    std::string path = zmtest::workPath("snapshot.bmp");
    ASSERT_EQ(zmSaveImageRgb(width, height, ZM_FORMAT_BMP, red.data(), green.data(), blue.data(), path.c_str()),
              ZM_ERR_NONE);
    Bytes file = zmtest::readFile(path);
    ASSERT_GT(file.size(), 54u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(file[28], 24);
    uint32_t offset;
    std::memcpy(&offset, file.data() + 10, 4);
    ASSERT_LT(offset + 2, file.size());
    EXPECT_EQ(file[offset], blue[0]);  // pixel (0, 0) of the bottom line, stored first, as BGR
    EXPECT_EQ(file[offset + 2], red[0]);
    zmtest::RgbPicture theirs;
    ASSERT_TRUE(zmtest::pilDecodeRgb(path, &theirs));
    ASSERT_EQ(theirs.width, width);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            size_t top = (size_t(y) * width + x) * 3, plane = size_t(height - 1 - y) * width + x;
            ASSERT_EQ(theirs.rgb[top], red[plane]);
            ASSERT_EQ(theirs.rgb[top + 1], green[plane]);
            ASSERT_EQ(theirs.rgb[top + 2], blue[plane]);
        }
}

TEST(WholeImage, ResizeBilinearEndPoints)
{
    struct Case {
        const char* what;
        int w, h;
        Bytes source;
        int W, H;
        Bytes expect;
    };
    const Case cases[] = {
        {"columns 0 and 255 to three", 2, 2, {0, 255, 0, 255}, 3, 2, {0, 127, 255, 0, 127, 255}},
        {"rows to three", 2, 2, {0, 0, 200, 200}, 2, 3, {0, 0, 100, 100, 200, 200}},
        {"same size is a copy", 3, 2, {1, 2, 3, 4, 5, 6}, 3, 2, {1, 2, 3, 4, 5, 6}},
        {"corners kept on shrinking", 4, 2, {10, 20, 30, 40, 50, 60, 70, 80}, 2, 2, {10, 40, 50, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(size_t(c.W * c.H), 0xAA);
        zmResizeBilinear(c.w, c.h, c.source.data(), c.W, c.H, out.data());
        EXPECT_EQ(out, c.expect);
    }
    // 256 to 128 columns of a ramp: column i comes from i x 255 / 127, so
    // the last column is the last source column (not 2 x 127 = 254).
    Bytes ramp(256 * 2);
    for (int x = 0; x < 256; ++x)
        ramp[size_t(x)] = ramp[size_t(256 + x)] = (unsigned char)x;
    Bytes out(128 * 2);
    zmResizeBilinear(256, 2, ramp.data(), 128, 2, out.data());
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(out[size_t(i)], int(std::floor(i * 255.0 / 127))) << i;

    Bytes nearest(2);
    const Bytes four = {5, 6, 7, 8};
    zmResizeNearest(4, 1, four.data(), 2, 1, nearest.data());
    EXPECT_EQ(nearest, (Bytes{5, 8}));
}

// 640 x 480 to 320 x 240 as the application does, against SciPy's linear
// interpolation at the same source positions (truncated to bytes; a value
// within rounding of a whole number may land one apart).
TEST(WholeImage, ResizeBilinearAgainstScipy)
{
    const int w = 640, h = 480, W = 320, H = 240;
    Bytes source = zmtest::patternBytes(size_t(w * h), 99);
    std::string in = zmtest::workPath("resize.raw"), expected = zmtest::workPath("resize.out");
    zmtest::writeFile(in, source);
    static const char* code =
        "import sys, numpy\n"
        "from scipy import ndimage\n"
        "w, h, W, H = 640, 480, 320, 240\n"
        "src = numpy.fromfile(sys.argv[1], dtype=numpy.uint8).reshape(h, w).astype(numpy.float64)\n"
        "ys = numpy.arange(H) * (h - 1) / (H - 1)\n"
        "xs = numpy.arange(W) * (w - 1) / (W - 1)\n"
        "yy, xx = numpy.meshgrid(ys, xs, indexing='ij')\n"
        "out = ndimage.map_coordinates(src, [yy, xx], order=1, mode='nearest')\n"
        "numpy.floor(out + 1e-9).astype(numpy.uint8).tofile(sys.argv[2])\n";
    ASSERT_EQ(zmtest::runPython(code, {in, expected}), 0);
    Bytes theirs = zmtest::readFile(expected);
    ASSERT_EQ(theirs.size(), size_t(W * H));
    Bytes ours(size_t(W * H));
    zmResizeBilinear(w, h, source.data(), W, H, ours.data());
    size_t exact = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        ASSERT_LE(std::abs(int(ours[i]) - int(theirs[i])), 1) << i;
        exact += ours[i] == theirs[i];
    }
    EXPECT_GT(exact, ours.size() * 99 / 100);
}

TEST(WholeImage, FormatCodesAndMaps)
{
    struct Case {
        const char* format;
        const char* compression;
        int code;
    };
    const Case cases[] = {{"GIF", "LZW", 0x102}, {"TIFF", "NONE", 3}, {"PNG", "DEFLATE", -1},
                          {"BMP", "NONE", 0},    {"TGA", "RLE", 0x108}, {"bmp", "NONE", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(zmFormatCodeFromName(c.format, c.compression), c.code) << c.format;
    int code = 0;
    std::string ppm = pilPicture("code.ppm", "RGB", 2, 2);
    EXPECT_EQ(zmFileFormat(ppm.c_str(), &code), ZM_ERR_FORMAT);  // PNM has no old code
    EXPECT_EQ(code, -1);

    // The index plane may be the red plane itself.
    const uint32_t palette[3] = {zmPackColor(10, 20, 30), zmPackColor(40, 50, 60), zmPackColor(70, 80, 90)};
    Bytes red = {0, 2, 1, 7}, green(4), blue(4);
    zmMapToRgb(red.data(), red.data(), green.data(), blue.data(), 4, palette, 3);
    EXPECT_EQ(red, (Bytes{10, 70, 40, 0}));  // entries past the count are black
    EXPECT_EQ(blue, (Bytes{30, 90, 60, 0}));
    unsigned char r, g, b;
    zmUnpackColor(&r, &g, &b, palette[1]);
    EXPECT_EQ(g, 50);
    EXPECT_EQ(zmIsIndexedColorSpace(ZM_GRAY | ZM_ALPHA), 1);
    EXPECT_EQ(zmIsIndexedColorSpace(ZM_CMYK), 0);
}

std::vector<int> progressSeen;
std::string descriptionSeen;

int onProgress(const char*, int percent, int)
{
    progressSeen.push_back(percent);
    return 0;
}

int onDescription(const char*, char* text)
{
    descriptionSeen = text ? text : "(none)";
    return 0;
}

TEST(WholeImage, Callbacks)
{
    std::string path = zmtest::workPath("described.pgm");
    zmtest::writeFile(path, std::string("P5\n#hello\n2 4\n255\n\x01\x02\x03\x04\x05\x06\x07\x08"));
    EXPECT_EQ(zmRegisterImageCallback(reinterpret_cast<zmImageCallback>(onProgress), 0, -1), 1);
    EXPECT_EQ(zmRegisterImageCallback(reinterpret_cast<zmImageCallback>(onDescription), 0, ZM_FORMAT_TIFF), 1);
    EXPECT_EQ(zmRegisterImageCallback(reinterpret_cast<zmImageCallback>(onDescription), 2, -1), 0);
    Bytes planes(8 * 3);
    // The relay is installed after the first file was opened: no progress yet.
    ASSERT_EQ(zmLoadImageRgb(path.c_str(), planes.data(), planes.data() + 8, planes.data() + 16), ZM_ERR_NONE);
    EXPECT_EQ(descriptionSeen, "hello\n");
    EXPECT_TRUE(progressSeen.empty());
    ASSERT_EQ(zmLoadImageRgb(path.c_str(), planes.data(), planes.data() + 8, planes.data() + 16), ZM_ERR_NONE);
    EXPECT_EQ(progressSeen, (std::vector<int>{25, 50, 75, 100}));
    zmRegisterImageCallback(nullptr, 0, -1);
    zmRegisterImageCallback(nullptr, 0, ZM_FORMAT_TIFF);
    zmCounterSetCallback(nullptr, nullptr);
}

}  // namespace
