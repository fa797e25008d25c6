// KRN driver against golden files written by hand from the format: the
// magic line, the description line, width, height, type flag, then one text
// line of values per image line, bottom line first.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zm/zm.h"
#include "zm_test_util.h"

namespace {

using zmtest::Bytes;

// Golden text for the 3 x 3 integer kernel: description, width, height, then type flag 0 for
// integers, and each value followed by one space with its rows in the same order as the source
// array.
const std::string kSharpen = "ZMKERNEL\nsharpen\n3\n3\n0\n0 -1 0 \n-1 5 -2 \n0 -1 7 \n";
// Golden text for a 2 x 1 float kernel written without a Description attribute, so its description
// line is empty; type flag 1 marks floats, and each value is printed with six decimals.
const std::string kHalves = "ZMKERNEL\n\n2\n1\n1\n0.500000 -0.250000 \n";

// Writes one grey kernel and returns its path even when creation fails, so the caller can still
// inspect *error; the error code comes from whichever step stopped first.
std::string write(const std::string& name, const char* description, int width, int height, int type,
                  const void* data, int* error)
{
    std::string path = zmtest::workPath(name);
    zmFile* file = zmFileNew(path.c_str(), "KRN", error);
    if (!file)
        return path;
    // The count includes the terminating NUL, so the attribute holds a complete C string.
    if (description)
        zmFileSetAttribute(file, "Description", ZM_BYTE, int(std::strlen(description)) + 1, description);
    *error = zmFileWriteImageInfo(file, width, height, ZM_GRAY, type);
    // Data is written only after the header succeeded, so a header error code is not overwritten.
    if (*error == ZM_ERR_NONE)
        *error = zmFileWriteImageData(file, const_cast<void*>(data));
    // The file is closed before the test reads the bytes back, so the comparison sees the finished
    // output.
    zmFileClose(file);
    return path;
}

// Reads the values in the file's own type; empty on an error (stored in *error).
template <typename T>
std::vector<T> read(const std::string& text, int* error, int* width = nullptr, std::string* description = nullptr)
{
    // Every read goes through the same work file, which is overwritten on each call.
    std::string path = zmtest::workPath("krn_read.krn");
    zmtest::writeFile(path, text);
    zmFile* file = zmFileOpenAs(path.c_str(), "KRN", error);
    if (!file)
        return {};
    // w and h start at 0, so *width reports 0 when the header cannot be read.
    int w = 0, h = 0, mode, type;
    std::vector<T> values;
    *error = zmFileReadImageInfo(file, 0, &w, &h, &mode, &type);
    if (*error == ZM_ERR_NONE) {
        values.resize(size_t(w) * h);
        *error = zmFileReadImageData(file, values.data(), 0, -1);
        EXPECT_EQ(mode, ZM_GRAY);
        // T picks the expected type: int32_t(0.5) truncates to 0 and gives ZM_INT, while
        // float(0.5) stays 0.5 and gives ZM_FLOAT.
        EXPECT_EQ(type, sizeof(T) == 4 && T(0.5) != T(0) ? ZM_FLOAT : ZM_INT);
    }
    if (width)
        *width = w;
    if (description) {
        int t, count;
        // A missing attribute comes back null and is shown as "(none)", so absence can be told
        // apart from an empty string.
        const char* d = static_cast<const char*>(zmFileGetAttribute(file, "Description", &t, &count));
        *description = d ? d : "(none)";
    }
    zmFileClose(file);
    // Partly read values are dropped, so any error yields an empty vector.
    if (*error != ZM_ERR_NONE)
        values.clear();
    return values;
}

TEST(Krn, WritesTheGoldenFiles)
{
    const int32_t sharpen[9] = {0, -1, 0, -1, 5, -2, 0, -1, 7};  // line 0 first
    int error = 0;
    // The description is written up to its first line break.
    std::string path = write("krn_sharpen.krn", "sharpen\nsecond line", 3, 3, ZM_INT, sharpen, &error);
    ASSERT_EQ(error, ZM_ERR_NONE);
    Bytes bytes = zmtest::readFile(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kSharpen);

    const float halves[2] = {0.5f, -0.25f};
    // A null description sets no attribute, which produces the empty second line of kHalves.
    path = write("krn_halves.krn", nullptr, 2, 1, ZM_FLOAT, halves, &error);
    ASSERT_EQ(error, ZM_ERR_NONE);
    bytes = zmtest::readFile(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kHalves);
}

TEST(Krn, ReadsTheGoldenFilesAndOtherSeparators)
{
    int error = 0, width = 0;
    std::string description;
    EXPECT_EQ(read<int32_t>(kSharpen, &error, &width, &description),
              (std::vector<int32_t>{0, -1, 0, -1, 5, -2, 0, -1, 7}));
    EXPECT_EQ(error, ZM_ERR_NONE);
    EXPECT_EQ(description, "sharpen");
    EXPECT_EQ(read<float>(kHalves, &error, &width, &description), (std::vector<float>{0.5f, -0.25f}));
    EXPECT_EQ(description, "(none)");  // an empty line gives no Description
    // Carriage returns leave the description; any bytes separate numbers.
    EXPECT_EQ(read<int32_t>("ZMKERNEL trailing\r\nblur\r\n3 2\t0\n1  2\t3,4\n\n5;6", &error, &width, &description),
              (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(error, ZM_ERR_NONE);
    // Width and height arrive on one text line separated by a space and a tab, yet still parse as
    // 3 and 2.
    EXPECT_EQ(width, 3);
    EXPECT_EQ(description, "blur");
    // A long description is kept up to its bound.
    read<int32_t>("ZMKERNEL\n" + std::string(600, 'x') + "\n1\n1\n0\n4 ", &error, &width, &description);
    EXPECT_EQ(error, ZM_ERR_NONE);
    // Of the 600 characters only 515 are kept.
    EXPECT_EQ(description, std::string(515, 'x'));
}

TEST(Krn, DamagedFilesGiveErrorCodes)
{
    struct Case {
        const char* name;
        std::string text;
        int error;
    } cases[] = {
        {"other magic", "ZMKERNAL\n\n1\n1\n0\n1 ", ZM_ERR_FORMAT},
        {"short file", "ZMKER", ZM_ERR_ACCESS},
        {"negative width", "ZMKERNEL\n\n-3\n1\n0\n1 2 3 ", ZM_ERR_DATA},
        {"zero height", "ZMKERNEL\n\n3\n0\n0\n", ZM_ERR_DATA},
        {"no size", "ZMKERNEL\n\n", ZM_ERR_ACCESS},
        {"number of 11 characters", "ZMKERNEL\n\n1\n1\n0\n12345678901 ", ZM_ERR_ACCESS},
        {"values missing", "ZMKERNEL\n\n2\n2\n0\n1 2 3", ZM_ERR_ACCESS},
    };
    // Each damaged text goes through the reader; the code may come from opening, the header or the
    // data.
    for (const Case& c : cases) {
        int error = 0;
        read<int32_t>(c.text, &error);
        EXPECT_EQ(error, c.error) << c.name;
    }
    // The writer accepts only grey images of integer or float type, and rejects any requested
    // compression with its own code.
    EXPECT_EQ(zmFormatCanWriteImage("KRN", nullptr, ZM_GRAY, ZM_FLOAT), ZM_ERR_NONE);
    EXPECT_EQ(zmFormatCanWriteImage("KRN", nullptr, ZM_RGB, ZM_INT), ZM_ERR_DATA);
    EXPECT_EQ(zmFormatCanWriteImage("KRN", nullptr, ZM_GRAY, ZM_BYTE), ZM_ERR_DATA);
    EXPECT_EQ(zmFormatCanWriteImage("KRN", "RLE", ZM_GRAY, ZM_INT), ZM_ERR_COMPRESS);
}

}  // namespace
