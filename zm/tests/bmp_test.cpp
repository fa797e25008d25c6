// BMP driver: RLE8 coding, files written by other tools decoded as those
// tools decode them, files written here read by those tools, damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "zm/binfile/zmbinfile.h"
#include "zm/formats/bmp_rle.h"
#include "zm/zm.h"
#include "zm/zm_format.h"
#include "zm/zm_wholeimage.h"
#include "zm_test_util.h"

namespace {

using zmtest::Bytes;
using zmtest::RgbPicture;

constexpr int kWidth = 37;  // odd, so every bit depth pads its lines
constexpr int kHeight = 23;
// The tests that decode with ImageMagick run this program, so it must be installed at this path,
// along with netpbm and Python's PIL and numpy.
const char* const kMagick = "/usr/bin/convert";

uint32_t le32(const Bytes& b, size_t at) {
  // The top byte is widened to uint32_t before its shift by 24, because shifting the promoted int
  // by 24 would overflow for bytes of 0x80 and above.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void putLe32(Bytes* b, size_t at, uint32_t v) {
  // Writes the low byte first, the order of every multi-byte field in a BMP header.
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// A plain PNM text (P1, P2 or P3) as RGB.
bool plainToRgb(const std::string& text, RgbPicture* picture) {
  zmtest::PlainPnm pnm;
  if (!zmtest::parsePlainPnm(text, &pnm)) return false;
  picture->width = pnm.width;
  picture->height = pnm.height;
  picture->rgb.clear();
  for (size_t i = 0; i < pnm.samples.size(); ++i) {
    // Scales samples to 0..255 by sample * 255 / maximum, e.g. 7 of a maximum of 15 gives 1785 /
    // 15 = 119.
    int v = pnm.samples[i] * 255 / pnm.maximum;
    if (pnm.type == 1) v = pnm.samples[i] ? 0 : 255;  // PBM: 1 is black
    // Gray and bitmap samples are repeated into red, green and blue, while P3 already gives three
    // samples per pixel.
    const int copies = pnm.type == 3 ? 1 : 3;
    for (int c = 0; c < copies; ++c) picture->rgb.push_back(static_cast<unsigned char>(v));
  }
  return true;
}

bool magickDecodeRgb(const std::string& path, RgbPicture* picture) {
  std::string out;
  // The [0] suffix selects the first image in the file, and -compress none makes the PPM on
  // standard output plain text that plainToRgb can parse.
  std::string command = std::string(kMagick) + " " + zmtest::quote(path + "[0]") + " -depth 8 -compress none ppm:-";
  return zmtest::runTool(command, &out) == 0 && plainToRgb(out, picture);
}

bool netpbmDecodeRgb(const std::string& path, RgbPicture* picture) {
  std::string out;
  // bmptopnm may emit PBM, PGM or PPM depending on the file, and pnmtoplainpnm turns any of them
  // into the plain text that plainToRgb parses.
  return zmtest::runTool("bmptopnm " + zmtest::quote(path) + " 2>/dev/null | pnmtoplainpnm", &out) == 0 &&
         plainToRgb(out, picture);
}

// Decodes several files in one PIL run (its start-up dominates the cost).
bool pilDecodeAll(const std::vector<std::string>& paths, std::vector<RgbPicture>* pictures) {
  // The script writes each picture as its byte count in decimal, a newline and then the raw RGB
  // bytes, in the order of the paths.
  static const char* code =
      "import sys\n"
      "from PIL import Image\n"
      "for p in sys.argv[1:]:\n"
      "    b = Image.open(p).convert('RGB').tobytes()\n"
      "    sys.stdout.buffer.write(b'%d\\n' % len(b) + b)\n";
  std::string out;
  if (zmtest::runPython(code, paths, &out) != 0) return false;
  pictures->clear();
  size_t at = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) return false;
    // The count field runs up to the newline, and the picture's bytes follow straight after it.
    size_t size = std::stoul(out.substr(at, end - at));
    RgbPicture picture;
    picture.rgb.assign(out.begin() + static_cast<std::ptrdiff_t>(end + 1),
                       out.begin() + static_cast<std::ptrdiff_t>(end + 1 + size));
    // Every fixture here has the source's size.
    picture.width = kWidth;
    // The output carries no dimensions, so the height comes from the byte count: 37 x 23 x 3 =
    // 2553 bytes gives 2553 / 3 / 37 = 23.
    picture.height = static_cast<int>(size / 3 / kWidth);
    pictures->push_back(picture);
    at = end + 1 + size;
  }
  return true;
}

const Bytes& sourceRgb() {
  // Built once and kept for the whole run. The first half of the lines, counted from the top, is
  // replaced by bands five pixels wide; for example, x = 12 and blue (c = 2) give 2 x 30 + 80 =
  // 140.
  static const Bytes rgb = [] {
    Bytes rgb = zmtest::patternBytes(static_cast<size_t>(kWidth) * kHeight * 3);
    // Smooth areas too, so RLE8 finds runs and literals both.
    for (int y = 0; y < kHeight / 2; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) rgb[(y * kWidth + x) * 3 + c] = static_cast<unsigned char>((x / 5) * 30 + c * 40);
    return rgb;
  }();
  return rgb;
}

// The source picture of every fixture, as a PPM file in the scratch folder.
const std::string& sourcePpm() {
  // The PPM is written once on first use, and later calls return the same path.
  static const std::string path = [] {
    std::string p = zmtest::workPath("source.ppm");
    std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    Bytes file(header.begin(), header.end());
    file.insert(file.end(), sourceRgb().begin(), sourceRgb().end());
    zmtest::writeFile(p, file);
    return p;
  }();
  return path;
}

RgbPicture sourcePicture() {
  RgbPicture picture;
  picture.width = kWidth;
  picture.height = kHeight;
  picture.rgb = sourceRgb();
  return picture;
}

void expectSame(const RgbPicture& expected, const RgbPicture& actual, const std::string& what) {
  // ASSERT in a helper returns only from the helper, so a size mismatch skips the sample
  // comparison while the calling test goes on.
  ASSERT_EQ(expected.width, actual.width) << what;
  ASSERT_EQ(expected.height, actual.height) << what;
  // firstDifference gives -1 when all samples agree, and otherwise the index of a sample, with
  // three samples per pixel.
  long at = zmtest::firstDifference(expected, actual);
  EXPECT_EQ(at, -1) << what << ": first difference at sample " << at << " (pixel " << at / 3 << ")";
}

// ---------------------------------------------------------------------------
// RLE8 coding

struct RleCase {
  const char* name;
  Bytes line;
  Bytes encoded;
};

Bytes repeat(int count, unsigned char value) { return Bytes(static_cast<size_t>(count), value); }

