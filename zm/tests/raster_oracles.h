// Oracles and pictures for the tests of the raster drivers (RAS, PCX, SGI,
// TGA, ICO): decoding with ImageMagick, netpbm and PIL, writing with the
// library, and small source pictures in every colour layout.
#ifndef ZM_TESTS_RASTER_ORACLES_H
#define ZM_TESTS_RASTER_ORACLES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zm/zm.h"
#include "zm_test_util.h"

namespace rasteroracle {

using zmtest::Bytes;
using zmtest::RgbPicture;

// Odd sizes, so every line padding is exercised.
constexpr int kWidth = 37;
constexpr int kHeight = 23;

// Runs a Python snippet with the Python that has PIL; arguments follow in
// sys.argv[1:]. (Built by appending: g++ 12 warns falsely on "text" + string.)
inline int runPython(const std::string& code, const std::vector<std::string>& args, std::string* output = nullptr)
{
    std::string command = TELVANO_PYTHON;
    command += " -c ";
    command += zmtest::quote(code);
    for (const std::string& arg : args) {
        command += ' ';
        command += zmtest::quote(arg);
    }
    return zmtest::runTool(command, output);
}

// A plain PNM text (P1, P2 or P3) as RGB; samples scaled to 0..255.
inline bool plainToRgb(const std::string& text, RgbPicture* picture)
{
    zmtest::PlainPnm pnm;
    if (!zmtest::parsePlainPnm(text, &pnm) || pnm.maximum < 1)
        return false;
    picture->width = pnm.width;
    picture->height = pnm.height;
    picture->rgb.clear();
    for (int v : pnm.samples) {
        int byte = pnm.type == 1 ? (v ? 0 : 255) : v * 255 / pnm.maximum;
        for (int c = 0; c < (pnm.type == 3 ? 1 : 3); ++c)
            picture->rgb.push_back((unsigned char)byte);
    }
    return true;
}

// ImageMagick's decoding of frame `frame`. TGA files keep their stored row
// order with an orientation tag, which -auto-orient applies.
inline bool magickDecode(const std::string& path, RgbPicture* picture, int frame = 0)
{
    std::string out;
    std::string command = "convert " + zmtest::quote(path + "[" + std::to_string(frame) + "]") +
                          " -auto-orient -alpha off -depth 8 -compress none ppm:-";
    return zmtest::runTool(command, &out) == 0 && plainToRgb(out, picture);
}

// A netpbm reader's decoding: `tool file | pnmtoplainpnm`.
inline bool netpbmDecode(const std::string& tool, const std::string& path, RgbPicture* picture,
                         std::string* plain = nullptr)
{
    std::string out;
    if (zmtest::runTool(tool + " " + zmtest::quote(path) + " 2>/dev/null | pnmtoplainpnm", &out) != 0)
        return false;
    if (plain)
        *plain = out;
    return plainToRgb(out, picture);
}

// PIL's decodings of several files in one run (its start-up dominates).
inline bool pilDecodeAll(const std::vector<std::string>& paths, std::vector<RgbPicture>* pictures)
{
    static const char* code =
        "import sys\n"
        "from PIL import Image\n"
        "for p in sys.argv[1:]:\n"
        "    im = Image.open(p).convert('RGB')\n"
        "    b = im.tobytes()\n"
        "    sys.stdout.buffer.write(b'%d %d %d\\n' % (im.size[0], im.size[1], len(b)) + b)\n";
    std::string out;
    if (runPython(code, paths, &out) != 0)
        return false;
    pictures->clear();
    size_t at = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            return false;
        RgbPicture picture;
        size_t size = 0;
        if (std::sscanf(out.c_str() + at, "%d %d %zu", &picture.width, &picture.height, &size) != 3 ||
            end + 1 + size > out.size())
            return false;
        picture.rgb.assign(out.begin() + std::ptrdiff_t(end + 1), out.begin() + std::ptrdiff_t(end + 1 + size));
        pictures->push_back(picture);
        at = end + 1 + size;
    }
    return true;
}

inline void expectSame(const RgbPicture& expected, const RgbPicture& actual, const std::string& what)
{
    ASSERT_EQ(expected.width, actual.width) << what;
    ASSERT_EQ(expected.height, actual.height) << what;
    long at = zmtest::firstDifference(expected, actual);
    EXPECT_EQ(at, -1) << what << ": first difference at sample " << at << " (pixel " << at / 3 << ")";
}

// Source pictures, top line first. The upper half is smooth (runs for the
// coders), the lower half noisy (literals).
inline RgbPicture sourceRgb(int width = kWidth, int height = kHeight)
{
    RgbPicture p{width, height, zmtest::patternBytes(size_t(width) * height * 3)};
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                p.rgb[(size_t(y) * width + x) * 3 + c] = (unsigned char)((x / 5) * 30 + c * 40 + y);
    return p;
}

// A picture of at most `colors` distinct colours (a fixed palette).
inline RgbPicture sourceIndexed(int colors, std::vector<uint32_t>* palette = nullptr, Bytes* indices = nullptr)
{
    std::vector<uint32_t> pal(static_cast<size_t>(colors));
    for (int i = 0; i < colors; ++i)
        pal[size_t(i)] = colors == 2 ? (i ? 0xFFFFFFu : 0u) : zmColorEncode((i * 97) & 255, (i * 53 + 17) & 255, (i * 29 + 101) & 255);
    RgbPicture p{kWidth, kHeight, Bytes(size_t(kWidth) * kHeight * 3)};
    Bytes index(size_t(kWidth) * kHeight);
    Bytes noise = zmtest::patternBytes(index.size(), 777);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            size_t i = size_t(y) * kWidth + x;
            index[i] = (unsigned char)((y < kHeight / 2 ? x / 4 + y / 3 : noise[i]) % colors);
            unsigned char r, g, b;
            zmColorDecode(&r, &g, &b, pal[index[i]]);
            p.rgb[3 * i] = r;
            p.rgb[3 * i + 1] = g;
            p.rgb[3 * i + 2] = b;
        }
    if (palette)
        *palette = pal;
    if (indices)
        *indices = index;
    return p;
}

