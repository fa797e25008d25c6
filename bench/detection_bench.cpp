// Costs of the automatic reference-point finder: the edge stage per
// 320x240 picture, the threshold search, the whole finder on synthetic and
// on real broadcast frames, and the labelling search against the number of
// lines it is given.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "field/edge_stage.h"
#include "field/field_model.h"
#include "field/line_finder.h"
#include "field/line_labelling.h"
#include "field/pitch_homography.h"
#include "field/reference_finder.h"
#include "field/tests/pitch_renderer.h"

namespace {

#ifndef TELVANO_PYTHON
#define TELVANO_PYTHON "/usr/bin/python3"
#endif

pitch_test::Scene scene() {
  pitch_test::Scene s;
  s.camera.eye = {22, -20, 16};
  s.camera.target = {9, 32, 0};
  s.camera.focal = 330;
  return s;
}

const std::vector<uint8_t>& synthetic() {
  static const std::vector<uint8_t> picture = pitch_test::render(scene());
  return picture;
}

// The broadcast frames as processing pictures, decoded once by the tests'
// Python helper (PIL) into a temporary folder.
const std::vector<std::vector<uint8_t>>& broadcast() {
  static const std::vector<std::vector<uint8_t>> frames = [] {
    std::vector<std::vector<uint8_t>> out;
    char dir[] = "/tmp/detection_bench_XXXXXX";
    if (mkdtemp(dir) == nullptr) return out;
    const std::string source = __FILE__;
    const std::string script = source.substr(0, source.rfind('/')) + "/../field/tests/broadcast_frames.py";
    const std::string cmd = std::string(TELVANO_PYTHON) + " " + script + " " + TELVANO_SHARED_DIR +
                            "/data/broadcast " + dir;
    if (std::system(cmd.c_str()) != 0) return out;
    for (int i = 1; i <= 18; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/frame%02d.rgb", i);
      std::ifstream in(std::string(dir) + name, std::ios::binary);
      std::vector<uint8_t> rgb(kPictureBytes);
      if (in.read(reinterpret_cast<char*>(rgb.data()), kPictureBytes)) out.push_back(std::move(rgb));
      std::remove((std::string(dir) + name).c_str());
    }
    std::string rm = std::string("rm -rf ") + dir;
    if (std::system(rm.c_str()) != 0) return out;
    return out;
  }();
  return frames;
}

void BM_EdgeMap(benchmark::State& state) {
  const auto& picture = synthetic();
  std::vector<uint8_t> edges(kPixelCount);
  for (auto _ : state) {
    build_edge_map(picture.data(), edges.data(), 320);
    benchmark::DoNotOptimize(edges.data());
  }
}
BENCHMARK(BM_EdgeMap);

void BM_FindLines(benchmark::State& state) {
  std::vector<uint8_t> edges(kPixelCount);
  build_edge_map(synthetic().data(), edges.data(), 320);
  std::vector<DetectedLine> lines;
  for (auto _ : state) benchmark::DoNotOptimize(find_lines(edges.data(), 10, 10, 20.0f, &lines));
}
BENCHMARK(BM_FindLines);

void BM_ThresholdSearch(benchmark::State& state) {
  std::vector<uint8_t> gray(kPixelCount);
  const auto& picture = synthetic();
  for (int i = 0; i < kPixelCount; ++i) gray[i] = picture[3 * i + 1];
  for (auto _ : state) benchmark::DoNotOptimize(auto_log_threshold(gray.data(), 10, 10, 20.0f));
}
BENCHMARK(BM_ThresholdSearch)->Unit(benchmark::kMillisecond);

void BM_ThresholdSearchBroadcast(benchmark::State& state) {
  const auto& frames = broadcast();
  if (frames.empty()) {
    state.SkipWithError("broadcast frames not available");
    return;
  }
  std::vector<uint8_t> gray(kPixelCount);
  size_t k = 0;
  for (auto _ : state) {
    const auto& f = frames[k++ % frames.size()];
    for (int i = 0; i < kPixelCount; ++i) gray[i] = f[3 * i + 1];
    benchmark::DoNotOptimize(auto_log_threshold(gray.data(), 10, 10, 20.0f));
  }
}
BENCHMARK(BM_ThresholdSearchBroadcast)->Unit(benchmark::kMillisecond);

void BM_FindReferencePointsSynthetic(benchmark::State& state) {
  build_field_model();
  const auto& picture = synthetic();
  int solved = 0;
  for (auto _ : state) solved += find_reference_points(picture.data(), DetectionParameters{}, 640, 480);
  state.counters["solved"] = benchmark::Counter(solved, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FindReferencePointsSynthetic)->Unit(benchmark::kMillisecond);

void BM_FindReferencePointsBroadcast(benchmark::State& state) {
  build_field_model();
  const auto& frames = broadcast();
  if (frames.empty()) {
    state.SkipWithError("broadcast frames not available");
    return;
  }
  size_t k = 0;
  int solved = 0;
  for (auto _ : state) {
    solved += find_reference_points(frames[k++ % frames.size()].data(), DetectionParameters{}, 1280, 720);
  }
  state.counters["solved"] = benchmark::Counter(solved, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FindReferencePointsBroadcast)->Unit(benchmark::kMillisecond);

// The labelling search on the eight markings of a view plus random
// segments, for a growing number of lines.
void BM_LabellingSearch(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const pitch_test::Camera cam = scene().camera;
  std::vector<DetectedLine> lines;
  for (int c : {7, 0, 1, 2, 3, 4, 5, 6}) {
    const ModelLine& m = model_lines[c];
    double u1, v1, u2, v2;
    cam.project({m.x1, m.y1, 0}, &u1, &v1);
    cam.project({m.x2, m.y2, 0}, &u2, &v2);
    DetectedLine l;
    l.x1 = static_cast<float>(std::min(u1, u2));
    l.y1 = static_cast<float>(u1 < u2 ? v1 : v2);
    l.x2 = static_cast<float>(std::max(u1, u2));
    l.y2 = static_cast<float>(u1 < u2 ? v2 : v1);
    lines.push_back(l);
  }
  pitch_test::Rng rng(5);
  while (static_cast<int>(lines.size()) < n) {
    DetectedLine l;
    l.x1 = static_cast<float>(rng.uniform() * 300);
    l.y1 = static_cast<float>(rng.uniform() * 240);
    l.x2 = l.x1 + static_cast<float>(5 + rng.uniform() * 30);
    l.y2 = l.y1 + static_cast<float>(rng.uniform() * 20 - 10);
    lines.push_back(l);
  }
  lines.resize(n);
  float buffer[kHomographyBufferSize];
  for (auto _ : state) {
    std::vector<DetectedLine> copy = lines;
    benchmark::DoNotOptimize(interpret_lines(n, copy.data(), buffer));
  }
}
BENCHMARK(BM_LabellingSearch)->DenseRange(5, 30, 5)->Unit(benchmark::kMillisecond);

}  // namespace