TEST(BmpRle8, EncodesLinesAsTheFormatExpects) {
  // A ramp of 300 distinct values has no runs, so it must be written as absolute runs of at most
  // 255 pixels: 255 plus a pad byte, then 45.
  Bytes ramp300(300);
  for (int i = 0; i < 300; ++i) ramp300[i] = static_cast<unsigned char>(i);
  Bytes literal255 = {0, 255};
  literal255.insert(literal255.end(), ramp300.begin(), ramp300.begin() + 255);
  literal255.push_back(0);  // odd length pads
  Bytes tail = {0, 45};
  tail.insert(tail.end(), ramp300.begin() + 255, ramp300.end());
  tail.push_back(0);
  // Each encoded line ends with the end-of-line code 0, 0.
  tail.insert(tail.end(), {0, 0});
  literal255.insert(literal255.end(), tail.begin(), tail.end());

  // 300 equal pixels become a run of 255 and a run of 45, then end of line.
  Bytes run300 = {255, 9, 45, 9, 0, 0};
  // In the format, a zero count followed by 0, 1 or 2 means end of line, end of bitmap or delta.
  // Absolute runs therefore need at least three pixels, so cases with one or two leftover pixels
  // expect runs of one, as 1, 2 becoming 1 1 1 2.
  const RleCase cases[] = {
      {"run then odd literal", {5, 5, 5, 5, 7, 8, 9}, {4, 5, 0, 3, 7, 8, 9, 0, 0, 0}},
      {"two different pixels", {1, 2}, {1, 1, 1, 2, 0, 0}},
      {"one pixel", {7}, {1, 7, 0, 0}},
      {"literal stops before a run", {1, 2, 3, 4, 4}, {0, 3, 1, 2, 3, 0, 2, 4, 0, 0}},
      {"short literal as runs of one", {1, 2, 3, 3}, {1, 1, 1, 2, 2, 3, 0, 0}},
      {"even literal, no padding", {1, 2, 3, 4}, {0, 4, 1, 2, 3, 4, 0, 0}},
      {"long run splits at 255", repeat(300, 9), run300},
      {"long literal splits at 255", ramp300, literal255},
  };
  for (const RleCase& c : cases) {
    // The output is sized by the bound, then cut to the byte count the encoder returns.
    Bytes out(static_cast<size_t>(zmBmpRle8EncodedMax(static_cast<int64_t>(c.line.size()))));
    int64_t n = zmBmpRle8EncodeLine(c.line.data(), static_cast<int>(c.line.size()), out.data());
    out.resize(static_cast<size_t>(n));
    EXPECT_EQ(out, c.encoded) << c.name;
  }
}

TEST(BmpRle8, WorstCaseFitsTheBound) {
  // Pairs broken by single pixels: the densest output the encoder makes.
  Bytes line;
  // Triples of a new value and two 200s, up to 999 bytes. Each single pixel breaks the pairs
  // apart, so neither runs nor absolute runs can be long.
  for (int i = 0; line.size() < 999; ++i) line.insert(line.end(), {static_cast<unsigned char>(i), 200, 200});
  line.resize(999);
  // Sixteen spare bytes past the bound are filled with 0xEE, so a write past the bound shows up in
  // the check below.
  Bytes out(static_cast<size_t>(zmBmpRle8EncodedMax(999)) + 16, 0xEE);
  int64_t n = zmBmpRle8EncodeLine(line.data(), 999, out.data());
  EXPECT_LE(n, zmBmpRle8EncodedMax(999));
  EXPECT_EQ(out[static_cast<size_t>(zmBmpRle8EncodedMax(999))], 0xEE);
}

// With five bits per channel, 0x4210 holds 16 in each, and 16 x 255 / 31 = 131.6 is truncated to
// 131. The top bit of 0x8000 lies outside the channels and gives black.
TEST(BmpPixels, SixteenBitChannelsScaleTo255) {
  struct Case {
    uint16_t value;
    unsigned char rgb[3];
  } cases[] = {{0x7FFF, {255, 255, 255}}, {0x4210, {131, 131, 131}}, {0x7C00, {255, 0, 0}},
               {0x03E0, {0, 255, 0}}, {0x001F, {0, 0, 255}}, {0x8000, {0, 0, 0}}};
  for (const Case& c : cases) {
    // The 16-bit pixel is stored low byte first, and the buffer has room for the three output
    // bytes the conversion writes over it.
    unsigned char line[3] = {static_cast<unsigned char>(c.value), static_cast<unsigned char>(c.value >> 8), 0};
    zmBmpConvert16(line, 1, zmBmpMasks16());
    EXPECT_EQ(Bytes(line, line + 3), Bytes(c.rgb, c.rgb + 3)) << std::hex << c.value;
  }
}

// ---------------------------------------------------------------------------
// Files written by other tools

enum class Oracle { Magick, Netpbm, Pil };

struct Fixture {
  const char* name;
  std::string command;  // shell: writes $OUT from $SRC; PIL: an expression of im saved to out
  Oracle oracle;
  int bits;             // expected in the header
  const char* compression;
};

std::vector<Fixture> fixtures() {
  // In ImageMagick, BMP3: writes the 40-byte Windows header and BMP2: the 12-byte OS/2 header.
  // With no prefix it writes the 124-byte header that the V4 test checks.
  const std::string m = std::string(kMagick) + " \"$SRC\" ";
  return {
      {"magick_24_v5header", m + "\"$OUT\"", Oracle::Magick, 24, "NONE"},
      {"magick_24_40header", m + "BMP3:\"$OUT\"", Oracle::Magick, 24, "NONE"},
      {"magick_8_rle8", m + "+dither -colors 200 -type palette -compress RLE BMP3:\"$OUT\"", Oracle::Magick, 8, "RLE"},
      {"magick_8", m + "+dither -colors 200 -type palette -compress none BMP3:\"$OUT\"", Oracle::Magick, 8, "NONE"},
      {"magick_4", m + "+dither -colors 16 -type palette -compress none BMP3:\"$OUT\"", Oracle::Magick, 4, "NONE"},
      {"magick_1", m + "+dither -monochrome BMP3:\"$OUT\"", Oracle::Magick, 1, "NONE"},
      {"magick_os2_24", m + "BMP2:\"$OUT\"", Oracle::Magick, 24, "NONE"},
      {"magick_os2_8", m + "+dither -colors 100 -type palette BMP2:\"$OUT\"", Oracle::Magick, 8, "NONE"},
      {"netpbm_24", "ppmtobmp -windows -bpp 24 \"$SRC\" > \"$OUT\"", Oracle::Netpbm, 24, "NONE"},
      {"netpbm_8", "pnmquant 200 \"$SRC\" | ppmtobmp -windows -bpp 8 > \"$OUT\"", Oracle::Netpbm, 8, "NONE"},
      {"netpbm_4", "pnmquant 16 \"$SRC\" | ppmtobmp -windows -bpp 4 > \"$OUT\"", Oracle::Netpbm, 4, "NONE"},
      {"netpbm_1", "ppmtopgm \"$SRC\" | pgmtopbm | ppmtobmp -windows -bpp 1 > \"$OUT\"", Oracle::Netpbm, 1, "NONE"},
      {"netpbm_os2_24", "ppmtobmp -os2 -bpp 24 \"$SRC\" > \"$OUT\"", Oracle::Netpbm, 24, "NONE"},
      {"netpbm_os2_4", "pnmquant 16 \"$SRC\" | ppmtobmp -os2 -bpp 4 > \"$OUT\"", Oracle::Netpbm, 4, "NONE"},
      {"netpbm_os2_1", "ppmtopgm \"$SRC\" | pgmtopbm | ppmtobmp -os2 -bpp 1 > \"$OUT\"", Oracle::Netpbm, 1, "NONE"},
      {"pil_24", "im", Oracle::Pil, 24, "NONE"},
      {"pil_32", "im.convert('RGBA')", Oracle::Pil, 32, "NONE"},
      {"pil_8_palette", "im.quantize(77)", Oracle::Pil, 8, "NONE"},
      {"pil_8_gray", "im.convert('L')", Oracle::Pil, 8, "NONE"},
      {"pil_1", "im.convert('1')", Oracle::Pil, 1, "NONE"},
  };
}

