/*
 * Turns an RGB picture into grey, smooths it with the binomial kernel and thresholds the Laplacian
 * response into an edge map, or paints or summarises that response. smooth_binomial_3x3 always
 * passes through the shared row_pass buffer. build_edge_map chains the three steps on its private
 * buffers, and callers that hold a smoothed picture can go straight to threshold_log_image,
 * make_log_preview or the range functions.
 */
#include "field/edge_stage.h"

#include <algorithm>

uint8_t gray_image[kPixelCount];
uint8_t edge_map[kPixelCount];

namespace {

// build_edge_map's own buffers, so that the dialog's grey and smoothed
// pictures survive a finder run.
uint8_t edge_gray[kPixelCount];
uint32_t edge_smoothed[kPixelCount];
// Horizontal pass of the separable smoothing.
uint32_t row_pass[kPixelCount];

constexpr int kW = kPictureWidth;
constexpr int kH = kPictureHeight;

// 16 times the Laplacian of the smoothed picture at an interior pixel.
inline int32_t response(const uint32_t* s, int i) {
  // The centre times 4 minus its four neighbours, positive where the pixel is brighter than its
  // surroundings; only interior i are valid, since i - kW and i + kW are read.
  return 4 * static_cast<int32_t>(s[i]) - static_cast<int32_t>(s[i + kW]) -
         static_cast<int32_t>(s[i - kW]) - static_cast<int32_t>(s[i - 1]) -
         static_cast<int32_t>(s[i + 1]);
}

void gray_from(const uint8_t* picture, uint8_t* gray) {
  for (int i = 0; i < kPixelCount; ++i) gray[i] = picture[3 * i + 1];
}

}  // namespace

uint8_t* green_channel(const uint8_t* picture) {
  gray_from(picture, gray_image);
  return gray_image;
}

void smooth_binomial_3x3(const uint8_t* gray, uint32_t* out) {
  // The kernel is (1 2 1) across times (1 2 1) down; a missing neighbour is
  // replaced by the one on the other side, so every weight set adds up to 16.
  for (int y = 0; y < kH; ++y) {
    const uint8_t* g = gray + y * kW;
    uint32_t* h = row_pass + y * kW;
    // Mirroring g[-1] to g[1] turns 1 g1 + 2 g0 + 1 g1 into 2 g0 + 2 g1. A flat grey of 10 gives
    // 40 after this pass and 160 after both, so S never exceeds 16 x 255 = 4080.
    h[0] = 2u * g[0] + 2u * g[1];
    for (int x = 1; x < kW - 1; ++x) h[x] = g[x - 1] + 2u * g[x] + g[x + 1];
    h[kW - 1] = 2u * g[kW - 2] + 2u * g[kW - 1];
  }
  for (int y = 0; y < kH; ++y) {
    const uint32_t* above = row_pass + (y == 0 ? 1 : y - 1) * kW;
    const uint32_t* own = row_pass + y * kW;
    const uint32_t* below = row_pass + (y == kH - 1 ? kH - 2 : y + 1) * kW;
    uint32_t* s = out + y * kW;
    for (int x = 0; x < kW; ++x) s[x] = above[x] + 2u * own[x] + below[x];
  }
}

void threshold_log_image(const uint32_t* smoothed, uint8_t* out, int32_t threshold) {
  std::fill(out, out + kW, uint8_t{0});
  std::fill(out + (kH - 1) * kW, out + kPixelCount, uint8_t{0});
  for (int y = 1; y < kH - 1; ++y) {
    const int row = y * kW;
    out[row] = 0;
    out[row + kW - 1] = 0;
    for (int x = 1; x < kW - 1; ++x) {
      const int32_t l = response(smoothed, row + x);
      // A kept response l becomes l / 16 grey levels, clamped to 255. The kMinEdgeResponse floor
      // makes every kept value at least 1, so 0 still means no edge. Example: threshold 32 and l =
      // 100 give 6.
      out[row + x] = (l <= threshold || l < kMinEdgeResponse)
                         ? uint8_t{0}
                         : static_cast<uint8_t>(std::min<int32_t>(l >> 4, 255));
    }
  }
}

void build_edge_map(const uint8_t* picture, uint8_t* out, int32_t threshold) {
  gray_from(picture, edge_gray);
  smooth_binomial_3x3(edge_gray, edge_smoothed);
  threshold_log_image(edge_smoothed, out, threshold);
}

void make_log_preview(const uint8_t* picture, const uint32_t* smoothed, uint8_t* out,
                      int32_t threshold) {
  for (int i = 0; i < kPictureBytes; ++i) out[i] = static_cast<uint8_t>(picture[i] >> 1);
  for (int y = 1; y < kH - 1; ++y) {
    for (int x = 1; x < kW - 1; ++x) {
      const int i = y * kW + x;
      // Unlike threshold_log_image, there is no kMinEdgeResponse floor here, so a negative
      // threshold also paints pixels with small or negative responses.
      if (response(smoothed, i) > threshold) std::fill(out + 3 * i, out + 3 * i + 3, uint8_t{255});
    }
  }
}

void log_response_range(const uint32_t* smoothed, float* min_out, float* max_out) {
  // Both start at 0, which gives min <= 0 <= max; 0.0625 converts response units to grey levels.
  int32_t lo = 0;
  int32_t hi = 0;
  for (int y = 1; y < kH - 1; ++y) {
    for (int x = 1; x < kW - 1; ++x) {
      const int32_t l = response(smoothed, y * kW + x);
      if (l < lo) {
        lo = l;
      } else if (l > hi) {
        hi = l;
      }
    }
  }
  *min_out = static_cast<float>(lo) * 0.0625f;
  *max_out = static_cast<float>(hi) * 0.0625f;
}

float log_response_max(const uint32_t* smoothed) {
  float best = 0.0f;
  for (int y = 1; y < kH - 1; ++y) {
    for (int x = 1; x < kW - 1; ++x) {
      best = std::max(best, static_cast<float>(response(smoothed, y * kW + x)) * 0.0625f);
    }
  }
  return best;
}
