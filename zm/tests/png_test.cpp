// PNG driver: every colour type and bit depth (plain and Adam7) from
// pnmtopng decoded as pngtopam decodes it, the ancillary chunks read and
// written, files written here checked by pngcheck, pngtopam, PIL and
// ImageMagick, and damaged or refused input.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "codec_test_util.h"
#include "zm/zm.h"
#include "zm/zm_format.h"
#include "zm_test_util.h"

namespace {

using codectest::Pnm;
using codectest::Raw;
using zmtest::Bytes;
using zmtest::quote;
using zmtest::workPath;

// Tests zm's PNG driver against netpbm, pngcheck, PIL and ImageMagick. sources() builds the shared
// PNM inputs once. The read tests turn those inputs into PNG fixtures with pnmtopng pipes, check
// the IHDR with header(), and compare the driver's samples with pngtopam's output; oursAsPam()
// first puts the driver's samples in pngtopam's layout. putBe32, chunk and withChunks splice
// hand-made ancillary chunks in after IHDR, and textAttribute() and numbers() read attributes back
// once openInfo() has read the image info. The write tests go through writePng(), then check each
// file with the outside tools and by reading it back; the last test feeds truncated and corrupted
// files.
constexpr int kWidth = 37;  // odd, so packed rows end in part of a byte
constexpr int kHeight = 23;
// ImageMagick's converter, run by its absolute path, is used only for the 8-bit comparisons in
// PngWrite.CheckedByOtherTools.
const char* const kMagick = "/usr/bin/convert";

// Paths of the shared source images: the 8-bit RGB, grey and alpha PNMs, and their 16-bit
// counterparts made by write16().
struct Sources {
    std::string rgb, grey, alpha, rgb16, grey16, alpha16;
};

// A binary PNM of 16-bit samples that use all 16 bits (pnmtopng would
// store samples that fit in 8 bits as 8-bit ones).
void write16(const std::string& path, int depth, uint32_t seed)
{
    // Each sample takes two bytes, which binary PNM with maxval 65535 stores big-endian, so RGB
    // needs 37 * 23 * 3 * 2 = 5106 bytes; the seed makes each file's noise differ.
    const Bytes noise = zmtest::patternBytes(size_t(kWidth) * kHeight * depth * 2, seed);
    std::string out = std::string(depth == 3 ? "P6" : "P5") + "\n" + std::to_string(kWidth) + " " +
                      std::to_string(kHeight) + "\n65535\n";
    out.append(noise.begin(), noise.end());
    codectest::writeAtomically(path, Bytes(out.begin(), out.end()));
}

const Sources& sources()
{
    // A function-local static runs this once, on first call, so every test shares the same files.
    // The grey source is derived from the RGB one by ppmtopgm, so writeSourcePpm must come before
    // it.
    static const Sources s = [] {
        Sources out{workPath("png_src.ppm"), workPath("png_src.pgm"), workPath("png_alpha.pgm"),
                    workPath("png_src16.ppm"), workPath("png_src16.pgm"), workPath("png_alpha16.pgm")};
        write16(out.rgb16, 3, 1);
        write16(out.grey16, 1, 2);
        write16(out.alpha16, 1, 3);
        codectest::writeSourcePpm(out.rgb, kWidth, kHeight, 3);
        codectest::makeAtomically("ppmtopgm " + quote(out.rgb) + " > {out}", out.grey);
        // An alpha of many levels, so pnmtopng keeps an alpha channel.
        std::string pgm = "P5\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
        // (i * 11) & 0xFF steps 0, 11, 22, ... and wraps past 255 (pixel 24 gives 264 & 255 = 8),
        // so the alpha takes many distinct levels.
        for (int i = 0; i < kWidth * kHeight; ++i)
            pgm += char((i * 11) & 0xFF);
        codectest::writeAtomically(out.alpha, Bytes(pgm.begin(), pgm.end()));
        return out;
    }();
    return s;
}

// Colour type, bit depth and interlace method of a PNG file's IHDR.
void header(const std::string& path, int* colorType, int* bitDepth, int* interlace)
{
    const Bytes b = zmtest::readFile(path);
    // IHDR data starts at byte 16, after the 8-byte signature and the chunk's length and type, so
    // bit depth, colour type and interlace sit at 24, 25 and 28. Requiring more than 29 bytes
    // makes byte 28 exist. A failed assertion returns early and leaves the outputs as the caller
    // set them.
    ASSERT_GT(b.size(), 29u);
    *bitDepth = b[24];
    *colorType = b[25];
    *interlace = b[28];
}

// The file's samples as pngtopam gives them: per pixel grey or RGB, then
// alpha when the file has an alpha channel, at the file's maxval.
std::vector<int> oursAsPam(const Raw& raw, int pamDepth, int maxval)
{
    // The low byte of colorMode is the colour space; ZM_ALPHA is tested apart from it and, when
    // set, alpha is the last of each pixel's depth samples.
    const int space = raw.colorMode & 0xFF;
    const bool alpha = raw.colorMode & ZM_ALPHA;
    const int depth = zmColorModeDepth(raw.colorMode);
    std::vector<int> out;
    const size_t pixels = size_t(raw.width) * raw.height;
    for (size_t i = 0; i < pixels; ++i) {
        auto sample = [&](int c) -> int {
            const size_t at = i * depth + c;  // packed, top line first
            return raw.dataType == ZM_USHORT ? codectest::sample16(raw.data, at) : raw.data[at];
        };
        int rgb[3];
        // Palette and binary data hold indices, and the colour comes from raw.palette; for binary
        // images the caller must fill that palette with black and white, as
        // PngWrite.CheckedByOtherTools does.
        if (space == ZM_MAP || space == ZM_BINARY) {
            unsigned char r, g, b;
            zmColorDecode(&r, &g, &b, raw.palette[sample(0)]);
            rgb[0] = r, rgb[1] = g, rgb[2] = b;
        } else if (space == ZM_GRAY) {
            rgb[0] = rgb[1] = rgb[2] = sample(0);
        } else {
            for (int c = 0; c < 3; ++c)
                rgb[c] = sample(c);
        }
        // Bytes span 0..255 whatever the file's depth; shorts are as stored.
        auto scaled = [&](int v) { return raw.dataType == ZM_USHORT ? v : v * maxval / 255; };
        // pngtopam's PAM depth decides the layout: 1 grey, 2 grey plus alpha, 3 RGB, 4 RGBA. For
        // depths 1 and 2 only the first colour, the grey, is kept.
        const int colours = pamDepth <= 2 ? 1 : 3;
        for (int c = 0; c < colours; ++c)
            out.push_back(scaled(rgb[c]));
        // When the reference has an alpha plane but the driver's data has none, each pixel is
        // counted as fully opaque at maxval.
        if (pamDepth == 2 || pamDepth == 4)
            out.push_back(alpha ? scaled(sample(depth - 1)) : maxval);
    }
    return out;
}

// One read fixture: a name for traces and file names, the netpbm pipe that makes it, and the IHDR
// colour type and bit depth that pipe must produce.
struct PngCase {
    const char* name;
    const char* command;  // netpbm pipe; %s = rgb, grey, alpha sources
    int colorType;
    int bitDepth;
};

// Every colour type at every bit depth, plain and interlaced, reads as
// pngtopam reads it.
TEST(PngRead, EveryTypeAndDepthLikePngtopam)
{
    // Colour types follow PNG's numbering: 0 grey, 2 RGB, 3 palette, 4 grey plus alpha, 6 RGBA.
    // Lower-case placeholders name the 8-bit sources and upper-case ones the 16-bit sources.
    // pnmdepth lowers the grey maxval to 3 or 15 so that pnmtopng picks 2 or 4 bits, and the
    // colour count given to pnmquant sets the palette depth.
    const PngCase cases[] = {
        {"grey1", "pgmtopbm -threshold {g} | pnmtopng", 0, 1},
        {"grey2", "pnmdepth 3 {g} | pnmtopng", 0, 2},
        {"grey4", "pnmdepth 15 {g} | pnmtopng", 0, 4},
        {"grey8", "pnmtopng {g}", 0, 8},
        {"grey16", "pnmtopng {G}", 0, 16},
        {"rgb8", "pnmtopng {c}", 2, 8},
        {"rgb16", "pnmtopng {C}", 2, 16},
        {"palette1", "pnmquant 2 {c} 2>/dev/null | pnmtopng", 3, 1},
        {"palette2", "pnmquant 4 {c} 2>/dev/null | pnmtopng", 3, 2},
        {"palette4", "pnmquant 16 {c} 2>/dev/null | pnmtopng", 3, 4},
        {"palette8", "pnmquant 200 {c} 2>/dev/null | pnmtopng", 3, 8},
        {"greyalpha8", "pnmtopng -alpha={a} {g}", 4, 8},
        {"greyalpha16", "pnmtopng -alpha={A} {G}", 4, 16},
        {"rgba8", "pnmtopng -alpha={a} {c}", 6, 8},
        {"rgba16", "pnmtopng -alpha={A} {C}", 6, 16},
    };
    // Every case is built and checked twice: first plain, with interlace 0, then Adam7, with 1,
    // the value its IHDR must then carry.
    for (int interlace = 0; interlace < 2; ++interlace) {
        for (const PngCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (interlace ? " interlaced" : ""));
            std::string command = c.command;
            for (auto [key, value] : {std::pair<std::string, std::string>{"{c}", sources().rgb},
                                      {"{g}", sources().grey},
                                      {"{a}", sources().alpha},
                                      {"{C}", sources().rgb16},
                                      {"{G}", sources().grey16},
                                      {"{A}", sources().alpha16}}) {
                // Replaces every occurrence of the placeholder with the path, quoted for the
                // shell.
                for (size_t at; (at = command.find(key)) != std::string::npos;)
                    command.replace(at, key.size(), quote(value));
            }
            // The -interlace switch goes to the last pnmtopng of the pipe.
            if (interlace)
                command.replace(command.rfind("pnmtopng") + 8, 0, " -interlace");
            // Interlaced fixtures get an "_i" suffix, so both variants of each case stay on disk
            // side by side.
            const std::string path = workPath(std::string("fixture_") + c.name + (interlace ? "_i" : "") + ".png");
            // The parentheses group the whole pipe, so one redirection sends its final output to
            // the fixture path.
            ASSERT_EQ(zmtest::runTool("( " + command + " ) > " + quote(path)), 0);
            int colorType = -1, bitDepth = -1, method = -1;
            header(path, &colorType, &bitDepth, &method);
            ASSERT_EQ(colorType, c.colorType);
            ASSERT_EQ(bitDepth, c.bitDepth);
            ASSERT_EQ(method, interlace);
            Pnm reference;
            // -alphapam makes pngtopam emit a single PAM that includes the alpha plane; its depth
            // and maxval then steer oursAsPam().
            ASSERT_TRUE(codectest::toolPnm("pngtopam -alphapam " + quote(path), &reference));
            Raw raw = codectest::readRaw(path);
            ASSERT_EQ(raw.error, ZM_ERR_NONE);
            // Files of 1 to 8 bits decode to bytes; only 16-bit files come back as unsigned
            // shorts.
            EXPECT_EQ(raw.dataType, bitDepth == 16 ? ZM_USHORT : ZM_BYTE);
            if (colorType == 3) {  // kept with its palette at every depth
                EXPECT_EQ(raw.colorMode & 0xFF, ZM_MAP);
            }
            // The central check: every sample of every pixel, in pngtopam's layout and at its
            // maxval.
            EXPECT_EQ(oursAsPam(raw, reference.depth, reference.maxval), reference.samples);
            int count = 0;
            // A fresh handle reads image 0's info and then looks for the Interlaced attribute,
            // which must exist exactly when the file is Adam7.
            zmFile* file = zmFileOpen(path.c_str(), nullptr);
            ASSERT_NE(file, nullptr);
            int w, h, mode, type;
            ASSERT_EQ(zmFileReadImageInfo(file, 0, &w, &h, &mode, &type), ZM_ERR_NONE);
            EXPECT_EQ(zmFileGetAttribute(file, "Interlaced", nullptr, &count) != nullptr, interlace == 1);
            zmFileClose(file);
        }
    }
}

