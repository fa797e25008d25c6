// Helpers shared by the image library's tests: scratch files, running the
// third-party tools, decoding with independent readers, comparing pictures.
#ifndef ZM_TESTS_ZM_TEST_UTIL_H
#define ZM_TESTS_ZM_TEST_UTIL_H

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zm/zm.h"
#include "zm/zm_wholeimage.h"

namespace zmtest {

using Bytes = std::vector<unsigned char>;

// A path in the running test's own scratch folder. ctest runs the tests of
// one program side by side, so a folder per test keeps their files apart.
inline std::string workPath(const std::string& name)
{
    std::filesystem::path dir(TELVANO_TEST_WORK_DIR);
    if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info())
        dir /= std::string(test->test_suite_name()) + "." + test->name();
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

inline void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void writeFile(const std::string& path, const std::string& text)
{
    writeFile(path, Bytes(text.begin(), text.end()));
}

inline Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a shell command; returns its exit status and fills output with its
// standard output (standard error is left to the test log).
inline int runTool(const std::string& command, std::string* output = nullptr)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    int status = pclose(pipe);
    if (output)
        *output = std::move(text);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Quotes a path for the shell.
inline std::string quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a Python snippet with the Python that has PIL and numpy; arguments
// follow in sys.argv[1:].
inline int runPython(const std::string& code, const std::vector<std::string>& args, std::string* output = nullptr)
{
    std::string command = std::string(TELVANO_PYTHON) + " -c " + quote(code);
    for (const std::string& arg : args)
        command += " " + quote(arg);
    return runTool(command, output);
}

// A picture as packed RGB bytes, top line first: the form the oracles give.
struct RgbPicture {
    int width = 0;
    int height = 0;
    Bytes rgb;
};

// Decodes any file PIL reads (frame `frame`) into RGB.
inline bool pilDecodeRgb(const std::string& path, RgbPicture* picture, int frame = 0)
{
    static const char* code =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1])\n"
        "im.seek(int(sys.argv[2]))\n"
        "im = im.convert('RGB')\n"
        "sys.stdout.buffer.write(b'%d %d\\n' % im.size + im.tobytes())\n";
    std::string out;
    if (runPython(code, {path, std::to_string(frame)}, &out) != 0)
        return false;
    std::istringstream header(out);
    header >> picture->width >> picture->height;
    size_t start = out.find('\n') + 1;
    picture->rgb.assign(out.begin() + std::ptrdiff_t(start), out.end());
    return picture->rgb.size() == size_t(picture->width) * size_t(picture->height) * 3;
}

// Loads with the library's whole-image calls (planes, line 0 at the bottom)
// and turns the result into packed RGB, top line first.
inline int zmDecodeRgb(const std::string& path, RgbPicture* picture)
{
    int width = 0, height = 0, type = 0, colors = 0;
    int error = zmImageInfo(path.c_str(), &width, &height, &type, &colors);
    if (error != ZM_ERR_NONE)
        return error;
    size_t count = size_t(width) * size_t(height);
    Bytes planes(count * 3);
    error = zmLoadImageRgb(path.c_str(), planes.data(), planes.data() + count, planes.data() + 2 * count);
    if (error != ZM_ERR_NONE)
        return error;
    picture->width = width;
    picture->height = height;
    picture->rgb.resize(count * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                picture->rgb[(size_t(y) * width + x) * 3 + c] =
                    planes[c * count + size_t(height - 1 - y) * width + x];
    return ZM_ERR_NONE;
}

// Index of the first differing sample, or -1 when the pictures are equal.
inline long firstDifference(const RgbPicture& a, const RgbPicture& b)
{
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size())
        return 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        if (a.rgb[i] != b.rgb[i])
            return long(i);
    return -1;
}

// Deterministic test pattern: gradients with a pseudo-random stir, so every
// sample value and neighbouring pair occurs.
inline Bytes patternBytes(size_t count, uint32_t seed = 12345)
{
    Bytes out(count);
    uint32_t state = seed;
    for (size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        out[i] = (unsigned char)((i * 7 + (state >> 24)) & 0xFF);
    }
    return out;
}

// Numbers of a netpbm plain file (after `pnmtoplainpnm`): type, width,
// height, maximum (1 for P1), then the samples. P1 samples may be unspaced.
struct PlainPnm {
    int type = 0;
    int width = 0;
    int height = 0;
    int maximum = 0;
    std::vector<int> samples;
};

inline bool parsePlainPnm(const std::string& text, PlainPnm* out)
{
    if (text.size() < 2 || text[0] != 'P')
        return false;
    out->type = text[1] - '0';
    size_t i = 2;
    auto number = [&](int* value) {
        while (i < text.size() && !(text[i] >= '0' && text[i] <= '9')) {
            if (text[i] == '#')
                while (i < text.size() && text[i] != '\n')
                    ++i;
            else
                ++i;
        }
        if (i >= text.size())
            return false;
        long v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            v = v * 10 + (text[i++] - '0');
        *value = int(v);
        return true;
    };
    if (!number(&out->width) || !number(&out->height))
        return false;
    out->maximum = 1;
    if (out->type != 1 && !number(&out->maximum))
        return false;
    size_t count = size_t(out->width) * out->height * (out->type == 3 ? 3 : 1);
    out->samples.clear();
    while (out->samples.size() < count) {
        if (out->type == 1) {
            while (i < text.size() && text[i] != '0' && text[i] != '1')
                ++i;
            if (i >= text.size())
                return false;
            out->samples.push_back(text[i++] - '0');
        } else {
            int v;
            if (!number(&v))
                return false;
            out->samples.push_back(v);
        }
    }
    return true;
}

}  // namespace zmtest

#endif
