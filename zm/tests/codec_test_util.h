// Helpers of the JPEG, PNG and TIFF driver tests: reading a file's samples
// as the driver delivers them, netpbm output of the oracles, source pictures.
#ifndef ZM_TESTS_CODEC_TEST_UTIL_H
#define ZM_TESTS_CODEC_TEST_UTIL_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "zm/zm.h"
#include "zm/zm_format.h"
#include "zm_test_util.h"

namespace codectest {

using zmtest::Bytes;

// One image as the file holds it (flags -1: the file's own mode and type),
// or as bitmap bytes.
struct Raw {
    int error = 0;
    int width = 0;
    int height = 0;
    int colorMode = 0;
    int dataType = 0;
    Bytes data;
    uint32_t palette[zmPaletteMax] = {};
    int paletteCount = 0;
    int imageCount = 0;
    char compression[16] = {};
};

inline Raw readRaw(const std::string& path, int index = 0, bool bitmap = false)
{
    Raw raw;
    zmFile* file = zmFileOpen(path.c_str(), &raw.error);
    if (!file)
        return raw;
    raw.error = zmFileReadImageInfo(file, index, &raw.width, &raw.height, &raw.colorMode, &raw.dataType);
    zmFileGetInfo(file, nullptr, raw.compression, &raw.imageCount);
    if (raw.error == ZM_ERR_NONE) {
        zmFileGetPalette(file, raw.palette, &raw.paletteCount);
        const int mode = bitmap ? zmColorModeToBitmap(raw.colorMode) : raw.colorMode;
        const int type = bitmap ? ZM_BYTE : raw.dataType;
        raw.data.resize(size_t(zmImageDataSize(raw.width, raw.height, mode, type)));
        raw.error = zmFileReadImageData(file, raw.data.data(), bitmap ? 1 : 0, bitmap ? 0 : -1);
        if (bitmap) {
            raw.colorMode = mode;
            raw.dataType = type;
        }
    }
    zmFileClose(file);
    return raw;
}

// A netpbm picture (P5, P6 or P7), samples in order, 16-bit ones big-endian
// in the file.
struct Pnm {
    int width = 0;
    int height = 0;
    int depth = 0;
    int maxval = 0;
    std::vector<int> samples;
};

inline bool parsePnm(const std::string& text, Pnm* out)
{
    size_t i = 0;
    auto token = [&]() {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\t' || text[i] == '\r' ||
                                   text[i] == '#')) {
            if (text[i] == '#')
                while (i < text.size() && text[i] != '\n')
                    ++i;
            else
                ++i;
        }
        size_t start = i;
        while (i < text.size() && !(text[i] == ' ' || text[i] == '\n' || text[i] == '\t' || text[i] == '\r'))
            ++i;
        return text.substr(start, i - start);
    };
    const std::string magic = token();
    if (magic == "P7") {
        for (std::string key = token(); key != "ENDHDR" && i < text.size(); key = token()) {
            if (key == "WIDTH")
                out->width = std::stoi(token());
            else if (key == "HEIGHT")
                out->height = std::stoi(token());
            else if (key == "DEPTH")
                out->depth = std::stoi(token());
            else if (key == "MAXVAL")
                out->maxval = std::stoi(token());
            else if (key == "TUPLTYPE")
                token();
        }
    } else if (magic == "P5" || magic == "P6") {
        out->depth = magic == "P5" ? 1 : 3;
        out->width = std::stoi(token());
        out->height = std::stoi(token());
        out->maxval = std::stoi(token());
    } else {
        return false;
    }
    ++i;  // the one white-space byte before the samples
    const size_t count = size_t(out->width) * out->height * out->depth;
    const int bytes = out->maxval > 255 ? 2 : 1;
    if (text.size() < i + count * bytes)
        return false;
    out->samples.resize(count);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data()) + i;
    for (size_t k = 0; k < count; ++k)
        out->samples[k] = bytes == 2 ? p[2 * k] << 8 | p[2 * k + 1] : p[k];
    return true;
}

inline bool toolPnm(const std::string& command, Pnm* out)
{
    std::string text;
    return zmtest::runTool(command, &text) == 0 && parsePnm(text, out);
}

// Test programs of one folder may run at once and make the same shared
// source files: each is written under a private name and renamed, so a
// reader never sees one half written.
inline std::string privateName(const std::string& path)
{
    return path + ".tmp" + std::to_string(getpid());
}

inline void writeAtomically(const std::string& path, const Bytes& bytes)
{
    const std::string temporary = privateName(path);
    zmtest::writeFile(temporary, bytes);
    std::rename(temporary.c_str(), path.c_str());
}

// Runs a tool that writes `path` (given as {out} in the command).
inline int makeAtomically(std::string command, const std::string& path)
{
    const std::string temporary = privateName(path);
    const size_t at = command.find("{out}");
    if (at != std::string::npos)
        command.replace(at, 5, zmtest::quote(temporary));
    const int status = zmtest::runTool(command);
    std::rename(temporary.c_str(), path.c_str());
    return status;
}

// A binary PPM of a smooth picture with some texture, the kind of picture
// lossy coders see.
inline void writeSourcePpm(const std::string& path, int width, int height, uint32_t seed = 7)
{
    const Bytes noise = zmtest::patternBytes(size_t(width) * height * 3, seed);
    std::string text = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes bytes(text.begin(), text.end());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = (size_t(y) * width + x) * 3;
            bytes.push_back((unsigned char)((x * 255 / (width - 1) + noise[i] % 16) & 0xFF));
            bytes.push_back((unsigned char)((y * 255 / (height - 1) + noise[i + 1] % 16) & 0xFF));
            bytes.push_back((unsigned char)(((x + y) * 127 / (width + height) + noise[i + 2] % 32) & 0xFF));
        }
    }
    writeAtomically(path, bytes);
}

// Decodes several files (first frames) with PIL in one run, as RGB.
inline bool pilDecodeMany(const std::vector<std::string>& paths, std::vector<zmtest::RgbPicture>* pictures)
{
    static const char* code =
        "import sys\n"
        "from PIL import Image\n"
        "for path in sys.argv[1:]:\n"
        "    im = Image.open(path).convert('RGB')\n"
        "    data = im.tobytes()\n"
        "    sys.stdout.buffer.write(b'%d %d %d\\n' % (im.size[0], im.size[1], len(data)) + data)\n";
    std::string out;
    if (zmtest::runPython(code, paths, &out) != 0)
        return false;
    pictures->clear();
    size_t at = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        zmtest::RgbPicture picture;
        size_t length = 0;
        if (std::sscanf(out.c_str() + at, "%d %d %zu", &picture.width, &picture.height, &length) != 3)
            return false;
        at = out.find('\n', at) + 1;
        if (at == 0 || at + length > out.size())
            return false;
        picture.rgb.assign(out.begin() + std::ptrdiff_t(at), out.begin() + std::ptrdiff_t(at + length));
        at += length;
        pictures->push_back(std::move(picture));
    }
    return true;
}

inline uint16_t sample16(const Bytes& data, size_t index)
{
    uint16_t v;
    std::memcpy(&v, data.data() + 2 * index, 2);
    return v;
}

inline float sampleFloat(const Bytes& data, size_t index)
{
    float v;
    std::memcpy(&v, data.data() + 4 * index, 4);
    return v;
}

}  // namespace codectest

#endif