// A two-colour palette that is not black and white reaches the caller in
// its colours.
TEST(PngRead, OneBitPaletteKeepsItsColours)
{
    const std::string path = workPath("redblue.png");
    // Four pixels in just two colours, red and blue, so pnmtopng stores a 1-bit palette; the
    // decoded RGB must keep those colours rather than turn into black and white.
    std::string ppm = "P3\n4 1\n255\n255 0 0  0 0 255  0 0 255  255 0 0\n";
    zmtest::writeFile(workPath("redblue.ppm"), ppm);
    ASSERT_EQ(zmtest::runTool("pnmtopng " + quote(workPath("redblue.ppm")) + " > " + quote(path)), 0);
    int colorType, bitDepth, method;
    header(path, &colorType, &bitDepth, &method);
    ASSERT_EQ(colorType, 3);
    ASSERT_EQ(bitDepth, 1);
    zmtest::RgbPicture picture;
    ASSERT_EQ(zmtest::zmDecodeRgb(path, &picture), ZM_ERR_NONE);
    EXPECT_EQ(picture.rgb, (Bytes{255, 0, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0}));
}

// ---- Chunks ----

void putBe32(Bytes* b, uint32_t v)
{
    // Most significant byte first, the order in which PNG stores every integer.
    for (int i = 3; i >= 0; --i)
        b->push_back((unsigned char)(v >> (8 * i)));
}

