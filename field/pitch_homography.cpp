#include "field/pitch_homography.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "field/coplanar_calibration.h"
#include "field/edge_stage.h"
#include "field/float_solver.h"
#include "field/line_labelling.h"

float model_homography[9];
VanishingPoints vanishing_points;
float corner_model_points[kMaxCornerPairs][2];
float corner_image_points[kMaxCornerPairs][2];
int corner_count = 0;
DetectedLine refined_lines[kRefinedLineCount];

namespace {

// The corners each side line makes with the three across-lines, and the
// model point of each, in the order the pairs are made.
struct CornerRule {
  int side;
  int across[3];
  int point[3];
};
constexpr CornerRule kCornerRules[4] = {
    {kPenaltySideLow, {kGoalLine, kPenaltyLine, kGoalAreaLine}, {2, 3, 10}},
    {kPenaltySideHigh, {kPenaltyLine, kGoalLine, kGoalAreaLine}, {4, 5, 13}},
    {kGoalAreaSideLow, {kGoalLine, kGoalAreaLine, kPenaltyLine}, {6, 7, 11}},
    {kGoalAreaSideHigh, {kGoalAreaLine, kGoalLine, kPenaltyLine}, {8, 9, 12}},
};

// Pairs a homography needs (8 unknowns, 2 equations per pair).
constexpr int kMinHomographyPairs = 4;

// Pixels gathered by the refinement, one buffer per model line; they grow as
// needed so a busy picture cannot overrun them.
PixelBuffer refine_pixel_buffers[kRefinedLineCount];

// Where the infinite lines through segments a and b meet; false for
// parallel lines (no corner) or a non-finite result.
bool intersect(const DetectedLine& a, const DetectedLine& b, float* u, float* v) {
  const float dax = a.x2 - a.x1, day = a.y2 - a.y1;
  const float dbx = b.x2 - b.x1, dby = b.y2 - b.y1;
  const float den = dax * dby - day * dbx;
  if (den == 0.0f) return false;
  const float f = (dax * (a.y1 - b.y1) - day * (a.x1 - b.x1)) / den;
  *u = b.x1 + f * dbx;
  *v = b.y1 + f * dby;
  return std::isfinite(*u) && std::isfinite(*v);
}

// Corner pairs of one line per class (null where a class is missing).
int make_corners(const DetectedLine* const by_class[kRefinedLineCount], float model_out[][2],
                 float image_out[][2]) {
  int n = 0;
  for (const CornerRule& rule : kCornerRules) {
    const DetectedLine* side = by_class[rule.side];
    if (side == nullptr) continue;
    for (int c = 0; c < 3; ++c) {
      const DetectedLine* across = by_class[rule.across[c]];
      float u = 0.0f, v = 0.0f;
      if (across == nullptr || !intersect(*side, *across, &u, &v)) continue;
      model_out[n][0] = model_points[rule.point[c]][0];
      model_out[n][1] = model_points[rule.point[c]][1];
      image_out[n][0] = u;
      image_out[n][1] = v;
      ++n;
    }
  }
  return n;
}

const DetectedLine* labelled(int c) {
  for (int i = 0; i < labelling_line_count; ++i) {
    if (best_labelling[i] == c) return &labelling_lines[i];
  }
  return nullptr;
}

// The point where the labelled lines of the given classes meet, by least
// squares; on a singular system the unit direction of the last of them.
void vanishing_point(std::initializer_list<int> classes, float* vx, float* vy, int32_t* w) {
  float rows[8];
  float rhs[4];
  int n = 0;
  const DetectedLine* last = nullptr;
  for (int c : classes) {
    const DetectedLine* line = labelled(c);
    if (line == nullptr) continue;
    rows[2 * n] = line->dy;
    rows[2 * n + 1] = -line->dx;
    rhs[n] = line->x1 * line->dy - line->y1 * line->dx;
    ++n;
    last = line;
  }
  if (n >= 2 && lsq_solve_2(n, rows, rhs)) {
    *vx = rhs[0];
    *vy = rhs[1];
    *w = 1;
    return;
  }
  const float len = last != nullptr ? std::sqrt(last->dx * last->dx + last->dy * last->dy) : 0.0f;
  *vx = len > 0.0f ? last->dx / len : 0.0f;
  *vy = len > 0.0f ? last->dy / len : 0.0f;
  *w = 0;
}

// Normal equations of rows (each n values and a right side) accumulated in
// double, solved in single precision; x gets the solution.
struct NormalEquations {
  int n;
  double a[kFloatSolverStride][kFloatSolverStride] = {};
  double b[kFloatSolverStride] = {};
  explicit NormalEquations(int size) : n(size) {}
  void add(const double* row, double rhs) {
    for (int j = 0; j < n; ++j) {
      if (row[j] == 0.0) continue;
      b[j] += row[j] * rhs;
      for (int k = 0; k < n; ++k) a[j][k] += row[j] * row[k];
    }
  }
};

int solve_into(const NormalEquations& ne, int size, float* x) {
  std::vector<float> m(static_cast<size_t>(kFloatSolverStride) * kFloatSolverStride, 0.0f);
  for (int j = 0; j < size; ++j) {
    x[j] = static_cast<float>(ne.b[j]);
    for (int k = 0; k < size; ++k) m[j * kFloatSolverStride + k] = static_cast<float>(ne.a[j][k]);
  }
  return gauss_solve_float(m.data(), x, size);
}

void project(const float* h, float x, float y, float* u, float* v) {
  const float w = h[6] * x + h[7] * y + h[8];
  *u = (h[0] * x + h[1] * y + h[2]) / w;
  *v = (h[3] * x + h[4] * y + h[5]) / w;
}

// Index of the projected model line nearest to pixel (x, y) within its band,
// or -1.
int nearest_line(const DetectedLine* lines, float x, float y) {
  float best = 99999.0f;
  int winner = -1;
  for (int c = 0; c < kRefinedLineCount; ++c) {
    const DetectedLine& l = lines[c];
    if (!(l.x_lo < x && x < l.x_hi && l.y_lo < y && y < l.y_hi)) continue;
    const float ex = x - l.x1;
    const float ey = y - l.y1;
    const float cross = l.dx * ey - l.dy * ex;
    const float t = ex * l.dx + ey * l.dy;
    float score = 999999.0f;
    if (!(cross * cross > l.band) && t >= 0.0f && t <= l.len2) score = cross * cross / l.len2;
    if (score < best) {
      best = score;
      winner = c;
      // Exactly on a line: no other can be nearer.
      if (score == 0.0f) break;
    }
  }
  return winner;
}

}  // namespace

