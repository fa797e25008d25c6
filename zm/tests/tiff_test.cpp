// TIFF driver: files from tiffcp, ImageMagick and netpbm in every codec and
// layout decoded as tiff2rgba (or PIL, or ImageMagick for 16-bit samples)
// decodes them, files written here checked by tiffinfo, PIL and
// ImageMagick, layouts made with libtiff itself, and refused input.
#include <gtest/gtest.h>

#include <tiffio.h>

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
using zmtest::RgbPicture;
using zmtest::workPath;

constexpr int kWidth = 45;  // odd and not a multiple of the tile sizes
constexpr int kHeight = 37;
// This full path is used for ImageMagick, while every other tool is found on the PATH.
const char* const kMagick = "/usr/bin/convert";

std::string source()
{
    // The static lambda runs once per process. It writes the PPM source and converts it to an
    // uncompressed TIFF beside it, so later calls cost nothing.
    static const std::string path = [] {
        std::string p = workPath("tiff_src.ppm");
        codectest::writeSourcePpm(p, kWidth, kHeight, 11);
        codectest::makeAtomically(std::string(kMagick) + " " + quote(p) + " -compress none tiff:{out}",
                                  workPath("tiff_src.tif"));
        return p;
    }();
    return path;
}

std::string sourceTiff()
{
    // Called for its side effect: it makes sure the source TIFF exists.
    source();
    return workPath("tiff_src.tif");
}

// Runs tiff2rgba on one page; the result is decoded by PIL.
bool tiff2rgba(const std::string& path, const std::string& out, int page = 0)
{
    // Page 0 is handed to tiff2rgba as it is.
    std::string selected = path;
    if (page > 0) {
        selected = workPath("page.tif");
        // tiffsplit writes one file per directory, named with the suffixes aaa, aab and so on. The
        // copy takes aab, the second directory, which is the page the multi-page fixture asks for.
        if (zmtest::runTool("tiffsplit " + quote(path) + " " + quote(workPath("split_")) + " && cp " +
                            quote(workPath("split_aab.tif")) + " " + quote(selected)) != 0)
            return false;
    }
    // -c none leaves the RGBA output uncompressed for PIL to read.
    return zmtest::runTool("tiff2rgba -c none " + quote(selected) + " " + quote(out)) == 0;
}

bool tiff2rgba(const std::string& path, RgbPicture* picture)
{
    // Each call reuses one output file, so the result must be decoded before the next call.
    const std::string out = workPath("rgba.tif");
    return tiff2rgba(path, out) && zmtest::pilDecodeRgb(out, picture);
}

int readPage(const std::string& path, int page, RgbPicture* picture)
{
    Raw raw = codectest::readRaw(path, page, true);
    if (raw.error != ZM_ERR_NONE)
        return raw.error;
    // Bitmap bytes: planar, bottom line first.
    const size_t count = size_t(raw.width) * raw.height;
    picture->width = raw.width;
    picture->height = raw.height;
    picture->rgb.assign(count * 3, 0);
    // The low byte of the colour mode is the colour space. The higher bits carry flags such as
    // ZM_PACKED and ZM_TOPDOWN.
    const int space = raw.colorMode & 0xFF;
    for (int y = 0; y < raw.height; ++y) {
        for (int x = 0; x < raw.width; ++x) {
            // Output row y comes from stored row height - 1 - y. With height 37, row 0 of the
            // picture is read from stored row 36.
            const size_t from = size_t(raw.height - 1 - y) * raw.width + x;
            unsigned char* to = &picture->rgb[(size_t(y) * raw.width + x) * 3];
            // RGB comes as three planes of count bytes, with channel c starting at c * count.
            if (space == ZM_RGB) {
                for (int c = 0; c < 3; ++c)
                    to[c] = raw.data[c * count + from];
            } else {
                // Any other space is read as one byte plane of indices into raw.palette.
                zmColorDecode(&to[0], &to[1], &to[2], raw.palette[raw.data[from]]);
            }
        }
    }
    return ZM_ERR_NONE;
}

struct TiffCase {
    const char* name;
    const char* command;  // {s}: source TIFF, {p}: source PPM, {o}: output
    const char* compression;
    // The directory to read. Above 0 it also makes the oracle use the tiffsplit path.
    int page;
    bool pil;  // PIL is the oracle (tiff2rgba premultiplies unassociated alpha)
};

std::string expand(std::string command, const std::string& output)
{
    // Each placeholder is swapped for its quoted value. The inner loop searches again after every
    // replacement, so repeated placeholders are all replaced.
    for (auto [key, value] : {std::pair<std::string, std::string>{"{s}", sourceTiff()},
                              {"{p}", source()},
                              {"{o}", output},
                              {"{m}", kMagick}}) {
        for (size_t at; (at = command.find(key)) != std::string::npos;)
            command.replace(at, key.size(), quote(value));
    }
    return command;
}