inline RgbPicture sourceGray()
{
    RgbPicture rgb = sourceRgb();
    for (size_t i = 0; i < rgb.rgb.size(); i += 3)
        rgb.rgb[i + 1] = rgb.rgb[i + 2] = rgb.rgb[i];
    return rgb;
}

// The picture as a netpbm file: P6, or P5 / P4 when it is grey / black and white.
inline std::string writePnm(const std::string& name, const RgbPicture& p, char type = '6')
{
    std::string path = zmtest::workPath(name);
    char header[64];
    std::snprintf(header, sizeof header, "P%c\n%d %d\n%s", type, p.width, p.height, type == '4' ? "" : "255\n");
    Bytes file(header, header + std::strlen(header));
    if (type == '6') {
        file.insert(file.end(), p.rgb.begin(), p.rgb.end());
    } else if (type == '5') {
        for (size_t i = 0; i < p.rgb.size(); i += 3)
            file.push_back(p.rgb[i]);
    } else {
        for (int y = 0; y < p.height; ++y) {
            Bytes row(size_t((p.width + 7) / 8), 0);
            for (int x = 0; x < p.width; ++x)
                if (p.rgb[(size_t(y) * p.width + x) * 3] < 128)
                    row[size_t(x / 8)] |= (unsigned char)(0x80 >> (x % 8));
            file.insert(file.end(), row.begin(), row.end());
        }
    }
    zmtest::writeFile(path, file);
    return path;
}

// Black and white from the grey source.
inline RgbPicture sourceBilevel()
{
    RgbPicture p = sourceGray();
    for (unsigned char& v : p.rgb)
        v = v < 128 ? 0 : 255;
    return p;
}

// The library's planes (line 0 at the bottom) of a top-first picture, in a
// colour layout: RGB (3 planes), or one plane of grey levels, 0/1 or indices.
inline Bytes planesOf(const RgbPicture& p, int colorSpace, const Bytes* indices = nullptr)
{
    const size_t count = size_t(p.width) * p.height;
    Bytes out(colorSpace == ZM_RGB ? 3 * count : count);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            size_t src = size_t(y) * p.width + x, dst = size_t(p.height - 1 - y) * p.width + x;
            if (colorSpace == ZM_RGB) {
                for (int c = 0; c < 3; ++c)
                    out[c * count + dst] = p.rgb[3 * src + c];
            } else if (colorSpace == ZM_MAP) {
                out[dst] = (*indices)[src];
            } else if (colorSpace == ZM_BINARY) {
                out[dst] = p.rgb[3 * src] ? 1 : 0;
            } else {
                out[dst] = p.rgb[3 * src];
            }
        }
    return out;
}

// Writes one image with the library; returns the first error.
inline int zmWrite(const std::string& path, const char* format, const char* compression, int width, int height,
                   int colorMode, int dataType, const void* data, const std::vector<uint32_t>* palette = nullptr)
{
    int error = 0;
    zmFile* file = zmFileNew(path.c_str(), format, &error);
    if (!file)
        return error;
    zmFileSetCompression(file, compression);
    if (palette)
        zmFileSetPalette(file, palette->data(), int(palette->size()));
    error = zmFileWriteImageInfo(file, width, height, colorMode, dataType);
    if (error == ZM_ERR_NONE)
        error = zmFileWriteImageData(file, const_cast<void*>(data));
    zmFileClose(file);
    return error;
}

// Opens a file and reads the info of image `index`; returns the error.
inline int zmReadInfo(const std::string& path, int* width, int* height, int* colorMode, int* dataType,
                      int index = 0)
{
    int error = 0;
    zmFile* file = zmFileOpen(path.c_str(), &error);
    if (!file)
        return error;
    error = zmFileReadImageInfo(file, index, width, height, colorMode, dataType);
    zmFileClose(file);
    return error;
}

// Reads image `index` as bytes in its bitmap colour space; RGB pictures come
// back top line first as RGB triples, indexed ones through their palette.
inline int zmDecodeImage(const std::string& path, int index, RgbPicture* picture)
{
    int error = 0;
    zmFile* file = zmFileOpen(path.c_str(), &error);
    if (!file)
        return error;
    int width = 0, height = 0, mode = 0, type = 0;
    error = zmFileReadImageInfo(file, index, &width, &height, &mode, &type);
    if (error == ZM_ERR_NONE) {
        const int space = zmColorModeToBitmap(mode);
        const size_t count = size_t(width) * height;
        Bytes data(space == ZM_RGB ? 3 * count : count);
        error = zmFileReadImageData(file, data.data(), 1, 0);
        uint32_t palette[256] = {};
        int colors = 0;
        zmFileGetPalette(file, palette, &colors);
        picture->width = width;
        picture->height = height;
        picture->rgb.assign(3 * count, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                size_t src = size_t(height - 1 - y) * width + x, dst = 3 * (size_t(y) * width + x);
                if (space == ZM_RGB) {
                    for (int c = 0; c < 3; ++c)
                        picture->rgb[dst + c] = data[c * count + src];
                } else {
                    unsigned char v = data[src];
                    uint32_t color = v < colors ? palette[v] : 0;
                    zmColorDecode(&picture->rgb[dst], &picture->rgb[dst + 1], &picture->rgb[dst + 2], color);
                }
            }
    }
    zmFileClose(file);
    return error;
}

}  // namespace rasteroracle

#endif