bool makeFixture(const std::string& command, const std::string& out) {
  // The paths reach sh -c as the variables SRC and OUT, so each fixture command names them as
  // "$SRC" and "$OUT" and needs no quoting of its own.
  return zmtest::runTool("SRC=" + zmtest::quote(sourcePpm()) + " OUT=" + zmtest::quote(out) + " sh -c " +
                         zmtest::quote(command) + " 2>/dev/null") == 0;
}

// Saves PIL pictures: pairs of (expression of `im`, output path), one run.
bool makePilFixtures(const std::vector<std::pair<std::string, std::string>>& saves) {
  std::string code = "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n";
  std::vector<std::string> args = {sourcePpm()};
  for (const auto& [expression, path] : saves) {
    // sys.argv[0] is the script and argv[1] the source. The first save, made while args holds only
    // the source, therefore writes to sys.argv[2].
    code += "(" + expression + ").save(sys.argv[" + std::to_string(args.size() + 1) + "])\n";
    args.push_back(path);
  }
  return zmtest::runPython(code, args) == 0;
}

int headerBits(const Bytes& file) {
  // A header size of 12 marks the OS/2 header, whose 16-bit width and height put the bit count at
  // 14 + 4 + 2 + 2 + 2 = 24. Larger headers use 32-bit width and height, which put it at 28.
  return le32(file, 14) == 12 ? file[24] | file[25] << 8 : file[28] | file[29] << 8;
}

TEST(BmpRead, FilesOfOtherToolsDecodeAsTheToolDecodesThem) {
  const std::vector<Fixture> all = fixtures();
  std::vector<std::pair<std::string, std::string>> pilSaves;
  std::vector<std::string> paths, pilPaths;
  // Shell fixtures are made one at a time. PIL ones are gathered, then saved in one Python run and
  // decoded in another.
  for (const Fixture& f : all) {
    paths.push_back(zmtest::workPath(std::string(f.name) + ".bmp"));
    if (f.oracle == Oracle::Pil) {
      pilSaves.emplace_back(f.command, paths.back());
      pilPaths.push_back(paths.back());
    } else {
      ASSERT_TRUE(makeFixture(f.command, paths.back())) << f.name;
    }
  }
  ASSERT_TRUE(makePilFixtures(pilSaves));
  std::vector<RgbPicture> byPil;
  ASSERT_TRUE(pilDecodeAll(pilPaths, &byPil));
  size_t pilIndex = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    const Fixture& f = all[i];
    SCOPED_TRACE(f.name);
    const std::string& path = paths[i];
    EXPECT_EQ(headerBits(zmtest::readFile(path)), f.bits);
    RgbPicture expected, actual;
    if (f.oracle == Oracle::Pil) {
      // byPil is in the order of pilPaths, so pilIndex walks it in step with the PIL fixtures of
      // this loop.
      expected = byPil[pilIndex++];
    } else {
      ASSERT_TRUE(f.oracle == Oracle::Magick ? magickDecodeRgb(path, &expected) : netpbmDecodeRgb(path, &expected));
    }
    ASSERT_EQ(zmtest::zmDecodeRgb(path, &actual), ZM_ERR_NONE);
    expectSame(expected, actual, f.name);
    int error = 0;
    zmFile* file = zmFileOpen(path.c_str(), &error);
    ASSERT_NE(file, nullptr);
    char format[zmFormatNameSize], compression[zmCompressionNameSize];
    // Fills the format and compression names; the last output is not needed here.
    zmFileGetInfo(file, format, compression, nullptr);
    EXPECT_STREQ(format, "BMP");
    EXPECT_STREQ(compression, f.compression);
    zmFileClose(file);
  }
}

// Rewrites a file in place by a function of its bytes.
void patchFile(const std::string& path, void (*patch)(Bytes*)) {
  Bytes file = zmtest::readFile(path);
  patch(&file);
  zmtest::writeFile(path, file);
}

// Bit fields that equal the defaults of 16 and 32 bits mean the same pixels
// without them: such files are the other tools' plain 16 and 32-bit files.
void bitfieldsToPlain(Bytes* file) { putLe32(file, 30, 0); }

