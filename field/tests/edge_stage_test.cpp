/*
 * Checks the edge stage against a Python oracle and against hand-built pictures. The stage takes
 * the green channel, smooths it with a 3x3 kernel whose weights sum to 16, and derives responses
 * from the smoothed values. Those responses feed an edge map, a preview picture and a response
 * range. `expect_matches_oracle` writes each picture to the work folder and runs the oracle once
 * for the whole batch. It then compares every output byte for byte, while the small tests pin
 * exact values on uniform, single-pixel and line pictures.
 */
#include "field/edge_stage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "broadcast_frames.h"
#include "detection_test_support.h"
#include "pitch_renderer.h"

using detection_test::read_bytes;
using detection_test::run_oracle;
using detection_test::work_path;
using detection_test::write_bytes;

namespace {

// Every byte, in all three channels, comes from the seeded generator, so the same seed always
// gives the same picture.
std::vector<uint8_t> random_picture(uint64_t seed) {
  pitch_test::Rng rng(seed);
  std::vector<uint8_t> p(kPictureBytes);
  for (auto& b : p) b = static_cast<uint8_t>(rng.next() & 0xff);
  return p;
}

// A picture of one grey value with the given green bytes.
std::vector<uint8_t> from_green(const std::vector<uint8_t>& g) {
  // Red and blue stay 0; only every third byte, the green one, is taken from `g`.
  std::vector<uint8_t> p(kPictureBytes, 0);
  for (int i = 0; i < kPixelCount; ++i) p[3 * i + 1] = g[i];
  return p;
}

struct Sample {
  std::string tag;
  std::vector<uint8_t> picture;
  int threshold;
};

// Every output of the stage for each picture against the Python oracle (one
// Python run for the whole batch).
void expect_matches_oracle(const std::vector<Sample>& samples) {
  // The oracle receives triples of input file, threshold and output prefix, and writes
  // `.smoothed`, `.edges`, `.preview` and `.range` under each prefix.
  std::string args;
  for (const Sample& s : samples) {
    const std::string in = work_path(s.tag + ".rgb");
    write_bytes(in, s.picture.data(), s.picture.size());
    args += " " + in + " " + std::to_string(s.threshold) + " " + work_path(s.tag);
  }
  ASSERT_EQ(run_oracle("edge_oracle.py", args), 0);
  for (const Sample& s : samples) {
    const std::string prefix = work_path(s.tag);
    const std::string& tag = s.tag;
    std::vector<uint32_t> smoothed(kPixelCount);
    smooth_binomial_3x3(green_channel(s.picture.data()), smoothed.data());
    const auto want_s = read_bytes(prefix + ".smoothed");
    // The smoothed values are raw 4-byte words compared with memcmp, so the oracle must write them
    // in the same byte order as this machine.
    ASSERT_EQ(want_s.size(), smoothed.size() * 4);
    EXPECT_EQ(std::memcmp(want_s.data(), smoothed.data(), want_s.size()), 0) << tag << ": smoothing";

    // The two different fill bytes, 0xAA here and 0x55 below, make a byte that either function
    // leaves unwritten show up as a mismatch.
    std::vector<uint8_t> edges(kPixelCount, 0xAA);
    build_edge_map(s.picture.data(), edges.data(), s.threshold);
    EXPECT_EQ(read_bytes(prefix + ".edges"), edges) << tag << ": edge map";
    std::vector<uint8_t> again(kPixelCount, 0x55);
    threshold_log_image(smoothed.data(), again.data(), s.threshold);
    EXPECT_EQ(again, edges) << tag << ": threshold_log_image";

    std::vector<uint8_t> preview(kPictureBytes, 0xAA);
    make_log_preview(s.picture.data(), smoothed.data(), preview.data(), s.threshold);
    EXPECT_EQ(read_bytes(prefix + ".preview"), preview) << tag << ": preview";

    std::ifstream range(prefix + ".range");
    double lo = 0, hi = 0;
    range >> lo >> hi;
    // These start values are inverted (min above max), so a call that writes nothing cannot pass
    // by chance.
    float min_out = 1, max_out = -1;
    log_response_range(smoothed.data(), &min_out, &max_out);
    EXPECT_EQ(min_out, lo) << tag;
    EXPECT_EQ(max_out, hi) << tag;
    EXPECT_EQ(log_response_max(smoothed.data()), hi) << tag;
  }
}

TEST(EdgeStage, MatchesScipyOnRandomAndRenderedPictures) {
  std::vector<Sample> samples;
  // The thresholds cover a positive, a zero, a negative and a large value.
  const int thresholds[] = {320, 0, -500, 4000};
  for (int k = 0; k < 4; ++k) {
    samples.push_back({"random" + std::to_string(k), random_picture(100 + k), thresholds[k]});
  }
  pitch_test::Scene scene;
  scene.camera.eye = {22, -20, 16};
  scene.camera.target = {9, 32, 0};
  scene.camera.focal = 330;
  samples.push_back({"pitch", pitch_test::render(scene), 320});
  expect_matches_oracle(samples);
}

TEST(EdgeStage, MatchesScipyOnBroadcastFrames) {
  const auto frames = broadcast_test::load_frames(std::string(TELVANO_SHARED_DIR) + "/data/broadcast");
  // The comparison only counts if the whole broadcast set of 18 frames was found.
  ASSERT_EQ(frames.size(), 18u);
  std::vector<Sample> samples;
  for (const auto& f : frames) samples.push_back({f.name, f.rgb, 320});
  expect_matches_oracle(samples);
}

TEST(EdgeStage, UniformPicture) {
  const std::vector<uint8_t> p = from_green(std::vector<uint8_t>(kPixelCount, 77));
  std::vector<uint32_t> s(kPixelCount);
  smooth_binomial_3x3(green_channel(p.data()), s.data());
  // With a kernel weight sum of 16, a flat 77 smooths to 16 × 77 = 1232 everywhere, borders
  // included, so every response is 0.
  for (uint32_t v : s) ASSERT_EQ(v, 16u * 77);
  float lo = 1, hi = 1;
  log_response_range(s.data(), &lo, &hi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 0.0f);
  std::vector<uint8_t> e(kPixelCount, 9);
  // Even a negative threshold must not turn zero responses into edges.
  build_edge_map(p.data(), e.data(), -1000);
  EXPECT_EQ(e, std::vector<uint8_t>(kPixelCount, 0));
}

TEST(EdgeStage, SingleBrightPixel) {
  std::vector<uint8_t> g(kPixelCount, 0);
  const int at = 100 * kPictureWidth + 50;
  g[at] = 255;
  const auto p = from_green(g);
  std::vector<uint32_t> s(kPixelCount);
  smooth_binomial_3x3(green_channel(p.data()), s.data());
  // Only the centre weight, 4, meets the bright pixel: 4 × 255 = 1020.
  EXPECT_EQ(s[at], 1020u);
  std::vector<uint8_t> e(kPixelCount);
  // The thresholds 2039 and 2040 pin the centre response between them: the pixel is marked 127 at
  // 2039 and dropped at 2040.
  build_edge_map(p.data(), e.data(), 2039);
  EXPECT_EQ(e[at], 127);
  build_edge_map(p.data(), e.data(), 2040);
  EXPECT_EQ(e[at], 0);
}

// A dark line on a bright ground gives negative responses on the line; a
// failed threshold search (-2 x 16) or a negative slider value must not make
// them edges, and responses under one grey level never are.
TEST(EdgeStage, NegativeResponsesNeverBecomeEdges) {
  std::vector<uint8_t> g(kPixelCount, 200);
  for (int y = 0; y < kPictureHeight; ++y) g[y * kPictureWidth + 160] = 20;
  // A faint bump: response 8 units (half a grey level) at its centre.
  g[50 * kPictureWidth + 60] = 201;
  const auto p = from_green(g);
  std::vector<uint8_t> e(kPixelCount);
  for (int threshold : {-32, -4000, 0}) {
    build_edge_map(p.data(), e.data(), threshold);
    EXPECT_EQ(e[120 * kPictureWidth + 160], 0) << threshold;
    EXPECT_EQ(e[50 * kPictureWidth + 60], 0) << threshold;
    // The bright shoulders beside the dark line are genuine edges.
    EXPECT_GT(e[120 * kPictureWidth + 158], 0) << threshold;
  }
}

TEST(EdgeStage, LastRowAndColumnReachTheResponses) {
  std::vector<uint8_t> g(kPixelCount, 0);
  g[kPixelCount - 1] = 255;  // the last pixel of the last row
  const auto p = from_green(g);
  std::vector<uint32_t> s(kPixelCount);
  smooth_binomial_3x3(green_channel(p.data()), s.data());
  // On the corner pixel, the centre weight 4 gives 4 × 255. Its diagonal neighbour gets only the
  // corner weight 1, giving 255.
  EXPECT_EQ(s[kPixelCount - 1], 4u * 255);
  EXPECT_EQ(s[(kPictureHeight - 2) * kPictureWidth + kPictureWidth - 2], 255u);
  float lo = 0, hi = 0;
  log_response_range(s.data(), &lo, &hi);
  // A negative minimum shows that the bright pixel in the last row and column reached the
  // responses.
  EXPECT_LT(lo, 0.0f);
  std::vector<uint8_t> e(kPixelCount);
  build_edge_map(p.data(), e.data(), 0);
  // The first and last rows of the edge map stay 0, even at threshold 0.
  for (int x = 0; x < kPictureWidth; ++x) {
    EXPECT_EQ(e[x], 0);
    EXPECT_EQ(e[(kPictureHeight - 1) * kPictureWidth + x], 0);
  }
}

// The finder's run must leave the dialog's grey picture alone.
TEST(EdgeStage, BuildEdgeMapKeepsGrayImage) {
  const auto a = random_picture(7);
  const auto b = random_picture(8);
  // This call fills the shared `gray_image` from `a`, and the snapshot records that state before
  // `b` is processed.
  green_channel(a.data());
  const std::vector<uint8_t> before(gray_image, gray_image + kPixelCount);
  std::vector<uint8_t> e(kPixelCount);
  build_edge_map(b.data(), e.data(), 320);
  EXPECT_EQ(std::vector<uint8_t>(gray_image, gray_image + kPixelCount), before);
}

}  // namespace