// Every codec and layout reads as tiff2rgba reads it.
TEST(TiffRead, FixturesDecodeLikeTiff2rgba)
{
    // The g3 fixture goes through an intermediate G4 file that tiffcp recompresses as 2-D Group 3.
    // The pages fixture makes a PackBits copy and joins the source and the copy, so page 1 is the
    // PackBits one and reports RLE. A null compression leaves the name unchecked.
    const TiffCase cases[] = {
        {"none", "cp {s} {o}", "NONE", 0, false},
        {"lzw", "tiffcp -c lzw {s} {o}", "LZW", 0, false},
        {"deflate", "tiffcp -c zip:p9 {s} {o}", "ADOBEDEFLATE", 0, false},
        {"packbits", "tiffcp -c packbits {s} {o}", "RLE", 0, false},
        {"jpeg_ycbcr", "tiffcp -c jpeg {s} {o}", "JPEG", 0, false},
        {"jpeg_rgb", "{m} {p} -compress jpeg {o}", "JPEG", 0, false},
        {"g3", "{m} {p} -monochrome -compress Group4 {o}.g4.tif && tiffcp -c g3:2d {o}.g4.tif {o}", "CCITTFAX3", 0, false},
        {"g4", "{m} {p} -monochrome -compress Group4 {o}", "CCITTFAX4", 0, false},
        {"tiles", "tiffcp -c lzw -t -w 16 -l 16 {s} {o}", "LZW", 0, false},
        {"wide_tiles", "tiffcp -t -w 32 -l 16 {s} {o}", "NONE", 0, false},
        {"separate", "tiffcp -p separate {s} {o}", "NONE", 0, false},
        {"tiles_separate", "tiffcp -c zip -p separate -t -w 16 -l 32 {s} {o}", "ADOBEDEFLATE", 0, false},
        {"strips_of_5", "tiffcp -r 5 -c lzw:2 {s} {o}", "LZW", 0, false},
        {"palette4", "{m} {p} -colors 16 -type Palette -depth 4 {o}", nullptr, 0, false},
        {"palette8", "{m} {p} -colors 200 -type Palette {o}", nullptr, 0, false},
        {"grey", "{m} {p} -colorspace gray -compress lzw {o}", "LZW", 0, false},
        {"miniswhite", "ppmtopgm {p} | pnmtotiff -miniswhite > {o}", nullptr, 0, false},
        {"rgba", "{m} {p} -alpha set -channel A -evaluate set 60% +channel {o}", nullptr, 0, true},
        {"pages", "tiffcp -c packbits {s} {s}.tmp.tif; tiffcp {s} {s}.tmp.tif {o}", "RLE", 1, false},
    };
    // Fixtures and oracle files first, then one PIL run decodes them all.
    std::vector<std::string> oracleFiles;
    for (const TiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = workPath(std::string("fixture_") + c.name + ".tif");
        // Each fixture command must exit with 0, and tool warnings on stderr are discarded.
        ASSERT_EQ(zmtest::runTool(expand(c.command, path) + " 2>/dev/null"), 0);
        const std::string rgba = workPath(std::string("rgba_") + c.name + ".tif");
        // For PIL cases tiff2rgba is skipped and the fixture itself goes to PIL.
        if (!c.pil) {
            ASSERT_TRUE(tiff2rgba(path, rgba, c.page));
        }
        // oracleFiles keeps case order, so references[i] below belongs to cases[i].
        oracleFiles.push_back(c.pil ? path : rgba);
    }
    std::vector<RgbPicture> references;
    // One PIL run decodes every oracle file.
    ASSERT_TRUE(codectest::pilDecodeMany(oracleFiles, &references));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TiffCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path = workPath(std::string("fixture_") + c.name + ".tif");
        RgbPicture ours;
        ASSERT_EQ(readPage(path, c.page, &ours), ZM_ERR_NONE);
        // -1 from firstDifference means the two pictures match in size and in every sample.
        EXPECT_EQ(zmtest::firstDifference(ours, references[i]), -1);
        // This second read, without the bitmap option, gives the compression name and the image
        // count.
        Raw raw = codectest::readRaw(path, c.page);
        ASSERT_EQ(raw.error, ZM_ERR_NONE);
        if (c.compression) {
            EXPECT_STREQ(raw.compression, c.compression);
        }
        if (c.page > 0) {
            EXPECT_EQ(raw.imageCount, 2);
        }
    }
}

