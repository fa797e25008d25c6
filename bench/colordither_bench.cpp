// Dithering a 1920 x 1080 picture to the colour controls' 125-colour cube,
// beside ImageMagick's Floyd-Steinberg remap to the same palette. The picture
// is a broadcast frame scaled to full HD by ImageMagick once; both sides read
// the same pixels. Our side is timed in CPU seconds of this process,
// ImageMagick's in CPU seconds (user + system) of its `convert` child, with
// a plain PPM copy by the same program measured too, so that its decoding
// and encoding can be told from its remap.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "kuxctl/color.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr std::size_t kPixels = static_cast<std::size_t>(kWidth) * kHeight;

const std::filesystem::path kWorkFolder = benchFolder("telvano_colordither_bench");

std::string path(const char* name) { return (kWorkFolder / name).string(); }

struct Picture {
  std::vector<unsigned char> red, green, blue;
};

// The frame as planes, row 0 at the bottom; empty when it cannot be made.
const Picture& picture() {
  static const Picture p = [] {
    Picture out;
    const std::string ppm = path("frame.ppm");
    std::string command = "convert " TELVANO_SHARED_DIR "/data/broadcast/frame01.jpg -resize " +
                          std::to_string(kWidth) + "x" + std::to_string(kHeight) + "! " + ppm;
    if (std::system(command.c_str()) != 0) return out;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int w, h, max;
    in >> magic >> w >> h >> max;
    in.get();
    if (magic != "P6" || w != kWidth || h != kHeight || max != 255) return out;
    std::vector<unsigned char> rgb(3 * kPixels);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    out.red.resize(kPixels), out.green.resize(kPixels), out.blue.resize(kPixels);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        std::size_t from = 3 * (static_cast<std::size_t>(y) * kWidth + x);
        std::size_t to = static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x;
        out.red[to] = rgb[from], out.green[to] = rgb[from + 1], out.blue[to] = rgb[from + 2];
      }
    return out;
  }();
  return p;
}

// The 125 cube colours as a 125 x 1 PPM for -remap.
std::string paletteFile() {
  const std::string name = path("cube125.ppm");
  kuxColorBrowserSelectPalette(125);
  VekColor* colours;
  int count;
  kuxPaletteGet(&colours, &count);
  std::ofstream out(name, std::ios::binary);
  out << "P6\n125 1\n255\n";
  for (int i = 0; i < 125; ++i) {
    unsigned char rgb[3];
    vekDecodeColor(colours[i], &rgb[0], &rgb[1], &rgb[2]);
    out.write(reinterpret_cast<const char*>(rgb), 3);
  }
  return name;
}

double childCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_KuxDither(benchmark::State& state) {
  const Picture& p = picture();
  if (p.red.empty()) {
    state.SkipWithError("no picture (ImageMagick's convert is needed to make it)");
    return;
  }
  kuxColorBrowserSelectPalette(125);
  std::vector<unsigned char> index(kPixels);
  for (auto _ : state) {
    kuxColorBrowserDither(kWidth, kHeight, p.red.data(), p.green.data(), p.blue.data(),
                          index.data());
    benchmark::DoNotOptimize(index.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPixels));
}
BENCHMARK(BM_KuxDither)->Unit(benchmark::kMillisecond);

// Arg 1: -dither FloydSteinberg -remap; arg 0: the same conversion without.
void BM_ImageMagick(benchmark::State& state) {
  if (picture().red.empty()) {
    state.SkipWithError("no picture");
    return;
  }
  std::string command = "convert " + path("frame.ppm") +
                        (state.range(0) ? " -dither FloydSteinberg -remap " + paletteFile() : "") +
                        " " + path("out.ppm");
  for (auto _ : state) {
    double before = childCpuSeconds();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("convert failed");
      return;
    }
    state.SetIterationTime(childCpuSeconds() - before);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPixels));
}
BENCHMARK(BM_ImageMagick)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
