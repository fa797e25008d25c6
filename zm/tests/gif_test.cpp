// GIF driver and its LZW coder: files of other tools decoded as those tools
// decode them, files written here decoded identically by giflib and PIL,
// hand-made code streams (full tables, bad code sizes) and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zm/binfile/zmbinfile.h"
#include "zm/zm.h"
#include "zm/zm_format.h"
#include "zm/zm_wholeimage.h"
#include "zm_test_util.h"

namespace {

using zmtest::Bytes;
using zmtest::RgbPicture;

// Path of ImageMagick's convert, used both to make fixtures and as a reference decoder for files
// with several images.
const char* const kMagick = "/usr/bin/convert";

// Sizes must match before the samples are compared. firstDifference gives -1 when every sample
// agrees, and a sample index divided by 3 gives the pixel, so sample 7 lies in pixel 2.
void expectSame(const RgbPicture& expected, const RgbPicture& actual, const std::string& what) {
  ASSERT_EQ(expected.width, actual.width) << what;
  ASSERT_EQ(expected.height, actual.height) << what;
  long at = zmtest::firstDifference(expected, actual);
  EXPECT_EQ(at, -1) << what << ": first difference at sample " << at << " (pixel " << at / 3 << ")";
}

// Decodes several files (image `frame` of each) in one PIL run.
bool pilDecodeAll(const std::vector<std::pair<std::string, int>>& items, std::vector<RgbPicture>* pictures) {
  // The script takes path and image number in alternate arguments. For each pair it writes a
  // "width height" line followed by the picture's RGB bytes, all to standard output.
  static const char* code =
      "import sys\n"
      "from PIL import Image\n"
      "a = sys.argv[1:]\n"
      "for p, f in zip(a[0::2], a[1::2]):\n"
      "    im = Image.open(p)\n"
      "    im.seek(int(f))\n"
      "    b = im.convert('RGB').tobytes()\n"
      "    sys.stdout.buffer.write(b'%d %d\\n' % im.size + b)\n";
  std::vector<std::string> args;
  // Arguments go in the order the script pairs them: path, then image number.
  for (const auto& [path, frame] : items) {
    args.push_back(path);
    args.push_back(std::to_string(frame));
  }
  std::string out;
  if (zmtest::runPython(code, args, &out) != 0) return false;
  pictures->clear();
  // Each record is parsed from at. A 61 x 45 picture gives the line "61 45" and then 61 * 45 * 3 =
  // 8235 bytes, after which at moves past them to the next record.
  size_t at = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) return false;
    RgbPicture picture;
    if (std::sscanf(out.c_str() + at, "%d %d", &picture.width, &picture.height) != 2) return false;
    size_t size = static_cast<size_t>(picture.width) * picture.height * 3;
    // Output shorter than the record it announces fails the whole decode instead of being read
    // past its end.
    if (end + 1 + size > out.size()) return false;
    picture.rgb.assign(out.begin() + static_cast<std::ptrdiff_t>(end + 1),
                       out.begin() + static_cast<std::ptrdiff_t>(end + 1 + size));
    pictures->push_back(picture);
    at = end + 1 + size;
  }
  return true;
}

// frame defaults to 0, the first image.
bool pilDecode(const std::string& path, RgbPicture* picture, int frame = 0) {
  std::vector<RgbPicture> all;
  if (!pilDecodeAll({{path, frame}}, &all)) return false;
  *picture = all[0];
  return true;
}

// giflib's own decoder: the screen of a one-image file as RGB.
bool giflibDecode(const std::string& path, int width, int height, RgbPicture* picture) {
  // An old output file is removed first, so a failed run cannot leave bytes of an earlier picture
  // that pass the size check.
  std::string rgb = zmtest::workPath("giflib.rgb");
  std::remove(rgb.c_str());
  if (zmtest::runTool("gif2rgb -1 -o " + zmtest::quote(rgb) + " " + zmtest::quote(path)) != 0) return false;
  picture->width = width;
  picture->height = height;
  picture->rgb = zmtest::readFile(rgb);
  // The output carries no size of its own, so the caller's width and height are taken and the byte
  // count must be exactly width * height * 3.
  return picture->rgb.size() == static_cast<size_t>(width) * height * 3;
}

// ImageMagick's decoding of one image of a file, at the image's own size.
bool magickDecode(const std::string& path, int frame, RgbPicture* picture) {
  std::string out;
  // The [frame] suffix picks one image from the file, and the picture is written as plain 8-bit
  // PPM on standard output.
  std::string command = std::string(kMagick) + " " + zmtest::quote(path + "[" + std::to_string(frame) + "]") +
                        " +repage -depth 8 -compress none ppm:-";
  zmtest::PlainPnm pnm;
  // Only a plain colour PNM (type 3) is taken, since its samples are copied as RGB triples.
  if (zmtest::runTool(command, &out) != 0 || !zmtest::parsePlainPnm(out, &pnm) || pnm.type != 3) return false;
  picture->width = pnm.width;
  picture->height = pnm.height;
  picture->rgb.assign(pnm.samples.begin(), pnm.samples.end());
  return true;
}

// One image of a file through the file interface: indices through the
// palette, top line first.
struct ZmImage {
  // The code of the first failing step. rgb and index are filled only when both info and data
  // succeed.
  int error = ZM_ERR_NONE;
  RgbPicture rgb;
  Bytes index;  // file order (top line first)
  // Entries in the palette the file gave for this image. Indices at or above this count come out
  // black in rgb.
  int paletteCount = 0;
  // Colour mode with flag bits as the library reports it; its low byte is the mode itself.
  int colorMode = 0;
};

// Reads one image of an open file: its info, its palette, then its indices into a bottom-first
// buffer. The buffer is turned round line by line into top-first indices and RGB.
ZmImage zmReadImage(zmFile* file, int index) {
  ZmImage out;
  int w = 0, h = 0, type = 0;
  out.error = zmFileReadImageInfo(file, index, &w, &h, &out.colorMode, &type);
  if (out.error) return out;
  uint32_t palette[256];
  zmFileGetPalette(file, palette, &out.paletteCount);
  Bytes data(static_cast<size_t>(w) * h);
  out.error = zmFileReadImageData(file, data.data(), 1, 0);
  if (out.error) return out;
  out.rgb.width = w;
  out.rgb.height = h;
  out.index.resize(data.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char i = data[static_cast<size_t>(h - 1 - y) * w + x];
      out.index[static_cast<size_t>(y) * w + x] = i;
      unsigned char r = 0, g = 0, b = 0;
      if ((out.colorMode & 0xFF) == ZM_GRAY) {
        r = g = b = i;  // grey levels once the framework has mapped them
      } else if (i < out.paletteCount) {
        zmColorDecode(&r, &g, &b, palette[i]);
      }
      out.rgb.rgb.insert(out.rgb.rgb.end(), {r, g, b});
    }
  return out;
}