// 16-bit samples read as stored, like ImageMagick reads them; float grey as
// PIL reads it.
TEST(TiffRead, SixteenBitAndFloatSamples)
{
    const std::string path16 = workPath("rgb16.tif");
    // ImageMagick writes a 16-bit, LZW-coded copy of the source, and the reader must report
    // ZM_USHORT samples.
    ASSERT_EQ(zmtest::runTool(std::string(kMagick) + " " + quote(source()) + " -evaluate multiply 1.003 -depth 16 -compress lzw " + quote(path16)), 0);
    Raw raw = codectest::readRaw(path16);
    ASSERT_EQ(raw.error, ZM_ERR_NONE);
    ASSERT_EQ(raw.dataType, ZM_USHORT);
    Pnm reference;
    ASSERT_TRUE(codectest::toolPnm(std::string(kMagick) + " " + quote(path16) + " -depth 16 ppm:-", &reference));
    ASSERT_EQ(reference.maxval, 65535);
    // Each 16-bit sample takes two bytes of raw.data, so the sample counts must agree.
    ASSERT_EQ(reference.samples.size(), raw.data.size() / 2);
    bool same = true;
    // The loop stops at the first sample that differs, so one EXPECT covers the whole picture.
    for (size_t i = 0; i < reference.samples.size() && same; ++i)
        same = reference.samples[i] == codectest::sample16(raw.data, i);
    EXPECT_TRUE(same);

    const std::string pathFloat = workPath("float.tif");
    // ImageMagick complains of a tag it does not know, and writes the file.
    zmtest::runTool(std::string(kMagick) + " " + quote(source()) +
                    " -colorspace gray -define quantum:format=floating-point -depth 32 " + quote(pathFloat) +
                    " 2>/dev/null");
    raw = codectest::readRaw(pathFloat);
    ASSERT_EQ(raw.error, ZM_ERR_NONE);
    ASSERT_EQ(raw.dataType, ZM_FLOAT);
    std::string out;
    // PIL's pixel values are packed as little-endian 32-bit floats, one per pixel, so they can be
    // compared byte for byte with raw.data.
    ASSERT_EQ(zmtest::runPython("import sys, struct\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                "sys.stdout.buffer.write(struct.pack('<%df' % (im.size[0] * im.size[1]), *im.getdata()))\n",
                                {pathFloat}, &out),
              0);
    // Equal sizes mean the same pixel count, 4 bytes each, before memcmp compares the bytes.
    ASSERT_EQ(out.size(), raw.data.size());
    EXPECT_EQ(std::memcmp(out.data(), raw.data.data(), out.size()), 0);
}

// ---- Layouts made with libtiff ----

// Writes a strip image with libtiff; samples come from `sample`.
template <typename Setup>
void writeWithLibtiff(const std::string& path, int samples, int bits, int planar, Setup setup,
                      int (*sample)(int x, int y, int s))
{
    // writeWithLibtiff writes the image one scanline at a time.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, planar);
    // Eight rows per strip turn the 37 rows into five strips, the last one holding 5 rows.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
    // The setup callback adds photometric and other tags before the first scanline is written.
    setup(tif);
    // Separate planes write one plane per sample, each line holding one sample per pixel.
    // Contiguous data writes one plane with every sample of a pixel side by side.
    const int planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    const int perLine = planar == PLANARCONFIG_SEPARATE ? 1 : samples;
    // Line bytes are width * samples per line * bits / 8, so 16-bit grey gives 45 * 1 * 2 = 90.
    std::vector<unsigned char> line(size_t(kWidth) * perLine * bits / 8);
    for (int p = 0; p < planes; ++p) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                for (int s = 0; s < perLine; ++s) {
                    // In planar files the plane number is passed as the sample index, so plane p
                    // holds sample p.
                    const int v = sample(x, y, planes > 1 ? p : s);
                    // 8-bit values are cut to a byte. For 16-bit values the first two bytes of v
                    // are copied, which on a little-endian host are its low 16 bits.
                    if (bits == 8)
                        line[size_t(x) * perLine + s] = (unsigned char)v;
                    else
                        std::memcpy(&line[(size_t(x) * perLine + s) * 2], &v, 2);
                }
            }
            // TIFFWriteScanline returns 1 on success. The plane number goes in its sample
            // argument.
            ASSERT_EQ(TIFFWriteScanline(tif, line.data(), y, uint16_t(p)), 1);
        }
    }
    TIFFClose(tif);
}

// Gives a different byte for each position and sample, so a misplaced sample shows. For example,
// (10, 2, 1) gives 50 + 6 + 70 = 126.
int rampSample(int x, int y, int s) { return (x * 5 + y * 3 + s * 70) & 0xFF; }

// RGB with two extra samples (no alpha): the extras are dropped, not read
// past the line buffer.
TEST(TiffRead, ExtraSamplesDropped)
{
    const std::string path = workPath("extras.tif");
    // Five samples per pixel: RGB plus two extras marked as unspecified, so they are not alpha.
    writeWithLibtiff(path, 5, 8, PLANARCONFIG_CONTIG, [](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        const uint16_t extra[2] = {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNSPECIFIED};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 2, extra);
    }, rampSample);
    Raw raw = codectest::readRaw(path);
    ASSERT_EQ(raw.error, ZM_ERR_NONE);
    // The mask keeps the colour space and the alpha flag, so the extras must not turn the picture
    // into RGB with alpha.
    EXPECT_EQ(raw.colorMode & (0xFF | ZM_ALPHA), ZM_RGB);
    // Three bytes per pixel show the extras were dropped from every pixel.
    ASSERT_EQ(raw.data.size(), size_t(kWidth) * kHeight * 3);
    bool same = true;
    for (int y = 0; y < kHeight && same; ++y)
        for (int x = 0; x < kWidth && same; ++x)
            for (int s = 0; s < 3 && same; ++s)
                same = raw.data[(size_t(y) * kWidth + x) * 3 + s] == rampSample(x, y, s);
    EXPECT_TRUE(same);
}