TEST(BmpRead, SixteenAndThirtyTwoBitFilesMatchTheTools) {
  struct Case {
    const char* name;
    const char* options;
  } cases[] = {{"magick_16", "-define bmp:subtype=RGB555 BMP:"}, {"magick_32", "-alpha set BMP:"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string original = zmtest::workPath(std::string(c.name) + "_fields.bmp");
    std::string plain = zmtest::workPath(std::string(c.name) + ".bmp");
    std::string options = c.options;
    // The last word of the options is the output prefix: "-define bmp:subtype=RGB555 BMP:" splits
    // into "-define bmp:subtype=RGB555 " and "BMP:", which goes in front of the quoted path.
    std::string format = options.substr(options.rfind(' ') + 1);
    options = options.substr(0, options.rfind(' ') + 1);
    ASSERT_EQ(zmtest::runTool(std::string(kMagick) + " " + zmtest::quote(sourcePpm()) + " " + options +
                              zmtest::quote(format + original)),
              0);
    // The masks a plain file implies (x555 and 8-bit red, green, blue).
    Bytes bytes = zmtest::readFile(original);
    const bool sixteen = headerBits(bytes) == 16;
    // The masks start at 54, just after the 40 header bytes that every header version shares.
    EXPECT_EQ(le32(bytes, 54), sixteen ? 0x7C00u : 0xFF0000u);
    EXPECT_EQ(le32(bytes, 58), sixteen ? 0x3E0u : 0xFF00u);
    EXPECT_EQ(le32(bytes, 62), sixteen ? 0x1Fu : 0xFFu);
    zmtest::writeFile(plain, bytes);
    // Offset 30 is the compression field, and setting it to 0 declares the copy uncompressed, with
    // no bit fields.
    patchFile(plain, bitfieldsToPlain);
    RgbPicture byMagick, byPil, actual;
    // ImageMagick reads the original with its bit fields, while PIL and this library read the
    // plain copy.
    ASSERT_TRUE(magickDecodeRgb(original, &byMagick));
    ASSERT_TRUE(zmtest::pilDecodeRgb(plain, &byPil));
    ASSERT_EQ(zmtest::zmDecodeRgb(plain, &actual), ZM_ERR_NONE);
    expectSame(byPil, actual, "PIL");
    // ImageMagick rounds where 5-bit channels scale to 255 (131.6 -> 132);
    // the format's readers truncate, as PIL does.
    ASSERT_EQ(byMagick.rgb.size(), actual.rgb.size());
    int worst = 0;
    // The samples are unsigned char promoted to int, so the difference may be negative before
    // std::abs.
    for (size_t i = 0; i < actual.rgb.size(); ++i)
      worst = std::max(worst, std::abs(byMagick.rgb[i] - actual.rgb[i]));
    EXPECT_LE(worst, sixteen ? 1 : 0) << "ImageMagick";
  }
}

// A V5 header (124 bytes) less its last 16 bytes is the V4 header (108).
void v5ToV4(Bytes* file) {
  // Removes file bytes 122 to 137, the last 16 of the header. The pixel offset moves back by those
  // 16 bytes, and the stored file size is set to the new length.
  file->erase(file->begin() + 14 + 108, file->begin() + 14 + 124);
  putLe32(file, 14, 108);
  putLe32(file, 10, le32(*file, 10) - 16);
  putLe32(file, 2, static_cast<uint32_t>(file->size()));
}

TEST(BmpRead, V4HeaderReadsAsItsFirst40Bytes) {
  std::string v5 = zmtest::workPath("magick_v5.bmp");
  std::string v4 = zmtest::workPath("magick_v4.bmp");
  // Without a BMP2: or BMP3: prefix, ImageMagick writes the 124-byte header checked next.
  ASSERT_TRUE(makeFixture(std::string(kMagick) + " \"$SRC\" +dither -colors 60 -type palette -compress none \"$OUT\"", v5));
  Bytes file = zmtest::readFile(v5);
  ASSERT_EQ(le32(file, 14), 124u);
  v5ToV4(&file);
  zmtest::writeFile(v4, file);
  RgbPicture byMagick, byPil, actual;
  ASSERT_TRUE(magickDecodeRgb(v5, &byMagick));
  ASSERT_TRUE(zmtest::pilDecodeRgb(v4, &byPil));
  ASSERT_EQ(zmtest::zmDecodeRgb(v4, &actual), ZM_ERR_NONE);
  // ImageMagick reads the untouched V5 file, so agreeing with it shows that the cut lost nothing.
  expectSame(byMagick, actual, "ImageMagick (V5 original)");
  expectSame(byPil, actual, "PIL");
}

// Turns a bottom-up uncompressed file into the top-down file of the same
// picture: lines reversed, height negated.
void makeTopDown(Bytes* file) {
  const uint32_t offset = le32(*file, 10);
  const int height = static_cast<int>(le32(*file, 22));
  // Assumes the pixel data runs to the end of the file with nothing after it. For example, 24 bits
  // at width 37 gives 111 bytes padded to 112 per line, and 23 lines give 2576 bytes.
  const size_t line = (file->size() - offset) / static_cast<size_t>(height);
  // For height 23 this swaps 11 pairs and leaves the middle line, 11, in place.
  for (int y = 0; y < height / 2; ++y)
    std::swap_ranges(file->begin() + offset + y * line, file->begin() + offset + (y + 1) * line,
                     file->begin() + offset + (height - 1 - y) * line);
  // The negated height is stored in two's complement, which marks the file as top-down.
  putLe32(file, 22, static_cast<uint32_t>(-height));
}

TEST(BmpRead, TopDownFileGivesLineZeroAtTheBottom) {
  for (const char* mode : {"RGB", "P"}) {
    SCOPED_TRACE(mode);
    std::string path = zmtest::workPath(std::string("topdown_") + mode + ".bmp");
    ASSERT_TRUE(makePilFixtures({{std::string("im.convert('") + mode + "')", path}}));
    RgbPicture bottomUp;
    // Decoded before the patch, so it serves as the reference for the top-down copy.
    ASSERT_EQ(zmtest::zmDecodeRgb(path, &bottomUp), ZM_ERR_NONE);
    patchFile(path, makeTopDown);
    RgbPicture byPil, actual;
    ASSERT_TRUE(zmtest::pilDecodeRgb(path, &byPil));
    ASSERT_EQ(zmtest::zmDecodeRgb(path, &actual), ZM_ERR_NONE);
    expectSame(byPil, actual, "PIL");
    expectSame(bottomUp, actual, "same picture bottom-up");
    int error = 0, w, h, mode2, type;
    zmFile* file = zmFileOpen(path.c_str(), &error);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(zmFileReadImageInfo(file, 0, &w, &h, &mode2, &type), ZM_ERR_NONE);
    // The height is reported positive, and the top-down order is carried in the mode flag instead.
    EXPECT_EQ(h, kHeight);
    EXPECT_TRUE(mode2 & ZM_TOPDOWN);
    zmFileClose(file);
  }
}

// ---------------------------------------------------------------------------
// Files written here, read by the other tools

Bytes sourcePlanes(const RgbPicture& picture) {
  // Planes are stored one after another, red, green, blue, each with its bottom line first. Line y
  // from the top goes to row height - 1 - y, so the top-left pixel lands at 22 x 37 = 814 in each
  // plane.
  const size_t count = static_cast<size_t>(picture.width) * picture.height;
  Bytes planes(count * 3);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      for (int c = 0; c < 3; ++c)
        planes[c * count + static_cast<size_t>(picture.height - 1 - y) * picture.width + x] =
            picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3 + c];
  return planes;
}

// Palette picture of the source: each colour reduced to 3-3-2 bits.
struct IndexedPicture {
  Bytes index;  // bottom line first
  std::vector<uint32_t> palette;
  RgbPicture rgb;  // what it looks like
};

IndexedPicture indexedSource(const RgbPicture& source, int colors) {
  IndexedPicture out;
  // Palette entry i is (i * 7 % 256, i * 53 % 256, 255 - i) in red, green, blue; for example,
  // entry 2 is (14, 106, 253).
  for (int i = 0; i < colors; ++i) out.palette.push_back(zmColorEncode(i * 7 % 256, (i * 53) % 256, 255 - i));
  out.rgb = source;
  out.index.resize(static_cast<size_t>(source.width) * source.height);
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x) {
      const size_t top = static_cast<size_t>(y) * source.width + x;
      // The index mixes red with a third of green; for example, red 100 and green 60 give (100 +
      // 20) % 40 = 0.
      const int i = (source.rgb[top * 3] + source.rgb[top * 3 + 1] / 3) % colors;
      out.index[static_cast<size_t>(source.height - 1 - y) * source.width + x] = static_cast<unsigned char>(i);
      unsigned char r, g, b;
      zmColorDecode(&r, &g, &b, out.palette[i]);
      // rgb keeps the top line first, like the source, and shows each pixel in its palette colour.
      out.rgb.rgb[top * 3] = r;
      out.rgb.rgb[top * 3 + 1] = g;
      out.rgb.rgb[top * 3 + 2] = b;
    }
  return out;
}

// Writes one image through the file interface.
int writeBmp(const std::string& path, const char* compression, int colorMode, const void* data, int width,
             int height, const std::vector<uint32_t>& palette = {}) {
  int error = 0;
  zmFile* file = zmFileNew(path.c_str(), "BMP", &error);
  // If creation fails, the error from zmFileNew is returned and there is nothing to close.
  if (!file) return error;
  zmFileSetCompression(file, compression);
  // The palette is set before the image info, and only when one is given.
  if (!palette.empty()) zmFileSetPalette(file, palette.data(), static_cast<int>(palette.size()));
  error = zmFileWriteImageInfo(file, width, height, colorMode, ZM_BYTE);
  if (!error) error = zmFileWriteImageData(file, const_cast<void*>(data));
  // The file is closed whichever step failed, and the first error is returned.
  zmFileClose(file);
  return error;
}

struct Written {
  std::string path;
  RgbPicture expected;
};

// Each file opens as its expected picture in ImageMagick, bmptopnm and PIL.
void expectToolsAgree(const std::vector<Written>& files) {
  // PIL decodes all the files in one run, while ImageMagick and bmptopnm are started once per
  // file.
  std::vector<std::string> paths;
  for (const Written& w : files) paths.push_back(w.path);
  std::vector<RgbPicture> byPil;
  ASSERT_TRUE(pilDecodeAll(paths, &byPil));
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].path);
    RgbPicture byMagick, byNetpbm;
    ASSERT_TRUE(magickDecodeRgb(files[i].path, &byMagick));
    ASSERT_TRUE(netpbmDecodeRgb(files[i].path, &byNetpbm));
    expectSame(files[i].expected, byMagick, "ImageMagick");
    expectSame(files[i].expected, byNetpbm, "bmptopnm");
    expectSame(files[i].expected, byPil[i], "PIL");
  }
}