int interpret_lines(int n, DetectedLine* lines, float* buffer) {
  n = std::clamp(n, 0, kMaxDetectedLines);
  std::vector<float> weights(n);
  for (int i = 0; i < n; ++i) {
    DetectedLine& l = lines[i];
    l.dx = l.x2 - l.x1;
    l.dy = l.y2 - l.y1;
    l.len2 = l.dx * l.dx + l.dy * l.dy;
    weights[i] = std::sqrt(l.len2);
  }
  prepare_labelling_search(n, lines, weights.data());
  best_score = 0.0f;
  std::fill(std::begin(best_labelling), std::end(best_labelling), kNoClass);
  if (n > 0) {
    // Line 0 is placed without evaluation; the later lines test it.
    uint8_t labelling[kMaxDetectedLines];
    std::fill(std::begin(labelling), std::end(labelling), kNoClass);
    labelling[0] = kNoClass;
    search_labellings(1, labelling, 0.0f);
    for (int c = 0; c < kLineClassCount; ++c) {
      labelling[0] = static_cast<uint8_t>(c);
      search_labellings(1, labelling, line_weights[0]);
    }
  }
  if (best_score == 0.0f) return 0;
  fit_labelled_lines();
  corner_count = intersect_labelled_lines(corner_model_points, corner_image_points);
  return fit_interpretation(buffer, vanishing_points, corner_count, corner_model_points,
                            corner_image_points);
}