// CIELab a* and b* are signed in the file and offset by 128 when read, in
// packed and planar files alike.
TEST(TiffRead, CieLabShiftPackedAndPlanar)
{
    // Each layout overwrites the same file.
    for (int planar : {PLANARCONFIG_CONTIG, PLANARCONFIG_SEPARATE}) {
        SCOPED_TRACE(planar);
        const std::string path = workPath("lab.tif");
        writeWithLibtiff(path, 3, 8, planar,
                         [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CIELAB); },
                         [](int x, int y, int s) { return s == 0 ? x * 5 : (s == 1 ? (x - 20) & 0xFF : (y - 18) & 0xFF); });
        Raw raw = codectest::readRaw(path);
        ASSERT_EQ(raw.error, ZM_ERR_NONE);
        ASSERT_EQ(raw.colorMode & 0xFF, ZM_LAB);
        // The packed flag decides whether samples sit together per pixel or in separate planes,
        // and the index below follows it.
        const bool packed = raw.colorMode & ZM_PACKED;
        const size_t count = size_t(kWidth) * kHeight;
        auto at = [&](int x, int y, int s) {
            const size_t i = size_t(y) * kWidth + x;
            return raw.data[packed ? i * 3 + s : s * count + i];
        };
        // L* at x = 0 is 0 and is not shifted.
        EXPECT_EQ(at(0, 0, 0), 0);
        EXPECT_EQ(at(20, 0, 1), 128);  // a* 0
        // -20 + 128 = 108.
        EXPECT_EQ(at(0, 0, 1), 108);   // a* -20
        EXPECT_EQ(at(0, 18, 2), 128);  // b* 0
        // y = 36 gives b* 36 - 18 = 18, read as 18 + 128 = 146.
        EXPECT_EQ(at(0, 36, 2), 146);  // b* +18
    }
}

// Orientation 3 puts line 0 at the bottom; a ColorMap on an RGB image is
// ignored; min-is-white 16-bit samples read unchanged.
TEST(TiffRead, OrientationColorMapAndMinIsWhite16)
{
    const std::string path = workPath("orient.tif");
    // tiffset sets tag 274, Orientation, to 3 on a copy of the source.
    ASSERT_EQ(zmtest::runTool("cp " + quote(sourceTiff()) + " " + quote(path) + " && tiffset -s 274 3 " + quote(path)), 0);
    Raw raw = codectest::readRaw(path);
    ASSERT_EQ(raw.error, ZM_ERR_NONE);
    EXPECT_FALSE(raw.colorMode & ZM_TOPDOWN);

    const std::string mapped = workPath("rgb_colormap.tif");
    writeWithLibtiff(mapped, 3, 8, PLANARCONFIG_CONTIG, [](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        static uint16_t map[3][256];
        for (int i = 0; i < 256; ++i)
            map[0][i] = map[1][i] = map[2][i] = uint16_t(65535 - i * 256);
        TIFFSetField(tif, TIFFTAG_COLORMAP, map[0], map[1], map[2]);
    }, rampSample);
    raw = codectest::readRaw(mapped);
    ASSERT_EQ(raw.error, ZM_ERR_NONE);
    EXPECT_EQ(raw.colorMode & 0xFF, ZM_RGB);
    // 256 entries are still reported, filled with the grey ramp instead of the file's map.
    EXPECT_EQ(raw.paletteCount, 256);
    EXPECT_EQ(raw.palette[1], zmColorEncode(1, 1, 1));  // the framework's grey ramp

    const std::string white16 = workPath("miniswhite16.tif");
    writeWithLibtiff(white16, 1, 16, PLANARCONFIG_CONTIG,
                     [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE); },
                     [](int x, int y, int) { return x * 1000 + y; });
    raw = codectest::readRaw(white16);
    ASSERT_EQ(raw.error, ZM_ERR_NONE);
    // Row 3, column 7 holds 7003. Reading it unchanged shows min-is-white 16-bit data is not
    // inverted.
    EXPECT_EQ(codectest::sample16(raw.data, 3 * kWidth + 7), 7003);
}