// Opens the file by its content, counts its images and reads each in turn. An open failure leaves
// *error set and returns no images, while per-image failures stay in each ZmImage.
std::vector<ZmImage> zmReadAll(const std::string& path, int* error) {
  std::vector<ZmImage> images;
  zmFile* file = zmFileOpen(path.c_str(), error);
  if (!file) return images;
  int count = 0;
  // Only the image count is wanted, so the other outputs are passed as null.
  zmFileGetInfo(file, nullptr, nullptr, &count);
  for (int i = 0; i < count; ++i) images.push_back(zmReadImage(file, i));
  zmFileClose(file);
  return images;
}

// Renders an attribute of the current image as text so expectations can compare strings:
// "(absent)" when there is none, a byte attribute of several elements as text, otherwise its first
// value.
std::string attributeText(zmFile* file, const char* name) {
  int type = 0, count = 0;
  const void* data = zmFileGetAttribute(file, name, &type, &count);
  if (!data) return "(absent)";
  // A byte attribute of several elements is text whose count includes its zero, as "ABC" with a
  // count of 4 shows further down.
  if (type == ZM_BYTE && count > 1) return std::string(static_cast<const char*>(data));
  switch (type) {
    case ZM_BYTE: return std::to_string(*static_cast<const unsigned char*>(data));
    case ZM_USHORT: return std::to_string(*static_cast<const uint16_t*>(data));
    case ZM_INT: return std::to_string(*static_cast<const int32_t*>(data));
    default: return "(type " + std::to_string(type) + ")";
  }
}

// The source picture of the fixtures: 61 x 45, smooth and noisy parts.
constexpr int kWidth = 61;
constexpr int kHeight = 45;

// Writes the source PPM once per run. The static makes later calls return the same path without
// writing again.
const std::string& sourcePpm() {
  static const std::string path = [] {
    // Noise fills everything first. Then the first kHeight / 2 = 22 lines, the top of the PPM, get
    // a gradient of x * 4 + c * 60 + y cut to a byte: x = 60, c = 2, y = 21 gives 381, stored as
    // 125.
    Bytes rgb = zmtest::patternBytes(static_cast<size_t>(kWidth) * kHeight * 3, 777);
    for (int y = 0; y < kHeight / 2; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) rgb[(y * kWidth + x) * 3 + c] = static_cast<unsigned char>(x * 4 + c * 60 + y);
    // Binary PPM header, with the samples straight after "255\n".
    std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    Bytes file(header.begin(), header.end());
    file.insert(file.end(), rgb.begin(), rgb.end());
    std::string p = zmtest::workPath("source.ppm");
    zmtest::writeFile(p, file);
    return p;
  }();
  return path;
}

// ---------------------------------------------------------------------------
// Hand-made files

void put16(Bytes* b, int v) { b->insert(b->end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)}); }

// Header and a global table of 1 << colorBits entries (0: none).
Bytes gifHeader(int width, int height, int colorBits) {
  // "GIF89a" and the screen size come first. Next is a packed byte whose 0x80 bit announces a
  // global table and whose low three bits, colorBits - 1, give its 1 << colorBits entries.
  // Background index and aspect stay 0.
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  put16(&b, width);
  put16(&b, height);
  b.push_back(colorBits ? static_cast<unsigned char>(0x80 | (colorBits - 1)) : 0);
  b.insert(b.end(), {0, 0});
  // Not grey, so the framework keeps the indices as they are.
  for (int i = 0; i < (colorBits ? 1 << colorBits : 0); ++i) {
    // Entries spread v from 0 to 255: with colorBits 2 they are v = 0, 85, 170, 255. colorBits 0
    // skips the loop and with it the division.
    unsigned char v = static_cast<unsigned char>(i * 255 / ((1 << colorBits) - 1));
    b.insert(b.end(), {v, static_cast<unsigned char>(255 - v), static_cast<unsigned char>(v / 2)});
  }
  return b;
}

// Image separator 0x2C, position 0, 0 on the screen, the size, and the flags byte. In the flags
// byte 0x40 marks an interlaced image and 0 means no local table.
void putDescriptor(Bytes* b, int width, int height, int flags = 0) {
  b->push_back(0x2C);
  put16(b, 0);
  put16(b, 0);
  put16(b, width);
  put16(b, height);
  b->push_back(static_cast<unsigned char>(flags));
}

