// ICO driver: icons of ImageMagick and of a small generator decoded as
// ImageMagick decodes them, icons written here (several images, masks) read
// back by ImageMagick, limits and damaged directories.
#include <gtest/gtest.h>

#include <cstring>

#include "raster_oracles.h"
#include "zm/zm.h"

namespace {

using namespace rasteroracle;

// Writes an icon of four images (1, 4, 8 and 24 bits, sizes 16x16 to 40x24)
// straight from the format's description; the 4-bit image declares 5 colours
// used, the 8-bit one 0 (all 256). Masks mark a few pixels transparent.
const char* generator = R"(
import struct, sys
def image(width, height, bits, used, seed):
    colors = 1 << bits if bits <= 8 else 0
    palette = b''.join(struct.pack('BBBB', (i * 53 + seed) % 256, (i * 29) % 256, (i * 97 + 7) % 256, 0)
                       for i in range(colors))
    stride = ((width * bits + 31) // 32) * 4
    mstride = ((width + 31) // 32) * 4
    rows = b''
    for y in range(height):
        if bits == 24:
            row = bytes(v % 256 for x in range(width) for v in (x * 7 + y, y * 11, x * y + seed))
        else:
            limit = used if used else colors
            values = [(x * 3 + y * 5 + seed) % limit for x in range(width)]
            bitstream = ''.join(format(v, '0%db' % bits) for v in values)
            bitstream += '0' * (-len(bitstream) % 8)
            row = int(bitstream, 2).to_bytes(len(bitstream) // 8, 'big')
        rows += row.ljust(stride, b'\0')
    mask = b''.join(bytes([0x80 if y == 0 else 0]).ljust(mstride, b'\0') for y in range(height))
    header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, bits, 0, stride * height, 0, 0, used, 0)
    count = used if used else colors
    return header + palette[:4 * count] + rows + mask
images = [image(16, 16, 1, 0, 3), image(21, 13, 4, 5, 1), image(33, 17, 8, 0, 9), image(40, 24, 24, 0, 5)]
directory = struct.pack('<HHH', 0, 1, len(images))
offset = 6 + 16 * len(images)
body = b''
for i, data in enumerate(images):
    w, h2 = struct.unpack('<ii', data[4:12])
    bits = struct.unpack('<H', data[14:16])[0]
    h = h2 // 2
    directory += struct.pack('<BBBBHHII', w, h, 0, 0, 1, bits, len(data), offset + len(body))
    body += data
open(sys.argv[1], 'wb').write(directory + body)
)";

// Each icon is checked three ways: the directory's image count, each image's stored bit depth read
// from the raw bytes, and pixel equality between ImageMagick's decode and zmDecodeImage.
TEST(IcoRead, IconsOfOtherToolsDecodeAsImageMagickDecodesThem)
{
    const std::string generated = zmtest::workPath("ico_generated.ico");
    // The Python generator writes four images of 1, 4, 8 and 24 bits, so the reader sees every
    // palette depth and the direct-colour case in one file.
    ASSERT_EQ(runPython(generator, {generated}), 0);
    const std::string rgb = writePnm("ico_src.ppm", sourceRgb());
    const std::string indexed = writePnm("ico_src200.ppm", sourceIndexed(200));
    const std::string colors12 = writePnm("ico_src12.ppm", sourceIndexed(12));
    const std::string bilevel = writePnm("ico_src_bw.ppm", sourceBilevel());
    const std::string magick = zmtest::workPath("ico_magick.ico");
    // ImageMagick writes colour-mapped images as 1, 4 or 8 bits by their colours.
    ASSERT_EQ(zmtest::runTool("convert " + zmtest::quote(indexed) + " " + zmtest::quote(colors12) + " " +
                              zmtest::quote(bilevel) + " -type Palette " + zmtest::quote(magick)),
              0);
    // bits lists the expected depth of each image in directory order; ImageMagick's file gets 8, 4
    // and 1 from the 200-colour, 12-colour and bilevel sources given in that order.
    struct File {
        std::string path;
        int images;
        std::vector<int> bits;
    } files[] = {{generated, 4, {1, 4, 8, 24}}, {magick, 3, {8, 4, 1}}};
    for (const File& f : files) {
        int error = 0;
        zmFile* file = zmFileOpen(f.path.c_str(), &error);
        ASSERT_NE(file, nullptr) << f.path;
        int count = 0;
        char format[50];
        // Only the format name and the image count are wanted, so the second output is passed as
        // null.
        zmFileGetInfo(file, format, nullptr, &count);
        zmFileClose(file);
        EXPECT_STREQ(format, "ICO");
        ASSERT_EQ(count, f.images) << f.path;
        Bytes bytes = zmtest::readFile(f.path);
        for (int i = 0; i < f.images; ++i) {
            // Directory entry i starts at 6 + 16 * i, and its image offset is the little-endian
            // field at entry byte 12; only the low two bytes are combined, which is enough while
            // every offset stays below 65536.
            const size_t offset = bytes[6 + 16 * i + 12] | bytes[6 + 16 * i + 13] << 8;
            // Byte 14 of the 40-byte bitmap header is the low byte of the bit count, following the
            // size, width, height and planes fields (4 + 4 + 4 + 2 bytes).
            EXPECT_EQ(bytes[offset + 14], f.bits[size_t(i)]) << f.path << " image " << i;
            RgbPicture oracle, actual;
            ASSERT_TRUE(magickDecode(f.path, &oracle, i)) << f.path << " image " << i;
            ASSERT_EQ(zmDecodeImage(f.path, i, &actual), ZM_ERR_NONE) << f.path << " image " << i;
            expectSame(oracle, actual, f.path + " image " + std::to_string(i));
        }
    }
    // Colours used limits the palette: the 4-bit image declares 5.
    int error = 0;
    zmFile* file = zmFileOpen(generated.c_str(), &error);
    ASSERT_NE(file, nullptr);
    int width, height, mode, type, colors = 0;
    // Image 1 is the generator's 21x13 4-bit image, whose header declares 5 colours used.
    ASSERT_EQ(zmFileReadImageInfo(file, 1, &width, &height, &mode, &type), ZM_ERR_NONE);
    zmFileGetPalette(file, nullptr, &colors);
    EXPECT_EQ(colors, 5);
    // The bitmap header stores 26, twice the height, because the colour rows and the mask rows are
    // counted together; the reader must report half of it.
    EXPECT_EQ(height, 13);
    ASSERT_EQ(zmFileReadImageInfo(file, 2, &width, &height, &mode, &type), ZM_ERR_NONE);
    zmFileGetPalette(file, nullptr, &colors);
    // The 8-bit image declares 0 colours used, which means the full 1 << 8 = 256 entries.
    EXPECT_EQ(colors, 256);
    // Indices run from 0 to 3 for four images, so index 4 is refused with ZM_ERR_DATA.
    EXPECT_EQ(zmFileReadImageInfo(file, 4, &width, &height, &mode, &type), ZM_ERR_DATA);
    zmFileClose(file);
}

// Five images of different modes go into one file, then each is compared with its source both as
// ImageMagick decodes it and as zm reads it back.
TEST(IcoWrite, SeveralImagesWithMasksOpenIdenticallyInImageMagick)
{
    std::vector<uint32_t> palette;
    Bytes indices;
    // The indexed source also returns its palette and per-pixel indices, which feed
    // zmFileSetPalette and the ZM_MAP planes.
    const RgbPicture indexed = sourceIndexed(200, &palette, &indices);
    const RgbPicture rgb = sourceRgb(), gray = sourceGray(), bilevel = sourceBilevel();
    const size_t count = size_t(kWidth) * kHeight;
    // rgba is laid out as planes: the three colour planes first, then the alpha plane appended
    // after them.
    Bytes rgba = planesOf(rgb, ZM_RGB);
    Bytes alpha(count, 255);
    // Every 7th pixel (0, 7, 14, …) gets alpha 0, so the transparent pixels are scattered over all
    // rows.
    for (size_t i = 0; i < count; i += 7)
        alpha[i] = 0;  // transparent
    rgba.insert(rgba.end(), alpha.begin(), alpha.end());
    struct Image {
        int mode;
        const RgbPicture* picture;
        Bytes data;
    } images[] = {
        {ZM_RGB | ZM_ALPHA, &rgb, rgba},
        {ZM_MAP, &indexed, planesOf(indexed, ZM_MAP, &indices)},
        {ZM_GRAY, &gray, planesOf(gray, ZM_GRAY)},
        {ZM_BINARY, &bilevel, planesOf(bilevel, ZM_BINARY)},
        {ZM_RGB, &rgb, planesOf(rgb, ZM_RGB)},
    };
    const std::string path = zmtest::workPath("ico_out.ico");
    int error = 0;
    zmFile* file = zmFileNew(path.c_str(), "ICO", &error);
    ASSERT_NE(file, nullptr);
    // The ramp maps grey level i to the colour (i, i, i), so the grey image is written through a
    // 256-entry palette.
    std::vector<uint32_t> ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[size_t(i)] = zmColorEncode(i, i, i);
    // Each palette is set before zmFileWriteImageInfo for its image; images that set none leave
    // the last one in place.
    for (Image& image : images) {
        // The palette stays from image to image; grey goes through the ramp.
        if ((image.mode & 0xFF) == ZM_MAP)
            zmFileSetPalette(file, palette.data(), int(palette.size()));
        if ((image.mode & 0xFF) == ZM_GRAY)
            zmFileSetPalette(file, ramp.data(), 256);
        ASSERT_EQ(zmFileWriteImageInfo(file, kWidth, kHeight, image.mode, ZM_BYTE), ZM_ERR_NONE);
        ASSERT_EQ(zmFileWriteImageData(file, image.data.data()), ZM_ERR_NONE);
    }
    EXPECT_EQ(zmFileWriteImageInfo(file, 2, 2, ZM_RGB, ZM_BYTE), ZM_ERR_DATA);  // a sixth image
    zmFileClose(file);

    Bytes bytes = zmtest::readFile(path);
    // Byte 4 is the low byte of the directory's image count.
    EXPECT_EQ(bytes[4], 5);
    for (int i = 0; i < 5; ++i) {
        RgbPicture byMagick, byZm;
        ASSERT_TRUE(magickDecode(path, &byMagick, i)) << i;
        expectSame(*images[i].picture, byMagick, "image " + std::to_string(i) + " (ImageMagick)");
        ASSERT_EQ(zmDecodeImage(path, i, &byZm), ZM_ERR_NONE);
        expectSame(*images[i].picture, byZm, "image " + std::to_string(i) + " (read back)");
    }
    // The mask: ImageMagick shows transparent exactly where alpha was 0.
    std::string out;
    // The [0] suffix selects the first image; -alpha extract turns its transparency into grey
    // levels, emitted as plain PGM text for parsePlainPnm.
    ASSERT_EQ(zmtest::runTool("convert " + zmtest::quote(path + "[0]") + " -alpha extract -depth 8 -compress none pgm:-",
                              &out),
              0);
    zmtest::PlainPnm mask;
    ASSERT_TRUE(zmtest::parsePlainPnm(out, &mask));
    ASSERT_EQ(mask.samples.size(), count);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            size_t plane = size_t(kHeight - 1 - y) * kWidth + x;  // alpha plane is bottom line first
            // Alpha above 0 is expected as opaque 255 and alpha 0 as 0; row y of the top-down PGM
            // matches row kHeight - 1 - y of the plane.
            ASSERT_EQ(mask.samples[size_t(y) * kWidth + x], alpha[plane] ? 255 : 0) << x << "," << y;
        }
    // Without alpha the mask is opaque.
    ASSERT_EQ(zmtest::runTool("convert " + zmtest::quote(path + "[4]") + " -alpha extract -depth 8 -compress none pgm:-",
                              &out),
              0);
    // mask is parsed again from the fifth image's output; every sample must be 255, because that
    // image had no alpha plane.
    ASSERT_TRUE(zmtest::parsePlainPnm(out, &mask));
    for (int v : mask.samples)
        ASSERT_EQ(v, 255);
}

TEST(IcoWrite, SizesAndLimits)
{
    // 32 x 32 RGB: 86 + 40 + 32 x 96 + 32 x 4 bytes, its entry at offset 6.
    const std::string path = zmtest::workPath("ico_32.ico");
    Bytes planes(32 * 32 * 3, 100);
    ASSERT_EQ(zmWrite(path, "ICO", nullptr, 32, 32, ZM_RGB, ZM_BYTE, planes.data()), ZM_ERR_NONE);
    Bytes bytes = zmtest::readFile(path);
    // The total is 86 + 40 + 3072 + 128: the colour rows take 32 x 3 = 96 bytes each, already a
    // multiple of 4, and the mask rows are ((32 + 31) / 32) x 4 = 4 bytes each.
    EXPECT_EQ(bytes.size(), size_t(86 + 40 + 32 * 96 + 32 * 4));
    EXPECT_EQ(bytes[4], 1);
    // Byte 6 is the width byte of the only directory entry, and byte 18 is the low byte of its
    // image offset.
    EXPECT_EQ(bytes[6], 32);
    EXPECT_EQ(bytes[6 + 12], 86);
    // A width of 256 is refused with ZM_ERR_DATA, while 32 is accepted.
    EXPECT_EQ(zmWrite(zmtest::workPath("ico_wide.ico"), "ICO", nullptr, 256, 2, ZM_RGB, ZM_BYTE,
                      Bytes(256 * 2 * 3).data()),
              ZM_ERR_DATA);
    // RLE compression is rejected with ZM_ERR_COMPRESS, and CMYK mode with ZM_ERR_DATA.
    EXPECT_EQ(zmFormatCanWriteImage("ICO", "RLE", ZM_RGB, ZM_BYTE), ZM_ERR_COMPRESS);
    EXPECT_EQ(zmFormatCanWriteImage("ICO", nullptr, ZM_CMYK, ZM_BYTE), ZM_ERR_DATA);
}

TEST(IcoRead, DirectoriesAndHeaders)
{
    // 12 images declared: 10 are used; each entry points at one 1x1 24-bit image.
    Bytes file = {0, 0, 1, 0, 12, 0};
    // All twelve entries point at the same image, placed right after the directory at 6 + 12 x 16
    // = 198.
    const size_t first = 6 + 12 * 16;
    for (int i = 0; i < 12; ++i) {
        Bytes entry(16, 0);
        // The offset is stored little-endian; the entry's width, height and bit fields stay 0, so
        // the image's size comes from its bitmap header.
        entry[12] = (unsigned char)first;
        entry[13] = (unsigned char)(first >> 8);
        file.insert(file.end(), entry.begin(), entry.end());
    }
    // Header fields: size 40, width 1, height 2 (one colour row plus one mask row), 1 plane, 24
    // bits.
    Bytes header = {40, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
    header.resize(40, 0);
    file.insert(file.end(), header.begin(), header.end());
    // One pixel stored as B, G, R = 1, 2, 3 with one padding byte to a 4-byte row, then a 4-byte
    // mask row of zeros.
    file.insert(file.end(), {1, 2, 3, 0, 0, 0, 0, 0});
    const std::string path = zmtest::workPath("ico_twelve.ico");
    zmtest::writeFile(path, file);
    int error = 0;
    zmFile* f = zmFileOpen(path.c_str(), &error);
    ASSERT_NE(f, nullptr);
    int count = 0;
    zmFileGetInfo(f, nullptr, nullptr, &count);
    // The reader reports 10 of the 12 declared images.
    EXPECT_EQ(count, 10);
    zmFileClose(f);
    RgbPicture picture;
    ASSERT_EQ(zmDecodeImage(path, 9, &picture), ZM_ERR_NONE);
    // The stored order 1, 2, 3 comes out as RGB 3, 2, 1, showing that the reader swaps blue and
    // red.
    EXPECT_EQ(picture.rgb, (Bytes{3, 2, 1}));

    // openError is set when opening must fail; otherwise infoError is what zmFileReadImageInfo
    // must return for image 0.
    struct Case {
        const char* name;
        Bytes file;
        int openError;
        int infoError;
    } cases[] = {
        {"cursor", {0, 0, 2, 0, 1, 0}, ZM_ERR_FORMAT, 0},
        {"directory cut short", {0, 0, 1, 0, 2, 0, 0, 0, 0}, ZM_ERR_ACCESS, 0},
        {"image offset beyond the end", {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0,
         ZM_ERR_ACCESS},
    };
    // The cursor case stores type 2 in the header; the cut-short case declares 2 entries but has
    // only 3 bytes after the header; the last case puts 0x01000000 in the offset field of a
    // 22-byte file.
    for (const Case& c : cases) {
        const std::string damaged = zmtest::workPath("ico_damaged.ico");
        zmtest::writeFile(damaged, c.file);
        // The format is named here rather than detected, so each damaged file is judged by the ICO
        // reader.
        zmFile* d = zmFileOpenAs(damaged.c_str(), "ICO", &error);
        if (c.openError) {
            EXPECT_EQ(d, nullptr) << c.name;
            EXPECT_EQ(error, c.openError) << c.name;
            // If an open that should fail succeeds anyway, the handle is still closed before the
            // next case reuses the same path.
            if (d)
                zmFileClose(d);
            continue;
        }
        ASSERT_NE(d, nullptr) << c.name;
        int width, height, mode, type;
        // The out-of-range offset passes the open and is only detected when the image header is
        // read, as ZM_ERR_ACCESS.
        EXPECT_EQ(zmFileReadImageInfo(d, 0, &width, &height, &mode, &type), c.infoError) << c.name;
        zmFileClose(d);
    }
}

}  // namespace