// Tile buffers are bounded: a header asking for huge tiles is refused.
TEST(TiffRead, DamagedAndRefusedFiles)
{
    const Bytes good = zmtest::readFile(sourceTiff());
    int error = -1;
    // The little-endian TIFF signature is followed by text. sizeof - 1 leaves out the array's
    // terminating NUL.
    static const char notTiff[] = "II*\0 not really a tiff file at all";
    zmtest::writeFile(workPath("text.tif"), std::string(notTiff, sizeof notTiff - 1));
    // Opening this file must fail.
    EXPECT_EQ(zmFileOpen(workPath("text.tif").c_str(), &error), nullptr);

    // Strip data cut off.
    const std::string cut = workPath("cut.tif");
    const std::string none = workPath("cut_src.tif");
    // This LZW copy of the source is the file that gets damaged.
    ASSERT_EQ(zmtest::runTool("tiffcp -c lzw " + quote(sourceTiff()) + " " + quote(none)), 0);
    Bytes bytes = zmtest::readFile(none);
    // The directory of tiffcp's output is at its end: keep it, zero the data.
    for (size_t i = 8; i < bytes.size() / 2; ++i)
        bytes[i] = 0xFF;
    zmtest::writeFile(cut, bytes);
    // The strip data after the 8-byte header is overwritten, so reading must report an error.
    EXPECT_NE(codectest::readRaw(cut).error, ZM_ERR_NONE);

    const std::string huge = workPath("hugetiles.tif");
    TIFF* tif = TIFFOpen(huge.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    // The width is far larger than any tile, and one 16384 x 8192 tile of 3 bytes per pixel needs
    // 402,653,184 bytes.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 100000);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16384);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 8192);
    // TIFFWriteCheck with 1 prepares tiled writing. The directory is then written with no tile
    // data.
    TIFFWriteCheck(tif, 1, "test");
    TIFFWriteDirectory(tif);
    TIFFClose(tif);
    // The reader must refuse this file without reading any tile data.
    EXPECT_NE(codectest::readRaw(huge).error, ZM_ERR_NONE);
    (void)good;
}

// ---- Writing ----

struct Written {
    // Stays -1 only if the open fails without setting an error. Every later step overwrites it.
    int error = -1;
    std::string compression;
};

// Writes one kWidth x kHeight image in a fixed order: open, compression, palette, attributes,
// image info, image data. It returns the error and the compression name the writer ended up with.
Written writeTiff(const std::string& path, int colorMode, int dataType, const void* data, const char* compression,
                  void (*attributes)(zmFile*) = nullptr, const uint32_t* palette = nullptr, int paletteCount = 0)
{
    Written out;
    zmFile* file = zmFileNew(path.c_str(), "TIFF", &out.error);
    // On failure zmFileNew has already put its code in out.error.
    if (!file)
        return out;
    zmFileSetCompression(file, compression);
    if (palette)
        zmFileSetPalette(file, palette, paletteCount);
    if (attributes)
        attributes(file);
    out.error = zmFileWriteImageInfo(file, kWidth, kHeight, colorMode, dataType);
    // The data is written only after the image info is accepted.
    if (out.error == ZM_ERR_NONE)
        out.error = zmFileWriteImageData(file, const_cast<void*>(data));
    // The name buffer is zeroed, so a name that is never written reads as empty. Names such as
    // ADOBEDEFLATE fit in it.
    char name[16] = {};
    // The compression name is read back even when writing failed, so a failed case still reports
    // what was chosen.
    zmFileGetInfo(file, nullptr, name, nullptr);
    out.compression = name;
    zmFileClose(file);
    return out;
}

bool tiffinfoClean(const std::string& path, std::string* out)
{
    // -D makes tiffinfo read the image data too. stderr is merged into the output, and searching
    // for "rror" catches both "Error" and "error".
    return zmtest::runTool("tiffinfo -D " + quote(path) + " 2>&1", out) == 0 && out->find("rror") == std::string::npos;
}

// Every kind the driver writes passes tiffinfo and reads back as written;
// the byte pictures read alike in PIL and ImageMagick.
TEST(TiffWrite, CheckedByOtherTools)
{
    struct Case {
        const char* name;
        int colorMode;
        int dataType;
        const char* compression;  // null: the default
        // The compression name the writer reports. Cases with a null request show the default for
        // each mode: LZW, CCITTRLE for bilevel, RLE for maps and NONE for floats.
        const char* expected;
    } cases[] = {
        {"rgb", ZM_RGB | ZM_PACKED, ZM_BYTE, nullptr, "LZW"},
        {"rgb_planar_input", ZM_RGB, ZM_BYTE, "DEFLATE", "DEFLATE"},
        {"rgba", ZM_RGB | ZM_ALPHA | ZM_PACKED, ZM_BYTE, "RLE", "RLE"},
        {"grey", ZM_GRAY, ZM_BYTE, nullptr, "LZW"},
        {"grey16", ZM_GRAY, ZM_USHORT, nullptr, "LZW"},
        {"binary", ZM_BINARY, ZM_BYTE, nullptr, "CCITTRLE"},
        {"binary_g4", ZM_BINARY, ZM_BYTE, "CCITTFAX4", "CCITTFAX4"},
        {"map", ZM_MAP, ZM_BYTE, nullptr, "RLE"},
        {"float", ZM_GRAY, ZM_FLOAT, nullptr, "NONE"},
        {"cmyk", ZM_CMYK | ZM_PACKED, ZM_BYTE, "ADOBEDEFLATE", "ADOBEDEFLATE"},
        {"int", ZM_GRAY, ZM_INT, nullptr, "LZW"},
    };
    // Only the first 64 entries are filled, and the map data below is limited to those indices.
    uint32_t palette[zmPaletteMax];
    for (int i = 0; i < 64; ++i)
        palette[i] = zmColorEncode(i * 4, 255 - i * 3, (i * 37) & 0xFF);
    std::vector<std::string> pilPaths;  // decoded by PIL in one run at the end
    std::vector<RgbPicture> pilExpected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int depth = zmColorModeDepth(c.colorMode);
        // Samples per picture are width * height * channels. The byte buffer is that many samples
        // times the data type's size.
        const size_t count = size_t(kWidth) * kHeight * depth;
        Bytes data = zmtest::patternBytes(count * zmDataTypeSize(c.dataType), 21);
        const int space = c.colorMode & 0xFF;
        // Bilevel samples are cut to 0 or 1 and map indices to 0–63. For other spaces the loop
        // condition is false at once.
        for (size_t i = 0; i < count && (space == ZM_BINARY || space == ZM_MAP); ++i)
            data[i] = (unsigned char)(space == ZM_BINARY ? data[i] & 1 : data[i] % 64);
        // Float samples are overwritten with values from 0 to 1 that repeat every 1000 samples,
        // instead of pattern bytes taken as floats.
        if (c.dataType == ZM_FLOAT)
            for (size_t i = 0; i < count; ++i) {
                const float v = float(i % 1000) / 999.0f;
                std::memcpy(&data[i * 4], &v, 4);
            }
        const std::string path = workPath(std::string("write_") + c.name + ".tif");
        // ZM_TOPDOWN makes the first line given the top line. The palette goes only with ZM_MAP,
        // although the count 64 is always passed.
        Written w = writeTiff(path, c.colorMode | ZM_TOPDOWN, c.dataType, data.data(), c.compression, nullptr,
                              space == ZM_MAP ? palette : nullptr, 64);
        ASSERT_EQ(w.error, ZM_ERR_NONE);
        EXPECT_EQ(w.compression, c.expected);
        std::string out;
        EXPECT_TRUE(tiffinfoClean(path, &out)) << out;
        Raw back = codectest::readRaw(path);
        ASSERT_EQ(back.error, ZM_ERR_NONE);
        // The raw bytes are compared only for packed or single-channel input, so the planar RGB
        // case is checked by tiffinfo and the compression name alone.
        if ((c.colorMode & ZM_PACKED) || depth == 1) {
            EXPECT_EQ(back.data, data);
        }
        // Only 8-bit pictures without CMYK or alpha are compared with ImageMagick's PPM and then
        // batched for PIL.
        if (c.dataType == ZM_BYTE && space != ZM_CMYK && !(c.colorMode & ZM_ALPHA)) {
            RgbPicture ours;
            Pnm magick;
            ASSERT_TRUE(codectest::toolPnm(std::string(kMagick) + " " + quote(path) + " -depth 8 ppm:-", &magick));
            ASSERT_EQ(readPage(path, 0, &ours), ZM_ERR_NONE);
            // Bytes are widened to ints to compare with the parsed PPM samples.
            EXPECT_EQ(std::vector<int>(ours.rgb.begin(), ours.rgb.end()), magick.samples);
            pilPaths.push_back(path);
            pilExpected.push_back(ours);
        }
    }
    std::vector<RgbPicture> pil;
    ASSERT_TRUE(codectest::pilDecodeMany(pilPaths, &pil));
    // pil[i] pairs with pilPaths[i] and pilExpected[i].
    for (size_t i = 0; i < pil.size(); ++i)
        EXPECT_EQ(zmtest::firstDifference(pil[i], pilExpected[i]), -1) << pilPaths[i];
}