TEST(BmpWrite, TwentyFourBitFileOpensIdenticallyInTheTools) {
  RgbPicture source = sourcePicture();
  Bytes planes = sourcePlanes(source);
  const size_t count = planes.size() / 3;
  std::string path = zmtest::workPath("written_24.bmp");
  ASSERT_EQ(zmSaveImageRgb(kWidth, kHeight, ZM_FORMAT_BMP, planes.data(), planes.data() + count,
                           planes.data() + 2 * count, path.c_str()),
            ZM_ERR_NONE);
  Bytes file = zmtest::readFile(path);
  EXPECT_EQ(headerBits(file), 24);
  // Offset 2 holds the file size, which must equal the actual length.
  EXPECT_EQ(le32(file, 2), file.size());
  // First stored line is line 0 of the planes (the bottom), blue first.
  const uint32_t offset = le32(file, 10);
  EXPECT_EQ(file[offset], planes[2 * count]);
  EXPECT_EQ(file[offset + 2], planes[0]);
  expectToolsAgree({{path, source}});
}

TEST(BmpWrite, ThirtyTwoBitFileKeepsAlpha) {
  RgbPicture source = sourcePicture();
  Bytes planes = sourcePlanes(source);
  const size_t count = planes.size() / 3;
  Bytes alpha = zmtest::patternBytes(count, 99);
  // The alpha plane follows the three colour planes as a fourth plane of count bytes.
  planes.insert(planes.end(), alpha.begin(), alpha.end());
  std::string path = zmtest::workPath("written_32.bmp");
  ASSERT_EQ(writeBmp(path, nullptr, int{ZM_RGB} | ZM_ALPHA, planes.data(), kWidth, kHeight), ZM_ERR_NONE);
  Bytes file = zmtest::readFile(path);
  ASSERT_EQ(headerBits(file), 32);
  // Each stored pixel is four bytes (blue, green, red, alpha), so byte 3 is the first pixel's
  // alpha.
  EXPECT_EQ(file[le32(file, 10) + 3], alpha[0]);
  expectToolsAgree({{path, source}});
  // Read back with its alpha plane.
  int error = 0;
  zmFile* in = zmFileOpen(path.c_str(), &error);
  ASSERT_NE(in, nullptr);
  int w, h, mode, type;
  ASSERT_EQ(zmFileReadImageInfo(in, 0, &w, &h, &mode, &type), ZM_ERR_NONE);
  EXPECT_EQ(mode, int{ZM_RGB} | ZM_PACKED | ZM_ALPHA);
  // The file's own layout: packed red, green, blue, alpha, bottom line first.
  Bytes back(planes.size());
  ASSERT_EQ(zmFileReadImageData(in, back.data(), 0, -1), ZM_ERR_NONE);
  zmFileClose(in);
  long wrong = 0;
  // Packed channel c of pixel i sits at i * 4 + c and must equal plane c at pixel i.
  for (size_t i = 0; i < count; ++i)
    for (int c = 0; c < 4; ++c) wrong += back[i * 4 + c] != planes[c * count + i];
  EXPECT_EQ(wrong, 0);
}

TEST(BmpWrite, IndexedFilesOpenIdenticallyInTheTools) {
  RgbPicture source = sourcePicture();
  IndexedPicture indexed = indexedSource(source, 40);
  std::vector<Written> written;
  for (const char* compression : {"NONE", "RLE"}) {
    SCOPED_TRACE(compression);
    std::string path = zmtest::workPath(std::string("written_8_") + compression + ".bmp");
    ASSERT_EQ(writeBmp(path, compression, ZM_MAP, indexed.index.data(), kWidth, kHeight, indexed.palette),
              ZM_ERR_NONE);
    Bytes file = zmtest::readFile(path);
    EXPECT_EQ(headerBits(file), 8);
    EXPECT_EQ(le32(file, 46), 40u);                      // colours used
    // 14 bytes of file header, 40 of information header, then 40 palette entries of 4 bytes give
    // 54 + 160 = 214.
    EXPECT_EQ(le32(file, 10), 54u + 4 * 40);             // pixel data after the palette
    EXPECT_EQ(le32(file, 2), file.size());               // real file size, also for RLE8
    // Offset 34 holds the size of the pixel data, every byte from the pixel offset to the end.
    EXPECT_EQ(le32(file, 34), file.size() - le32(file, 10));
    if (std::string(compression) == "RLE") {
      // Compression 1 is RLE8.
      EXPECT_EQ(le32(file, 30), 1u);
      EXPECT_EQ(file[file.size() - 2], 0);  // ends with the end-of-bitmap code
      EXPECT_EQ(file[file.size() - 1], 1);
    }
    written.push_back({path, indexed.rgb});
    RgbPicture back;
    // The library reads its own file back to the same picture before the tools are asked.
    ASSERT_EQ(zmtest::zmDecodeRgb(path, &back), ZM_ERR_NONE);
    expectSame(indexed.rgb, back, "read back");
  }
  expectToolsAgree(written);
}

TEST(BmpWrite, GrayAndBinaryFilesOpenIdenticallyInTheTools) {
  RgbPicture source = sourcePicture();
  const size_t count = static_cast<size_t>(kWidth) * kHeight;
  Bytes gray(count), binary(count);
  RgbPicture grayRgb = source, binaryRgb = source;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const size_t top = static_cast<size_t>(y) * kWidth + x;
      const size_t bottom = static_cast<size_t>(kHeight - 1 - y) * kWidth + x;
      // The gray levels are the source's green channel, stored bottom line first.
      gray[bottom] = source.rgb[top * 3 + 1];
      // Every third diagonal is 1, which must show as white (255), while 0 shows as black.
      binary[bottom] = (x + y) % 3 == 0 ? 1 : 0;
      for (int c = 0; c < 3; ++c) {
        grayRgb.rgb[top * 3 + c] = gray[bottom];
        binaryRgb.rgb[top * 3 + c] = binary[bottom] ? 255 : 0;
      }
    }
  struct Case {
    const char* name;
    const char* compression;
    int mode;
    const Bytes* data;
    const RgbPicture* expected;
    int bits;
  } cases[] = {{"gray", "NONE", ZM_GRAY, &gray, &grayRgb, 8},
               {"gray_rle", "RLE", ZM_GRAY, &gray, &grayRgb, 8},
               {"binary", "NONE", ZM_BINARY, &binary, &binaryRgb, 1}};
  std::vector<Written> written;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = zmtest::workPath(std::string("written_") + c.name + ".bmp");
    ASSERT_EQ(writeBmp(path, c.compression, c.mode, c.data->data(), kWidth, kHeight), ZM_ERR_NONE);
    // Gray files are written at 8 bits per pixel and binary ones at 1.
    EXPECT_EQ(headerBits(zmtest::readFile(path)), c.bits);
    written.push_back({path, *c.expected});
  }
  expectToolsAgree(written);
}

