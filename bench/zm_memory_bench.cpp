// Peak memory and time of loading one large PNG picture (8000 x 8000 RGB,
// 192 MB of pixels) with the whole-image call, beside plain libpng reading
// the same file into one buffer, in the same run. Each load runs in a child
// process of its own; its peak resident size is what the system reports for
// that child.
//
// Target: zmLoadImageRgb with the planes in one block (as the application
// passes them) peaks within 5% of libpng. The row with three separate
// planes shows what a caller pays for a layout the library must copy.
#include <benchmark/benchmark.h>
#include <png.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "zm/zm.h"
#include "zm/zm_wholeimage.h"

namespace {

constexpr int kSide = 8000;
constexpr size_t kPixels = size_t(kSide) * kSide;

// Stripes and a gradient: quick to write, and still a real deflate stream.
std::string picturePath() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "zm_memory_bench_8000.png").string();
    if (std::filesystem::exists(p)) return p;
    std::vector<unsigned char> planes(kPixels * 3);
    for (size_t i = 0; i < kPixels; ++i) {
      const size_t x = i % kSide, y = i / kSide;
      planes[i] = static_cast<unsigned char>(x ^ y);
      planes[kPixels + i] = static_cast<unsigned char>(x * 3 + y);
      planes[2 * kPixels + i] = static_cast<unsigned char>((x / 7) * (y / 5));
    }
    int error = 0;
    zmFile* file = zmFileNew(p.c_str(), "PNG", &error);
    const int level = 1;
    if (file) zmFileSetAttribute(file, "ZIPQuality", ZM_INT, 1, &level);
    if (!file || zmFileWriteImageInfo(file, kSide, kSide, ZM_RGB, ZM_BYTE) != ZM_ERR_NONE ||
        zmFileWriteImageData(file, planes.data()) != ZM_ERR_NONE)
      std::fprintf(stderr, "cannot write %s\n", p.c_str());
    zmFileClose(file);
    return p;
  }();
  return path;
}

// libpng alone: rows straight into one packed buffer.
bool loadWithLibpng(const std::string& path) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  auto pixels = std::make_unique_for_overwrite<png_byte[]>(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr) != 0;
}

// The whole-image call with the planes in one block.
bool loadOneBlock(const std::string& path) {
  int width, height, type, colors;
  if (zmImageInfo(path.c_str(), &width, &height, &type, &colors) != ZM_ERR_NONE) return false;
  const size_t count = size_t(width) * size_t(height);
  auto block = std::make_unique_for_overwrite<unsigned char[]>(count * 3);
  return zmLoadImageRgb(path.c_str(), block.get(), block.get() + count, block.get() + 2 * count) == ZM_ERR_NONE;
}

// The whole-image call with three planes allocated apart.
bool loadThreePlanes(const std::string& path) {
  int width, height, type, colors;
  if (zmImageInfo(path.c_str(), &width, &height, &type, &colors) != ZM_ERR_NONE) return false;
  const size_t count = size_t(width) * size_t(height);
  auto red = std::make_unique_for_overwrite<unsigned char[]>(count);
  auto green = std::make_unique_for_overwrite<unsigned char[]>(count);
  auto blue = std::make_unique_for_overwrite<unsigned char[]>(count);
  return zmLoadImageRgb(path.c_str(), red.get(), green.get(), blue.get()) == ZM_ERR_NONE;
}

struct ChildRun {
  bool ok = false;
  double peakMegabytes = 0;
  double seconds = 0;
};

// Runs load in a child process: its peak resident size and wall time.
ChildRun runInChild(bool (*load)(const std::string&), const std::string& path) {
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) _exit(load(path) ? 0 : 1);
  if (pid < 0) return run;
  int status = 0;
  rusage usage = {};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.peakMegabytes = double(usage.ru_maxrss) / 1024;  // kilobytes on Linux
  return run;
}

// Keeps the highest peak and the shortest time of the runs seen.
void keepBest(ChildRun* best, const ChildRun& run) {
  best->seconds = best->ok ? std::min(best->seconds, run.seconds) : run.seconds;
  best->peakMegabytes = std::max(best->peakMegabytes, run.peakMegabytes);
  best->ok = true;
}

// libpng's figures, measured once per run for the ratios.
const ChildRun& libpngRun() {
  static const ChildRun best = [] {
    ChildRun b;
    for (int i = 0; i < 3; ++i) keepBest(&b, runInChild(loadWithLibpng, picturePath()));
    return b;
  }();
  return best;
}

void measure(benchmark::State& state, bool (*load)(const std::string&)) {
  const ChildRun& peer = libpngRun();
  ChildRun best;
  for (auto _ : state) {
    const ChildRun run = runInChild(load, picturePath());
    if (!run.ok) {
      state.SkipWithError("the load failed");
      return;
    }
    state.SetIterationTime(run.seconds);
    keepBest(&best, run);
  }
  state.counters["peak_MB"] = best.peakMegabytes;
  state.counters["peak_vs_libpng"] = best.peakMegabytes / peer.peakMegabytes;
  state.counters["best_time_vs_libpng"] = best.seconds / peer.seconds;
}

void BM_Libpng(benchmark::State& state) { measure(state, loadWithLibpng); }
void BM_ZmLoadImageRgbOneBlock(benchmark::State& state) { measure(state, loadOneBlock); }
void BM_ZmLoadImageRgbThreePlanes(benchmark::State& state) { measure(state, loadThreePlanes); }

BENCHMARK(BM_Libpng)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZmLoadImageRgbOneBlock)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZmLoadImageRgbThreePlanes)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
