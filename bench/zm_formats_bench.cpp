// Decode throughput of the TGA, PCX, SGI and RAS drivers on a 1920x1080
// picture (a broadcast frame scaled up), raw and run-length coded: open,
// read the header and read every line in the file's own layout.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "zm/zm.h"
#include "zm/zm_wholeimage.h"

namespace {

// Every fixture and read buffer is kWidth*kHeight*3 bytes, 6,220,800 for 1920x1080.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Planes of the picture, line 0 at the bottom: frame01 scaled to 1920x1080.
const std::vector<unsigned char>& picture()
{
    // Built on first use. The frame is loaded as three planes in one block (green at +count, blue
    // at +2*count), and each plane is resized bilinearly into the same slot of out. An unreadable
    // frame ends the process with status 1.
    static const std::vector<unsigned char> planes = [] {
        const std::string frame = std::string(TELVANO_SHARED_DIR) + "/data/broadcast/frame01.jpg";
        int width = 0, height = 0, type = 0, colors = 0;
        std::vector<unsigned char> out(size_t(kWidth) * kHeight * 3);
        if (zmImageInfo(frame.c_str(), &width, &height, &type, &colors) != ZM_ERR_NONE) {
            std::fprintf(stderr, "cannot read %s\n", frame.c_str());
            std::exit(1);
        }
        const size_t count = size_t(width) * height;
        std::vector<unsigned char> source(count * 3);
        zmLoadImageRgb(frame.c_str(), source.data(), source.data() + count, source.data() + 2 * count);
        const size_t target = size_t(kWidth) * kHeight;
        for (int c = 0; c < 3; ++c)
            zmResizeBilinear(width, height, source.data() + c * count, kWidth, kHeight, out.data() + c * target);
        return out;
    }();
    return planes;
}

// A private folder for the fixtures, removed at exit.
struct ScratchFolder {
    std::string path;
    ScratchFolder()
    {
        // mkdtemp rewrites the XXXXXX in place, so name must be a writable array; when it fails,
        // path stays empty and the destructor removes nothing.
        char name[] = "/tmp/zm_formats_bench.XXXXXX";
        const char* made = mkdtemp(name);
        path = made ? made : "";
    }
    ~ScratchFolder()
    {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
};

std::string scratchFolder()
{
    // One folder per process, made on the first call and removed by the static's destructor at
    // exit.
    static const ScratchFolder folder;
    return folder.path;
}

// Writes the picture once per format and compression; returns the path.
std::string fixture(const char* format, const char* compression)
{
    // The format's extension, so the registry's first pass finds the driver.
    std::string extension = format;
    // Lowers A-Z by offset, e.g. "TGA" becomes "tga"; every format name passed here is upper-case
    // letters only.
    for (char& c : extension)
        c = char(c - 'A' + 'a');
    std::string path = scratchFolder() + "/picture_" + compression + "." + extension;
    // An existing readable file is reused, so each format and compression pair is written once per
    // process, however often decode runs.
    if (access(path.c_str(), R_OK) == 0)
        return path;
    int error = 0;
    zmFile* file = zmFileNew(path.c_str(), format, &error);
    if (!file) {
        std::fprintf(stderr, "cannot create %s\n", path.c_str());
        std::exit(1);
    }
    zmFileSetCompression(file, compression);
    // A copy of the shared planes, because the write call takes a non-const pointer.
    std::vector<unsigned char> planes = picture();
    if (zmFileWriteImageInfo(file, kWidth, kHeight, ZM_RGB, ZM_BYTE) != ZM_ERR_NONE ||
        zmFileWriteImageData(file, planes.data()) != ZM_ERR_NONE) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    zmFileClose(file);
    return path;
}

// The fixture is written before the loop, so only open, header read, data read and close are
// timed, in wall-clock time.
void decode(benchmark::State& state, const char* format, const char* compression)
{
    const std::string path = fixture(format, compression);
    std::vector<unsigned char> data(size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        int error = 0;
        zmFile* file = zmFileOpen(path.c_str(), &error);
        int width, height, mode, type;
        if (!file || zmFileReadImageInfo(file, 0, &width, &height, &mode, &type) != ZM_ERR_NONE ||
            zmFileReadImageData(file, data.data(), 0, -1) != ZM_ERR_NONE) {
            state.SkipWithError("decode failed");
            break;
        }
        zmFileClose(file);
        benchmark::DoNotOptimize(data.data());
    }
    // Throughput counts decoded bytes, kWidth*kHeight*3 per iteration, whatever the size of the
    // file.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f) {
        std::fseek(f, 0, SEEK_END);
        // Reports the fixture's size in millions of bytes, which shows how much run-length coding
        // saved on this picture.
        state.counters["file_MB"] = double(std::ftell(f)) / 1e6;
        std::fclose(f);
    }
}

// Each format runs raw ("NONE") and run-length coded ("RLE"); the name is passed to
// zmFileSetCompression.
BENCHMARK_CAPTURE(decode, TGA_raw, "TGA", "NONE")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decode, TGA_rle, "TGA", "RLE")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decode, PCX_raw, "PCX", "NONE")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decode, PCX_rle, "PCX", "RLE")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decode, SGI_raw, "SGI", "NONE")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decode, SGI_rle, "SGI", "RLE")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decode, RAS_raw, "RAS", "NONE")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decode, RAS_rle, "RAS", "RLE")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