TEST(BmpWrite, CanWriteRefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* compression;
    int mode;
    int type;
    int expected;
  } cases[] = {
      {nullptr, ZM_RGB, ZM_BYTE, ZM_ERR_NONE},       {"", ZM_MAP, ZM_BYTE, ZM_ERR_NONE},
      {"RLE", ZM_MAP, ZM_BYTE, ZM_ERR_NONE},         {"RLE", ZM_GRAY, ZM_BYTE, ZM_ERR_NONE},
      {"RLE", ZM_RGB, ZM_BYTE, ZM_ERR_COMPRESS},     {"RLE", ZM_BINARY, ZM_BYTE, ZM_ERR_COMPRESS},
      {"LZW", ZM_MAP, ZM_BYTE, ZM_ERR_COMPRESS},     {"NONE", ZM_CMYK, ZM_BYTE, ZM_ERR_DATA},
      {"NONE", ZM_YCBCR, ZM_BYTE, ZM_ERR_DATA},      {"NONE", ZM_RGB, ZM_USHORT, ZM_ERR_DATA},
  };
  // RLE is accepted only for palette and gray pictures, and an unknown name such as LZW is a
  // compression error. Pictures the format cannot hold (CMYK, YCbCr, 16-bit samples) are data
  // errors, and a null or empty name means no compression.
  for (const Case& c : cases)
    EXPECT_EQ(zmFormatCanWriteImage("BMP", c.compression, c.mode, c.type), c.expected)
        << (c.compression ? c.compression : "null") << " mode " << c.mode << " type " << c.type;
}

// ---------------------------------------------------------------------------
// Header fields

// A minimal 8-bit Windows file: 2 x 2 pixels, `colors` palette entries.
Bytes eightBitFile(uint32_t colorsUsed, int paletteEntries) {
  // 2 x 2 pixels of 8 bits take 2 bytes a line padded to 4, so 8 bytes of pixels follow the
  // palette.
  Bytes f(54 + 4 * static_cast<size_t>(paletteEntries) + 8, 0);
  f[0] = 'B';
  f[1] = 'M';
  putLe32(&f, 2, static_cast<uint32_t>(f.size()));
  // Offset 10 is where the pixels start, after the 54 header bytes and 4 bytes per palette entry.
  putLe32(&f, 10, 54 + 4 * static_cast<uint32_t>(paletteEntries));
  putLe32(&f, 14, 40);
  putLe32(&f, 18, 2);
  putLe32(&f, 22, 2);
  f[26] = 1;
  // Offset 26 is the plane count (1) and 28 the bit count; the pixels stay 0.
  f[28] = 8;
  putLe32(&f, 46, colorsUsed);
  // Palette entries are stored blue, green, red, reserved, so byte 2 is red; entry 5 gets 15.
  for (int i = 0; i < paletteEntries; ++i) f[54 + 4 * i + 2] = static_cast<unsigned char>(i * 3);  // reds
  return f;
}

TEST(BmpRead, ColoursUsedLimitsThePalette) {
  struct Case {
    uint32_t colorsUsed;
    int expected;
  } cases[] = {{16, 16}, {0, 256}, {300, 256}, {256, 256}, {3, 3}};
  // A count of 0 means the full 256 entries of 8 bits, a count above 256 is held to 256, and
  // smaller counts limit the palette.
  for (const Case& c : cases) {
    std::string path = zmtest::workPath("colors_used.bmp");
    zmtest::writeFile(path, eightBitFile(c.colorsUsed, 256));
    int width, height, type = -1, colors = -1;
    ASSERT_EQ(zmImageInfo(path.c_str(), &width, &height, &type, &colors), ZM_ERR_NONE);
    // zmImageInfo reports type 1 for these palette files, against 0 for the RGB file in
    // InfoLoadSaveAndResize.
    EXPECT_EQ(type, 1);
    EXPECT_EQ(colors, c.expected) << "colours used " << c.colorsUsed;
  }
}

TEST(BmpWrite, ResolutionRoundTrips) {
  struct Case {
    const char* unit;
    float resolution;
    uint32_t perMetre;
    float perCentimetre;
  } cases[] = {{"DPI", 72, 2834, 28.34f}, {"DPC", 40, 4000, 40}};
  // 72 per inch is 72 / 0.0254 = 2834.6 per metre, stored as 2834. Read back per centimetre, it is
  // 2834 / 100 = 28.34.
  for (const Case& c : cases) {
    std::string path = zmtest::workPath("resolution.bmp");
    int error = 0;
    zmFile* file = zmFileNew(path.c_str(), "BMP", &error);
    ASSERT_NE(file, nullptr);
    zmFileSetAttribute(file, "XResolution", ZM_FLOAT, 1, &c.resolution);
    zmFileSetAttribute(file, "YResolution", ZM_FLOAT, 1, &c.resolution);
    // A count of 4 covers the three letters and the terminating null.
    zmFileSetAttribute(file, "ResolutionUnit", ZM_BYTE, 4, c.unit);
    unsigned char pixels[4] = {1, 2, 3, 4};
    ASSERT_EQ(zmFileWriteImageInfo(file, 2, 2, ZM_GRAY, ZM_BYTE), ZM_ERR_NONE);
    ASSERT_EQ(zmFileWriteImageData(file, pixels), ZM_ERR_NONE);
    zmFileClose(file);
    Bytes bytes = zmtest::readFile(path);
    EXPECT_EQ(le32(bytes, 38), c.perMetre) << c.unit;
    EXPECT_EQ(le32(bytes, 42), c.perMetre) << c.unit;

    file = zmFileOpen(path.c_str(), &error);
    ASSERT_NE(file, nullptr);
    // Null outputs are accepted here; only the attributes are read afterwards.
    ASSERT_EQ(zmFileReadImageInfo(file, 0, nullptr, nullptr, nullptr, nullptr), ZM_ERR_NONE);
    const float* x = static_cast<const float*>(zmFileGetAttribute(file, "XResolution", nullptr, nullptr));
    const char* unit = static_cast<const char*>(zmFileGetAttribute(file, "ResolutionUnit", nullptr, nullptr));
    ASSERT_NE(x, nullptr);
    ASSERT_NE(unit, nullptr);
    EXPECT_FLOAT_EQ(*x, c.perCentimetre);
    // Whatever unit was written, the reader reports DPC.
    EXPECT_STREQ(unit, "DPC");
    zmFileClose(file);
  }
}

// ---------------------------------------------------------------------------
// Damaged and unsupported files

struct Damage {
  const char* name;
  void (*patch)(Bytes*);
  int openError;  // from zmFileOpen
  int readError;  // from reading the image when the open succeeds
};

void set16(Bytes* f, size_t at, int v) {
  (*f)[at] = static_cast<unsigned char>(v);
  (*f)[at + 1] = static_cast<unsigned char>(v >> 8);
}

