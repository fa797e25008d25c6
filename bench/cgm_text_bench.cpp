// Play cost of a clear-text metafile of 40 texts onto a 1024 x 768 Image RGB
// canvas with the TrueType faces found, when every text changes the
// character height (two heights in turn) beside the same texts at one
// height, the peer: the text's own cost. Played again onto one canvas, as a
// window shows a metafile, and onto a new canvas each time (its first
// glyphs of each size included). Target: the alternating file within 1.5x
// its peer on one canvas.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_folder.h"
#include "vek/cgm/cgm_play.h"

namespace {

constexpr int kTexts = 40;

const std::filesystem::path kWorkFolder = benchFolder("telvano_cgm_text_bench");

// The faces the metafile's fonts look for, linked to Liberation in the
// library directory; set before the first font lookup reads it.
const bool kFacesReady = [] {
    const std::string liberation = "/usr/share/fonts/truetype/liberation2/Liberation";
    std::error_code ignored;
    std::filesystem::create_symlink(liberation + "Mono-Regular.ttf", kWorkFolder / "cour.ttf", ignored);
    std::filesystem::create_symlink(liberation + "Sans-Regular.ttf", kWorkFolder / "arial.ttf", ignored);
    return setenv("VEKDIR", kWorkFolder.c_str(), 1) == 0;
}();

// 40 labels down the picture; with `alternate` each sets its height first.
std::string textFile(bool alternate)
{
    const auto file = kWorkFolder / (alternate ? "alternate.txt" : "one.txt");
    std::ofstream out(file);
    out << "BEGMF 'texts'; BEGPIC 'p'; VDCEXT (0,0) (1024,768); BEGPICBODY; CHARHEIGHT 20;\n";
    for (int i = 0; i < kTexts; ++i) {
        if (alternate)
            out << "CHARHEIGHT " << (i % 2 ? 30 : 20) << ";\n";
        out << "TEXT (" << 20 + 10 * (i % 4) << "," << 740 - 18 * i << ") final 'Label " << i << ": 0.25 0.50 0.75';\n";
    }
    out << "ENDPIC; ENDMF;\n";
    return file.string();
}

VekCanvas newCanvas()
{
    VekCanvas canvas = vekCreateCanvas(vekContextImageRgb(), const_cast<char*>("1024x768"));
    vekActivate(canvas);
    return canvas;
}

void play(benchmark::State& state, const std::string& file)
{
    if (cgmPlay(file.c_str(), 0, 1023, 0, 767) != 0)
        state.SkipWithError("the play failed");
}

// Arguments: alternating heights (1) or one (0); a new canvas each play (1) or one canvas (0).
void BM_TextPlay(benchmark::State& state)
{
    if (!kFacesReady)
        return state.SkipWithError("no library directory");
    const std::string file = textFile(state.range(0) == 1);
    const bool fresh = state.range(1) == 1;
    VekCanvas canvas = newCanvas();
    play(state, file);  // the canvas's first glyphs, outside the timing
    for (auto _ : state) {
        if (fresh) {
            vekKillCanvas(canvas);
            canvas = newCanvas();
        }
        play(state, file);
    }
    vekKillCanvas(canvas);
}

}  // namespace

BENCHMARK(BM_TextPlay)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