void fit_labelled_lines() {
  VanishingPoints& vp = vanishing_points;
  vanishing_point({kPenaltySideLow, kPenaltySideHigh, kGoalAreaSideLow, kGoalAreaSideHigh}, &vp.v1x,
                  &vp.v1y, &vp.w1);
  vanishing_point({kGoalLine, kPenaltyLine, kGoalAreaLine}, &vp.v2x, &vp.v2y, &vp.w2);
  if (vp.w2 == 0) {
    // The across-lines fall back on the goal line's direction.
    const DetectedLine* goal = labelled(kGoalLine);
    const float len = goal != nullptr ? std::sqrt(goal->dx * goal->dx + goal->dy * goal->dy) : 0.0f;
    vp.v2x = len > 0.0f ? goal->dx / len : 0.0f;
    vp.v2y = len > 0.0f ? goal->dy / len : 0.0f;
  }
}

int intersect_labelled_lines(float model_out[][2], float image_out[][2]) {
  const DetectedLine* by_class[kRefinedLineCount];
  for (int c = 0; c < kRefinedLineCount; ++c) by_class[c] = labelled(c);
  return make_corners(by_class, model_out, image_out);
}

int fit_interpretation(float* buffer, const VanishingPoints& vp, int n_c, const float model[][2],
                       const float image[][2]) {
  if (n_c < 1 || n_c > kMaxCornerPairs) return 0;
  const int size = n_c + 10;
  NormalEquations ne(size);
  double row[kFloatSolverStride];
  auto clear = [&] { std::fill(row, row + size, 0.0); };
  // The images of the model axes lie along the vanishing points:
  // (h0, h3, h6) = alpha V1 and (h1, h4, h7) = beta V2.
  const double v1[3] = {vp.v1x, vp.v1y, static_cast<double>(vp.w1)};
  const double v2[3] = {vp.v2x, vp.v2y, static_cast<double>(vp.w2)};
  for (int r = 0; r < 3; ++r) {
    clear();
    row[3 * r] = 1.0;
    row[9] = -v1[r];
    ne.add(row, 0.0);
    clear();
    row[3 * r + 1] = 1.0;
    row[10] = -v2[r];
    ne.add(row, 0.0);
    // Each corner maps to its pixel up to a depth; the last depth is 1.
    for (int i = 0; i < n_c; ++i) {
      clear();
      row[3 * r] = model[i][0];
      row[3 * r + 1] = model[i][1];
      row[3 * r + 2] = 1.0;
      const double target = r == 2 ? 1.0 : image[i][r];
      if (i + 1 < n_c) {
        row[11 + i] = -target;
        ne.add(row, 0.0);
      } else {
        ne.add(row, target);
      }
    }
  }
  return solve_into(ne, size, buffer);
}

