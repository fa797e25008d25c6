// The registry of the thirteen built-in drivers: their order and
// descriptions, the choice of a driver for files whose extension lies, and
// files no driver knows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "zm/zm.h"
#include "zm_test_util.h"

namespace {

using zmtest::Bytes;

// Expected registry entry for one driver: extensions as the semicolon-terminated string
// zmFormatInfo fills in, compressions in the order zmFormatCompressions lists them, and the
// canSequence flag it reports (1 here only for TIFF, GIF and PNM).
struct Driver {
    const char* name;
    const char* description;
    const char* extensions;
    std::vector<std::string> compressions;
    int canSequence;
};

// Listed in the exact order zmFormatList must return the drivers, since the test below compares
// position by position and requires the count to match the thirteen entries.
const Driver kDrivers[] = {
    {"TIFF", "Tagged Image File Format", "*.tif;*.tiff;",
     {"NONE", "CCITTRLE", "CCITTFAX3", "CCITTFAX4", "LZW", "JPEG", "NEXT", "CCITTRLEW", "RLE", "THUNDERSCAN",
      "PIXARLOG", "DEFLATE", "ADOBEDEFLATE", "SGILOG", "SGILOG24"},
     1},
    {"JPEG", "JPEG File Interchange Format", "*.jpg;*.jpeg;*.jpe;*.jfif;*.jif;*.jfi;", {"JPEG"}, 0},
    {"PNG", "Portable Network Graphic Format", "*.png;", {"DEFLATE"}, 0},
    {"GIF", "Graphics Interchange Format", "*.gif;", {"LZW"}, 1},
    {"BMP", "Windows Device Independent Bitmap", "*.bmp;*.dib;", {"NONE", "RLE"}, 0},
    {"RAS", "Sun Raster File", "*.ras;", {"NONE", "RLE"}, 0},
    {"FYR", "KUX image in FYR special format", "*.fyr;", {"NONE"}, 0},
    {"SGI", "Silicon Graphics Image File Format", "*.rgb;*.rgba;*.bw;*.sgi;", {"NONE", "RLE"}, 0},
    {"PCX", "ZSoft Picture", "*.pcx;", {"NONE", "RLE"}, 0},
    {"TGA", "Truevision Graphics Adapter File", "*.tga;*.icb;*.vst;*.tpic;", {"NONE", "RLE"}, 0},
    {"PNM", "Netpbm Portable Image Map", "*.pnm;*.pbm;*.ppm;*.pgm;", {"NONE", "ASCII"}, 1},
    {"ICO", "Windows Icon", "*.ico;", {"NONE"}, 0},
    {"KRN", "ZM Kernel File Format", "*.krn;", {"NONE"}, 0},
};

TEST(Registry, ThirteenDriversInTheirOrder)
{
    // Sized zmFormatMax, so the list must never hold more names than that.
    const char* names[zmFormatMax];
    int count = 0;
    zmFormatList(names, &count);
    ASSERT_EQ(count, int(std::size(kDrivers)));
    for (int i = 0; i < count; ++i) {
        const Driver& d = kDrivers[i];
        EXPECT_STREQ(names[i], d.name) << "position " << i + 1;
        char description[256] = {}, extensions[256] = {};
        int canSequence = -1;
        // The description and extension buffers are zeroed 256-byte arrays, and canSequence starts
        // at -1 so a driver that leaves it unset fails the comparison.
        ASSERT_EQ(zmFormatInfo(d.name, description, extensions, &canSequence), ZM_ERR_NONE) << d.name;
        EXPECT_STREQ(description, d.description);
        EXPECT_STREQ(extensions, d.extensions);
        EXPECT_EQ(canSequence, d.canSequence) << d.name;
        const char* compressions[zmFormatMax];
        int compressionCount = 0;
        // Both trailing arguments are passed as -1, and the full compression list in kDrivers is
        // expected back for every driver.
        ASSERT_EQ(zmFormatCompressions(d.name, compressions, &compressionCount, -1, -1), ZM_ERR_NONE);
        ASSERT_EQ(compressionCount, int(d.compressions.size())) << d.name;
        for (int k = 0; k < compressionCount; ++k)
            EXPECT_EQ(compressions[k], d.compressions[size_t(k)]) << d.name;
    }
    // An unregistered name must give ZM_ERR_FORMAT even when every output pointer is null.
    EXPECT_EQ(zmFormatInfo("XYZ", nullptr, nullptr, nullptr), ZM_ERR_FORMAT);
}

// A small RGB picture as planes, line 0 at the bottom.
Bytes picturePlanes(int width, int height)
{
    // Seeded pattern bytes, three planes of width * height; the content is arbitrary because the
    // tests only check that the file is recognised and its size read back.
    return zmtest::patternBytes(size_t(width) * height * 3, 4242);
}

// Writes the planes with the named driver and returns the path whether or not creation succeeded;
// failures are EXPECTs, so the remaining cases still run.
std::string writeWith(const char* format, const std::string& name, int colorMode, int dataType, const Bytes& planes,
                      int width, int height)
{
    std::string path = zmtest::workPath(name);
    int error = 0;
    zmFile* file = zmFileNew(path.c_str(), format, &error);
    EXPECT_NE(file, nullptr) << format;
    if (!file)
        return path;
    EXPECT_EQ(zmFileWriteImageInfo(file, width, height, colorMode, dataType), ZM_ERR_NONE) << format;
    EXPECT_EQ(zmFileWriteImageData(file, const_cast<unsigned char*>(planes.data())), ZM_ERR_NONE) << format;
    zmFileClose(file);
    return path;
}

TEST(Registry, WrongExtensionIsOpenedByTheSecondPass)
{
    const int width = 9, height = 5;
    const Bytes rgb = picturePlanes(width, height);
    // The grey plane is simply the first width * height bytes of the RGB planes.
    const Bytes gray(rgb.begin(), rgb.begin() + width * height);
    // Four bytes per pixel, all set to one, for the ZM_GRAY / ZM_INT kernel case.
    const Bytes kernel(size_t(width) * height * 4, 1);
    struct Case {
        const char* format;
        const char* misleading;  // the extension the file is given
        int colorMode;
        int dataType;
        const Bytes* planes;
    } cases[] = {
        {"RAS", "pcx", ZM_RGB, ZM_BYTE, &rgb},  {"FYR", "tga", ZM_GRAY, ZM_BYTE, &gray},
        {"SGI", "ras", ZM_RGB, ZM_BYTE, &rgb},  {"PCX", "sgi", ZM_RGB, ZM_BYTE, &rgb},
        {"TGA", "ico", ZM_RGB, ZM_BYTE, &rgb},  {"PNM", "tga", ZM_RGB, ZM_BYTE, &rgb},
        {"ICO", "krn", ZM_RGB, ZM_BYTE, &rgb},  {"KRN", "fyr", ZM_GRAY, ZM_INT, &kernel},
        {"BMP", "tga", ZM_RGB, ZM_BYTE, &rgb},
    };
    // Each file is written under a .dat name, then copied under an extension that belongs to a
    // different driver, so opening must get past the driver the extension points to and find the
    // real one.
    for (const Case& c : cases) {
        std::string truthful = writeWith(c.format, std::string("reg_") + c.format + ".dat", c.colorMode, c.dataType,
                                         *c.planes, width, height);
        std::string lying = zmtest::workPath(std::string("reg_") + c.format + "." + c.misleading);
        // Overwriting lets the test rerun in a work directory that already holds these files.
        std::filesystem::copy_file(truthful, lying, std::filesystem::copy_options::overwrite_existing);
        int error = -1;
        zmFile* file = zmFileOpen(lying.c_str(), &error);
        ASSERT_NE(file, nullptr) << c.format << " as ." << c.misleading;
        EXPECT_EQ(error, ZM_ERR_NONE);
        char name[50] = {};
        // The reported driver name must be the one that wrote the file, not the one the extension
        // suggests.
        zmFileGetInfo(file, name, nullptr, nullptr);
        EXPECT_STREQ(name, c.format);
        int w, h, mode, type;
        // Reading the info shows the chosen driver can actually parse the file, not merely claim
        // it.
        ASSERT_EQ(zmFileReadImageInfo(file, 0, &w, &h, &mode, &type), ZM_ERR_NONE) << c.format;
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        zmFileClose(file);
    }
}

TEST(Registry, FileNoDriverKnowsGivesTheFormatError)
{
    const std::string text = "hello, this is plain text and no picture at all\n";
    // Names with no extension, a neutral one and two that match real drivers; in every case each
    // driver must reject the text and the open must end with ZM_ERR_FORMAT.
    for (const char* name : {"reg_unknown.dat", "reg_unknown.tga", "reg_unknown", "reg_unknown.krn"}) {
        std::string path = zmtest::workPath(name);
        zmtest::writeFile(path, text);
        int error = -1;
        zmFile* file = zmFileOpen(path.c_str(), &error);
        EXPECT_EQ(file, nullptr) << name;
        EXPECT_EQ(error, ZM_ERR_FORMAT) << name;
        if (file)
            zmFileClose(file);
    }
    // A missing file ends the search with the open error.
    int error = -1;
    // ZM_ERR_OPEN here, not ZM_ERR_FORMAT, tells a missing file apart from an unrecognised one.
    EXPECT_EQ(zmFileOpen(zmtest::workPath("reg_missing.ras").c_str(), &error), nullptr);
    EXPECT_EQ(error, ZM_ERR_OPEN);
}

}  // namespace
