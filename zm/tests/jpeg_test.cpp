// JPEG driver: files from cjpeg, ImageMagick and exiftool decoded as djpeg
// decodes them, EXIF and comments read, files written here checked by
// jpeginfo, exiftool, PIL and ImageMagick, and damaged or refused input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <jpeglib.h>
}

#include "codec_test_util.h"
#include "zm/formats/jpeg_exif.h"
#include "zm/zm.h"
#include "zm/zm_format.h"
#include "zm_test_util.h"

namespace {

using codectest::Pnm;
using codectest::Raw;
using zmtest::Bytes;
using zmtest::quote;
using zmtest::workPath;

// Tests for the JPEG driver against outside tools. Files made by cjpeg, ImageMagick, exiftool and
// libjpeg itself are read through the library and compared with djpeg or PIL, allowing a
// difference of 1 per sample. Files written by the library are checked with jpeginfo, exiftool,
// rdjpgcom, PIL and ImageMagick. Every test starts from the one source PPM that sourcePpm() makes.
// The helpers text(), floatValue() and openInfo() wrap attribute reads, and they turn a missing or
// wrongly typed attribute into a value the assertions reject.
constexpr int kWidth = 61;  // not a multiple of the 8 or 16 pixel blocks
constexpr int kHeight = 35;
// Fixed path of ImageMagick's convert, used in the commands built below.
const char* const kMagick = "/usr/bin/convert";

std::string sourcePpm()
{
    // The static is set up once per process, so every test shares a single source PPM.
    static const std::string path = [] {
        std::string p = workPath("jpeg_source.ppm");
        codectest::writeSourcePpm(p, kWidth, kHeight);
        return p;
    }();
    return path;
}

int maxDifference(const std::vector<int>& a, const Bytes& b)
{
    // When the sizes differ it returns 2^20, which fails every EXPECT_LE bound used here.
    if (a.size() != b.size())
        return 1 << 20;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// Packed samples, top line first, as the driver reads them with the file's
// own mode (flags -1).
Bytes packedSamples(const Raw& raw)
{
    // The samples are used as they are, so they must already be top line first to line up with
    // djpeg's output.
    EXPECT_TRUE(raw.colorMode & ZM_TOPDOWN);
    return raw.data;
}

struct JpegCase {
    const char* name;
    const char* command;  // %s: source, then output
    // Compared with the low byte of the mode that readRaw reports.
    int colorSpace;       // file colour space reported
    // Non-zero when the file should carry an "Interlaced" attribute.
    int interlaced;
};

// Every file decodes within 1 of djpeg: as RGB bytes for colour files (libjpeg
// converts them) and as the file's own samples for grey and CMYK.
TEST(JpegRead, FixturesDecodeLikeDjpeg)
{
    const JpegCase cases[] = {
        {"baseline", "cjpeg -quality 85 %s > %s", ZM_YCBCR, 0},
        {"progressive", "cjpeg -progressive %s > %s", ZM_YCBCR, 1},
        {"grey", "cjpeg -grayscale %s > %s", ZM_GRAY, 0},
        {"rgb", "cjpeg -rgb %s > %s", ZM_RGB, 0},
        {"magick", "/usr/bin/convert %s -quality 70 -sampling-factor 2x1 %s", ZM_YCBCR, 0},
        // ImageMagick writes CMYK as Adobe YCCK.
        {"magick_ycck", "/usr/bin/convert %s -colorspace CMYK %s", ZM_CMYK, 0},
        {"restart", "cjpeg -restart 1 -optimize %s > %s", ZM_YCBCR, 0},
    };
    for (const JpegCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = workPath(std::string("fixture_") + c.name + ".jpg");
        char command[1024];
        // The same template fills in the source and then the output path, whether the tool writes
        // to stdout or takes the output as an argument.
        std::snprintf(command, sizeof command, c.command, quote(sourcePpm()).c_str(), quote(path).c_str());
        ASSERT_EQ(zmtest::runTool(command), 0);
        Raw info = codectest::readRaw(path);
        ASSERT_EQ(info.error, ZM_ERR_NONE);
        // The low byte of the mode holds the colour space; the higher bits hold layout flags such
        // as ZM_PACKED and ZM_TOPDOWN.
        EXPECT_EQ(info.colorMode & 0xFF, c.colorSpace);
        EXPECT_EQ(info.width, kWidth);
        EXPECT_EQ(info.height, kHeight);
        EXPECT_STREQ(info.compression, "JPEG");
        Pnm reference;
        ASSERT_TRUE(codectest::toolPnm("djpeg -pnm " + quote(path), &reference));
        // For example, samples C = 55 and K = 5 become (255 − 55) × (255 − 5) / 255 ≈ 196.1,
        // rounded to 196.
        if (c.colorSpace == ZM_CMYK) {
            // djpeg shows CMYK as red = cyan x black / 255 (and so on) of
            // libjpeg's samples, which the driver gives inverted for YCCK.
            ASSERT_EQ(info.data.size(), size_t(kWidth) * kHeight * 4);
            Bytes rgb;
            for (size_t i = 0; i < info.data.size(); i += 4)
                for (int k = 0; k < 3; ++k)
                    rgb.push_back((unsigned char)std::lround((255 - info.data[i + k]) * (255 - info.data[i + 3]) / 255.0));
            EXPECT_LE(maxDifference(reference.samples, rgb), 1);
        } else if (c.colorSpace == ZM_GRAY) {
            // Grey files are compared sample for sample in the file's own single channel.
            EXPECT_LE(maxDifference(reference.samples, packedSamples(info)), 1);
        } else {
            // Read as RGB bytes through the whole-image calls.
            zmtest::RgbPicture picture;
            ASSERT_EQ(zmtest::zmDecodeRgb(path, &picture), ZM_ERR_NONE);
            EXPECT_LE(maxDifference(reference.samples, picture.rgb), 1);
        }
        int count = 0;
        zmFile* file = zmFileOpen(path.c_str(), nullptr);
        ASSERT_NE(file, nullptr);
        int w, h, mode, type;
        ASSERT_EQ(zmFileReadImageInfo(file, 0, &w, &h, &mode, &type), ZM_ERR_NONE);
        // Only the progressive fixture has this attribute.
        const void* interlaced = zmFileGetAttribute(file, "Interlaced", nullptr, &count);
        EXPECT_EQ(interlaced != nullptr, c.interlaced != 0);
        zmFileClose(file);
    }
}

// A Y'CbCr file read in its own colour space gives the raw samples; read as
// bytes it reaches the caller as RGB.
TEST(JpegRead, YCbCrSamplesAndRgb)
{
    const std::string path = workPath("ycc.jpg");
    ASSERT_EQ(zmtest::runTool("cjpeg -quality 95 " + quote(sourcePpm()) + " > " + quote(path)), 0);
    Raw raw = codectest::readRaw(path);
    ASSERT_EQ(raw.error, ZM_ERR_NONE);
    // Read in its own colour space, the file is reported as packed Y'CbCr with the top line first,
    // exactly these flags.
    EXPECT_EQ(raw.colorMode, ZM_YCBCR | ZM_PACKED | ZM_TOPDOWN);
    Pnm ycc;
    // djpeg cannot write Y'CbCr; PIL gives libjpeg's raw Y'CbCr samples.
    std::string out;
    // draft('YCbCr') makes PIL skip libjpeg's colour conversion, so tobytes() gives packed Y'CbCr
    // that can be compared byte for byte.
    ASSERT_EQ(zmtest::runPython("import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\n"
                                "im.draft('YCbCr', im.size)\nsys.stdout.buffer.write(im.tobytes())\n",
                                {path}, &out),
              0);
    // Equal sizes mean both sides are packed three bytes per pixel over the same pixel count.
    ASSERT_EQ(out.size(), raw.data.size());
    int worst = 0;
    for (size_t i = 0; i < out.size(); ++i)
        worst = std::max(worst, std::abs(int((unsigned char)out[i]) - int(raw.data[i])));
    EXPECT_LE(worst, 1);
}

// CMYK and YCCK files (libjpeg writes both from CMYK samples): CMYK reads as
// stored, YCCK as inverted CMYK.
TEST(JpegRead, CmykAndYcck)
{
    Bytes cmyk(size_t(kWidth) * kHeight * 4);
    for (size_t i = 0; i < cmyk.size(); ++i)
        cmyk[i] = (unsigned char)((i * 37 / 5) & 0xFF);
    // Both files are compressed from the same CMYK samples; only the colour space stored in the
    // JPEG differs.
    for (J_COLOR_SPACE space : {JCS_CMYK, JCS_YCCK}) {
        SCOPED_TRACE(space);
        const std::string path = workPath(space == JCS_CMYK ? "cmyk.jpg" : "ycck.jpg");
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        jpeg_compress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        jpeg_stdio_dest(&c, out);
        c.image_width = kWidth;
        c.image_height = kHeight;
        c.input_components = 4;
        // in_color_space must be set before jpeg_set_defaults, which picks its defaults from it.
        c.in_color_space = JCS_CMYK;
        jpeg_set_defaults(&c);
        // Overrides the stored colour space that jpeg_set_defaults chose.
        jpeg_set_colorspace(&c, space);
        // Quality 100 keeps the loss small enough for the tolerance of 1; the TRUE limits the
        // quantisation tables to baseline range.
        jpeg_set_quality(&c, 100, TRUE);
        jpeg_start_compress(&c, TRUE);
        for (int y = 0; y < kHeight; ++y) {
            JSAMPROW row = cmyk.data() + size_t(y) * kWidth * 4;
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        std::fclose(out);
        Raw raw = codectest::readRaw(path);
        ASSERT_EQ(raw.error, ZM_ERR_NONE);
        EXPECT_EQ(raw.colorMode & 0xFF, ZM_CMYK);
        Pnm reference;  // djpeg: red = cyan x black / 255 of libjpeg's CMYK
        ASSERT_TRUE(codectest::toolPnm("djpeg -pnm " + quote(path), &reference));
        // flip − v is v for CMYK and 255 − v for YCCK, so both become plain CMYK before djpeg's
        // product formula. For example, a YCCK sample of 30 counts as 225.
        const int flip = space == JCS_YCCK ? 255 : 0;
        Bytes rgb;
        for (size_t i = 0; i < raw.data.size(); i += 4)
            for (int k = 0; k < 3; ++k)
                rgb.push_back((unsigned char)std::lround(std::abs(flip - raw.data[i + k]) *
                                                         std::abs(flip - raw.data[i + 3]) / 255.0));
        EXPECT_LE(maxDifference(reference.samples, rgb), 1);
    }
}

const void* attribute(zmFile* file, const char* name, int* type, int* count)
{
    return zmFileGetAttribute(file, name, type, count);
}

std::string text(zmFile* file, const char* name)
{
    // Sentinels make a missing attribute fail the checks below instead of reading garbage.
    int type = -1, count = 0;
    const char* data = static_cast<const char*>(attribute(file, name, &type, &count));
    // Text attributes must be ZM_BYTE with a trailing NUL counted in count; the returned string
    // drops that NUL.
    if (!data || type != ZM_BYTE || count < 1 || data[count - 1] != 0)
        return "<none>";
    return std::string(data, size_t(count - 1));
}

float floatValue(zmFile* file, const char* name)
{
    int type = -1, count = 0;
    const void* data = attribute(file, name, &type, &count);
    // NAN makes any EXPECT_FLOAT_EQ or EXPECT_NEAR on a missing or non-float attribute fail.
    if (!data || type != ZM_FLOAT || count < 1)
        return NAN;
    return *static_cast<const float*>(data);
}

zmFile* openInfo(const std::string& path)
{
    int error = 0;
    zmFile* file = zmFileOpen(path.c_str(), &error);
    if (!file)
        return nullptr;
    int w, h, mode, type;
    // The tests read attributes only after this call, and on failure the file is closed before
    // null is returned.
    if (zmFileReadImageInfo(file, 0, &w, &h, &mode, &type) != ZM_ERR_NONE) {
        zmFileClose(file);
        return nullptr;
    }
    return file;
}

// EXIF written by exiftool, two COM markers and a JFIF density.
TEST(JpegRead, ExifCommentsAndDensity)
{
    const std::string path = workPath("exif.jpg");
    const std::string plain = workPath("exif_plain.jpg");
    // Adds two COM markers; "second" comes last and is the one expected as Description.
    ASSERT_EQ(zmtest::runTool("cjpeg -quality 90 " + quote(sourcePpm()) + " | wrjpgcom -comment first | "
                              "wrjpgcom -comment second > " + quote(plain)),
              0);
    // exiftool -o will not replace an existing file, so output left by an earlier run is removed
    // first.
    std::remove(path.c_str());
    ASSERT_EQ(zmtest::runTool("exiftool -q -o " + quote(path) + " -Make=Acme -Model='X 100' "
                              "'-ModifyDate=2024:01:02 03:04:05' -Orientation#=6 -XResolution=300 "
                              "-YResolution=240 -ResolutionUnit=cm -ExposureTime=0.01 -FNumber=2.8 "
                              "-ExposureCompensation=-0.7 -ISO=200 " + quote(plain)),
              0);
    zmFile* file = openInfo(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(text(file, "Description"), "second");
    EXPECT_EQ(text(file, "Make"), "Acme");
    EXPECT_EQ(text(file, "Model"), "X 100");
    EXPECT_EQ(text(file, "DateTime"), "2024:01:02 03:04:05");
    // ResolutionUnit=cm is reported as "DPC".
    EXPECT_EQ(text(file, "ResolutionUnit"), "DPC");  // EXIF replaces JFIF's
    EXPECT_FLOAT_EQ(floatValue(file, "XResolution"), 300);
    EXPECT_FLOAT_EQ(floatValue(file, "YResolution"), 240);
    EXPECT_NEAR(floatValue(file, "ExposureTime"), 0.01, 1e-6);
    EXPECT_NEAR(floatValue(file, "FNumber"), 2.8, 1e-5);
    EXPECT_NEAR(floatValue(file, "ExposureBiasValue"), -0.7, 1e-5);  // SRATIONAL
    int type = -1, count = 0;
    const void* orientation = attribute(file, "Orientation", &type, &count);
    ASSERT_NE(orientation, nullptr);
    // Orientation comes back as a single ZM_USHORT.
    EXPECT_EQ(type, ZM_USHORT);
    EXPECT_EQ(*static_cast<const uint16_t*>(orientation), 6);
    const void* iso = attribute(file, "ISOSpeedRatings", &type, &count);
    ASSERT_NE(iso, nullptr);
    EXPECT_EQ(*static_cast<const uint16_t*>(iso), 200);
    zmFileClose(file);

    // JFIF density 0 and no EXIF: no resolution at all; density in inches.
    const std::string noDensity = workPath("nodensity.jpg");
    const std::string inches = workPath("inches.jpg");
    // With density 0 and no unit, no resolution attribute is expected at all.
    ASSERT_EQ(zmtest::runTool(std::string(kMagick) + " " + quote(sourcePpm()) + " -density 0 -units undefined " +
                              quote(noDensity)),
              0);
    ASSERT_EQ(zmtest::runTool(std::string(kMagick) + " " + quote(sourcePpm()) + " -units PixelsPerInch -density 150x75 " +
                              quote(inches)),
              0);
    file = openInfo(noDensity);
    ASSERT_NE(file, nullptr);
    // Both the resolution and its unit are absent, not zero.
    EXPECT_EQ(attribute(file, "XResolution", nullptr, nullptr), nullptr);
    EXPECT_EQ(attribute(file, "ResolutionUnit", nullptr, nullptr), nullptr);
    zmFileClose(file);
    file = openInfo(inches);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(text(file, "ResolutionUnit"), "DPI");
    EXPECT_FLOAT_EQ(floatValue(file, "XResolution"), 150);
    EXPECT_FLOAT_EQ(floatValue(file, "YResolution"), 75);
    zmFileClose(file);
}

// Writes a planar RGB picture with attributes; returns the planes written.
Bytes writeRgb(const std::string& path, void (*setAttributes)(zmFile*), int* error)
{
    Pnm source;
    EXPECT_TRUE(codectest::toolPnm("cat " + quote(sourcePpm()), &source));
    const size_t count = size_t(kWidth) * kHeight;
    Bytes planes(count * 3);
    // Converts packed source samples into planes: sample c of pixel i goes to c × count + i, so
    // with 61 × 35 = 2135 pixels, green starts at byte 2135.
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            planes[c * count + i] = (unsigned char)source.samples[i * 3 + c];
    zmFile* file = zmFileNew(path.c_str(), "JPEG", error);
    // If creation fails, *error keeps the code from zmFileNew and the planes are still returned
    // for comparison.
    if (!file)
        return planes;
    // Attributes are set between zmFileNew and zmFileWriteImageInfo.
    if (setAttributes)
        setAttributes(file);
    *error = zmFileWriteImageInfo(file, kWidth, kHeight, ZM_RGB | ZM_TOPDOWN, ZM_BYTE);
    if (*error == ZM_ERR_NONE)
        *error = zmFileWriteImageData(file, planes.data());
    zmFileClose(file);
    return planes;
}

void setCameraAttributes(zmFile* file)
{
    // Each text count includes its NUL: "Telco" is 5 characters plus 1.
    zmFileSetAttribute(file, "Make", ZM_BYTE, 6, "Telco");
    // Shorter than libexif's default text for the tag: only these bytes go.
    zmFileSetAttribute(file, "Model", ZM_BYTE, 3, "Z9");
    // 19 characters plus the NUL.
    zmFileSetAttribute(file, "DateTime", ZM_BYTE, 20, "2025:06:07 08:09:10");
    const float x = 300, y = 150;
    zmFileSetAttribute(file, "XResolution", ZM_FLOAT, 1, &x);
    zmFileSetAttribute(file, "YResolution", ZM_FLOAT, 1, &y);
    zmFileSetAttribute(file, "ResolutionUnit", ZM_BYTE, 4, "DPI");
    const int orientation = 8;  // a type other than the tag's SHORT
    zmFileSetAttribute(file, "Orientation", ZM_INT, 1, &orientation);
    const float bias[1] = {-0.7f};
    zmFileSetAttribute(file, "ExposureBiasValue", ZM_FLOAT, 1, bias);
    const float exposure = 0.004f;
    zmFileSetAttribute(file, "ExposureTime", ZM_FLOAT, 1, &exposure);
    // Description is written as the JPEG comment, as the rdjpgcom check below shows.
    zmFileSetAttribute(file, "Description", ZM_BYTE, 13, "hello, world");
    const int quality = 92;
    // JPEGQuality is passed as an ordinary attribute.
    zmFileSetAttribute(file, "JPEGQuality", ZM_INT, 1, &quality);
}

// A written file passes jpeginfo, exiftool reads back the EXIF written, and
// PIL, ImageMagick and this library decode it alike.
TEST(JpegWrite, CheckedByOtherTools)
{
    const std::string path = workPath("written.jpg");
    int error = -1;
    writeRgb(path, setCameraAttributes, &error);
    ASSERT_EQ(error, ZM_ERR_NONE);
    std::string out;
    // jpeginfo -c decodes the whole file and prints " OK" when it finds no error.
    EXPECT_EQ(zmtest::runTool("jpeginfo -c " + quote(path), &out), 0) << out;
    EXPECT_NE(out.find(" OK"), std::string::npos) << out;
    ASSERT_EQ(zmtest::runTool("exiftool -s -s -s -n -Make -Model -ModifyDate -XResolution -YResolution "
                              "-ResolutionUnit -Orientation -Comment -ExposureCompensation -ExposureTime " +
                                  quote(path),
                              &out),
              0);
    // With -n, exiftool prints ResolutionUnit as its EXIF number, where 2 means inches. The lines
    // follow the order of the requested tags.
    const std::string texts = "Telco\nZ9\n2025:06:07 08:09:10\n300\n150\n2\n8\nhello, world\n";
    ASSERT_EQ(out.substr(0, texts.size()), texts);
    double bias = 0, exposure = 0;
    // The last two values are parsed as numbers because their printed digits may vary.
    ASSERT_EQ(std::sscanf(out.c_str() + texts.size(), "%lf %lf", &bias, &exposure), 2) << out;
    EXPECT_NEAR(bias, -0.7, 1e-6);
    EXPECT_NEAR(exposure, 0.004, 1e-6);
    ASSERT_EQ(zmtest::runTool("rdjpgcom " + quote(path), &out), 0);
    EXPECT_EQ(out, "hello, world\n");
    zmtest::RgbPicture pil, magick, ours;
    ASSERT_TRUE(zmtest::pilDecodeRgb(path, &pil));
    Pnm im;
    ASSERT_TRUE(codectest::toolPnm(std::string(kMagick) + " " + quote(path) + " -depth 8 ppm:-", &im));
    ASSERT_EQ(zmtest::zmDecodeRgb(path, &ours), ZM_ERR_NONE);
    // ImageMagick is the reference for both PIL and this library.
    EXPECT_LE(maxDifference(im.samples, pil.rgb), 1);
    EXPECT_LE(maxDifference(im.samples, ours.rgb), 1);
    // Read back by this library: the JFIF density and the EXIF agree.
    zmFile* file = openInfo(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(text(file, "Model"), "Z9");
    EXPECT_EQ(text(file, "ResolutionUnit"), "DPI");
    EXPECT_FLOAT_EQ(floatValue(file, "XResolution"), 300);
    zmFileClose(file);
}

// Grey, binary, CMYK and progressive files written here.
TEST(JpegWrite, ColourSpacesAndProgressive)
{
    struct Case {
        const char* name;
        int colorMode;
        int interlaced;
        // Substring that jpeginfo must print: bit depth, N or P for baseline or progressive, and
        // the marker type.
        const char* jpeginfo;  // expected in jpeginfo's line
    } cases[] = {
        {"grey", ZM_GRAY, 0, " 8bit N "},
        {"binary", ZM_BINARY, 0, " 8bit N "},
        {"cmyk", ZM_CMYK | ZM_PACKED, 0, " 32bit N Adobe "},
        {"progressive", ZM_RGB, 1, " 24bit P JFIF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = workPath(std::string("write_") + c.name + ".jpg");
        const int depth = zmColorModeDepth(c.colorMode);
        Bytes data = zmtest::patternBytes(size_t(kWidth) * kHeight * depth, 99);
        // Binary samples must be 0 or 1; the pattern is cut at 128.
        if ((c.colorMode & 0xFF) == ZM_BINARY)
            for (unsigned char& v : data)
                v = (unsigned char)(v > 128 ? 1 : 0);
        int error = -1;
        zmFile* file = zmFileNew(path.c_str(), "JPEG", &error);
        ASSERT_NE(file, nullptr);
        const int quality = 100;
        zmFileSetAttribute(file, "JPEGQuality", ZM_INT, 1, &quality);
        if (c.interlaced)
            zmFileSetAttribute(file, "Interlaced", ZM_INT, 1, &c.interlaced);
        ASSERT_EQ(zmFileWriteImageInfo(file, kWidth, kHeight, c.colorMode | ZM_TOPDOWN, ZM_BYTE), ZM_ERR_NONE);
        ASSERT_EQ(zmFileWriteImageData(file, data.data()), ZM_ERR_NONE);
        zmFileClose(file);
        // jpeginfo checks CMYK files only up to their colour conversion.
        std::string out;
        // CMYK files are checked without -c, because a full decode would stop at their colour
        // conversion.
        const std::string check = (c.colorMode & 0xFF) == ZM_CMYK ? "jpeginfo " : "jpeginfo -c ";
        EXPECT_EQ(zmtest::runTool(check + quote(path), &out), 0) << out;
        EXPECT_NE(out.find(c.jpeginfo), std::string::npos) << out;
        // djpeg must also decode every file completely.
        EXPECT_EQ(zmtest::runTool("djpeg " + quote(path) + " > /dev/null"), 0);
        Raw raw = codectest::readRaw(path);
        ASSERT_EQ(raw.error, ZM_ERR_NONE);
        if ((c.colorMode & 0xFF) == ZM_BINARY) {
            // Samples 0 and 1 are written as 0 and 255: the file is grey.
            EXPECT_EQ(raw.colorMode & 0xFF, ZM_GRAY);
            Pnm pgm;
            ASSERT_TRUE(codectest::toolPnm("djpeg -pnm " + quote(path), &pgm));
            int worst = 0;
            for (size_t i = 0; i < data.size(); ++i)
                worst = std::max(worst, std::abs(pgm.samples[i] - data[i] * 255));
            // Each 0 or 1 is expected as 0 or 255 after decoding, within 8 to allow for lossy
            // compression.
            EXPECT_LE(worst, 8);
        } else if ((c.colorMode & 0xFF) == ZM_CMYK) {
            EXPECT_EQ(raw.colorMode & 0xFF, ZM_CMYK);
        }
    }
}

TEST(JpegWrite, RefusedModesAndCompressions)
{
    // Maps, short samples and L*a*b* are refused with ZM_ERR_DATA.
    EXPECT_EQ(zmFormatCanWriteImage("JPEG", nullptr, ZM_MAP, ZM_BYTE), ZM_ERR_DATA);
    EXPECT_EQ(zmFormatCanWriteImage("JPEG", nullptr, ZM_RGB, ZM_USHORT), ZM_ERR_DATA);
    EXPECT_EQ(zmFormatCanWriteImage("JPEG", nullptr, ZM_LAB, ZM_BYTE), ZM_ERR_DATA);
    // A compression other than JPEG is refused with ZM_ERR_COMPRESS, while an empty name or "JPEG"
    // is accepted.
    EXPECT_EQ(zmFormatCanWriteImage("JPEG", "NONE", ZM_RGB, ZM_BYTE), ZM_ERR_COMPRESS);
    EXPECT_EQ(zmFormatCanWriteImage("JPEG", "", ZM_RGB | ZM_ALPHA, ZM_BYTE), ZM_ERR_NONE);
    EXPECT_EQ(zmFormatCanWriteImage("JPEG", "JPEG", ZM_YCBCR, ZM_BYTE), ZM_ERR_NONE);
    int error = -1;
    zmFile* file = zmFileNew(workPath("refused.jpg").c_str(), "JPEG", &error);
    ASSERT_NE(file, nullptr);
    // Writing the header refuses a mode that zmFormatCanWriteImage also refuses.
    EXPECT_EQ(zmFileWriteImageInfo(file, 4, 4, ZM_MAP, ZM_BYTE), ZM_ERR_DATA);
    zmFileClose(file);
}

// Damaged input, an early end included, gives an error code.
TEST(JpegRead, DamagedFiles)
{
    const std::string good = workPath("good.jpg");
    ASSERT_EQ(zmtest::runTool("cjpeg " + quote(sourcePpm()) + " > " + quote(good)), 0);
    const Bytes bytes = zmtest::readFile(good);
    int error = -1;

    zmtest::writeFile(workPath("empty.jpg"), Bytes());
    // An empty file gives ZM_ERR_ACCESS, not ZM_ERR_FORMAT.
    EXPECT_EQ(zmFileOpen(workPath("empty.jpg").c_str(), &error), nullptr);
    EXPECT_EQ(error, ZM_ERR_ACCESS);

    zmtest::writeFile(workPath("notjpeg.jpg"), std::string("this is text, not a picture"));
    EXPECT_EQ(zmFileOpen(workPath("notjpeg.jpg").c_str(), &error), nullptr);
    EXPECT_EQ(error, ZM_ERR_FORMAT);

    // Cut in the middle of the scan, or only its end-of-image marker
    // missing: the picture is damaged, not completed in grey.
    for (size_t cutAt : {bytes.size() * 2 / 3, bytes.size() - 2}) {
        // The second cut drops only the last two bytes, the end-of-image marker.
        zmtest::writeFile(workPath("cut.jpg"), Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(cutAt)));
        EXPECT_EQ(codectest::readRaw(workPath("cut.jpg")).error, ZM_ERR_ACCESS) << cutAt;
    }

    // Cut inside the header, or a header with a zero width.
    zmtest::writeFile(workPath("header.jpg"), Bytes(bytes.begin(), bytes.begin() + 40));
    // 40 bytes end inside the header, and this is reported as ZM_ERR_ACCESS too.
    EXPECT_EQ(codectest::readRaw(workPath("header.jpg")).error, ZM_ERR_ACCESS);
    Bytes zeroWidth = bytes;
    // After an FF C0 marker come 2 length bytes, 1 precision byte, 2 height bytes and then the 2
    // width bytes cleared here. The bound keeps i + 8 inside the buffer.
    for (size_t i = 0; i + 9 < zeroWidth.size(); ++i) {
        if (zeroWidth[i] == 0xFF && zeroWidth[i + 1] == 0xC0) {
            zeroWidth[i + 7] = 0;
            zeroWidth[i + 8] = 0;
            break;
        }
    }
    zmtest::writeFile(workPath("zerowidth.jpg"), zeroWidth);
    EXPECT_NE(codectest::readRaw(workPath("zerowidth.jpg")).error, ZM_ERR_NONE);

    // A damaged EXIF block sets nothing and harms nothing.
    Bytes exif = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    // The APP1 segment declares 16 bytes, its own length field plus the 14 bytes listed. The good
    // file is appended without its first two bytes, because this block already begins with a start
    // marker.
    exif.insert(exif.end(), bytes.begin() + 2, bytes.end());
    zmtest::writeFile(workPath("badexif.jpg"), exif);
    // The picture still reads without error.
    EXPECT_EQ(codectest::readRaw(workPath("badexif.jpg")).error, ZM_ERR_NONE);
}

TEST(JpegExif, FloatToRational)
{
    struct Case {
        double value;
        int signedValue;
        int64_t numerator;
        int64_t denominator;
    } cases[] = {
        {0.5, 0, 1, 2},
        {3.0, 0, 3, 1},
        {0.3, 0, 322122547, 1073741824},  // over 8^10
        {-0.7, 1, -751619277, 1073741824},
        {-2.0, 1, -2, 1},
        {-0.7, 0, 0, 1},  // unsigned: no negative values
        {NAN, 1, 0, 1},
        {1e12, 0, 4294967295LL, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        int64_t n = 0, d = 0;
        // The results shown: exact values keep small terms (0.5 → 1/2), others get denominator
        // 2^30 (0.3 → 322122547, −0.7 → −751619277). NaN, and negatives in unsigned mode, give
        // 0/1, and 1e12 in unsigned mode is clamped to 4294967295/1.
        zmJpegFloatToRational(c.value, c.signedValue, &n, &d);
        EXPECT_EQ(n, c.numerator);
        EXPECT_EQ(d, c.denominator);
    }
}

}  // namespace