// Builds a whole chunk: a 4-byte big-endian length of the data alone, the type, the data, then
// zlib's CRC-32 over type and data together. For example, chunk("sRGB", {1}) is 4 + 4 + 1 + 4 = 13
// bytes.
Bytes chunk(const std::string& type, const Bytes& data)
{
    Bytes out;
    putBe32(&out, uint32_t(data.size()));
    Bytes body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    putBe32(&out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
    return out;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Inserts chunks right after IHDR.
Bytes withChunks(const Bytes& png, const std::vector<Bytes>& chunks)
{
    // 33 bytes are the 8-byte signature plus IHDR's 25 (4 length, 4 type, 13 data, 4 CRC), so the
    // new chunks follow IHDR and come before whatever the source had next.
    Bytes out(png.begin(), png.begin() + 33);
    for (const Bytes& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

std::string textAttribute(zmFile* file, const char* name)
{
    int type = -1, count = 0;
    const char* data = static_cast<const char*>(zmFileGetAttribute(file, name, &type, &count));
    if (!data || type != ZM_BYTE || count < 1 || data[count - 1] != 0)
        return "<none>";
    return std::string(data, size_t(count - 1));
}

std::vector<double> numbers(zmFile* file, const char* name)
{
    int type = -1, count = 0;
    const void* data = zmFileGetAttribute(file, name, &type, &count);
    std::vector<double> out;
    // Widens float, 32-bit int and byte arrays to double; any other type, or a missing attribute,
    // gives an empty vector.
    for (int i = 0; data && i < count; ++i) {
        if (type == ZM_FLOAT)
            out.push_back(static_cast<const float*>(data)[i]);
        else if (type == ZM_INT)
            out.push_back(static_cast<const int32_t*>(data)[i]);
        else if (type == ZM_BYTE)
            out.push_back(static_cast<const unsigned char*>(data)[i]);
    }
    return out;
}

// Opens the file and reads image 0's info; if that fails, the handle is closed and nullptr
// returned, so callers need only one ASSERT_NE. Every caller checks attributes only after this
// step.
zmFile* openInfo(const std::string& path)
{
    zmFile* file = zmFileOpen(path.c_str(), nullptr);
    int w, h, mode, type;
    if (file && zmFileReadImageInfo(file, 0, &w, &h, &mode, &type) != ZM_ERR_NONE) {
        zmFileClose(file);
        return nullptr;
    }
    return file;
}

// Chunks written by hand into a pnmtopng file, pCAL parameters longer than
// any fixed buffer among them.
TEST(PngRead, AncillaryChunks)
{
    const std::string base = workPath("chunks_base.png");
    ASSERT_EQ(zmtest::runTool("pnmtopng " + quote(sources().rgb) + " > " + quote(base)), 0);
    // pHYs: 3937 and 7874 pixels per unit, with unit 1 meaning the metre; the driver reports them
    // per centimetre, as 39.37 and 78.74 with unit DPC.
    Bytes phys;
    putBe32(&phys, 3937);
    putBe32(&phys, 7874);
    phys.push_back(1);
    // oFFs uses the same numbers as the pHYs densities, so each axis converts to exactly 100 cm:
    // 3937 / 39.37 and 7874 / 78.74.
    Bytes offs;
    putBe32(&offs, 3937);
    putBe32(&offs, 7874);
    offs.push_back(0);  // pixels
    Bytes gama;
    // gAMA stores gamma times 100000, so 45455 reads back as 0.45455.
    putBe32(&gama, 45455);
    Bytes chrm;
    // cHRM holds white x and y, then red, green and blue x and y, each times 100000; the sixth
    // value, green y = 60000, is the 0.6 checked below at index 3 of the primaries.
    for (uint32_t v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u})
        putBe32(&chrm, v);
    const std::string longParam(9000, '1');  // 4 x 9000 bytes when joined
    // pCAL: the name and a nul, two big-endian limits X0 = 0 and X1 = 65535, the equation type and
    // parameter count, then the units and parameters. Each of these ends in a nul except the last,
    // which runs to the chunk's end.
    Bytes pcal = text("Height");
    pcal.push_back(0);
    putBe32(&pcal, 0);
    putBe32(&pcal, 65535);
    pcal.push_back(3);  // hyperbolic: four parameters
    pcal.push_back(4);
    const std::string zero(1, '\0');
    // The units "m" come first, then four parameters; the driver joins the parameters with a
    // newline after each, as checked below.
    for (const std::string& s : {"m" + zero, longParam + zero, "-2.5e3" + zero, longParam + zero, longParam}) {
        Bytes b = text(s);
        pcal.insert(pcal.end(), b.begin(), b.end());
    }
    // sCAL: unit 1 for metres, then the x and y scales as text with a nul between them; the
    // explicit length 8 (4 + 4) keeps the embedded nul.
    Bytes scal = {1};
    for (char c : std::string("0.5\0" "2E-1", 8))
        scal.push_back((unsigned char)c);
    // tIME: a two-byte big-endian year, then month, day, hour, minute and second; it reads back as
    // DateTimeModified in the text form checked below.
    Bytes time = {0x07, 0xE8, 2, 29, 13, 14, 15};
    // The keyword, a nul and the text take 13 + 1 + 9 = 23 bytes; the driver maps this keyword to
    // DateTime.
    Bytes creation = text(std::string("Creation Time\0" "yesterday", 23));
    Bytes ztxtText(2000, 'z');
    // compressBound sizes the buffer, and compress2 at level 9 then shrinks packedSize to the
    // stream's real length, which is all that gets copied.
    uLongf packedSize = compressBound(uLong(ztxtText.size()));
    Bytes packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, ztxtText.data(), uLong(ztxtText.size()), 9), Z_OK);
    // The keyword, its nul and compression method 0, nine bytes in all, come before the zlib
    // stream.
    Bytes ztxt = text(std::string("Comment\0\0", 9));
    ztxt.insert(ztxt.end(), packed.begin(), packed.begin() + std::ptrdiff_t(packedSize));
    const Bytes file = withChunks(zmtest::readFile(base),
                                  {chunk("gAMA", gama), chunk("cHRM", chrm), chunk("sRGB", {1}),
                                   chunk("pHYs", phys), chunk("oFFs", offs), chunk("pCAL", pcal),
                                   chunk("sCAL", scal), chunk("tIME", time), chunk("tEXt", creation),
                                   chunk("zTXt", ztxt)});
    const std::string path = workPath("chunks.png");
    zmtest::writeFile(path, file);
    std::string out;
    // pngcheck must accept the spliced file, which shows the chunk layouts and CRCs are valid
    // before the driver is judged.
    ASSERT_EQ(zmtest::runTool("pngcheck " + quote(path), &out), 0) << out;

    zmFile* f = openInfo(path);
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(numbers(f, "Gamma")[0], 0.45455, 1e-5);
    // Exact equality holds because both sides are the same float widened to double, the driver
    // storing densities as ZM_FLOAT.
    EXPECT_EQ(numbers(f, "XResolution"), (std::vector<double>{39.37f}));
    EXPECT_EQ(numbers(f, "YResolution"), (std::vector<double>{78.74f}));
    EXPECT_EQ(textAttribute(f, "ResolutionUnit"), "DPC");
    // Pixel offsets with a metre pHYs: centimetres.
    EXPECT_NEAR(numbers(f, "XPosition")[0], 100, 1e-3);
    EXPECT_NEAR(numbers(f, "YPosition")[0], 100, 1e-3);
    EXPECT_EQ(numbers(f, "sRGBIntent"), (std::vector<double>{1}));
    ASSERT_EQ(numbers(f, "WhitePoint").size(), 2u);
    EXPECT_NEAR(numbers(f, "PrimaryChromaticities")[3], 0.6, 1e-6);
    EXPECT_EQ(textAttribute(f, "CalibrationName"), "Height");
    EXPECT_EQ(numbers(f, "CalibrationLimits"), (std::vector<double>{0, 65535}));
    EXPECT_EQ(numbers(f, "CalibrationEquation"), (std::vector<double>{3}));
    EXPECT_EQ(textAttribute(f, "CalibrationUnits"), "m");
    // Each parameter, the last one included, is followed by a newline, and none of the
    // 9000-character ones is cut short.
    EXPECT_EQ(textAttribute(f, "CalibrationParam"),
              longParam + "\n-2.5e3\n" + longParam + "\n" + longParam + "\n");
    EXPECT_EQ(textAttribute(f, "ScaleUnit"), "meters");
    EXPECT_NEAR(numbers(f, "XScale")[0], 0.5, 1e-6);
    EXPECT_NEAR(numbers(f, "YScale")[0], 0.2, 1e-6);
    EXPECT_EQ(textAttribute(f, "DateTimeModified"), "29 Feb 2024 13:14:15 +0000");
    EXPECT_EQ(textAttribute(f, "DateTime"), "yesterday");
    EXPECT_EQ(textAttribute(f, "Comment"), std::string(2000, 'z'));
    zmFileClose(f);

    // sRGB intent 0 sets nothing; oFFs in pixels without pHYs stays pixels,
    // and a zero offset on one axis sets neither position.
    Bytes offsZero;
    // An x offset of 12, a y offset of 0, in pixels.
    putBe32(&offsZero, 12);
    putBe32(&offsZero, 0);
    offsZero.push_back(0);
    const std::string path2 = workPath("chunks2.png");
    // This file reuses the pixel oFFs from above (3937, 7874) and has no pHYs, so XPosition stays
    // at 3937 pixels.
    zmtest::writeFile(path2, withChunks(zmtest::readFile(base), {chunk("sRGB", {0}), chunk("oFFs", offs)}));
    f = openInfo(path2);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(zmFileGetAttribute(f, "sRGBIntent", nullptr, nullptr), nullptr);
    EXPECT_EQ(numbers(f, "XPosition"), (std::vector<double>{3937}));
    zmFileClose(f);
    // The same path is rewritten with only the oFFs whose y offset is zero.
    zmtest::writeFile(path2, withChunks(zmtest::readFile(base), {chunk("oFFs", offsZero)}));
    f = openInfo(path2);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(zmFileGetAttribute(f, "XPosition", nullptr, nullptr), nullptr);
    zmFileClose(f);
}

// ---- Writing ----

// Writes data of the given mode and type (packed, top line first).
int writePng(const std::string& path, int colorMode, int dataType, const void* data,
             void (*attributes)(zmFile*) = nullptr, const uint32_t* palette = nullptr, int paletteCount = 0)
{
    // The palette and attributes are set before zmFileWriteImageInfo, and the image goes in a
    // single zmFileWriteImageData call. Once the file exists it is closed on every path. The
    // function returns the code of the first failing step, or zmFileNew's own code when creation
    // fails.
    int error = -1;
    zmFile* file = zmFileNew(path.c_str(), "PNG", &error);
    if (!file)
        return error;
    if (palette)
        zmFileSetPalette(file, palette, paletteCount);
    if (attributes)
        attributes(file);
    error = zmFileWriteImageInfo(file, kWidth, kHeight, colorMode, dataType);
    if (error == ZM_ERR_NONE)
        error = zmFileWriteImageData(file, const_cast<void*>(data));
    zmFileClose(file);
    return error;
}

// An attribute callback for writePng that asks for Adam7 output by setting Interlaced to the int
// 1.
void interlaced(zmFile* file)
{
    const int one = 1;
    zmFileSetAttribute(file, "Interlaced", ZM_INT, 1, &one);
}

// Every kind the driver writes passes pngcheck and reads in pngtopam as
// written; the 8-bit ones read alike in PIL and ImageMagick.
TEST(PngWrite, CheckedByOtherTools)
{
    struct Case {
        const char* name;
        int colorMode;
        int dataType;
        bool interlace;
    } cases[] = {
        {"grey8", ZM_GRAY, ZM_BYTE, false},
        {"grey16", ZM_GRAY, ZM_USHORT, true},
        {"binary", ZM_BINARY, ZM_BYTE, false},
        {"map", ZM_MAP, ZM_BYTE, true},
        {"rgb8", ZM_RGB | ZM_PACKED, ZM_BYTE, false},
        {"rgb16", ZM_RGB | ZM_PACKED, ZM_USHORT, false},
        {"rgba8", ZM_RGB | ZM_ALPHA | ZM_PACKED, ZM_BYTE, true},
        {"greyalpha16", ZM_GRAY | ZM_ALPHA | ZM_PACKED, ZM_USHORT, false},
    };
    // Only the first 100 entries are filled and used, since map data is reduced modulo 100 below.
    uint32_t palette[zmPaletteMax];
    for (int i = 0; i < 100; ++i)
        palette[i] = zmColorEncode(i * 2, 255 - i, (i * 37) & 0xFF);
    std::vector<std::string> pilPaths;  // decoded by PIL in one run at the end
    std::vector<zmtest::RgbPicture> pilExpected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int depth = zmColorModeDepth(c.colorMode);
        const size_t count = size_t(kWidth) * kHeight * depth;
        // Pattern bytes fill every sample, and zmDataTypeSize doubles the length for ZM_USHORT.
        // Binary data is then masked to 0 or 1, and map data reduced to 0..99, so every value is a
        // valid index.
        Bytes data = zmtest::patternBytes(count * zmDataTypeSize(c.dataType), 5);
        const int space = c.colorMode & 0xFF;
        for (size_t i = 0; i < count && (space == ZM_BINARY || space == ZM_MAP); ++i)
            data[i] = (unsigned char)(space == ZM_BINARY ? data[i] & 1 : data[i] % 100);
        const std::string path = workPath(std::string("write_") + c.name + ".png");
        ASSERT_EQ(writePng(path, c.colorMode | ZM_TOPDOWN, c.dataType, data.data(), c.interlace ? interlaced : nullptr,
                           space == ZM_MAP ? palette : nullptr, 100),
                  ZM_ERR_NONE);
        std::string out;
        EXPECT_EQ(zmtest::runTool("pngcheck -v " + quote(path), &out), 0) << out;
        // Besides a zero exit status, the verbose output must contain pngcheck's all-clear line.
        EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
        Pnm reference;
        ASSERT_TRUE(codectest::toolPnm("pngtopam -alphapam " + quote(path), &reference));
        // Describes the data just written as a Raw, so oursAsPam() can lay it out the way pngtopam
        // reads the file back.
        Raw written;
        written.width = kWidth;
        written.height = kHeight;
        written.colorMode = c.colorMode;
        written.dataType = c.dataType;
        written.data = data;
        if (space == ZM_BINARY) {
            written.palette[0] = 0;
            written.palette[1] = 0xFFFFFF;
        }
        // For map images the whole palette is copied from index 0. For every other image the size
        // is zero and nothing is copied, so binary images keep the black-and-white pair set above.
        std::memcpy(written.palette + (space == ZM_MAP ? 0 : 2), palette, space == ZM_MAP ? sizeof palette : 0);
        EXPECT_EQ(oursAsPam(written, reference.depth, reference.maxval), reference.samples);
        Raw back = codectest::readRaw(path);
        ASSERT_EQ(back.error, ZM_ERR_NONE);
        // Reading the file back must give exactly the bytes that were written, 16-bit samples
        // included.
        EXPECT_EQ(back.data, data);
        // Only 8-bit images without alpha go to ImageMagick and PIL, which compare three 8-bit
        // samples per pixel with the driver's RGB decoding.
        if (c.dataType == ZM_BYTE && !(c.colorMode & ZM_ALPHA)) {
            zmtest::RgbPicture ours;
            Pnm magick;
            ASSERT_TRUE(codectest::toolPnm(std::string(kMagick) + " " + quote(path) + " -depth 8 ppm:-", &magick));
            ASSERT_EQ(zmtest::zmDecodeRgb(path, &ours), ZM_ERR_NONE);
            EXPECT_EQ(std::vector<int>(ours.rgb.begin(), ours.rgb.end()), magick.samples);
            pilPaths.push_back(path);
            pilExpected.push_back(ours);
        }
    }
    std::vector<zmtest::RgbPicture> pil;
    // A single PIL run decodes every collected path in order, so pil[i] lines up with
    // pilExpected[i] and pilPaths[i].
    ASSERT_TRUE(codectest::pilDecodeMany(pilPaths, &pil));
    for (size_t i = 0; i < pil.size(); ++i)
        EXPECT_EQ(pil[i].rgb, pilExpected[i].rgb) << pilPaths[i];
}

