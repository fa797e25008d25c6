// Output rate of the metafile writer beside plotutils, in the same run: a
// polyline of 5 million points written as LINE elements of 500 points (each
// starting at the last point of the one before, as plotutils splits long
// paths), in the binary and the clear-text encoding. plotutils' figure is
// `plot -T cgm` converting the same drawing from a GNU metafile made once
// by `graph -T meta`. Both sides are timed in CPU seconds (user + system),
// so that the figures do not depend on the load of the machine; the rates
// are in bytes of metafile and in points written per second (the clear-text
// layouts differ: the writer puts each point on a line of its own).
//
// Target: the writer at least as fast as plotutils in each encoding.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "vek/cgm/cgm_writer.h"

namespace {

constexpr int kPoints = 5'000'000;
constexpr int kPointsPerLine = 500;
// plotutils' VDC extent runs from -8191 to 8191.
constexpr double kExtent = 8191;

const std::filesystem::path kWorkFolder = benchFolder("telvano_cgm_bench");

// The drawing: x runs along a saw tooth, y along a slow sine.
double pointX(int i) { return i % 16000; }
double pointY(int i) { return std::trunc(8000 * std::sin(i / 1000.0)); }

const std::vector<float>& drawing()
{
    static const std::vector<float> points = [] {
        std::vector<float> p(2 * static_cast<size_t>(kPoints));
        for (int i = 0; i < kPoints; ++i) {
            // Into plotutils' VDC range, as plot writes the same data.
            p[2 * i] = static_cast<float>(std::trunc((pointX(i) - 8000) * kExtent / 8000));
            p[2 * i + 1] = static_cast<float>(std::trunc(pointY(i) * kExtent / 8000));
        }
        return p;
    }();
    return points;
}

// The GNU metafile of the drawing, made once by graph.
std::string gnuMetafile()
{
    static const std::string name = [] {
        const auto meta = kWorkFolder / "drawing.meta";
        if (!std::filesystem::exists(meta)) {
            const std::string command = "awk 'BEGIN { for (i = 0; i < " + std::to_string(kPoints) +
                                        "; ++i) print i % 16000, int(8000 * sin(i / 1000)) }' | graph -T meta > " +
                                        meta.string();
            if (std::system(command.c_str()) != 0)
                std::filesystem::remove(meta);
        }
        return meta.string();
    }();
    return name;
}

void writeDrawing(int mode, const std::string& name)
{
    CgmWriter* w = cgmw_begmf(name.c_str(), mode, "CGM plot");
    cgmw_colr_prec(w, 16);
    cgmw_beg_pic(w, "picture_1");
    cgmw_vdc_ext(w, -kExtent, -kExtent, kExtent, kExtent);
    cgmw_colr_mode(w, 1);
    cgmw_beg_pic_body(w);
    cgmw_line_colr(w, {.red = 0, .green = 0, .blue = 0});
    const std::vector<float>& p = drawing();
    for (int start = 0; start < kPoints - 1; start += kPointsPerLine - 1)
        cgmw_line(w, std::min(kPointsPerLine, kPoints - start), p.data() + 2 * static_cast<size_t>(start));
    cgmw_end_pic(w);
    cgmw_endmf(w);
}

double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

void BM_CgmWriter(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const std::string name = (kWorkFolder / (mode == kCgmBinary ? "writer.cgm" : "writer.txt")).string();
    drawing();
    for (auto _ : state)
        writeDrawing(mode, name);
    const auto size = static_cast<int64_t>(std::filesystem::file_size(name));
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["file_MB"] = size / 1e6;
    state.counters["points_per_s"] = benchmark::Counter(double(kPoints) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_PlotutilsPlot(benchmark::State& state)
{
    const bool binary = state.range(0) == kCgmBinary;
    const std::string meta = gnuMetafile();
    const std::string name = (kWorkFolder / (binary ? "plot.cgm" : "plot.txt")).string();
    const std::string command = std::string("CGM_ENCODING=") + (binary ? "binary" : "clear_text") + " plot -T cgm " +
                                meta + " > " + name;
    for (auto _ : state) {
        const double before = childCpuSeconds();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("plot failed");
            return;
        }
        state.SetIterationTime(childCpuSeconds() - before);
    }
    const auto size = static_cast<int64_t>(std::filesystem::file_size(name));
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["file_MB"] = size / 1e6;
    state.counters["points_per_s"] = benchmark::Counter(double(kPoints) * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_CgmWriter)->Arg(kCgmBinary)->Arg(kCgmText)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlotutilsPlot)->Arg(kCgmBinary)->Arg(kCgmText)->UseManualTime()->Unit(benchmark::kMillisecond);