// JPEG in Y'CbCr: RGB pictures and Y'CbCr pictures both read back as the
// colours written (within the codec's loss) and as tiff2rgba reads them.
TEST(TiffWrite, JpegYCbCrReadsBack)
{
    Pnm src;
    // The PPM source is passed through cat and parsed to get its 8-bit RGB samples.
    ASSERT_TRUE(codectest::toolPnm("cat " + quote(source()), &src));
    Bytes rgb(src.samples.begin(), src.samples.end());
    // The same picture in Y'CbCr (JFIF equations).
    Bytes ycc(rgb.size());
    for (size_t i = 0; i < rgb.size(); i += 3) {
        const double r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
        // Rounds to the nearest integer and clips to 0–255.
        auto clamp = [](double v) { return (unsigned char)std::lround(std::min(255.0, std::max(0.0, v))); };
        ycc[i] = clamp(0.299 * r + 0.587 * g + 0.114 * b);
        // Chroma is centred on 128. White (255, 255, 255) gives Y' 255, and its Cb and Cr each
        // come to 128, because the coefficients of each sum to zero.
        ycc[i + 1] = clamp(128 - 0.168736 * r - 0.331264 * g + 0.5 * b);
        ycc[i + 2] = clamp(128 + 0.5 * r - 0.418688 * g - 0.081312 * b);
    }
    struct Case {
        const char* name;
        int colorMode;
        const Bytes* data;
        const char* compression;
    } cases[] = {
        {"ycbcr_default", ZM_YCBCR | ZM_PACKED, &ycc, nullptr},
        {"rgb_jpeg", ZM_RGB | ZM_PACKED, &rgb, "JPEG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = workPath(std::string("write_") + c.name + ".tif");
        // A lambda without captures converts to the function pointer that writeTiff takes, so it
        // sets quality 95 before the image info is written.
        auto quality = [](zmFile* file) {
            const int q = 95;
            zmFileSetAttribute(file, "JPEGQuality", ZM_INT, 1, &q);
        };
        Written w = writeTiff(path, c.colorMode | ZM_TOPDOWN, ZM_BYTE, c.data->data(), c.compression, quality);
        ASSERT_EQ(w.error, ZM_ERR_NONE);
        EXPECT_EQ(w.compression, "JPEG");
        std::string out;
        EXPECT_TRUE(tiffinfoClean(path, &out)) << out;
        RgbPicture ours, reference;
        ASSERT_EQ(readPage(path, 0, &ours), ZM_ERR_NONE);
        ASSERT_TRUE(tiff2rgba(path, &reference));
        // Besides the tiff2rgba match, the mean absolute error against the original RGB bounds the
        // codec's loss.
        EXPECT_EQ(zmtest::firstDifference(ours, reference), -1);
        double total = 0;
        for (size_t i = 0; i < rgb.size(); ++i)
            total += std::abs(int(ours.rgb[i]) - int(rgb[i]));
        // RGB input has its chroma subsampled 2 x 2, Y'CbCr input none.
        EXPECT_LT(total / rgb.size(), (c.colorMode & 0xFF) == ZM_RGB ? 12.0 : 4.0);
    }
}

void setText(zmFile* file, const char* name, const std::string& value)
{
    // The count includes the terminating NUL.
    zmFileSetAttribute(file, name, ZM_BYTE, int(value.size()) + 1, value.c_str());
}

void tagAttributes(zmFile* file)
{
    setText(file, "Description", "a test picture");
    setText(file, "Make", "Telco");
    setText(file, "DateTime", "2025:01:02 03:04:05");
    setText(file, "PageName", "first");
    const float x = 300, y = 200;
    zmFileSetAttribute(file, "XResolution", ZM_FLOAT, 1, &x);
    zmFileSetAttribute(file, "YResolution", ZM_FLOAT, 1, &y);
    // DPC is the centimetre unit, which tiffinfo shows as pixels/cm.
    setText(file, "ResolutionUnit", "DPC");
    const float white[2] = {0.3127f, 0.329f};
    zmFileSetAttribute(file, "WhitePoint", ZM_FLOAT, 2, white);
    const float tie[6] = {0, 0, 0, 500000.5f, 4000000, 0};
    // Six floats for GeoTiePoints, which tiffinfo lists as Tag 33922.
    zmFileSetAttribute(file, "GeoTiePoints", ZM_FLOAT, 6, tie);
    // Written as a text tag that tiffinfo lists as Tag 34737.
    setText(file, "GeoASCIIParams", "WGS 84|");
    const unsigned short page[2] = {0, 2};
    // PageNumber takes two shorts: the page and the total.
    zmFileSetAttribute(file, "PageNumber", ZM_USHORT, 2, page);
    // Fewer values than the tag holds: left out rather than read past.
    const float one = 1;
    zmFileSetAttribute(file, "PrimaryChromaticities", ZM_FLOAT, 1, &one);
    // Written inverted, as reading inverts it.
    const unsigned short photometric = 0;
    // Photometric 0 is min-is-white in TIFF.
    zmFileSetAttribute(file, "Photometric", ZM_USHORT, 1, &photometric);
}

// Tags written from attributes, including ones libtiff does not know, read
// back by tiffinfo and by this library; two images make two directories.
TEST(TiffWrite, TagsAndSeveralImages)
{
    const std::string path = workPath("write_tags.tif");
    int error = -1;
    zmFile* file = zmFileNew(path.c_str(), "TIFF", &error);
    ASSERT_NE(file, nullptr);
    tagAttributes(file);
    Bytes grey = zmtest::patternBytes(size_t(kWidth) * kHeight, 4);
    ASSERT_EQ(zmFileWriteImageInfo(file, kWidth, kHeight, ZM_GRAY | ZM_TOPDOWN, ZM_BYTE), ZM_ERR_NONE);
    ASSERT_EQ(zmFileWriteImageData(file, grey.data()), ZM_ERR_NONE);
    // Attributes set between the two images apply to the second directory. Photometric is given
    // zero values here, and PageName becomes "second".
    zmFileSetAttribute(file, "Photometric", ZM_USHORT, 0, nullptr);
    setText(file, "PageName", "second");
    ASSERT_EQ(zmFileWriteImageInfo(file, kWidth, kHeight, ZM_GRAY | ZM_TOPDOWN, ZM_BYTE), ZM_ERR_NONE);
    ASSERT_EQ(zmFileWriteImageData(file, grey.data()), ZM_ERR_NONE);
    int images = 0;
    // Null pointers skip the outputs that are not needed, and the image count must show both
    // directories.
    zmFileGetInfo(file, nullptr, nullptr, &images);
    EXPECT_EQ(images, 2);
    zmFileClose(file);

    std::string out;
    EXPECT_TRUE(tiffinfoClean(path, &out)) << out;
    for (const char* expected : {"ImageDescription: a test picture", "Make: Telco", "PageName: first",
                                 "PageName: second", "Resolution: 300, 200 pixels/cm", "min-is-white",
                                 "DateTime: 2025:01:02 03:04:05", "Tag 33922: 0.000000,0.000000,0.000000,500000.500000",
                                 "Tag 34737: WGS 84|"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    // PrimaryChromaticities was given one value, so it is absent from tiffinfo's output.
    EXPECT_EQ(out.find("Primary Chromaticities"), std::string::npos) << out;

    Raw first = codectest::readRaw(path, 0);
    ASSERT_EQ(first.error, ZM_ERR_NONE);
    EXPECT_EQ(first.imageCount, 2);
    EXPECT_EQ(first.data, grey);  // min-is-white round trip
    Raw second = codectest::readRaw(path, 1);
    ASSERT_EQ(second.error, ZM_ERR_NONE);
    EXPECT_EQ(second.data, grey);
    // PIL shows both pictures alike.
    RgbPicture a, b;
    // The third argument picks the directory PIL decodes.
    ASSERT_TRUE(zmtest::pilDecodeRgb(path, &a, 0));
    ASSERT_TRUE(zmtest::pilDecodeRgb(path, &b, 1));
    EXPECT_EQ(zmtest::firstDifference(a, b), -1);

    zmFile* f = zmFileOpen(path.c_str(), &error);
    ASSERT_NE(f, nullptr);
    int w, h, mode, type;
    // Reading image 0's info selects the first directory, and the attributes below come from it.
    ASSERT_EQ(zmFileReadImageInfo(f, 0, &w, &h, &mode, &type), ZM_ERR_NONE);
    int count = 0, dataType = -1;
    const float* tie = static_cast<const float*>(zmFileGetAttribute(f, "GeoTiePoints", &dataType, &count));
    ASSERT_NE(tie, nullptr);
    // All six tie-point floats read back, including the fraction of 500000.5.
    EXPECT_EQ(count, 6);
    EXPECT_FLOAT_EQ(tie[3], 500000.5f);
    // Type and count may be null when only the value is wanted.
    const char* unit = static_cast<const char*>(zmFileGetAttribute(f, "ResolutionUnit", nullptr, nullptr));
    ASSERT_NE(unit, nullptr);
    EXPECT_STREQ(unit, "DPC");
    // Selecting image 1 switches the attributes to the second directory, so PageName reads
    // "second".
    ASSERT_EQ(zmFileReadImageInfo(f, 1, &w, &h, &mode, &type), ZM_ERR_NONE);
    const char* name = static_cast<const char*>(zmFileGetAttribute(f, "PageName", nullptr, nullptr));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "second");
    zmFileClose(f);
}

TEST(TiffWrite, CanWrite)
{
    struct Case {
        const char* compression;
        int colorMode;
        int dataType;
        int expected;
    } cases[] = {
        {nullptr, ZM_LUV, ZM_BYTE, ZM_ERR_NONE},
        {"", ZM_LUV, ZM_BYTE, ZM_ERR_DATA},
        {"CCITTFAX4", ZM_GRAY, ZM_BYTE, ZM_ERR_COMPRESS},
        {"CCITTFAX4", ZM_BINARY, ZM_BYTE, ZM_ERR_NONE},
        {"JPEG", ZM_MAP, ZM_BYTE, ZM_ERR_COMPRESS},
        {"JPEG", ZM_RGB, ZM_USHORT, ZM_ERR_COMPRESS},
        {"THUNDERSCAN", ZM_GRAY, ZM_BYTE, ZM_ERR_COMPRESS},
        {"NEXT", ZM_GRAY, ZM_BYTE, ZM_ERR_COMPRESS},
        {"ZIP", ZM_GRAY, ZM_BYTE, ZM_ERR_COMPRESS},
        {"SGILOG", ZM_XYZ, ZM_FLOAT, ZM_ERR_NONE},
        {"SGILOG", ZM_RGB, ZM_FLOAT, ZM_ERR_COMPRESS},
        {"PIXARLOG", ZM_RGB, ZM_INT, ZM_ERR_COMPRESS},
        {"", ZM_RGB, ZM_FLOAT, ZM_ERR_NONE},
    };
    for (const Case& c : cases) {
        // "(null)" stands in for the null compression, since a null char pointer must not be
        // streamed.
        SCOPED_TRACE(c.compression ? c.compression : "(null)");
        EXPECT_EQ(zmFormatCanWriteImage("TIFF", c.compression, c.colorMode, c.dataType), c.expected);
    }
}

}  // namespace
