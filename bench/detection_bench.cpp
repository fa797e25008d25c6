// Costs of the automatic reference-point finder: the edge stage per
// 320x240 picture, the threshold search, the whole finder on synthetic and
// on real broadcast frames, and the labelling search against the number of
// lines it is given.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "field/edge_stage.h"
#include "field/field_model.h"
#include "field/line_finder.h"
#include "field/line_labelling.h"
#include "field/pitch_homography.h"
#include "field/reference_finder.h"
#include "field/picture_agreement.h"
#include "field/tests/broadcast_frames.h"
#include "field/tests/jpeg_round_trip.h"
#include "field/tests/pitch_renderer.h"

namespace {

// Builds the camera that every synthetic picture here is rendered from: an eye position, a target
// point on the ground plane (z = 0) and a focal value. BM_LabellingSearch also uses this camera to
// project the model markings, so its projected lines match the rendered view.
pitch_test::Scene scene() {
  pitch_test::Scene s;
  s.camera.eye = {22, -20, 16};
  s.camera.target = {9, 32, 0};
  s.camera.focal = 330;
  return s;
}

// The function-local static renders the picture once, on the first call. Each benchmark calls this
// before its timed loop, so the rendering cost never falls inside a measurement.
const std::vector<uint8_t>& synthetic() {
  static const std::vector<uint8_t> picture = pitch_test::render(scene());
  return picture;
}

// The broadcast frames as processing pictures, read as the program reads them.
const std::vector<std::vector<uint8_t>>& broadcast() {
  // The lambda runs once and moves each frame's RGB pixels into the list. If the folder yields no
  // frames, the list stays empty and both broadcast benchmarks skip with an error.
  static const std::vector<std::vector<uint8_t>> frames = [] {
    std::vector<std::vector<uint8_t>> out;
    for (auto& f : broadcast_test::load_frames(std::string(TELVANO_SHARED_DIR) + "/data/broadcast")) {
      out.push_back(std::move(f.rgb));
    }
    return out;
  }();
  return frames;
}

// The synthetic view in a stadium: boards, crowd, players, blur and JPEG.
const std::vector<uint8_t>& cluttered() {
  // Adds boards, crowd, 14 players and blur to the same camera view, then passes the render
  // through jpeg_round_trip. The finder therefore faces clutter and compression together.
  static const std::vector<uint8_t> picture = [] {
    pitch_test::Scene s = scene();
    s.stadium = {.boards = true, .crowd = true, .players = 14, .blur = 0.6};
    return pitch_test::jpeg_round_trip(pitch_test::render(s), kPictureWidth, kPictureHeight, 50);
  }();
  return picture;
}

void BM_EdgeMap(benchmark::State& state) {
  const auto& picture = synthetic();
  // The output buffer is allocated outside the loop, so only build_edge_map is timed.
  // DoNotOptimize on the buffer keeps the compiler from discarding its writes.
  std::vector<uint8_t> edges(kPixelCount);
  for (auto _ : state) {
    build_edge_map(picture.data(), edges.data(), 320);
    benchmark::DoNotOptimize(edges.data());
  }
}
BENCHMARK(BM_EdgeMap);

void BM_FindLines(benchmark::State& state) {
  std::vector<uint8_t> edges(kPixelCount);
  // The edge map is built once before timing, and find_lines refills the same lines vector on
  // every iteration.
  build_edge_map(synthetic().data(), edges.data(), 320);
  std::vector<DetectedLine> lines;
  for (auto _ : state) benchmark::DoNotOptimize(find_lines(edges.data(), 10, 10, 20.0f, &lines));
}
BENCHMARK(BM_FindLines);

void BM_ThresholdSearch(benchmark::State& state) {
  std::vector<uint8_t> gray(kPixelCount);
  const auto& picture = synthetic();
  // Pictures are interleaved RGB triples, so byte 3*i+1 is the green of pixel i. For example,
  // pixel 2 reads byte 7.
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
  // k cycles through the frames round robin: with 4 frames, iterations 0 to 5 use frames 0, 1, 2,
  // 3, 0, 1. The green extraction sits inside the loop and is timed along with the search.
  size_t k = 0;
  for (auto _ : state) {
    const auto& f = frames[k++ % frames.size()];
    for (int i = 0; i < kPixelCount; ++i) gray[i] = f[3 * i + 1];
    benchmark::DoNotOptimize(auto_log_threshold(gray.data(), 10, 10, 20.0f));
  }
}
BENCHMARK(BM_ThresholdSearchBroadcast)->Unit(benchmark::kMillisecond);

void BM_FindReferencePointsSynthetic(benchmark::State& state) {
  // Called before the timed loop, so building the field model is not part of the measurement.
  build_field_model();
  const auto& picture = synthetic();
  // kAvgIterations divides the sum by the iteration count. For a yes/no result this is the share
  // of runs solved: 37 solved out of 50 shows 0.74.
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

// The finder up to its camera and the check of that camera against the
// picture, on the same solving pictures (clean and in a stadium): the check
// is meant to cost a small share of the finder.
const std::vector<uint8_t>& solving_picture(int which) { return which == 0 ? synthetic() : cluttered(); }

void BM_DetectFieldCalibration(benchmark::State& state) {
  // The argument picks the picture: 0 is the clean synthetic view and 1 is the cluttered one,
  // matching Arg(0) and Arg(1) below.
  const auto& picture = solving_picture(static_cast<int>(state.range(0)));
  int solved = 0;
  for (auto _ : state) solved += detect_field_calibration(picture.data(), DetectionParameters{});
  state.counters["solved"] = benchmark::Counter(solved, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DetectFieldCalibration)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CameraAgreesWithPicture(benchmark::State& state) {
  const auto& picture = solving_picture(static_cast<int>(state.range(0)));
  float refined[9];
  // The refined values are computed once, outside timing. A picture that fails to calibrate skips
  // the benchmark instead of timing a check with no camera.
  if (!calibrate_from_picture(picture.data(), DetectionParameters{}, refined)) {
    state.SkipWithError("the picture does not calibrate");
    return;
  }
  int agreed = 0;
  for (auto _ : state) agreed += camera_agrees_with_picture(picture.data(), model_homography, refined);
  state.counters["agreed"] = benchmark::Counter(agreed, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CameraAgreesWithPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The labelling search on the eight markings of a view plus random
// segments, for a growing number of lines.
void BM_LabellingSearch(benchmark::State& state) {
  // DenseRange(5, 30, 5) gives n = 5, 10, 15, 20, 25, 30.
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
  // The fixed seed gives every run and every n the same filler segments.
  pitch_test::Rng rng(5);
  while (static_cast<int>(lines.size()) < n) {
    DetectedLine l;
    // Starts are scaled by 300 and 240, and each segment goes right by 5 plus up to 30, with a
    // vertical offset of up to 10 either way. The filler is short and close to horizontal.
    l.x1 = static_cast<float>(rng.uniform() * 300);
    l.y1 = static_cast<float>(rng.uniform() * 240);
    l.x2 = l.x1 + static_cast<float>(5 + rng.uniform() * 30);
    l.y2 = l.y1 + static_cast<float>(rng.uniform() * 20 - 10);
    lines.push_back(l);
  }
  lines.resize(n);
  float buffer[kHomographyBufferSize];
  for (auto _ : state) {
    // interpret_lines takes a mutable pointer, so each iteration gets a fresh copy of the same
    // input. The copy is timed too.
    std::vector<DetectedLine> copy = lines;
    benchmark::DoNotOptimize(interpret_lines(n, copy.data(), buffer));
  }
}
BENCHMARK(BM_LabellingSearch)->DenseRange(5, 30, 5)->Unit(benchmark::kMillisecond);

}  // namespace