// Packs codes least significant bit first into sub-blocks, with the code
// widths a GIF decoder expects: a new table entry for every code but the
// first after a clear, one bit more once the next entry reaches the width's
// limit, never more than 12 bits.
Bytes packCodes(const std::vector<int>& codes, int minCodeSize) {
  // clear is the clear code and clear + 1 the end code. The first free entry is clear + 2, and
  // codes start one bit wider than the minimum size.
  const int clear = 1 << minCodeSize;
  Bytes data;
  uint32_t acc = 0;
  int bits = 0, width = minCodeSize + 1, next = clear + 2;
  bool first = true;
  for (int code : codes) {
    // Each code is put above the bits still pending, and every full byte is moved out, low byte
    // first.
    acc |= static_cast<uint32_t>(code) << bits;
    bits += width;
    while (bits >= 8) {
      data.push_back(static_cast<unsigned char>(acc));
      acc >>= 8;
      bits -= 8;
    }
    // A clear code resets width, next entry and the first flag, but only after it has been written
    // at the old width.
    if (code == clear) {
      width = minCodeSize + 1;
      next = clear + 2;
      first = true;
      continue;
    }
    // next is the free entry after the one this code defines, and once it reaches 1 << width the
    // following code needs one more bit. With minimum size 2 (width 3, next 6), the second and
    // third codes after a clear bring next to 7 and 8, so the fourth is written in 4 bits.
    if (!first && next < 4096) {
      ++next;
      if (next == 1 << width && width < 12) ++width;
    }
    first = false;
  }
  // Leftover bits go out in a last byte whose unused high bits are zero.
  if (bits) data.push_back(static_cast<unsigned char>(acc));
  // Image data is the minimum code size byte, then sub-blocks of at most 255 bytes each led by
  // their length. 600 bytes of codes become blocks of 255, 255 and 90, and a zero-length block
  // ends them.
  Bytes out = {static_cast<unsigned char>(minCodeSize)};
  for (size_t i = 0; i < data.size(); i += 255) {
    size_t n = std::min<size_t>(255, data.size() - i);
    out.push_back(static_cast<unsigned char>(n));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
               data.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  out.push_back(0);
  return out;
}

// A whole file with one image covering the screen, no local table, and the 0x3B trailer.
Bytes oneImageFile(int width, int height, const Bytes& imageData, int colorBits = 8) {
  Bytes b = gifHeader(width, height, colorBits);
  putDescriptor(&b, width, height);
  b.insert(b.end(), imageData.begin(), imageData.end());
  b.push_back(0x3B);
  return b;
}

TEST(GifLzw, FullTableWithoutClearCodeKeepsDecoding) {
  // 5000 single-pixel codes: the table fills at 4096 entries and the writer
  // defers its clear code, as GIF allows; the codes that follow define nothing.
  const int width = 100, height = 50;
  // After the clear code 256 come 5000 literals, each from the second on defining an entry. next
  // reaches 4096 after 3839 of them, long before the last pixel, and the remaining codes stay 12
  // bits wide.
  std::vector<int> codes = {256};
  Bytes expected;
  for (int i = 0; i < width * height; ++i) {
    // Each pixel's code is a literal, so the expected indices are the codes themselves.
    codes.push_back((i * 7 + i / 100) & 0xFF);
    expected.push_back(static_cast<unsigned char>(codes.back()));
  }
  // 257 is the end code.
  codes.push_back(257);
  std::string path = zmtest::workPath("deferred_clear.gif");
  zmtest::writeFile(path, oneImageFile(width, height, packCodes(codes, 8)));

  int error = 0;
  std::vector<ZmImage> images = zmReadAll(path, &error);
  ASSERT_EQ(error, ZM_ERR_NONE);
  ASSERT_EQ(images.size(), 1u);
  ASSERT_EQ(images[0].error, ZM_ERR_NONE);
  // Indices are compared in file order, which is also the order of the codes.
  EXPECT_EQ(images[0].index, expected);
  RgbPicture byPil, byGiflib;
  ASSERT_TRUE(pilDecode(path, &byPil));
  ASSERT_TRUE(giflibDecode(path, width, height, &byGiflib));
  expectSame(byPil, images[0].rgb, "PIL");
  expectSame(byGiflib, images[0].rgb, "giflib");
}

TEST(GifLzw, CodeStreamsOfEveryMinimumSize) {
  // Pixels as single codes after a clear, then a repeat of the first pair
  // (code clear + 2) and the code being defined by itself (clear + 4: the
  // string of clear + 2 followed by its own first byte).
  std::vector<std::pair<std::string, int>> files;
  std::vector<ZmImage> images;
  // Each minimum code size from 2 to 8 gets its own 7 x 1 file whose table has exactly 1 <<
  // minCodeSize entries, so top is the last entry.
  for (int minCodeSize = 2; minCodeSize <= 8; ++minCodeSize) {
    SCOPED_TRACE(minCodeSize);
    const int clear = 1 << minCodeSize;
    const unsigned char top = static_cast<unsigned char>((1 << minCodeSize) - 1);
    // Traced for size 2 (clear 4, top 3): codes 1 and 3 give two pixels and define entry 6 = 1 3.
    // Code 6 gives 1 3 and defines 7 = 3 1. Code 8 is 1 3 plus its own first byte, 1 3 1, and by
    // then width is 4, so 8 fits. Code 5 ends the stream.
    std::vector<int> codes = {clear, 1, top, clear + 2, clear + 4, clear + 1};
    // Seven pixels in all, matching the width of 7.
    const Bytes expected = {1, top, 1, top, 1, top, 1};
    std::string path = zmtest::workPath("codes" + std::to_string(minCodeSize) + ".gif");
    zmtest::writeFile(path, oneImageFile(7, 1, packCodes(codes, minCodeSize), minCodeSize));
    int error = 0;
    std::vector<ZmImage> read = zmReadAll(path, &error);
    ASSERT_EQ(error, ZM_ERR_NONE);
    ASSERT_EQ(read[0].error, ZM_ERR_NONE);
    EXPECT_EQ(read[0].index, expected);
    files.emplace_back(path, 0);
    images.push_back(read[0]);
  }
  std::vector<RgbPicture> byPil;
  // All seven files are decoded by one PIL run and compared in the order they were written.
  ASSERT_TRUE(pilDecodeAll(files, &byPil));
  for (size_t i = 0; i < files.size(); ++i) expectSame(byPil[i], images[i].rgb, "PIL " + files[i].first);
}

TEST(GifLzw, BadStreamsAreRefused) {
  struct Case {
    const char* name;
    Bytes data;  // image data from the minimum code size on
    int error;   // from reading the image (info, then data)
  } cases[] = {
      {"minimum code size 1", {1, 2, 0x0C, 0x00, 0}, ZM_ERR_ACCESS},
      {"minimum code size 12", {12, 3, 0x00, 0x10, 0x00, 0}, ZM_ERR_ACCESS},
      {"minimum code size 255", {255, 1, 0, 0}, ZM_ERR_ACCESS},
      {"code not yet defined", packCodes({256, 1, 300, 257}, 8), ZM_ERR_ACCESS},
      {"compound code right after a clear", packCodes({256, 258, 257}, 8), ZM_ERR_ACCESS},
      {"data ends before the pixels", packCodes({256, 1, 2, 257}, 8), ZM_ERR_ACCESS},
      {"end code one pixel early", packCodes({256, 1, 2, 3, 257}, 8), ZM_ERR_NONE},
  };
  // Every case is a 4 x 1 image under the 256-entry global table. Code 300 lies beyond the only
  // entry definable at that point, and 258 right after a clear has no string before it. Two pixels
  // are too few, while three before the end code are still accepted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = zmtest::workPath("bad_stream.gif");
    zmtest::writeFile(path, oneImageFile(4, 1, c.data));
    int error = 0;
    zmFile* file = zmFileOpen(path.c_str(), &error);
    // Opening succeeds in every case; the bad stream is refused only when zmReadImage reads the
    // image.
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(zmReadImage(file, 0).error, c.error);
    zmFileClose(file);
  }
}