// Stores the text as a byte array whose count includes the terminating nul, the form
// textAttribute() expects when reading back.
void setText(zmFile* file, const char* name, const std::string& value)
{
    zmFileSetAttribute(file, name, ZM_BYTE, int(value.size()) + 1, value.c_str());
}

// Sets each attribute that the writer turns into a chunk; AncillaryChunksWrittenAndReadBack checks
// that each chunk appears and how its value reads back.
void allChunks(zmFile* file)
{
    const float gamma = 0.45455f;
    zmFileSetAttribute(file, "Gamma", ZM_FLOAT, 1, &gamma);
    const float x = 300, y = 150;
    zmFileSetAttribute(file, "XResolution", ZM_FLOAT, 1, &x);
    zmFileSetAttribute(file, "YResolution", ZM_FLOAT, 1, &y);
    setText(file, "ResolutionUnit", "DPI");
    const float px = 2, py = 0.5f;  // inches
    zmFileSetAttribute(file, "XPosition", ZM_FLOAT, 1, &px);
    zmFileSetAttribute(file, "YPosition", ZM_FLOAT, 1, &py);
    const int intent = 2;
    zmFileSetAttribute(file, "sRGBIntent", ZM_INT, 1, &intent);
    const float white[2] = {0.3127f, 0.329f};
    const float primaries[6] = {0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f};
    zmFileSetAttribute(file, "WhitePoint", ZM_FLOAT, 2, white);
    zmFileSetAttribute(file, "PrimaryChromaticities", ZM_FLOAT, 6, primaries);
    setText(file, "CalibrationName", "Temperature");
    const int limits[2] = {0, 255};
    zmFileSetAttribute(file, "CalibrationLimits", ZM_INT, 2, limits);
    const unsigned char equation = 0;
    zmFileSetAttribute(file, "CalibrationEquation", ZM_BYTE, 1, &equation);
    setText(file, "CalibrationUnits", "K");
    // Parameters longer than a hundred characters stay whole.
    setText(file, "CalibrationParam", "-40.5\n" + std::string(150, '3') + "\n");
    // A palette index, as GIF files keep it.
    const unsigned char index = 2;
    zmFileSetAttribute(file, "TransparencyIndex", ZM_BYTE, 1, &index);
    setText(file, "Author", "Somebody");
    setText(file, "Comment", std::string(1200, 'c'));
    // The writer replaces this with the time of writing, so the read-back check expects something
    // other than this text.
    setText(file, "DateTimeModified", "any text");
    setText(file, "DateTime", "yesterday");
    const float sx = 0.25f, sy = 0.125f;
    zmFileSetAttribute(file, "XScale", ZM_FLOAT, 1, &sx);
    zmFileSetAttribute(file, "YScale", ZM_FLOAT, 1, &sy);
    setText(file, "ScaleUnit", "meters");
}

