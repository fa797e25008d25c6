// Play rate of the metafile interpreter on plotutils' files of a graph of 5
// million points (binary about 20 MB, clear text about 68 MB), onto a 1024 x
// 768 Image RGB canvas, beside two peers measured in the same run: a walk of
// the binary file's element framing that decodes nothing, and a scan of every
// number of the clear-text file with std::from_chars.
//
// Culled: the begin-metafile callback moves the window off the picture, so
// every primitive fails its visible-limit test and the figure is the cost of
// reading and decoding. Targets: binary at least 0.2x the framing walk,
// clear text at least 0.1x the from_chars scan.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_folder.h"
#include "vek/cgm/cgm_play.h"

namespace {

constexpr int kPoints = 5'000'000;

const std::filesystem::path kWorkFolder = benchFolder("telvano_cgm_play_bench");

// plotutils' metafile of the graph in one encoding, made once.
std::string plotutilsFile(bool binary)
{
    const auto meta = kWorkFolder / "drawing.meta";
    if (!std::filesystem::exists(meta)) {
        const std::string command = "awk 'BEGIN { for (i = 0; i < " + std::to_string(kPoints) +
                                    "; ++i) print i % 16000, int(8000 * sin(i / 1000)) }' | graph -T meta > " +
                                    meta.string();
        if (std::system(command.c_str()) != 0)
            std::filesystem::remove(meta);
    }
    const auto file = kWorkFolder / (binary ? "graph.cgm" : "graph.txt");
    if (!std::filesystem::exists(file)) {
        const std::string command = std::string("CGM_ENCODING=") + (binary ? "binary" : "clear_text") + " plot -T cgm " +
                                    meta.string() + " > " + file.string();
        if (std::system(command.c_str()) != 0)
            std::filesystem::remove(file);
    }
    return file.string();
}

// Moves the window far off the picture: nothing is visible.
int cullEverything(VekContextHandle, int* xmin, int* ymin, int* xmax, int* ymax)
{
    *xmin = *ymin = 1 << 20;
    *xmax = *ymax = (1 << 20) + 1;
    return 0;
}

void BM_Play(benchmark::State& state)
{
    const bool binary = state.range(0) == 1, culled = state.range(1) == 1;
    const std::string file = plotutilsFile(binary);
    VekCanvas canvas = vekCreateCanvas(vekContextImageRgb(), const_cast<char*>("1024x768"));
    vekActivate(canvas);
    cgmRegisterCallback(VEK_CGM_CB_BEGIN_METAFILE, culled ? reinterpret_cast<VekCallback>(cullEverything) : nullptr);
    for (auto _ : state)
        if (cgmPlay(file.c_str(), 0, 1023, 0, 767) != 0)
            state.SkipWithError("the play failed");
    cgmRegisterCallback(VEK_CGM_CB_BEGIN_METAFILE, nullptr);
    vekKillCanvas(canvas);
    state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(file)));
}

// The binary file's elements framed and skipped, nothing decoded.
void BM_FramingWalk(benchmark::State& state)
{
    const std::string file = plotutilsFile(true);
    for (auto _ : state) {
        CgmReader r;
        cgmResetReader(r);
        r.file = std::fopen(file.c_str(), "rb");
        int elements = 0;
        while (cgmReadElementData(r) == 0) {
            r.elementPos = r.elementLength;
            ++elements;
        }
        std::fclose(r.file);
        benchmark::DoNotOptimize(elements);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(file)));
}

// Every number of the clear-text file, read with std::from_chars.
void BM_FromCharsScan(benchmark::State& state)
{
    const std::string file = plotutilsFile(false);
    for (auto _ : state) {
        std::string text(std::filesystem::file_size(file), '\0');
        FILE* f = std::fopen(file.c_str(), "rb");
        const std::size_t got = std::fread(text.data(), 1, text.size(), f);
        std::fclose(f);
        text.resize(got);
        double sum = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.') {
                double v;
                const auto r = std::from_chars(p, end, v);
                if (r.ec == std::errc()) {
                    sum += v;
                    p = r.ptr;
                    continue;
                }
            }
            ++p;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(file)));
}

}  // namespace

// Arguments: binary (1) or clear text (0); culled (1) or drawn (0).
BENCHMARK(BM_Play)->Args({1, 1})->Args({0, 1})->Args({1, 0})->Args({0, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FramingWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FromCharsScan)->Unit(benchmark::kMillisecond)->UseRealTime();