TEST(BmpRead, DamagedFilesGiveErrorCodes) {
  // Only damage to the file header, header size or compression fails the open; compression 2
  // (RLE4) and 3 (bit fields) are refused there. The rest open and fail when the info or pixels
  // are read. 32768 x 8193 = 2^28 + 32768 pixels, just past 2^28.
  const Damage cases[] = {
      {"signature", [](Bytes* f) { (*f)[1] = 'X'; }, ZM_ERR_FORMAT, 0},
      {"header size 64", [](Bytes* f) { putLe32(f, 14, 64); }, ZM_ERR_FORMAT, 0},
      {"compression RLE4", [](Bytes* f) { putLe32(f, 30, 2); }, ZM_ERR_COMPRESS, 0},
      {"compression bit fields", [](Bytes* f) { putLe32(f, 30, 3); }, ZM_ERR_COMPRESS, 0},
      {"cut in the file header", [](Bytes* f) { f->resize(20); }, ZM_ERR_ACCESS, 0},
      {"cut in the information header", [](Bytes* f) { f->resize(36); }, ZM_ERR_NONE, ZM_ERR_ACCESS},
      {"bits 7", [](Bytes* f) { set16(f, 28, 7); }, ZM_ERR_NONE, ZM_ERR_DATA},
      {"width 0", [](Bytes* f) { putLe32(f, 18, 0); }, ZM_ERR_NONE, ZM_ERR_DATA},
      {"width negative", [](Bytes* f) { putLe32(f, 18, static_cast<uint32_t>(-5)); }, ZM_ERR_NONE, ZM_ERR_DATA},
      {"height 0", [](Bytes* f) { putLe32(f, 22, 0); }, ZM_ERR_NONE, ZM_ERR_DATA},
      {"height INT_MIN", [](Bytes* f) { putLe32(f, 22, 0x80000000u); }, ZM_ERR_NONE, ZM_ERR_DATA},
      {"pixels past 2^28", [](Bytes* f) { putLe32(f, 18, 1 << 15); putLe32(f, 22, (1 << 13) + 1); },
       ZM_ERR_NONE, ZM_ERR_DATA},
      {"cut in the palette", [](Bytes* f) { f->resize(54 + 100); }, ZM_ERR_NONE, ZM_ERR_ACCESS},
      {"cut in the pixels", [](Bytes* f) { f->erase(f->end() - 3, f->end()); }, ZM_ERR_NONE, ZM_ERR_ACCESS},
      {"data offset past the end", [](Bytes* f) { putLe32(f, 10, 1u << 30); }, ZM_ERR_NONE, ZM_ERR_ACCESS},
  };
  // Through a named file and through the memory class, whose seeks past
  // the end fail instead of succeeding.
  for (int module : {ZM_BINFILE_SYSTEM, ZM_BINFILE_MEMORY}) {
    for (const Damage& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (module == ZM_BINFILE_MEMORY ? " (memory)" : " (file)"));
      // Every case starts from a fresh valid file: 2 x 2 pixels, colours used 0, and 256 palette
      // entries.
      Bytes file = eightBitFile(0, 256);
      c.patch(&file);
      std::string path = zmtest::workPath("damaged.bmp");
      zmtest::writeFile(path, file);
      // The record points at the patched bytes and is only used when the memory class is current.
      zmBinMemoryFileName memory = {file.data(), file.size(), 0};
      zmBinFileSetCurrentModule(module);
      int error = -1;
      // Memory opens name the format explicitly through zmFileOpenAs, while named files go through
      // zmFileOpen.
      zmFile* f = module == ZM_BINFILE_MEMORY ? zmFileOpenAs(reinterpret_cast<const char*>(&memory), "BMP", &error)
                                              : zmFileOpen(path.c_str(), &error);
      EXPECT_EQ(error, c.openError);
      if (f) {
        int w, h, mode, type;
        error = zmFileReadImageInfo(f, 0, &w, &h, &mode, &type);
        if (!error) {
          // One byte per pixel holds the 8-bit indices.
          Bytes data(static_cast<size_t>(w) * h);
          error = zmFileReadImageData(f, data.data(), 1, 0);
        }
        EXPECT_EQ(error, c.readError);
        zmFileClose(f);
      }
      // Resets to the system class after each case, so later cases and tests start from it.
      zmBinFileSetCurrentModule(ZM_BINFILE_SYSTEM);
    }
  }
}

TEST(BmpRead, Os2HeaderRefusesSixteenAndThirtyTwoBits) {
  for (int bits : {16, 32}) {
    std::string path = zmtest::workPath("os2_deep.bmp");
    ASSERT_TRUE(makeFixture("ppmtobmp -os2 -bpp 24 \"$SRC\" > \"$OUT\"", path));
    Bytes file = zmtest::readFile(path);
    // Offset 24 is the bit count in the 12-byte OS/2 header. Values of 16 and 32 are refused
    // there, though the rest of the file is a 24-bit one from ppmtobmp.
    set16(&file, 24, bits);
    zmtest::writeFile(path, file);
    int w, h, type, colors;
    EXPECT_EQ(zmImageInfo(path.c_str(), &w, &h, &type, &colors), ZM_ERR_DATA) << bits;
  }
}

// RLE8 streams built by hand: codes the writers here never make.
Bytes rleFile(const Bytes& stream, int width, int height) {
  Bytes f = eightBitFile(0, 256);
  // Keeps the 256-entry palette and drops eightBitFile's 8 pixel bytes. The pixel offset at 10
  // still points just past the palette, where the stream goes.
  f.resize(54 + 1024);
  putLe32(&f, 18, static_cast<uint32_t>(width));
  putLe32(&f, 22, static_cast<uint32_t>(height));
  // Compression 1 marks the pixels as RLE8.
  putLe32(&f, 30, 1);
  f.insert(f.end(), stream.begin(), stream.end());
  putLe32(&f, 2, static_cast<uint32_t>(f.size()));
  return f;
}

TEST(BmpRead, Rle8StreamsDecode) {
  struct Case {
    const char* name;
    Bytes stream;
    int width, height;
    Bytes expected;  // indices, bottom line first
    int error;
  } cases[] = {
      {"runs clipped at the width", {5, 1, 0, 0, 2, 2, 0, 0}, 3, 2, {1, 1, 1, 2, 2, 0}, ZM_ERR_NONE},
      {"absolute run with padding", {0, 3, 7, 8, 9, 0, 0, 0, 1, 4, 0, 1}, 3, 2, {7, 8, 9, 4, 0, 0}, ZM_ERR_NONE},
      {"absolute run past the width", {0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 1, 6, 0, 1}, 3, 2, {1, 2, 3, 6, 0, 0},
       ZM_ERR_NONE},
      {"end of bitmap leaves later lines 0", {2, 9, 0, 1}, 2, 3, {9, 9, 0, 0, 0, 0}, ZM_ERR_NONE},
      {"delta offsets are skipped", {0, 2, 5, 5, 1, 3, 0, 1}, 2, 1, {3, 0}, ZM_ERR_NONE},
      {"stream cut short", {2, 9, 0, 0, 1}, 2, 2, {}, ZM_ERR_ACCESS},
      {"absolute run cut short", {0, 9, 1, 2}, 9, 1, {}, ZM_ERR_ACCESS},
  };
  // In the first case, the run of five 1s is cut to the width of 3, the 0, 0 ends the line, and
  // the run 2 2 fills two pixels of the next line, leaving its third pixel 0. In the delta case,
  // the code 0, 2 and its offsets 5, 5 are read, yet the run 1, 3 after them still lands on pixel
  // 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = zmtest::workPath("rle_stream.bmp");
    zmtest::writeFile(path, rleFile(c.stream, c.width, c.height));
    Bytes index(static_cast<size_t>(c.width) * c.height);
    uint32_t palette[256];
    // Indices come back with the bottom line first, matching the stored order.
    EXPECT_EQ(zmLoadImageMap(path.c_str(), index.data(), palette), c.error);
    if (c.error == ZM_ERR_NONE) {
      EXPECT_EQ(index, c.expected);
    }
  }
}