int refine_lines_in_image(const uint8_t* edges, int tolerance) {
  DetectedLine lines[kRefinedLineCount];
  const float t = static_cast<float>(tolerance);
  const float band_scale = static_cast<float>(tolerance * tolerance);
  float box_x_lo = 320.0f, box_y_lo = 240.0f, box_x_hi = 0.0f, box_y_hi = 0.0f;
  // 1. Project each model line with its search box and band.
  for (int c = 0; c < kRefinedLineCount; ++c) {
    const ModelLine& m = model_lines[c];
    DetectedLine& l = lines[c];
    project(model_homography, m.x1, m.y1, &l.x1, &l.y1);
    project(model_homography, m.x2, m.y2, &l.x2, &l.y2);
    l.x_lo = std::min(l.x1, l.x2) - t;
    l.x_hi = std::max(l.x1, l.x2) + t;
    l.y_lo = std::min(l.y1, l.y2) - t;
    l.y_hi = std::max(l.y1, l.y2) + t;
    l.dx = l.x2 - l.x1;
    l.dy = l.y2 - l.y1;
    l.len2 = l.dx * l.dx + l.dy * l.dy;
    l.band = l.len2 * band_scale;
    l.k = (l.y1 + l.y2) * l.dx;
    l.present = 0;
    // 2. The scan box is the union (NaN bounds are ignored).
    box_x_lo = std::fmin(box_x_lo, l.x_lo);
    box_x_hi = std::fmax(box_x_hi, l.x_hi);
    box_y_lo = std::fmin(box_y_lo, l.y_lo);
    box_y_hi = std::fmax(box_y_hi, l.y_hi);
    refine_pixel_buffers[c].clear();
  }
  const int x0 = static_cast<int>(std::fmax(box_x_lo, 1.0f));
  const int x1 = static_cast<int>(std::fmin(box_x_hi, 319.0f));
  const int y0 = static_cast<int>(std::fmax(box_y_lo, 1.0f));
  const int y1 = static_cast<int>(std::fmin(box_y_hi, 239.0f));
  // 3. Each edge pixel goes to the nearest projected line within the band.
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const uint8_t value = edges[y * kPictureWidth + x];
      if (value == 0) continue;
      const int c = nearest_line(lines, static_cast<float>(x), static_cast<float>(y));
      if (c < 0) continue;
      PixelBuffer& b = refine_pixel_buffers[c];
      b.x.push_back(static_cast<float>(x));
      b.y.push_back(static_cast<float>(y));
      b.value.push_back(value);
    }
  }
  // 4. Refit each line from its pixels.
  for (int c = 0; c < kRefinedLineCount; ++c) {
    PixelBuffer& b = refine_pixel_buffers[c];
    DetectedLine& l = lines[c];
    if (b.size() < 2) continue;
    float seg[4];
    fit_line_to_pixels(b.x.data(), b.y.data(), b.value.data(), b.size(), seg);
    l.x1 = seg[0];
    l.y1 = seg[1];
    l.x2 = seg[2];
    l.y2 = seg[3];
    l.dx = l.x2 - l.x1;
    l.dy = l.y2 - l.y1;
    l.present = 1;
  }
  // 5.
  std::copy(lines, lines + kRefinedLineCount, refined_lines);
  // 6.
  const bool across = lines[kGoalLine].present && lines[kPenaltyLine].present &&
                      lines[kGoalAreaLine].present;
  const bool side = lines[kPenaltySideLow].present || lines[kPenaltySideHigh].present ||
                    lines[kGoalAreaSideLow].present || lines[kGoalAreaSideHigh].present;
  return across && side ? 1 : 0;
}

int collect_correspondences(float image_out[][2], float model_out[][2]) {
  const DetectedLine* by_class[kRefinedLineCount];
  for (int c = 0; c < kRefinedLineCount; ++c) {
    by_class[c] = refined_lines[c].present ? &refined_lines[c] : nullptr;
  }
  return make_corners(by_class, model_out, image_out);
}

int fit_correspondences(float* buffer, int count, const float model[][2], const float image[][2]) {
  const int m = std::min(count, kMaxCornerPairs) - 1;
  // Fewer than 4 pairs leave the homography undetermined; in single
  // precision rounding hides that from the solver's pivot test.
  if (m < kMinHomographyPairs) return 0;
  double mx = 0.0, my = 0.0;
  for (int i = 0; i < m; ++i) {
    mx += model[i][0];
    my += model[i][1];
  }
  mx /= m;
  my /= m;
  NormalEquations ne(10);
  for (int r = 0; r < 2; ++r) {
    for (int i = 0; i < m; ++i) {
      const double x = model[i][0], y = model[i][1], p = image[i][r];
      double row[10] = {};
      row[3 * r] = x;
      row[3 * r + 1] = y;
      row[3 * r + 2] = 1.0;
      row[6] = -x * p;
      row[7] = -y * p;
      row[8] = -p;
      ne.add(row, 0.0);
    }
  }
  // Border with the constraint h6 mx + h7 my + h8 = 1.
  const double c[9] = {0, 0, 0, 0, 0, 0, mx, my, 1.0};
  for (int j = 0; j < 9; ++j) {
    ne.a[9][j] = c[j];
    ne.a[j][9] = c[j];
  }
  ne.a[9][9] = 0.0;
  ne.b[9] = 1.0;
  return solve_into(ne, 10, buffer);
}
