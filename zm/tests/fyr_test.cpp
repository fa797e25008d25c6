// FYR driver against golden files written by hand from the format: an image
// element of the toolkit's description language with its colour table as
// attributes and its size and indices as parameters, top line first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zm/zm.h"
#include "zm_test_util.h"

namespace {

using zmtest::Bytes;

// Golden text for a 3 x 2 map image whose entry 0 is red and entry 1 blue. Its lines ",0,1,1" and
// ",1,0,0" are the top and bottom lines, which is the buffer {1, 0, 0, 0, 1, 1} written bottom
// line first.
const std::string kTwoColours =
    "FYRImage = IMAGE[\n"
    "0 = \"255 0 0\",\n"
    "1 = \"0 0 255\"]\n"
    "(3, 2\n"
    ",0,1,1\n"
    ",1,0,0\n"
    ")";

// Reads the whole file back as text, so a written file can be compared with a golden string
// character for character.
std::string fileText(const std::string& path)
{
    Bytes bytes = zmtest::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Creates an FYR file, sets the palette when one is given, then writes the info and the data. It
// returns the first error met and closes the file on every path past creation.
int write(const std::string& path, int mode, int width, int height, const Bytes& data,
          const std::vector<uint32_t>* palette)
{
    int error = 0;
    zmFile* file = zmFileNew(path.c_str(), "FYR", &error);
    // A failed creation leaves its code in error, which becomes the result.
    if (!file)
        return error;
    if (palette)
        zmFileSetPalette(file, palette->data(), int(palette->size()));
    error = zmFileWriteImageInfo(file, width, height, mode, ZM_BYTE);
    if (error == ZM_ERR_NONE)
        error = zmFileWriteImageData(file, const_cast<unsigned char*>(data.data()));
    zmFileClose(file);
    return error;
}

// Everything one read gives back. The error field holds the code of the first step that failed,
// and the other fields stay zero when an early step fails.
struct Read {
    int error = 0;
    int width = 0, height = 0, mode = 0, colors = 0;
    uint32_t palette[256] = {};
    Bytes indices;  // bottom line first, as the library gives them
};

// Writes the text to a work file and opens it explicitly as FYR, so the driver reads it whatever
// the file is called. Then it reads image 0's info, palette and indices.
Read read(const std::string& text)
{
    Read r;
    std::string path = zmtest::workPath("fyr_read.fyr");
    zmtest::writeFile(path, text);
    zmFile* file = zmFileOpenAs(path.c_str(), "FYR", &r.error);
    if (!file)
        return r;
    int type;
    r.error = zmFileReadImageInfo(file, 0, &r.width, &r.height, &r.mode, &type);
    if (r.error == ZM_ERR_NONE) {
        zmFileGetPalette(file, r.palette, &r.colors);
        // One byte per pixel, so the buffer holds width * height bytes.
        r.indices.resize(size_t(r.width) * r.height);
        r.error = zmFileReadImageData(file, r.indices.data(), 1, 0);
    }
    zmFileClose(file);
    return r;
}

TEST(Fyr, WritesTheGoldenFiles)
{
    const std::vector<uint32_t> palette = {zmColorEncode(255, 0, 0), zmColorEncode(0, 0, 255)};
    std::string path = zmtest::workPath("fyr_two.fyr");
    // The buffer is bottom line first: {1, 0, 0} is the bottom line and {0, 1, 1} the top. That is
    // why the golden text lists ",0,1,1" first.
    ASSERT_EQ(write(path, ZM_MAP, 3, 2, {1, 0, 0, 0, 1, 1}, &palette), ZM_ERR_NONE);
    EXPECT_EQ(fileText(path), kTwoColours);

    // A grey image goes through the 256-entry grey ramp.
    path = zmtest::workPath("fyr_gray.fyr");
    ASSERT_EQ(write(path, ZM_GRAY, 2, 1, {7, 200}, nullptr), ZM_ERR_NONE);
    std::string text = fileText(path);
    EXPECT_NE(text.find("255 = \"255 255 255\"]\n(2, 1\n,7,200\n)"), std::string::npos);
    // Masking with 0xFF drops flag bits such as ZM_TOPDOWN, so only the colour mode is compared.
    EXPECT_EQ(read(text).mode & 0xFF, ZM_GRAY);
}

TEST(Fyr, ReadsTheGoldenFiles)
{
    Read r = read(kTwoColours);
    ASSERT_EQ(r.error, ZM_ERR_NONE);
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.height, 2);
    // Reading marks the mode top-down, yet the indices below equal the written buffer, so they
    // come back bottom line first.
    EXPECT_EQ(r.mode, ZM_MAP | ZM_TOPDOWN);
    ASSERT_EQ(r.colors, 2);
    EXPECT_EQ(r.palette[0], zmColorEncode(255, 0, 0));
    EXPECT_EQ(r.palette[1], zmColorEncode(0, 0, 255));
    EXPECT_EQ(r.indices, (Bytes{1, 0, 0, 0, 1, 1}));

    // Another attribute before the parameters counts as one more entry and
    // is read as one more quadruple.
    r = read("FYRImage = IMAGE[0 = \"10 20 30\", 1 = \"40 50 60\", X = \"2 7 8 9\"](2, 1, 2, 1)");
    ASSERT_EQ(r.error, ZM_ERR_NONE);
    // The quadruple "2 7 8 9" fills entry 2 with 7, 8, 9, so three entries are counted. The
    // parameters (2, 1, 2, 1) give a 2 x 1 image with indices 2 and 1.
    EXPECT_EQ(r.colors, 3);
    EXPECT_EQ(r.palette[2], zmColorEncode(7, 8, 9));
    EXPECT_EQ(r.indices, (Bytes{2, 1}));
}

TEST(Fyr, DamagedFilesGiveErrorCodes)
{
    // 300 entries (indices 0 to 255, then 0 to 43 again) go past the 256-entry limit.
    std::string many = "FYRImage = IMAGE[";
    for (int i = 0; i < 300; ++i)
        many += std::to_string(i % 256) + " = \"1 2 3\",";
    many += "](1, 1, 0)";
    struct Case {
        const char* name;
        std::string text;
        int error;
    } cases[] = {
        {"other magic", "FYX = IMAGE[](1, 1, 0)", ZM_ERR_FORMAT},
        {"no parameters", "FYRImage = IMAGE[0 = \"1 2 3\"]", ZM_ERR_ACCESS},
        {"more than 256 entries", many, ZM_ERR_DATA},
        {"entry index 256", "FYRImage = IMAGE[256 = \"1 2 3\"](1, 1, 0)", ZM_ERR_DATA},
        {"zero width", "FYRImage = IMAGE[0 = \"1 2 3\"](0, 1\n)", ZM_ERR_DATA},
        {"pixels missing", "FYRImage = IMAGE[0 = \"1 2 3\"](2, 2, 0, 0, 0", ZM_ERR_ACCESS},
        {"eleven digits", "FYRImage = IMAGE[0 = \"1 2 3\"](1, 1, 00000000000)", ZM_ERR_ACCESS},
    };
    // Each text goes through read(), so the code checked is that of the first failing step among
    // open, info and data.
    for (const Case& c : cases)
        EXPECT_EQ(read(c.text).error, c.error) << c.name;
    // Binary byte data is accepted. RGB gives ZM_ERR_DATA, and naming a compression, here "RLE",
    // gives ZM_ERR_COMPRESS.
    EXPECT_EQ(zmFormatCanWriteImage("FYR", nullptr, ZM_BINARY, ZM_BYTE), ZM_ERR_NONE);
    EXPECT_EQ(zmFormatCanWriteImage("FYR", nullptr, ZM_RGB, ZM_BYTE), ZM_ERR_DATA);
    EXPECT_EQ(zmFormatCanWriteImage("FYR", "RLE", ZM_MAP, ZM_BYTE), ZM_ERR_COMPRESS);
}

}  // namespace