TEST(PngWrite, AncillaryChunksWrittenAndReadBack)
{
    // Eight palette colours, with indices cycling 0..7, so every index is valid and
    // TransparencyIndex 2 falls inside the palette.
    uint32_t palette[8];
    for (int i = 0; i < 8; ++i)
        palette[i] = zmColorEncode(i * 30, i * 20, i * 10);
    Bytes data(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (unsigned char)(i % 8);
    const std::string path = workPath("write_chunks.png");
    ASSERT_EQ(writePng(path, ZM_MAP | ZM_TOPDOWN, ZM_BYTE, data.data(), allChunks, palette, 8), ZM_ERR_NONE);
    std::string out;
    EXPECT_EQ(zmtest::runTool("pngcheck -v " + quote(path), &out), 0) << out;
    for (const char* name : {"gAMA", "pHYs", "oFFs", "sRGB", "cHRM", "pCAL", "tRNS", "tEXt", "zTXt", "tIME", "sCAL"})
        EXPECT_NE(out.find(std::string("chunk ") + name), std::string::npos) << name << "\n" << out;
    // 300 dpi is 300 / 0.0254 = 11811 pixels per metre, and 150 dpi gives 5905, both stored in
    // pHYs as whole numbers.
    EXPECT_NE(out.find("11811x5905 pixels/meter"), std::string::npos) << out;  // 300 and 150 dpi
    EXPECT_NE(out.find("tRNS at"), std::string::npos);
    // Making index 2 transparent needs tRNS entries for indices 0, 1 and 2, hence three; the
    // attribute's name must not leak into a text chunk.
    EXPECT_NE(out.find("3 transparency entries"), std::string::npos) << out;
    EXPECT_EQ(out.find("TransparencyIndex"), std::string::npos) << out;
    // PIL sees palette entry 2 transparent and the others opaque.
    ASSERT_EQ(zmtest::runPython("import sys\nfrom PIL import Image\n"
                                "print(Image.open(sys.argv[1]).info['transparency'])\n",
                                {path}, &out),
              0);
    EXPECT_EQ(out, "2\n");

    zmFile* f = openInfo(path);
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(numbers(f, "Gamma")[0], 0.45455, 1e-5);
    EXPECT_EQ(textAttribute(f, "ResolutionUnit"), "DPC");
    // 118.11 is 11811 pixels per metre divided by 100; the unit reads back as DPC although DPI was
    // written.
    EXPECT_NEAR(numbers(f, "XResolution")[0], 118.11, 1e-3);
    EXPECT_NEAR(numbers(f, "XPosition")[0], 5.08, 1e-3);  // 2 inches in cm
    EXPECT_EQ(numbers(f, "sRGBIntent"), (std::vector<double>{2}));
    EXPECT_EQ(textAttribute(f, "CalibrationParam"), "-40.5\n" + std::string(150, '3') + "\n");
    EXPECT_EQ(numbers(f, "TransparencyIndex"), (std::vector<double>{2}));
    EXPECT_EQ(textAttribute(f, "Author"), "Somebody");
    EXPECT_EQ(textAttribute(f, "Comment"), std::string(1200, 'c'));
    EXPECT_EQ(textAttribute(f, "DateTime"), "yesterday");
    EXPECT_NE(textAttribute(f, "DateTimeModified"), "any text");  // the time of writing
    EXPECT_EQ(textAttribute(f, "ScaleUnit"), "meters");
    zmFileClose(f);
}

// An alpha table read from one file is written as a table, never as text;
// pCAL goes only with all its attributes valid.
TEST(PngWrite, TransparencyTablesAndIncompleteCalibration)
{
    // Every pixel uses index 1; the four alphas give one tRNS entry per palette colour.
    uint32_t palette[4] = {0, 0xFF0000, 0x00FF00, 0x0000FF};
    Bytes data(size_t(kWidth) * kHeight, 1);
    const std::string path = workPath("write_alpha_table.png");
    auto attributes = [](zmFile* file) {
        const unsigned char table[4] = {255, 128, 64, 0};
        // Four bytes of TransparencyIndex form a whole alpha table rather than a single index.
        zmFileSetAttribute(file, "TransparencyIndex", ZM_BYTE, 4, table);
        setText(file, "CalibrationName", "Incomplete");  // no limits, units, ...
    };
    ASSERT_EQ(writePng(path, ZM_MAP | ZM_TOPDOWN, ZM_BYTE, data.data(), attributes, palette, 4), ZM_ERR_NONE);
    std::string out;
    EXPECT_EQ(zmtest::runTool("pngcheck -v " + quote(path), &out), 0) << out;
    // No tEXt chunk at all: neither the table nor the lone CalibrationName may fall back to text.
    EXPECT_EQ(out.find("tEXt"), std::string::npos) << out;
    EXPECT_EQ(out.find("pCAL"), std::string::npos) << out;
    zmFile* f = openInfo(path);
    ASSERT_NE(f, nullptr);
    // The same four alpha values must come back, in palette order.
    EXPECT_EQ(numbers(f, "TransparencyIndex"), (std::vector<double>{255, 128, 64, 0}));
    zmFileClose(f);

    // A bad parameter (not a number) leaves pCAL out, and the write succeeds.
    auto badParam = [](zmFile* file) {
        setText(file, "CalibrationName", "Bad");
        const int limits[2] = {0, 1};
        zmFileSetAttribute(file, "CalibrationLimits", ZM_INT, 2, limits);
        const unsigned char equation = 0;
        zmFileSetAttribute(file, "CalibrationEquation", ZM_BYTE, 1, &equation);
        setText(file, "CalibrationUnits", "m");
        setText(file, "CalibrationParam", "1\nabc\n");
    };
    // The same path is rewritten; the write returns ZM_ERR_NONE even though pCAL is dropped.
    ASSERT_EQ(writePng(path, ZM_MAP | ZM_TOPDOWN, ZM_BYTE, data.data(), badParam, palette, 4), ZM_ERR_NONE);
    EXPECT_EQ(zmtest::runTool("pngcheck -v " + quote(path), &out), 0) << out;
    EXPECT_EQ(out.find("pCAL"), std::string::npos) << out;
}

TEST(PngWrite, RefusedModes)
{
    // Arguments are the format, a compression name (nullptr for the default), a colour mode and a
    // data type. CMYK and float samples are refused as data errors, and LZW as a compression
    // error.
    EXPECT_EQ(zmFormatCanWriteImage("PNG", nullptr, ZM_CMYK, ZM_BYTE), ZM_ERR_DATA);
    EXPECT_EQ(zmFormatCanWriteImage("PNG", nullptr, ZM_RGB, ZM_FLOAT), ZM_ERR_DATA);
    EXPECT_EQ(zmFormatCanWriteImage("PNG", "LZW", ZM_RGB, ZM_BYTE), ZM_ERR_COMPRESS);
    EXPECT_EQ(zmFormatCanWriteImage("PNG", "DEFLATE", ZM_GRAY, ZM_USHORT), ZM_ERR_NONE);
    // Palette with alpha passes CanWrite; libpng refuses the header.
    Bytes data(size_t(kWidth) * kHeight * 2);
    uint32_t palette[2] = {0, 0xFFFFFF};
    // The mode passes zmFormatCanWriteImage, so the refusal only shows up as ZM_ERR_ACCESS from
    // the write.
    EXPECT_EQ(writePng(workPath("mapalpha.png"), ZM_MAP | ZM_ALPHA | ZM_TOPDOWN, ZM_BYTE, data.data(), nullptr,
                       palette, 2),
              ZM_ERR_ACCESS);
}

TEST(PngRead, DamagedFiles)
{
    const std::string good = workPath("damage_base.png");
    ASSERT_EQ(zmtest::runTool("pnmtopng " + quote(sources().rgb) + " > " + quote(good)), 0);
    const Bytes bytes = zmtest::readFile(good);
    int error = -1;
    // An empty file is refused at open, and the reason comes back through error.
    zmtest::writeFile(workPath("empty.png"), Bytes());
    EXPECT_EQ(zmFileOpen(workPath("empty.png").c_str(), &error), nullptr);
    EXPECT_EQ(error, ZM_ERR_ACCESS);

    struct Case {
        const char* name;
        Bytes data;
        int error;
    } cases[] = {
        {"cut_idat", Bytes(bytes.begin(), bytes.end() - 40), ZM_ERR_ACCESS},
        {"cut_header", Bytes(bytes.begin(), bytes.begin() + 20), ZM_ERR_ACCESS},
        {"bad_crc", bytes, ZM_ERR_ACCESS},
        {"zero_width", bytes, ZM_ERR_ACCESS},
        {"no_plte", Bytes(), ZM_ERR_ACCESS},
        // A text chunk claiming a gigabyte: refused without allocating it.
        {"huge_text", Bytes(), ZM_ERR_ACCESS},
    };
    // IEND fills the last 12 bytes and the final chunk's CRC the 4 before them, so size - 30 lies
    // 14 bytes before the end of that chunk's data, and flipping bits there breaks its CRC.
    cases[2].data[bytes.size() - 30] ^= 0x55;  // inside the IDAT data
    // Bytes 16..19 are IHDR's width.
    cases[3].data[16] = cases[3].data[17] = cases[3].data[18] = cases[3].data[19] = 0;
    // A palette type without PLTE.
    Bytes noPlte(bytes.begin(), bytes.begin() + 33);
    noPlte[25] = 3;
    // The CRC is recomputed over IHDR's type and data (bytes 12..28, 17 bytes) and stored
    // big-endian at 29..32, so the missing PLTE is the only fault.
    const uint32_t crc = uint32_t(crc32(0, noPlte.data() + 12, 17));
    for (int i = 0; i < 4; ++i)
        noPlte[29 + i] = (unsigned char)(crc >> (24 - 8 * i));
    noPlte.insert(noPlte.end(), bytes.begin() + 33, bytes.end());
    cases[4].data = noPlte;
    Bytes huge(bytes.begin(), bytes.begin() + 33);
    Bytes hugeText = chunk("tEXt", text(std::string("Comment\0short", 13)));
    hugeText[0] = 0x45;  // length 0x4500000D
    huge.insert(huge.end(), hugeText.begin(), hugeText.end());
    // The original chunks follow, so the claimed length runs far past the end of the file.
    huge.insert(huge.end(), bytes.begin() + 33, bytes.end());
    cases[5].data = huge;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = workPath(std::string("damaged_") + c.name + ".png");
        zmtest::writeFile(path, c.data);
        // Every damaged file must fail to read; readRaw passes on the driver's error code.
        Raw raw = codectest::readRaw(path);
        EXPECT_NE(raw.error, ZM_ERR_NONE);
    }
}

}  // namespace
