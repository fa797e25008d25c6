// Format framework, through two small test drivers registered ahead of the
// built-in ones: the driver search, header checks, palettes, conversion
// checks, writing, and the progress counters.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "zm/zm_format.h"
#include "zm_test_util.h"

namespace {

// A raw test format: magic "TST1" or "TST2" (or "TSTA"/"TSTC": the drivers
// answer ZM_ERR_ACCESS / ZM_ERR_COMPRESS), then int32 width, height, colour
// mode, data type, palette count, image count, the palette entries (at most
// 256 stored), then every line step in zmFileNextLine order.
struct TestFormat : zmFormat {
    // Set by testOpen or testNew and closed by testClose; testOpen clears it after closing it on a
    // refusal, so a refused driver leaves no handle open.
    zmBinFile* handle = nullptr;
    // The fourth magic byte this driver accepts, '1' or '2'; it is the only thing that tells the
    // two drivers apart when reading.
    char id;
    TestFormat(const zmFormatOps* ops, const zmFormatDescription& d, char which) : zmFormat(ops, d), id(which) {}
};

// testOpen appends the driver's formatName before it looks at the file, so even drivers that
// refuse appear here, and DriverChoice compares this list with the expected search order.
std::vector<std::string> openLog;  // drivers whose Open ran, in order
// Counts testWriteImageInfo runs, so WriteChecksAndRoundTrip can tell a refusal by the framework
// or by CanWrite (count stays 0) from one after the driver wrote.
int writeInfoCalls = 0;

// The cast holds because both factories below create TestFormat objects and only they use testOps.
TestFormat* self(zmFormat* f) { return static_cast<TestFormat*>(f); }

int testOpen(zmFormat* f, const char* name)
{
    TestFormat* t = self(f);
    openLog.push_back(f->formatName);
    t->handle = zmBinFileOpen(name);
    if (!t->handle)
        return ZM_ERR_OPEN;
    char magic[4] = {};
    zmBinFileRead(t->handle, magic, 4, 1);
    int32_t count = 0;
    // Offset 24 is the 4 magic bytes plus five int32 fields (width, height, mode, type, palette
    // count), so this reads the sixth field, the image count.
    zmBinFileSeekTo(t->handle, 24);
    zmBinFileRead(t->handle, &count, 1, 4);
    int result = ZM_ERR_NONE;
    // "TSTA" and "TSTC" are checked before the digit, so both test drivers give these errors
    // whichever driver is asked; any other magic not ending in this driver's id is ZM_ERR_FORMAT.
    if (std::memcmp(magic, "TSTA", 4) == 0)
        result = ZM_ERR_ACCESS;
    else if (std::memcmp(magic, "TSTC", 4) == 0)
        result = ZM_ERR_COMPRESS;
    else if (std::memcmp(magic, "TST", 3) != 0 || magic[3] != t->id)
        result = ZM_ERR_FORMAT;
    if (result != ZM_ERR_NONE) {
        zmBinFileClose(t->handle);
        t->handle = nullptr;
        return result;
    }
    // These are what zmFileGetInfo reports later; the framework checks an image index against this
    // count, not the driver.
    t->imageCount = count;
    std::strcpy(t->compression, "NONE");
    return ZM_ERR_NONE;
}

int testNew(zmFormat* f, const char* name)
{
    self(f)->handle = zmBinFileNew(name);
    return self(f)->handle ? ZM_ERR_NONE : ZM_ERR_OPEN;
}

void testClose(zmFormat* f) { zmBinFileClose(self(f)->handle); }
void* testHandle(zmFormat* f) { return self(f)->handle; }

// The index is ignored. The palette count is stored as the file says, even if negative or above
// the limit, but only max(0, min(count, zmPaletteMax)) entries are read: -7 reads none and 1000
// reads zmPaletteMax. The file position then sits on the first line of data.
int testReadImageInfo(zmFormat* f, int)
{
    TestFormat* t = self(f);
    int32_t h[5];
    zmBinFileSeekTo(t->handle, 4);
    if (zmBinFileRead(t->handle, h, 5, 4) != 5)
        return ZM_ERR_ACCESS;
    // Skips the image count, which testOpen already took, so the palette read starts right after
    // the header.
    zmBinFileSeekOffset(t->handle, 4);
    t->width = h[0];
    t->height = h[1];
    t->fileColorMode = h[2];
    t->fileDataType = h[3];
    t->paletteCount = h[4];
    size_t stored = size_t(std::min(std::max(h[4], 0), zmPaletteMax));
    if (zmBinFileRead(t->handle, t->palette, stored, 4) != stored)
        return ZM_ERR_ACCESS;
    return ZM_ERR_NONE;
}

// Each of the zmFileLineCount steps reads one lineSize record into lineBuffer, hands it to
// zmFileLineBufferRead for the current line and plane, then lets zmFileNextLine pick the next pair
// in file order. A counter answer of 0 stops the read at once with ZM_ERR_COUNTER.
int testReadImageData(zmFormat* f, void* data)
{
    TestFormat* t = self(f);
    int steps = zmFileLineCount(t);
    zmCounterTotal(t->counter, steps, "Reading TST...");
    int line = 0, plane = 0;
    for (int i = 0; i < steps; ++i) {
        if (zmBinFileRead(t->handle, t->lineBuffer, size_t(t->lineSize), 1) != size_t(t->lineSize))
            return ZM_ERR_ACCESS;
        zmFileLineBufferRead(t, data, line, plane);
        zmFileNextLine(t, &line, &plane);
        if (!zmCounterInc(t->counter))
            return ZM_ERR_COUNTER;
    }
    return ZM_ERR_NONE;
}

// Files are written in the other line order, to exercise the mapping.
int testWriteImageInfo(zmFormat* f)
{
    TestFormat* t = self(f);
    ++writeInfoCalls;
    // XOR flips ZM_TOPDOWN, so the file always holds its lines in the order opposite to memory;
    // the framework must then map every line when writing and reading back.
    t->fileColorMode = t->userColorMode ^ ZM_TOPDOWN;
    t->fileDataType = t->userDataType;
    // The low byte is the colour space without flags, so a map with ZM_ALPHA or ZM_TOPDOWN still
    // gets its palette written; other modes write none.
    int32_t colors = (t->userColorMode & 0xFF) == ZM_MAP ? t->paletteCount : 0;
    // The image count is always 1. With no palette the header is 4 + 6 × 4 = 28 bytes, which the
    // round trip below checks.
    int32_t h[6] = {t->width, t->height, t->fileColorMode, t->fileDataType, colors, 1};
    zmBinFileWrite(t->handle, const_cast<char*>("TST1"), 4, 1);
    zmBinFileWrite(t->handle, h, 6, 4);
    zmBinFileWrite(t->handle, t->palette, size_t(colors), 4);
    // Single writes are not checked; a failure anywhere in the header shows up only through
    // zmBinFileError here.
    return zmBinFileError(t->handle) ? ZM_ERR_ACCESS : ZM_ERR_NONE;
}

// Mirrors testReadImageData: zmFileLineBufferWrite fills lineBuffer from memory for the current
// line and plane before the record is written. No counter is driven here.
int testWriteImageData(zmFormat* f, void* data)
{
    TestFormat* t = self(f);
    int steps = zmFileLineCount(t), line = 0, plane = 0;
    for (int i = 0; i < steps; ++i) {
        zmFileLineBufferWrite(t, data, line, plane);
        if (zmBinFileWrite(t->handle, t->lineBuffer, size_t(t->lineSize), 1) != size_t(t->lineSize))
            return ZM_ERR_ACCESS;
        zmFileNextLine(t, &line, &plane);
    }
    return ZM_ERR_NONE;
}

// XYZ and complex float are refused as data. Only a null, empty or "NONE" compression passes, so
// "SQUASH" is listed but never writable, which FormatQueries counts.
int testCanWrite(zmFormat*, const char* compression, int colorMode, int dataType)
{
    if ((colorMode & 0xFF) == ZM_XYZ || dataType == ZM_CFLOAT)
        return ZM_ERR_DATA;
    return !compression || !*compression || zmStrEqual(compression, "NONE") ? ZM_ERR_NONE : ZM_ERR_COMPRESS;
}

// Members not named here stay null.
const zmFormatOps testOps = {
    .Open = testOpen,
    .New = testNew,
    .Close = testClose,
    .Handle = testHandle,
    .ReadImageInfo = testReadImageInfo,
    .ReadImageData = testReadImageData,
    .WriteImageInfo = testWriteImageInfo,
    .WriteImageData = testWriteImageData,
    .CanWrite = testCanWrite,
};

// TST1 advertises both names (count 2), TST2 only "NONE" (count 1).
const char* const testCompressions[] = {"NONE", "SQUASH"};

zmFormat* tst1Factory()
{
    // The last field is what zmFormatInfo reports as the sequence value, 1 here and 0 for TST2.
    // The extension lists share "tst", which puts "a.tst" in both.
    return new TestFormat(&testOps, {"TST1", "Test format one", "*.tst;*.t1;", testCompressions, 2, 1}, '1');
}
zmFormat* tst2Factory()
{
    return new TestFormat(&testOps, {"TST2", "Test format two", "*.tst2;", testCompressions, 1, 0}, '2');
}

// Registered before any registry use, so they precede the built-in drivers.
const bool registered = [] {
    // Registration order is the order of zmFormatList and of the search when no extension decides,
    // TST1 before TST2.
    zmFormatRegister(tst1Factory);
    zmFormatRegister(tst2Factory);
    return true;
}();

// Defaults describe one 2×2 grey byte image. The palette vector is written as given, whatever
// paletteCount says, so a test can make the count and the stored entries disagree.
struct Header {
    const char* magic = "TST1";
    int32_t width = 2, height = 2, colorMode = ZM_GRAY, dataType = ZM_BYTE, paletteCount = 0, images = 1;
    std::vector<uint32_t> palette;
};

// A test file; data follows the header as given. Padded so that no
// built-in driver reads past its end.
std::string writeTst(const std::string& name, const Header& h, const zmtest::Bytes& data)
{
    // Same layout that testOpen and testReadImageInfo read: magic, six int32 fields in native byte
    // order, palette, then data.
    zmtest::Bytes bytes(h.magic, h.magic + 4);
    int32_t fields[6] = {h.width, h.height, h.colorMode, h.dataType, h.paletteCount, h.images};
    bytes.insert(bytes.end(), reinterpret_cast<unsigned char*>(fields), reinterpret_cast<unsigned char*>(fields + 6));
    bytes.insert(bytes.end(), reinterpret_cast<const unsigned char*>(h.palette.data()),
                 reinterpret_cast<const unsigned char*>(h.palette.data() + h.palette.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    // Because of the 0xEE padding, line reads that need more bytes than the test gave find filler
    // rather than the end of the file.
    bytes.resize(std::max<size_t>(bytes.size(), 4096), 0xEE);
    std::string path = zmtest::workPath(name);
    zmtest::writeFile(path, bytes);
    return path;
}

// Declaration order matters: error gets -1 before file's initializer runs zmFileOpen, which then
// overwrites it. If file came first, -1 would overwrite the open's answer.
struct FileScope {
    int error = -1;  // before file: the constructor fills it
    zmFile* file;
    explicit FileScope(const std::string& path) : file(zmFileOpen(path.c_str(), &error)) {}
    ~FileScope() { zmFileClose(file); }
};

// Gives "" when nothing opened, otherwise the chosen driver's name; the null arguments skip the
// other outputs.
std::string chosenName(zmFile* file)
{
    if (!file)
        return "";
    char name[zmFormatNameSize];
    zmFileGetInfo(file, name, nullptr, nullptr);
    return name;
}

TEST(Framework, DriverChoice)
{
    struct Case {
        const char* name;
        const char* magic;  // null: no file
        int error;
        const char* chosen;
        std::vector<std::string> tried;  // the test drivers' Opens, in order
    };
    const Case cases[] = {
        // "tst" occurs in both lists (a substring search): TST1 comes first.
        {"a.tst", "TST1", ZM_ERR_NONE, "TST1", {"TST1"}},
        {"b.tst", "TST2", ZM_ERR_NONE, "TST2", {"TST1", "TST2"}},
        // Pass 1 refuses, pass 2 finds the driver.
        {"c.tst2", "TST1", ZM_ERR_NONE, "TST1", {"TST2", "TST1"}},
        // No extension: every driver in registry order.
        {"noext", "TST2", ZM_ERR_NONE, "TST2", {"TST1", "TST2"}},
        {".hidden", "TST2", ZM_ERR_NONE, "TST2", {"TST1", "TST2"}},
        // An empty extension is in every list: all tried once, in pass 1.
        {"d.", "TST2", ZM_ERR_NONE, "TST2", {"TST1", "TST2"}},
        // A missing file ends the search at once.
        {"missing.t1", nullptr, ZM_ERR_OPEN, "", {"TST1"}},
        {"missing", nullptr, ZM_ERR_OPEN, "", {"TST1"}},
        // A damaged file ends it too; an unknown compression only in pass 1.
        {"e.t1", "TSTA", ZM_ERR_ACCESS, "", {"TST1"}},
        {"f.t1", "TSTC", ZM_ERR_COMPRESS, "", {"TST1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = zmtest::workPath(c.name);
        // A file left by an earlier run would turn the missing-file cases into found files.
        std::remove(path.c_str());
        if (c.magic) {
            Header h;
            h.magic = c.magic;
            writeTst(c.name, h, zmtest::Bytes(4));
        }
        openLog.clear();
        FileScope f(path);
        EXPECT_EQ(f.error, c.error);
        EXPECT_EQ(chosenName(f.file), c.chosen);
        EXPECT_EQ(openLog, c.tried);
    }
    // Neither test driver nor any built-in one takes this file; each test
    // driver is tried once.
    Header h;
    h.magic = "\xff\xfe\xfd\xfc";
    // "g." has an empty extension, so both test drivers are tried in pass 1, and they are not
    // tried again after the built-in ones also refuse.
    std::string path = writeTst("g.", h, zmtest::Bytes(4));
    openLog.clear();
    FileScope f(path);
    EXPECT_EQ(f.file, nullptr);
    EXPECT_EQ(openLog, (std::vector<std::string>{"TST1", "TST2"}));
}

TEST(Framework, HeaderSizesAndPalettes)
{
    struct Case {
        const char* what;
        int32_t width, height, paletteCount;
        int error;
        int expectCount;
    };
    const Case cases[] = {
        {"ordinary", 3, 2, 16, ZM_ERR_NONE, 16},
        {"zero width", 0, 2, 16, ZM_ERR_DATA, 0},
        {"negative height", 3, -2, 16, ZM_ERR_DATA, 0},
        {"height INT_MIN", 3, INT_MIN, 16, ZM_ERR_DATA, 0},
        {"2^29 pixels", 1 << 15, 1 << 14, 16, ZM_ERR_DATA, 0},
        {"2^28 pixels", 1 << 14, 1 << 14, 16, ZM_ERR_NONE, 16},
        {"INT_MAX square", INT_MAX, INT_MAX, 16, ZM_ERR_DATA, 0},
        {"1000 palette entries", 3, 2, 1000, ZM_ERR_NONE, 256},
        {"negative palette count", 3, 2, -7, ZM_ERR_NONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Header h;
        h.width = c.width;
        h.height = c.height;
        h.colorMode = ZM_MAP;
        h.paletteCount = c.paletteCount;
        // Negative counts store no entries and counts over 256 store 256, so the 1000 case has 256
        // entries in the file while its header still says 1000.
        for (int i = 0; i < std::min(std::max(c.paletteCount, 0), 256); ++i)
            h.palette.push_back(zmColorEncode(i, 255 - i, 7));
        FileScope f(writeTst("sizes.tst", h, {}));
        ASSERT_NE(f.file, nullptr);
        int width = -1;
        EXPECT_EQ(zmFileReadImageInfo(f.file, 0, &width, nullptr, nullptr, nullptr), c.error);
        if (c.error != ZM_ERR_NONE) {
            // Nothing is read against a refused header.
            unsigned char data[64];
            // Reading data after a refused header answers ZM_ERR_DATA.
            EXPECT_EQ(zmFileReadImageData(f.file, data, 1, 0), ZM_ERR_DATA);
            continue;
        }
        EXPECT_EQ(width, c.width);
        int count = -1;
        uint32_t palette[zmPaletteMax];
        zmFileGetPalette(f.file, palette, &count);
        EXPECT_EQ(count, c.expectCount);
    }
    FileScope f(writeTst("index.tst", Header{}, {}));
    // testReadImageInfo ignores its index, so refusing 1 and -1 is the framework checking against
    // the count of 1 that testOpen stored.
    EXPECT_EQ(zmFileReadImageInfo(f.file, 1, nullptr, nullptr, nullptr, nullptr), ZM_ERR_DATA);
    EXPECT_EQ(zmFileReadImageInfo(f.file, -1, nullptr, nullptr, nullptr, nullptr), ZM_ERR_DATA);
}

TEST(Framework, MapPalettesBecomeGrayOrBinary)
{
    std::vector<uint32_t> ramp, reversed, blackWhite = {0, 0xFFFFFF}, colours = {0xFF0000, 0x00FF00};
    for (int i = 0; i < 256; ++i) {
        ramp.push_back(zmColorEncode(i, i, i));
        reversed.push_back(zmColorEncode(255 - i, 255 - i, 255 - i));
    }
    struct Case {
        const char* what;
        std::vector<uint32_t> palette;
        int space;
        zmtest::Bytes pixels;  // after reading
    };
    // The default 2×2 grey image's four index bytes. In the reversed ramp, 200 reads as 255 - 200
    // = 55. The short grey palette turns 0 into 128 and 1 into 255 and leaves 200 and 255 as they
    // are. Black and white turns every nonzero index into 1.
    const zmtest::Bytes data = {0, 1, 200, 255};
    const Case cases[] = {
        {"grey ramp", ramp, ZM_GRAY, {0, 1, 200, 255}},
        {"reversed ramp is remapped", reversed, ZM_GRAY, {255, 254, 55, 0}},
        {"short grey palette is remapped", {0x808080, 0xFFFFFF}, ZM_GRAY, {128, 255, 200, 255}},
        {"black and white", blackWhite, ZM_BINARY, {0, 1, 1, 1}},
        // Indices past the two entries name none: they read as the first.
        {"colours stay a map", colours, ZM_MAP, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Header h;
        h.colorMode = ZM_MAP;
        h.paletteCount = int32_t(c.palette.size());
        h.palette = c.palette;
        FileScope f(writeTst("map.tst", h, data));
        int mode = -1;
        ASSERT_EQ(zmFileReadImageInfo(f.file, 0, nullptr, nullptr, &mode, nullptr), ZM_ERR_NONE);
        EXPECT_EQ(mode & 0xFF, c.space);
        zmtest::Bytes pixels(4);
        ASSERT_EQ(zmFileReadImageData(f.file, pixels.data(), 0, 0), ZM_ERR_NONE);
        EXPECT_EQ(pixels, c.pixels);
        if (c.space == ZM_GRAY) {
            uint32_t palette[zmPaletteMax];
            int count = 0;
            zmFileGetPalette(f.file, palette, &count);
            EXPECT_EQ(count, zmPaletteMax);  // every grey level read has its entry
            EXPECT_EQ(palette[1], zmColorEncode(1, 1, 1));  // the identity ramp after the remap
            EXPECT_EQ(palette[255], zmColorEncode(255, 255, 255));
        }
    }
}

TEST(Framework, ReadConversions)
{
    struct Case {
        const char* what;
        int colorMode, dataType;
        zmtest::Bytes file;  // one line of 2 pixels per plane step, 1 line high
        int toBitmap;
        int error;
        zmtest::Bytes expect;  // planar RGB or the file's own layout
    };
    // Each value goes low byte first, the order sample16 reads on a little-endian machine.
    auto u16 = [](std::initializer_list<uint16_t> values) {
        zmtest::Bytes out;
        for (uint16_t v : values)
            out.insert(out.end(), {(unsigned char)(v & 0xFF), (unsigned char)(v >> 8)});
        return out;
    };
    const Case cases[] = {
        {"16-bit RGB to bitmap bytes", ZM_RGB, ZM_USHORT, u16({65535, 256, 255, 0, 32768, 1000}), 1, ZM_ERR_NONE,
         {255, 1, 0, 0, 128, 3}},
        {"packed Y'CbCr converts", ZM_YCBCR | ZM_PACKED, ZM_BYTE, {128, 128, 128, 255, 128, 255}, 1, ZM_ERR_NONE,
         {128, 255, 128, 164, 128, 255}},
        {"planar Y'CbCr is refused", ZM_YCBCR, ZM_BYTE, {128, 128, 128, 128, 128, 128}, 1, ZM_ERR_DATA, {}},
        {"packed CMYK", ZM_CMYK | ZM_PACKED, ZM_BYTE, {0, 0, 0, 0, 255, 255, 255, 255}, 1, ZM_ERR_NONE,
         {255, 0, 255, 0, 255, 0}},
        {"16-bit own layout", ZM_GRAY, ZM_USHORT, u16({1, 65535}), 0, ZM_ERR_NONE, u16({1, 65535})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Header h;
        h.width = 2;
        h.height = 1;
        h.colorMode = c.colorMode;
        h.dataType = c.dataType;
        FileScope f(writeTst("conv.tst", h, c.file));
        ASSERT_EQ(zmFileReadImageInfo(f.file, 0, nullptr, nullptr, nullptr, nullptr), ZM_ERR_NONE);
        // The buffer is filled with 0xAA and is larger than any case needs; only the first
        // expect.size() bytes are compared.
        zmtest::Bytes out(64, 0xAA);
        EXPECT_EQ(zmFileReadImageData(f.file, out.data(), c.toBitmap, c.toBitmap ? 0 : -1), c.error);
        if (c.error == ZM_ERR_NONE) {
            EXPECT_EQ(zmtest::Bytes(out.begin(), out.begin() + std::ptrdiff_t(c.expect.size())), c.expect);
        }
    }
}

TEST(Framework, WriteChecksAndRoundTrip)
{
    std::string path = zmtest::workPath("out.tst");
    struct Case {
        const char* what;
        int colorMode, dataType;
        const char* compression;
        int error;
        int driverCalls;
    };
    const Case cases[] = {
        {"Map with ushort", ZM_MAP, ZM_USHORT, nullptr, ZM_ERR_DATA, 0},
        {"the driver refuses XYZ", ZM_XYZ, ZM_BYTE, nullptr, ZM_ERR_DATA, 0},
        {"unknown compression", ZM_RGB, ZM_BYTE, "ZIP", ZM_ERR_COMPRESS, 0},
        {"RGB bytes", ZM_RGB, ZM_BYTE, "NONE", ZM_ERR_NONE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int error;
        zmFile* file = zmFileNew(path.c_str(), "TST1", &error);
        ASSERT_NE(file, nullptr);
        // A null compression is passed for the first two cases, which testCanWrite accepts, so
        // only the mode or type can cause their refusals.
        zmFileSetCompression(file, c.compression);
        writeInfoCalls = 0;
        EXPECT_EQ(zmFileWriteImageInfo(file, 3, 2, c.colorMode, c.dataType), c.error);
        EXPECT_EQ(writeInfoCalls, c.driverCalls);
        zmFileClose(file);
    }
    int error;
    EXPECT_EQ(zmFileNew(path.c_str(), "NOPE", &error), nullptr);
    EXPECT_EQ(error, ZM_ERR_FORMAT);

    // Planar RGB, bottom-up in memory, written top-down, read back as it was.
    zmtest::Bytes picture = zmtest::patternBytes(3 * 2 * 3);
    zmFile* file = zmFileNew(path.c_str(), "TST1", &error);
    ASSERT_NE(file, nullptr);
    // The size check below shows no attribute bytes reach this format's file: it holds only the
    // header and the samples.
    zmFileSetAttribute(file, "Description", ZM_BYTE, 4, "abc");
    ASSERT_EQ(zmFileWriteImageInfo(file, 3, 2, ZM_RGB, ZM_BYTE), ZM_ERR_NONE);
    ASSERT_EQ(zmFileWriteImageData(file, picture.data()), ZM_ERR_NONE);
    zmFileClose(file);
    zmtest::Bytes bytes = zmtest::readFile(path);
    ASSERT_EQ(bytes.size(), 28u + picture.size());
    // The file's first line is the picture's top line (line 1 of plane 0).
    EXPECT_EQ(bytes[28], picture[3]);
    FileScope f(path);
    ASSERT_EQ(zmFileReadImageInfo(f.file, 0, nullptr, nullptr, nullptr, nullptr), ZM_ERR_NONE);
    zmtest::Bytes back(picture.size());
    // Reading back undoes the ZM_TOPDOWN flip that testWriteImageInfo put in the file, so the
    // lines come back in memory order.
    ASSERT_EQ(zmFileReadImageData(f.file, back.data(), 1, 0), ZM_ERR_NONE);
    EXPECT_EQ(back, picture);
}

TEST(Framework, FormatQueries)
{
    const char* names[zmFormatMax];
    int count = 0;
    zmFormatList(names, &count);
    ASSERT_GE(count, 3);
    // The test drivers come first because they were registered during static initialisation,
    // before any registry use.
    EXPECT_STREQ(names[0], "TST1");
    EXPECT_STREQ(names[1], "TST2");
    bool hasPnm = false;
    for (int i = 0; i < count; ++i)
        hasPnm |= std::strcmp(names[i], "PNM") == 0;
    EXPECT_TRUE(hasPnm);

    char description[100], extensions[100];
    int sequence = -1;
    EXPECT_EQ(zmFormatInfo("TST2", description, extensions, &sequence), ZM_ERR_NONE);
    EXPECT_STREQ(description, "Test format two");
    EXPECT_STREQ(extensions, "*.tst2;");
    EXPECT_EQ(sequence, 0);
    // "tst2" is refused, so lookup by name tells upper case from lower case.
    EXPECT_EQ(zmFormatInfo("tst2", nullptr, nullptr, nullptr), ZM_ERR_FORMAT);

    const char* compressions[zmFormatMax];
    EXPECT_EQ(zmFormatCompressions("TST1", compressions, &count, -1, -1), ZM_ERR_NONE);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(compressions[1], "SQUASH");
    // With a mode and type given, each compression is checked through testCanWrite, and only
    // "NONE" passes; -1, -1 above lists both without checks.
    EXPECT_EQ(zmFormatCompressions("TST1", compressions, &count, ZM_RGB, ZM_BYTE), ZM_ERR_NONE);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(zmFormatCanWriteImage("TST1", "NONE", ZM_XYZ, ZM_BYTE), ZM_ERR_DATA);
    EXPECT_EQ(zmFormatCanWriteImage("NOPE", "NONE", ZM_RGB, ZM_BYTE), ZM_ERR_FORMAT);

    struct Ext {
        const char* name;
        const char* ext;
    };
    // The extension is taken after the last dot ("a.b.png" → "png"); a name whose only dot leads
    // gives null, a trailing dot gives "", and an empty name gives null.
    const Ext exts[] = {{"a.b.png", "png"}, {".profile", nullptr}, {"x.", ""}, {"", nullptr}, {"noext", nullptr}};
    for (const Ext& e : exts) {
        char* ext = zmFileExtension(e.name);
        if (e.ext)
            EXPECT_STREQ(ext, e.ext) << e.name;
        else
            EXPECT_EQ(ext, nullptr) << e.name;
        // Results are owned by the caller and allocated with new[]; delete[] on a null pointer
        // does nothing.
        delete[] ext;
    }
}

TEST(Framework, CodesAndSizes)
{
    struct Mode {
        int mode, depth, bitmap;
        const char* name;
    };
    const Mode modes[] = {
        {ZM_RGB, 3, ZM_RGB, "RGB"},         {ZM_MAP | ZM_ALPHA, 2, ZM_MAP, "Map"},
        {ZM_CMYK | ZM_PACKED, 4, ZM_RGB, "CMYK"}, {ZM_CMYK | ZM_ALPHA, 5, ZM_RGB, "CMYK"},
        {ZM_YCBCR, 3, ZM_RGB, "Y'CbCr"},    {ZM_BINARY | ZM_TOPDOWN, 1, ZM_BINARY, "Binary"},
        {42, 3, ZM_RGB, nullptr},
    };
    for (const Mode& m : modes) {
        EXPECT_EQ(zmColorModeDepth(m.mode), m.depth) << m.mode;
        EXPECT_EQ(zmColorModeToBitmap(m.mode), m.bitmap) << m.mode;
        const char* name = zmColorSpaceName(m.mode & 0xFF);
        if (m.name)
            EXPECT_STREQ(name, m.name);
        else
            EXPECT_EQ(name, nullptr);
    }
    EXPECT_EQ(zmColorModeDataTypeIsValid(ZM_MAP, ZM_INT), 0);
    EXPECT_EQ(zmColorModeDataTypeIsValid(ZM_GRAY, ZM_INT), 1);
    EXPECT_EQ(zmColorModeIsBitmap(ZM_GRAY, ZM_USHORT), 0);
    // 5 pixels × 4 samples (RGB plus alpha) × 2 bytes = 40.
    EXPECT_EQ(zmImageLineSize(5, ZM_RGB | ZM_PACKED | ZM_ALPHA, ZM_USHORT), 40);
    // 5 × 3 pixels × 4 CMYK samples = 60 samples, and 480 / 60 makes 8 bytes per ZM_CFLOAT sample.
    EXPECT_EQ(zmImageDataSize(5, 3, ZM_CMYK, ZM_CFLOAT), 480);
    EXPECT_EQ(zmImagePixelIndex(1, 5, 3, 3, 2, 1, 1), 22);
    EXPECT_EQ(zmImagePixelIndex(0, 5, 3, 3, 2, 1, 1), 22);
    EXPECT_EQ(zmImagePixelIndex(0, 5, 3, 3, 2, 1, 2), 37);
    EXPECT_EQ(zmDataTypeIntMin(ZM_INT), INT_MIN);
    EXPECT_EQ(zmStrLengthMax("abcdef", 4), 4);
    // Only the first 4 bytes are searched for a terminating zero.
    EXPECT_EQ(zmStrIsTerminated("ab\0d", 4), 1);
    EXPECT_EQ(zmStrIsTerminated("abcd", 4), 0);
}

// Counters report through one callback: begin, steps in per mille, end.
struct Report {
    int counter, progress;
    std::string text;
};
std::vector<Report> reports;
int stopAt = -1;

// Stores a null text as "" and answers 0, meaning stop, only when the progress equals stopAt.
int record(int counter, void*, const char* text, int progress)
{
    reports.push_back({counter, progress, text ? text : ""});
    return progress == stopAt ? 0 : 1;
}

TEST(Framework, Counters)
{
    reports.clear();
    // Without a callback, begin hands out no counter.
    EXPECT_EQ(zmCounterBegin("none"), -1);  // no callback yet
    zmCounterSetCallback(nullptr, record);
    int id = zmCounterBegin("file");
    ASSERT_EQ(id, 0);
    // A second begin before any total is set gets the same id, which makes two users of counter 0;
    // that is why two Ends are needed below.
    EXPECT_EQ(zmCounterBegin("shared before counting"), 0);
    zmCounterTotal(id, 4, "Reading X...");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(zmCounterInc(id), 1);
    zmCounterEnd(id);  // two users: no report yet
    zmCounterEnd(id);
    std::vector<std::string> texts;
    std::vector<int> progress;
    for (const Report& r : reports) {
        texts.push_back(r.text);
        progress.push_back(r.progress);
    }
    // -1 is the begin report, each of the 4 increments reports 1000 × n / 4, and 1001 marks the
    // end. The second begin made no report.
    EXPECT_EQ(progress, (std::vector<int>{-1, 250, 500, 750, 1000, 1001}));
    // The text given to zmCounterTotal comes with the first increment's report; later reports
    // carry none.
    EXPECT_EQ(texts, (std::vector<std::string>{"file", "Reading X...", "", "", "", ""}));

    // Ten counting slots; the eleventh gets -1 and reports nothing.
    int ids[zmCounterMax];
    for (int i = 0; i < zmCounterMax; ++i) {
        ids[i] = zmCounterBegin("n");
        ASSERT_EQ(ids[i], i);
        zmCounterTotal(ids[i], 10, "m");
        zmCounterInc(ids[i]);
    }
    EXPECT_EQ(zmCounterBegin("eleventh"), -1);
    // Increments on -1 report nothing and answer 1, so a caller without a slot keeps going.
    EXPECT_EQ(zmCounterInc(-1), 1);
    for (int i = 0; i < zmCounterMax; ++i)
        zmCounterEnd(ids[i]);

    // A callback answering 0 stops a read with ZM_ERR_COUNTER.
    Header h;
    h.height = 4;
    std::string path = writeTst("stop.tst", h, zmtest::Bytes(8));
    // The grey 2×4 picture is read in four steps, so the second increment reports 500, record
    // answers 0 and testReadImageData returns ZM_ERR_COUNTER.
    stopAt = 500;
    {
        FileScope f(path);
        ASSERT_EQ(zmFileReadImageInfo(f.file, 0, nullptr, nullptr, nullptr, nullptr), ZM_ERR_NONE);
        zmtest::Bytes out(8);
        EXPECT_EQ(zmFileReadImageData(f.file, out.data(), 0, 0), ZM_ERR_COUNTER);
    }
    stopAt = -1;
    // Later tests must not report into record or stop at a stale stopAt.
    zmCounterSetCallback(nullptr, nullptr);
}

}  // namespace