// ---------------------------------------------------------------------------
// Files of other tools

struct Fixture {
  const char* name;
  std::string command;  // writes $OUT from $SRC (run by sh)
  // Number of images the tool writes, which the reader must count.
  int images;
  // The six-byte signature the tool is expected to write.
  const char* version;
  int interlaced;  // of image 0
};

// Builds a shell command running Python with a script that opens $SRC as im and names $OUT as out.
// The body works on those two names.
std::string pil(const std::string& body) {
  return std::string(TELVANO_PYTHON) + " -c " +
         zmtest::quote("import os\nfrom PIL import Image\nim = Image.open(os.environ['SRC'])\nout = os.environ['OUT']\n" +
                       body);
}

std::vector<Fixture> fixtures() {
  // Shared start of an ImageMagick command reading the source, used by magick_87a.
  const std::string m = std::string(kMagick) + " \"$SRC\" ";
  return {
      {"pil_87a", pil("im.quantize(16).save(out)"), 1, "GIF87a", 0},
      {"pil_interlaced_transparent", pil("im.quantize(200).save(out, interlace=True, transparency=5)"), 1, "GIF89a",
       1},
      {"pil_comment", pil("im.quantize(64).save(out, comment=b'made by PIL', interlace=False)"), 1, "GIF89a", 0},
      {"pil_frames",
       pil("from PIL import ImageOps\n"
           "a = im.quantize(40); b = ImageOps.invert(im).quantize(7)\n"
           "a.save(out, save_all=True, append_images=[b], loop=0, duration=[120, 30], interlace=False)"),
       2, "GIF89a", 0},
      {"magick_interlaced_comment",
       std::string(kMagick) + " -comment 'made by magick' \"$SRC\" +dither -colors 100 -interlace GIF \"$OUT\"", 1,
       "GIF89a", 1},
      {"magick_local_tables",
       std::string(kMagick) + " -delay 7 \"$SRC\" +dither -colors 64 \\( \"$SRC\" -negate +dither -colors 16 \\) "
           "\\( \"$SRC\" -flop +dither -colors 2 \\) -loop 3 \"$OUT\"",
       3, "GIF89a", 0},
      {"magick_87a", m + "+dither -colors 32 GIF87:\"$OUT\"", 1, "GIF87a", 0},
  };
}

bool makeFixture(const std::string& command, const std::string& out) {
  // SRC and OUT are passed as environment variables of sh, which the commands quote. Standard
  // error is dropped, and success means exit code 0.
  return zmtest::runTool("SRC=" + zmtest::quote(sourcePpm()) + " OUT=" + zmtest::quote(out) + " sh -c " +
                         zmtest::quote(command) + " 2>/dev/null") == 0;
}

TEST(GifRead, FilesOfOtherToolsDecodeAsGiflibAndPilDecodeThem) {
  std::vector<std::pair<std::string, int>> pilItems;
  std::vector<std::vector<ZmImage>> decoded;
  const std::vector<Fixture> all = fixtures();
  for (const Fixture& f : all) {
    SCOPED_TRACE(f.name);
    std::string path = zmtest::workPath(std::string(f.name) + ".gif");
    ASSERT_TRUE(makeFixture(f.command, path));
    Bytes bytes = zmtest::readFile(path);
    // The first six bytes are the signature, GIF87a or GIF89a.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), f.version);
    int error = 0;
    decoded.push_back(zmReadAll(path, &error));
    ASSERT_EQ(error, ZM_ERR_NONE);
    ASSERT_EQ(decoded.back().size(), static_cast<size_t>(f.images));
    for (int i = 0; i < f.images; ++i) {
      ASSERT_EQ(decoded.back()[i].error, ZM_ERR_NONE) << "image " << i;
      // Each image is queued for one PIL run at the end, in the same order decoded holds them.
      pilItems.emplace_back(path, i);
    }
    EXPECT_EQ((decoded.back()[0].colorMode & ZM_TOPDOWN) != 0, true);
    if (f.images == 1) {
      RgbPicture byGiflib;
      // giflib gives the logical screen, which these fixtures make the source's 61 x 45.
      ASSERT_TRUE(giflibDecode(path, kWidth, kHeight, &byGiflib));
      expectSame(byGiflib, decoded.back()[0].rgb, "giflib");
    } else {
      // ImageMagick gives each image as it is stored (PIL composites them).
      for (int i = 0; i < f.images; ++i) {
        RgbPicture byMagick;
        ASSERT_TRUE(magickDecode(path, i, &byMagick));
        expectSame(byMagick, decoded.back()[i].rgb, "ImageMagick image " + std::to_string(i));
      }
    }
  }
  std::vector<RgbPicture> byPil;
  ASSERT_TRUE(pilDecodeAll(pilItems, &byPil));
  // k walks byPil in the order pilItems was built: fixture by fixture, image by image.
  size_t k = 0;
  for (size_t f = 0; f < all.size(); ++f)
    for (const ZmImage& image : decoded[f]) expectSame(byPil[k++], image.rgb, std::string("PIL ") + all[f].name);
}