// 16 x 16 pixels naming every index 0 to 255 against a palette of 101
// colours: the pixels above 100 name entries the file does not have.
Bytes indicesPastThePalette() {
  constexpr int kColors = 101;
  // Colours used and palette length are both 101. The resize then drops eightBitFile's 8 pixel
  // bytes so that the 256 index bytes follow the palette.
  Bytes f = eightBitFile(kColors, kColors);
  f.resize(54 + 4 * kColors);
  for (int i = 0; i < kColors; ++i) {
    f[54 + 4 * i] = static_cast<unsigned char>(i * 91 + 40);  // blue
    f[54 + 4 * i + 1] = static_cast<unsigned char>(i * 37);   // green
    f[54 + 4 * i + 2] = static_cast<unsigned char>(200 - i);  // red
  }
  putLe32(&f, 18, 16);
  putLe32(&f, 22, 16);
  // 7 is odd, so i * 7 + 3 modulo 256 takes each value from 0 to 255 exactly once over the 256
  // pixels. Lines of 16 bytes need no padding.
  for (int i = 0; i < 256; ++i) f.push_back(static_cast<unsigned char>((i * 7 + 3) & 0xFF));
  putLe32(&f, 2, static_cast<uint32_t>(f.size()));
  return f;
}

TEST(BmpWholeImage, IndicesPastThePaletteLoadAlikeAsMapAndRgb) {
  std::string path = zmtest::workPath("bad_index.bmp");
  zmtest::writeFile(path, indicesPastThePalette());
  int width = 0, height = 0, type = 0, colors = 0;
  ASSERT_EQ(zmImageInfo(path.c_str(), &width, &height, &type, &colors), ZM_ERR_NONE);
  ASSERT_EQ(type, 1);
  ASSERT_EQ(colors, 101);
  const size_t count = static_cast<size_t>(width) * height;

  Bytes index(count);
  // Filled with a marker value, so the entries the load writes can be told apart from those it
  // leaves.
  std::vector<uint32_t> palette(256, 0xDEADBEEF);
  ASSERT_EQ(zmLoadImageMap(path.c_str(), index.data(), palette.data()), ZM_ERR_NONE);
  // Every index the map load returns lies within the 101 entries, so out-of-range pixels are
  // replaced, not kept.
  EXPECT_LT(*std::max_element(index.begin(), index.end()), colors);

  Bytes rgb(count * 3);
  ASSERT_EQ(zmLoadImageRgb(path.c_str(), rgb.data(), rgb.data() + count, rgb.data() + 2 * count), ZM_ERR_NONE);
  Bytes mapped(count * 3);
  zmMapToRgb(index.data(), mapped.data(), mapped.data() + count, mapped.data() + 2 * count,
             static_cast<int64_t>(count), palette.data(), colors);
  // The RGB load must equal the map load's indices passed through its palette, so both paths treat
  // the bad pixels alike.
  EXPECT_EQ(mapped, rgb);

  // ImageMagick warns ("invalid colormap index"), so its exit status is
  // not 0, and shows such pixels in the first palette entry's colour.
  std::string out;
  // The exit status is ignored because of the warning; only the output is parsed.
  zmtest::runTool(std::string(kMagick) + " " + zmtest::quote(path) + " -depth 8 -compress none ppm:- 2>/dev/null",
                  &out);
  RgbPicture ours, magick;
  ASSERT_TRUE(plainToRgb(out, &magick));
  ASSERT_EQ(zmtest::zmDecodeRgb(path, &ours), ZM_ERR_NONE);
  // Matching ImageMagick means the bad pixels show the first palette entry's colour here as well.
  expectSame(magick, ours, "ImageMagick");
}

// ---------------------------------------------------------------------------
// The whole-image calls on BMP pictures

TEST(BmpWholeImage, InfoLoadSaveAndResize) {
  RgbPicture source = sourcePicture();
  Bytes planes = sourcePlanes(source);
  const size_t count = planes.size() / 3;
  std::string path = zmtest::workPath("whole.bmp");
  ASSERT_EQ(zmSaveImageRgb(kWidth, kHeight, ZM_FORMAT_BMP, planes.data(), planes.data() + count,
                           planes.data() + 2 * count, path.c_str()),
            ZM_ERR_NONE);
  int width = 0, height = 0, type = -1, colors = -7;
  ASSERT_EQ(zmImageInfo(path.c_str(), &width, &height, &type, &colors), ZM_ERR_NONE);
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);
  EXPECT_EQ(type, 0);
  // -7 is a sentinel: the colour count is left alone for RGB pictures.
  EXPECT_EQ(colors, -7);  // untouched for RGB pictures

  // Planes in another order than one block: loaded through a copy.
  Bytes red(count), green(count), blue(count);
  ASSERT_EQ(zmLoadImageRgb(path.c_str(), red.data(), green.data(), blue.data()), ZM_ERR_NONE);
  EXPECT_EQ(red, Bytes(planes.begin(), planes.begin() + count));
  EXPECT_EQ(blue, Bytes(planes.begin() + 2 * count, planes.end()));
  // Line 0 is the bottom: the first stored line of the file.
  Bytes file = zmtest::readFile(path);
  EXPECT_EQ(file[le32(file, 10) + 1], green[0]);

  // Resized the way the application does, and checked against numpy.
  Bytes small(320 * 240);
  // Enlarges the green plane from 37 x 23 to 320 x 240, writing into small.
  zmResizeBilinear(kWidth, kHeight, green.data(), 320, 240, small.data());
  std::string greenPath = zmtest::workPath("green.raw");
  zmtest::writeFile(greenPath, green);
  std::string out;
  const char* code =
      "import sys, numpy as np\n"
      "w, h, W, H = 37, 23, 320, 240\n"
      "p = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(h, w).astype(np.float64)\n"
      "s = np.arange(W) * (w - 1) / (W - 1); x0 = np.floor(s).astype(int); fx = s - x0\n"
      "t = np.arange(H) * (h - 1) / (H - 1); y0 = np.floor(t).astype(int); fy = t - y0\n"
      "x1 = np.minimum(x0 + 1, w - 1); y1 = np.minimum(y0 + 1, h - 1)\n"
      "a = p[np.ix_(y0, x0)]; b = p[np.ix_(y0, x1)]; c = p[np.ix_(y1, x0)]; d = p[np.ix_(y1, x1)]\n"
      "FX = fx[None, :]; FY = fy[:, None]\n"
      "v = a * (1 - FX) * (1 - FY) + b * FX * (1 - FY) + c * (1 - FX) * FY + d * FX * FY\n"
      "sys.stdout.buffer.write(np.floor(v + 1e-9).astype(np.uint8).tobytes())\n";
  // The reference maps output column X to source column X * 36 / 319, so the corners align. For
  // example, X = 160 gives 18.05, blending columns 18 and 19 with weight 0.05, and the 1e-9 added
  // before floor keeps exact integers from dropping by one.
  ASSERT_EQ(zmtest::runPython(code, {greenPath}, &out), 0);
  ASSERT_EQ(out.size(), small.size());
  // Counts samples more than 1 apart, allowing for rounding differences between the library and
  // the float64 reference.
  int off = 0;
  for (size_t i = 0; i < small.size(); ++i)
    if (std::abs(static_cast<int>(small[i]) - static_cast<unsigned char>(out[i])) > 1) ++off;
  EXPECT_EQ(off, 0);
  // The corners map to source corners with no fraction, so they must match exactly.
  EXPECT_EQ(small[0], green[0]);
  EXPECT_EQ(small[small.size() - 1], green[count - 1]);
}

}  // namespace