TEST(GifRead, ExtensionsBecomeAttributes) {
  struct Case {
    const char* fixture;
    int image;
    std::vector<std::pair<const char*, std::string>> attributes;
  } cases[] = {
      {"pil_comment", 0, {{"Description", "made by PIL"}, {"Interlaced", "(absent)"}, {"ScreenWidth", "61"}}},
      {"pil_interlaced_transparent", 0, {{"TransparencyIndex", "5"}, {"Interlaced", "1"}}},
      {"magick_interlaced_comment", 0, {{"Description", "made by magick"}, {"Interlaced", "1"}}},
      {"magick_local_tables", 1, {{"Iterations", "(absent)"}, {"Delay", "7"}, {"ScreenHeight", "45"}}},
      // ImageMagick stores the repeats after the first play (PIL reads 2 as well).
      {"magick_local_tables", 0, {{"Iterations", "2"}, {"Delay", "7"}}},
      {"pil_frames", 0, {{"Iterations", "0"}, {"Delay", "12"}}},
      {"pil_frames", 1, {{"Delay", "3"}, {"Iterations", "(absent)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " image " + std::to_string(c.image));
    // Fixture files from the earlier test are reused. Any missing one, as when this test runs
    // alone, is made here from the fixture of that name.
    std::string path = zmtest::workPath(std::string(c.fixture) + ".gif");
    for (const Fixture& f : fixtures()) {
      if (std::string(f.name) == c.fixture && !std::filesystem::exists(path)) {
        ASSERT_TRUE(makeFixture(f.command, path));
      }
    }
    int error = 0;
    zmFile* file = zmFileOpen(path.c_str(), &error);
    ASSERT_NE(file, nullptr);
    // Reading the info with null outputs selects the image whose attributes are queried next.
    ASSERT_EQ(zmFileReadImageInfo(file, c.image, nullptr, nullptr, nullptr, nullptr), ZM_ERR_NONE);
    for (const auto& [name, value] : c.attributes) EXPECT_EQ(attributeText(file, name), value) << name;
    zmFileClose(file);
  }
}

TEST(GifRead, HandMadeExtensions) {
  // Two images; the first has a comment in two sub-blocks (the second ends
  // with a writer's zero), a graphic control with user input and disposal 5,
  // and a loop count of 0; the second an empty comment and disposal 3.
  const Bytes data = packCodes({256, 1, 2, 3, 4, 257}, 8);
  Bytes b = gifHeader(4, 1, 8);
  // Comment extension with sub-blocks "AB" and "C" plus a zero, then the zero-length terminator,
  // so Description is "ABC" held in four bytes.
  b.insert(b.end(), {0x21, 0xFE, 2, 'A', 'B', 2, 'C', 0, 0});
  // Application extension NETSCAPE2.0 with a 3-byte sub-block: 1, then a 16-bit loop count of 0.
  b.insert(b.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
  // Graphic control whose packed byte (5 << 2) | 2 = 0x16 holds disposal 5 and the user-input bit,
  // with no transparency flag. Delay 0 and index 9 follow, and Delay and TransparencyIndex read as
  // absent.
  b.insert(b.end(), {0x21, 0xF9, 4, (5 << 2) | 2, 0, 0, 9, 0});
  b.insert(b.end(), {0x21, 0x01, 3, 'x', 'y', 'z', 0});  // plain text: skipped
  putDescriptor(&b, 4, 1);
  b.insert(b.end(), data.begin(), data.end());
  b.insert(b.end(), {0x21, 0xFE, 0});
  // Packed (3 << 2) | 1 is disposal 3, read as RPREV, with the transparency flag set, so index 7
  // counts; the delay is 10.
  b.insert(b.end(), {0x21, 0xF9, 4, (3 << 2) | 1, 10, 0, 7, 0});
  // Flags 0x40: interlaced, no local table.
  putDescriptor(&b, 4, 1, 0x40);
  b.insert(b.end(), data.begin(), data.end());
  b.push_back(0x3B);
  std::string path = zmtest::workPath("extensions.gif");
  zmtest::writeFile(path, b);
  int error = 0;
  zmFile* file = zmFileOpen(path.c_str(), &error);
  ASSERT_NE(file, nullptr);
  int count = 0;
  zmFileGetInfo(file, nullptr, nullptr, &count);
  EXPECT_EQ(count, 2);
  struct Case {
    int image;
    std::vector<std::pair<const char*, std::string>> attributes;
  } cases[] = {
      {0,
       {{"Description", "ABC"}, {"Iterations", "0"}, {"Disposal", "UNDEF"}, {"UserInput", "1"},
        {"Delay", "(absent)"}, {"TransparencyIndex", "(absent)"}, {"Interlaced", "(absent)"}}},
      {1,
       {{"Description", "(absent)"}, {"Iterations", "(absent)"}, {"Disposal", "RPREV"}, {"UserInput", "(absent)"},
        {"Delay", "10"}, {"TransparencyIndex", "7"}, {"Interlaced", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    ASSERT_EQ(zmFileReadImageInfo(file, c.image, nullptr, nullptr, nullptr, nullptr), ZM_ERR_NONE);
    for (const auto& [name, value] : c.attributes) EXPECT_EQ(attributeText(file, name), value) << name;
  }
  int type = 0, size = 0;
  // Image 0 is selected again, because reading image 1's info made image 1 current.
  ASSERT_EQ(zmFileReadImageInfo(file, 0, nullptr, nullptr, nullptr, nullptr), ZM_ERR_NONE);
  zmFileGetAttribute(file, "Description", &type, &size);
  EXPECT_EQ(size, 4);  // "ABC" and its zero
  zmFileClose(file);
}

// ---------------------------------------------------------------------------
// Files written here

struct Frame {
  int width, height;
  int colorMode;
  Bytes data;  // bottom line first, as the caller's buffers are
  std::vector<uint32_t> palette;
  std::vector<std::pair<std::string, Bytes>> byteAttributes;
  int interlaced = -1;  // -1: no attribute
  // -1 in delay, transparent and iterations also means the attribute is not set.
  int delay = -1;
  int transparent = -1;
  int iterations = -1;
};

// Writes the frames in order to one GIF. The first error ends the loop, and the file is closed on
// every path after creation.
int writeGif(const std::string& path, const std::vector<Frame>& frames) {
  int error = 0;
  zmFile* file = zmFileNew(path.c_str(), "GIF", &error);
  if (!file) return error;
  for (const Frame& f : frames) {
    // Each frame first sets these six attributes with no elements and no data, and then sets only
    // those the frame gives.
    for (const char* name : {"Interlaced", "Delay", "TransparencyIndex", "Iterations", "Description", "Disposal"})
      zmFileSetAttribute(file, name, ZM_BYTE, 0, nullptr);
    for (const auto& [name, bytes] : f.byteAttributes)
      zmFileSetAttribute(file, name.c_str(), ZM_BYTE, static_cast<int>(bytes.size()), bytes.data());
    if (f.interlaced >= 0) zmFileSetAttribute(file, "Interlaced", ZM_INT, 1, &f.interlaced);
    // Values go into locals of the field types because the call takes their address. A -1 is cast
    // too, but then never passed.
    uint16_t delay = static_cast<uint16_t>(f.delay), loops = static_cast<uint16_t>(f.iterations);
    unsigned char transparent = static_cast<unsigned char>(f.transparent);
    if (f.delay >= 0) zmFileSetAttribute(file, "Delay", ZM_USHORT, 1, &delay);
    if (f.iterations >= 0) zmFileSetAttribute(file, "Iterations", ZM_USHORT, 1, &loops);
    if (f.transparent >= 0) zmFileSetAttribute(file, "TransparencyIndex", ZM_BYTE, 1, &transparent);
    if (!f.palette.empty()) zmFileSetPalette(file, f.palette.data(), static_cast<int>(f.palette.size()));
    error = zmFileWriteImageInfo(file, f.width, f.height, f.colorMode, ZM_BYTE);
    if (!error) error = zmFileWriteImageData(file, const_cast<unsigned char*>(f.data.data()));
    if (error) break;
  }
  zmFileClose(file);
  return error;
}

// What a frame looks like, top line first.
RgbPicture frameRgb(const Frame& f) {
  RgbPicture p;
  p.width = f.width;
  p.height = f.height;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      unsigned char v = f.data[static_cast<size_t>(f.height - 1 - y) * f.width + x];
      unsigned char r = v, g = v, b = v;
      if (f.colorMode == ZM_BINARY) r = g = b = v ? 255 : 0;
      if (f.colorMode == ZM_MAP) zmColorDecode(&r, &g, &b, f.palette[v]);
      p.rgb.insert(p.rgb.end(), {r, g, b});
    }
  return p;
}

Frame mapFrame(int width, int height, int colors, uint32_t seed) {
  // Pixel bytes from the seeded pattern are cut to colors entries.
  Frame f{width, height, ZM_MAP, zmtest::patternBytes(static_cast<size_t>(width) * height, seed), {}, {}};
  for (unsigned char& v : f.data) v = static_cast<unsigned char>(v % colors);
  // Runs too, so the coder meets long strings.
  for (size_t i = 0; i < f.data.size() / 3; ++i) f.data[i] = static_cast<unsigned char>((i / 37) % colors);
  for (int i = 0; i < colors; ++i)
    f.palette.push_back(zmColorEncode((i * 37 + seed) & 0xFF, (i * 11) & 0xFF, 255 - (i & 0xFF)));
  return f;
}

// The copy includes the terminating zero, which ends up in the written comment, as PIL's output
// below shows.
Bytes text(const char* s) { return Bytes(s, s + std::strlen(s) + 1); }

TEST(GifWrite, FilesDecodeIdenticallyInGiflibAndPil) {
  Frame gray{33, 20, ZM_GRAY, zmtest::patternBytes(33 * 20, 5), {}, {}};
  Frame binary{40, 17, ZM_BINARY, zmtest::patternBytes(40 * 17, 6), {}, {}};
  // Binary pixels become 0 or 1.
  for (unsigned char& v : binary.data) v = v > 127;
  Frame interlaced10 = mapFrame(13, 10, 16, 7);
  interlaced10.interlaced = 1;
  Frame interlaced3 = mapFrame(5, 3, 4, 8);
  interlaced3.interlaced = 1;
  // Enough noise over 256 colours that the coder clears its table often.
  Frame noisy = mapFrame(400, 300, 256, 9);
  Frame attributes = mapFrame(30, 30, 16, 10);
  attributes.byteAttributes = {{"Description", text("written here")}, {"Disposal", text("RPREV")}};
  attributes.delay = 25;
  attributes.transparent = 3;
  attributes.iterations = 0;
  struct Case {
    const char* name;
    Frame frame;
    // Local table sizes are rounded up to a power of two. 16 entries give 3, 2 give 0, 5 round up
    // to 8 and give 2, and the grey and binary frames use 256 entries and give 7.
    int tableField;  // size field of the local table
  } cases[] = {{"map16", mapFrame(61, 45, 16, 1), 3}, {"map2", mapFrame(20, 9, 2, 2), 0},
               {"map256", mapFrame(50, 50, 256, 3), 7}, {"map5", mapFrame(9, 9, 5, 4), 2},
               {"gray", gray, 7}, {"binary", binary, 7}, {"interlaced10", interlaced10, 3},
               {"interlaced3", interlaced3, 1}, {"noisy", noisy, 7}, {"attributes", attributes, 3}};
  std::vector<std::pair<std::string, int>> pilItems;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = zmtest::workPath(std::string("written_") + c.name + ".gif");
    ASSERT_EQ(writeGif(path, {c.frame}), ZM_ERR_NONE);
    pilItems.emplace_back(path, 0);
    Bytes bytes = zmtest::readFile(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
    // The last byte is the 0x3B trailer.
    EXPECT_EQ(bytes.back(), 0x3B);
    RgbPicture byGiflib;
    ASSERT_TRUE(giflibDecode(path, c.frame.width, c.frame.height, &byGiflib));
    expectSame(frameRgb(c.frame), byGiflib, "giflib");
    int error = 0;
    std::vector<ZmImage> back = zmReadAll(path, &error);
    ASSERT_EQ(back.size(), 1u);
    expectSame(frameRgb(c.frame), back[0].rgb, "read back");
    // The local table's size field, from the descriptor after the extensions.
    auto descriptor = std::find(bytes.begin() + 13, bytes.end(), 0x2C);
    size_t flags = static_cast<size_t>(descriptor - bytes.begin()) + 9;
    if (std::string(c.name) == "attributes") {
      // Extensions come first, so look for the separator after them.
      const unsigned char gce[] = {0x21, 0xF9, 4};
      auto g = std::search(bytes.begin(), bytes.end(), gce, gce + 3);
      ASSERT_NE(g, bytes.end());
      EXPECT_EQ(g[3], (3 << 2) | 1);  // "RPREV" is disposal 3; transparency flag
      // The descriptor is taken to follow the 8-byte graphic control extension directly: 3 leading
      // bytes, 4 data bytes and the terminator.
      flags = static_cast<size_t>(g - bytes.begin()) + 8 + 9;
    }
    // Every written frame carries a local table (bit 0x80) of the listed size, and the interlace
    // bit 0x40 only when asked for.
    EXPECT_EQ(bytes[flags] & 0x80, 0x80);
    EXPECT_EQ(bytes[flags] & 7, c.tableField);
    EXPECT_EQ((bytes[flags] & 0x40) != 0, c.frame.interlaced == 1);
  }
  std::vector<RgbPicture> byPil;
  ASSERT_TRUE(pilDecodeAll(pilItems, &byPil));
  // byPil follows the order of cases.
  for (size_t i = 0; i < byPil.size(); ++i) expectSame(frameRgb(cases[i].frame), byPil[i], cases[i].name);

  // PIL reads the extensions back.
  std::string out;
  ASSERT_EQ(zmtest::runPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                              "print(im.info.get('comment'), im.info.get('transparency'), im.info.get('loop'), "
                              "im.info.get('duration'))\n",
                              {zmtest::workPath("written_attributes.gif")}, &out),
            0);
  // The attribute's terminating zero is part of the comment's bytes.
  EXPECT_EQ(out, "b'written here\\x00' 3 0 250\n");
}

TEST(GifWrite, SeveralImagesWithTheirOwnTables) {
  // Three frames of one size with 16, 128 and 2 colours, each needing its own table. Frame 2 sets
  // Interlaced to 0 explicitly.
  std::vector<Frame> frames = {mapFrame(30, 20, 16, 11), mapFrame(30, 20, 128, 12), mapFrame(30, 20, 2, 13)};
  frames[1].interlaced = 1;
  frames[2].interlaced = 0;
  std::string path = zmtest::workPath("written_frames.gif");
  ASSERT_EQ(writeGif(path, frames), ZM_ERR_NONE);
  int error = 0;
  std::vector<ZmImage> back = zmReadAll(path, &error);
  ASSERT_EQ(error, ZM_ERR_NONE);
  ASSERT_EQ(back.size(), 3u);
  std::vector<RgbPicture> byPil;
  // Each frame covers the whole screen with no transparency, so PIL's composited result equals the
  // frame.
  ASSERT_TRUE(pilDecodeAll({{path, 0}, {path, 1}, {path, 2}}, &byPil));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    RgbPicture byMagick;
    ASSERT_TRUE(magickDecode(path, i, &byMagick));
    expectSame(frameRgb(frames[i]), back[i].rgb, "read back");
    expectSame(frameRgb(frames[i]), byMagick, "ImageMagick");
    expectSame(frameRgb(frames[i]), byPil[i], "PIL");
  }
}

TEST(GifWrite, SizesBeyondSixteenBitsAreRefused) {
  // The descriptor holds 16-bit sizes: 65536 would be stored as 0.
  struct Case {
    // 65535 is the largest 16-bit value and still writes.
    int width, height, error;
  } cases[] = {{65535, 1, ZM_ERR_NONE}, {65536, 1, ZM_ERR_DATA}, {1, 65536, ZM_ERR_DATA}};
  for (const Case& c : cases) {
    Frame f = mapFrame(c.width, c.height, 4, 14);
    EXPECT_EQ(writeGif(zmtest::workPath("wide.gif"), {f}), c.error) << c.width << " x " << c.height;
  }
}

TEST(GifWrite, NumberAttributesAreHeldToTheirFields) {
  // Graphic-control, loop and screen fields are 8 or 16 bits: a larger or
  // negative value is held at the field's limit, not wrapped.
  struct Case {
    const char* name;
    int type;  // ZM_FLOAT or ZM_INT
    double value;
    const char* readBack;
  } cases[] = {
      {"Delay", ZM_FLOAT, 1e12, "65535"},          {"Delay", ZM_FLOAT, -3.5, "(absent)"},
      {"Delay", ZM_FLOAT, NAN, "(absent)"},        {"Delay", ZM_FLOAT, 12.9, "12"},
      {"Delay", ZM_INT, 70000, "65535"},           {"Iterations", ZM_FLOAT, 1e12, "65535"},
      {"Iterations", ZM_INT, -2, "0"},             {"TransparencyIndex", ZM_INT, 300, "255"},
      {"TransparencyIndex", ZM_FLOAT, -1e30, "0"}, {"XScreen", ZM_FLOAT, 1e9, "65535"},
      {"ScreenWidth", ZM_INT, 1 << 20, "65535"},
  };
  // Each case writes an 8 x 6 map image with one attribute and reads it back from the reopened
  // file. 1e12 and 70000 are held at 65535, 300 at 255, and negative loop and index values at 0.
  // 12.9 is cut to 12, while a negative or NaN delay is not written.
  const Frame f = mapFrame(8, 6, 4, 15);
  const std::string path = zmtest::workPath("fields.gif");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
    int error = 0;
    zmFile* file = zmFileNew(path.c_str(), "GIF", &error);
    ASSERT_NE(file, nullptr);
    const float asFloat = static_cast<float>(c.value);
    const int32_t asInt = static_cast<int32_t>(c.value);
    // The pointer passed matches the declared type, float or int32.
    zmFileSetAttribute(file, c.name, c.type, 1, c.type == ZM_FLOAT ? static_cast<const void*>(&asFloat) : &asInt);
    zmFileSetPalette(file, f.palette.data(), static_cast<int>(f.palette.size()));
    error = zmFileWriteImageInfo(file, f.width, f.height, ZM_MAP, ZM_BYTE);
    if (!error) error = zmFileWriteImageData(file, const_cast<unsigned char*>(f.data.data()));
    // The file is closed before being reopened for reading; every case reuses the same path.
    zmFileClose(file);
    ASSERT_EQ(error, ZM_ERR_NONE);
    file = zmFileOpen(path.c_str(), &error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(zmFileReadImageInfo(file, 0, nullptr, nullptr, nullptr, nullptr), ZM_ERR_NONE);
    EXPECT_EQ(attributeText(file, c.name), c.readBack);
    zmFileClose(file);
  }
}

TEST(GifWrite, CanWriteTakesIndexedBytesAndLzwOnly) {
  struct Case {
    const char* compression;
    int mode;
    int type;
    int expected;
  } cases[] = {
      {nullptr, ZM_MAP, ZM_BYTE, ZM_ERR_NONE},   {"", ZM_GRAY, ZM_BYTE, ZM_ERR_NONE},
      {"LZW", ZM_BINARY, ZM_BYTE, ZM_ERR_NONE},  {"NONE", ZM_MAP, ZM_BYTE, ZM_ERR_COMPRESS},
      {"LZW", ZM_RGB, ZM_BYTE, ZM_ERR_DATA},     {"LZW", ZM_GRAY, ZM_USHORT, ZM_ERR_DATA},
  };
  // Null and empty compression names are both accepted like "LZW", "NONE" is refused as a
  // compression, and RGB or 16-bit data is refused as data.
  for (const Case& c : cases)
    EXPECT_EQ(zmFormatCanWriteImage("GIF", c.compression, c.mode, c.type), c.expected)
        << (c.compression ? c.compression : "null") << " mode " << c.mode;
}

// ---------------------------------------------------------------------------
// Damaged files

TEST(GifRead, DamagedFilesGiveErrorCodes) {
  // A valid 4 x 1 file with a 256-entry global table: 13 header bytes, 768 table bytes, then the
  // image.
  const Bytes good = oneImageFile(4, 1, packCodes({256, 1, 2, 3, 4, 257}, 8));
  // No global table and a descriptor without a local one, so the image has no colours.
  Bytes noTable = gifHeader(4, 1, 0);
  putDescriptor(&noTable, 4, 1);
  Bytes data = packCodes({256, 1, 2, 3, 4, 257}, 8);
  noTable.insert(noTable.end(), data.begin(), data.end());
  noTable.push_back(0x3B);
  Bytes zeroWidth = gifHeader(4, 1, 8);
  // A descriptor of width 0 inside a 4 x 1 screen.
  putDescriptor(&zeroWidth, 0, 1);
  zeroWidth.insert(zeroWidth.end(), data.begin(), data.end());
  zeroWidth.push_back(0x3B);
  Bytes noImage = gifHeader(4, 1, 8);
  noImage.push_back(0x3B);
  Bytes commentOnly = gifHeader(4, 1, 8);
  commentOnly.insert(commentOnly.end(), {0x21, 0xFE, 2, 'h', 'i', 0, 0x3B});
  // Cuts at 8 bytes, inside the 13-byte header, and at 100, inside the table, fail at open. So do
  // cuts after the table, even of the trailer alone. A missing table and a zero width pass the
  // open and fail only when the image is read.
  struct Case {
    const char* name;
    Bytes file;
    int openError;
    int readError;
  } cases[] = {
      {"not a GIF", Bytes{'G', 'I', 'X', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0}, ZM_ERR_FORMAT, 0},
      {"header cut short", Bytes(good.begin(), good.begin() + 8), ZM_ERR_ACCESS, 0},
      {"global table cut short", Bytes(good.begin(), good.begin() + 100), ZM_ERR_ACCESS, 0},
      {"no image", noImage, ZM_ERR_FORMAT, 0},
      {"only a comment", commentOnly, ZM_ERR_FORMAT, 0},
      {"no trailer", Bytes(good.begin(), good.end() - 1), ZM_ERR_ACCESS, 0},
      {"cut in the image data", Bytes(good.begin(), good.end() - 4), ZM_ERR_ACCESS, 0},
      {"image without a colour table", noTable, ZM_ERR_NONE, ZM_ERR_ACCESS},
      {"image width 0", zeroWidth, ZM_ERR_NONE, ZM_ERR_DATA},
      {"sound file", good, ZM_ERR_NONE, ZM_ERR_NONE},
  };
  // Through a named file and through the memory class, whose seeks past
  // the end fail instead of succeeding.
  for (int module : {ZM_BINFILE_SYSTEM, ZM_BINFILE_MEMORY}) {
    for (Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (module == ZM_BINFILE_MEMORY ? " (memory)" : " (file)"));
      std::string path = zmtest::workPath("damaged.gif");
      zmtest::writeFile(path, c.file);
      // The memory name holds the data, its size and 0. Its address is passed as the file name and
      // read by the memory module made current just before.
      zmBinMemoryFileName memory = {c.file.data(), c.file.size(), 0};
      zmBinFileSetCurrentModule(module);
      // -1 is not among the expected codes, so the check shows that open set error.
      int error = -1;
      zmFile* file = module == ZM_BINFILE_MEMORY ? zmFileOpenAs(reinterpret_cast<const char*>(&memory), "GIF", &error)
                                                 : zmFileOpen(path.c_str(), &error);
      EXPECT_EQ(error, c.openError);
      if (file) {
        EXPECT_EQ(zmReadImage(file, 0).error, c.readError);
        zmFileClose(file);
      }
      // The system module is made current again after every case, so later opens read named files.
      zmBinFileSetCurrentModule(ZM_BINFILE_SYSTEM);
    }
  }
}

// ---------------------------------------------------------------------------
// The whole-image calls on GIF pictures

TEST(GifWholeImage, InfoLoadSaveAndResize) {
  std::string path = zmtest::workPath("pil_87a.gif");
  // fixtures()[0] is pil_87a, a 16-colour quantize of the source.
  ASSERT_TRUE(makeFixture(fixtures()[0].command, path));
  int width = 0, height = 0, type = 0, colors = 0;
  ASSERT_EQ(zmImageInfo(path.c_str(), &width, &height, &type, &colors), ZM_ERR_NONE);
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);
  EXPECT_EQ(type, 1);
  const Bytes bytes = zmtest::readFile(path);
  // Byte 10 is the screen's packed field, and its low three bits n give 1 << (n + 1) entries, so n
  // = 3 means 16.
  EXPECT_EQ(colors, 1 << ((bytes[10] & 7) + 1));  // the global table's size
  // Through the palette into three planes, line 0 at the bottom.
  RgbPicture loaded, byPil;
  ASSERT_EQ(zmtest::zmDecodeRgb(path, &loaded), ZM_ERR_NONE);
  ASSERT_TRUE(pilDecode(path, &byPil));
  expectSame(byPil, loaded, "PIL");
  const size_t count = static_cast<size_t>(width) * height;
  Bytes planes(count * 3);
  ASSERT_EQ(zmLoadImageRgb(path.c_str(), planes.data(), planes.data() + count, planes.data() + 2 * count),
            ZM_ERR_NONE);
  // The first red sample is the bottom-left pixel, which in PIL's top-first picture starts line
  // height - 1.
  EXPECT_EQ(planes[0], byPil.rgb[static_cast<size_t>(height - 1) * width * 3]);  // bottom-left red

  // GIF holds palette pictures only; the RGB save is refused either way.
  std::string out = zmtest::workPath("saved.gif");
  EXPECT_EQ(zmSaveImageRgb(width, height, ZM_FORMAT_GIF | ZM_FORMAT_COMPRESSED, planes.data(),
                           planes.data() + count, planes.data() + 2 * count, out.c_str()),
            ZM_ERR_DATA);
  EXPECT_EQ(zmSaveImageRgb(width, height, ZM_FORMAT_GIF, planes.data(), planes.data() + count,
                           planes.data() + 2 * count, out.c_str()),
            ZM_ERR_DATA);

  // Resampled to the processing size: corners are the source's corners.
  Bytes small(320 * 240);
  // Only the red plane is resampled, from 61 x 45 to 320 x 240.
  zmResizeBilinear(width, height, planes.data(), 320, 240, small.data());
  EXPECT_EQ(small[0], planes[0]);
  EXPECT_EQ(small[319], planes[width - 1]);
  EXPECT_EQ(small[small.size() - 1], planes[count - 1]);
  EXPECT_EQ(small[small.size() - 320], planes[count - width]);
}

}  // namespace
