/*
 * Assigns model line classes to detected segments by depth-first search. prepare_labelling_search
 * stores the lines and weights and fills tables of pairwise sides and parallelism for the detected
 * and model lines. search_labellings then tries, at each position, first no class and then each of
 * the nine classes, pruning with evaluate_placement, which reads only those tables. At the end,
 * complete and consistent labellings compete on total weight, with ties going to the heavier goal
 * line, and the winner goes into best_labelling and best_score. The state is global, so prepare
 * must run before each search.
 */
#include "field/line_labelling.h"

#include <algorithm>
#include <cmath>

// Points by index as kModelLineEnds uses them: for example, class 1 joins points 2 and 3, (0,
// 13.84) to (16.5, 13.84).
const float model_points[kModelPointCount][2] = {
    {0.0f, 0.0f},     {0.0f, 68.0f},    {0.0f, 13.84f},   {16.5f, 13.84f},
    {16.5f, 54.16f},  {0.0f, 54.16f},   {0.0f, 24.84f},   {5.5f, 24.84f},
    {5.5f, 43.16f},   {0.0f, 43.16f},   {5.5f, 13.84f},   {16.5f, 24.84f},
    {16.5f, 43.16f},  {5.5f, 54.16f},   {52.5f, 0.0f},    {52.5f, 68.0f}};

// Filled from model_points by init_model_lines through static_init.
ModelLine model_lines[kLineClassCount];

int labelling_line_count = 0;
const DetectedLine* labelling_lines = nullptr;
std::vector<float> line_weights;
uint8_t best_labelling[kMaxDetectedLines];
float best_score = 0.0f;

namespace {

// Endpoints of the model lines by class, as model point indices.
constexpr int kModelLineEnds[kLineClassCount][2] = {
    {0, 1}, {2, 3}, {3, 4}, {4, 5}, {6, 7}, {7, 8}, {8, 9}, {14, 0}, {15, 1}};

// An endpoint within sqrt(5) pixels of a detected line counts as on it.
constexpr float kOnDetectedLine = 5.0f;
// Model coordinates are exact metres, so an endpoint counts as on a model line only when the cross
// product is essentially zero, as for (0, 24.84) on the goal line x = 0.
constexpr float kOnModelLine = 1e-7f;
// cos^2 of the widest angle still nearly parallel (about 36 degrees).
constexpr float kParallelCos2 = 0.65f;
// Every model line is axis-aligned, so parallel means both vertical or both horizontal.
constexpr float kAxisEps = 1e-5f;
// A complete labelling has the three across-lines and two sides: so at
// most n - 5 lines stay unlabelled.
constexpr int kMinLabelled = 5;

// Defined after model_points and model_lines in this file, so both are initialised before this
// constructor builds the model lines.
struct StaticInit {
  StaticInit() { init_model_lines(); }
} static_init;

// Pairwise relations of the current lines and of the model, computed once
// per search so that the search itself only looks them up.
struct SearchTables {
  // Filled by side_of_detected_line(lines[a], lines[b]) for a, b below labelling_line_count;
  // entries beyond it are stale.
  int8_t side_detected[kMaxDetectedLines][kMaxDetectedLines];  // [a][b]: side of b on which a lies
  uint8_t parallel_detected[kMaxDetectedLines][kMaxDetectedLines];
  int8_t side_model[kLineClassCount][kLineClassCount];
  uint8_t parallel_model[kLineClassCount][kLineClassCount];
};
SearchTables tables;

// An endpoint on the line (s = 0) takes the other endpoint's side: s1 = 0, s2 = -3 gives -1. Both
// on the line or a crossing gives 0.
int side_by(float s1, float s2) {
  if (s1 == 0.0f && s2 == 0.0f) return 0;
  if (s1 * s2 < 0.0f) return 0;
  if (s1 < 0.0f) return -1;
  return s2 >= 0.0f ? 1 : -1;
}

// Cross product of B's direction with p minus B's start; its magnitude is the distance times B's
// length.
float cross_at(const DetectedLine& b, float px, float py) {
  return b.dx * py - b.dy * px + (b.y2 * b.x1 - b.y1 * b.x2);
}

int side_with(const DetectedLine& a, const DetectedLine& b, float limit) {
  float s1 = cross_at(b, a.x1, a.y1);
  float s2 = cross_at(b, a.x2, a.y2);
  if (s1 * s1 < limit) s1 = 0.0f;
  if (s2 * s2 < limit) s2 = 0.0f;
  return side_by(s1, s2);
}

int model_parallel(int a, int b) {
  const ModelLine& p = model_lines[a];
  const ModelLine& q = model_lines[b];
  const bool vertical = std::fabs(p.dx) < kAxisEps && std::fabs(q.dx) < kAxisEps;
  const bool horizontal = std::fabs(p.dy) < kAxisEps && std::fabs(q.dy) < kAxisEps;
  return vertical || horizontal ? 1 : 0;
}

// The pair (i, j) and every third line k, as the pruning rule states it;
// returns 0 when the pair or a triple breaks the model's sides. only_k >= 0
// restricts the triples to that k.
int pair_sides_hold(const uint8_t* lab, int i, int j, int d, int only_k) {
  // When the model puts j on neither side of i, the pair sets no constraint.
  const int m1 = tables.side_model[lab[j]][lab[i]];
  if (m1 == 0) return 1;
  const int d1 = tables.side_detected[j][i];
  if (d1 == 0) return 0;
  // Either the single k = only_k, or every k from 0 to d.
  for (int k = (only_k >= 0 ? only_k : 0); k <= (only_k >= 0 ? only_k : d); ++k) {
    if (k == i || k == j || lab[k] == kNoClass) continue;
    const int m2 = tables.side_model[lab[k]][lab[i]];
    const int d2 = tables.side_detected[k][i];
    if (d2 == 0) {
      if (m2 != 0) return 0;
    } else if (m2 != 0 && m1 * m2 != d1 * d2) {
      return 0;
    }
  }
  return 1;
}

// evaluate_labelling restricted to the conditions that involve position d:
// the search has accepted every shorter prefix, so the rest hold already.
int evaluate_placement(int d, const uint8_t* lab, int unlabelled_before) {
  // unlabelled_before counts positions before d. With n = 7, at most 2 lines may stay unlabelled,
  // because kMinLabelled lines must carry classes.
  if (unlabelled_before > labelling_line_count - kMinLabelled) return 0;
  const uint8_t c = lab[d];
  if (c == kNoClass) return 1;
  for (int j = 0; j < d; ++j) {
    if (lab[j] == c) return 0;
  }
  // j = d compares d with itself: both tables give 1 there, so this always passes.
  for (int j = 0; j <= d; ++j) {
    if (lab[j] == kNoClass) continue;
    if (tables.parallel_detected[j][d] != tables.parallel_model[lab[j]][c]) return 0;
  }
  for (int i = 0; i <= d; ++i) {
    if (lab[i] == kNoClass) continue;
    for (int j = 0; j <= d; ++j) {
      if (j == i || lab[j] == kNoClass) continue;
      const bool pair_has_d = (i == d || j == d);
      // Pairs that include d need all triples; older pairs only need the new triple with k = d.
      if (!pair_sides_hold(lab, i, j, d, pair_has_d ? -1 : d)) return 0;
    }
  }
  return 1;
}

void search_from(int d, uint8_t* lab, float weight, int unlabelled);

void consider_complete(const uint8_t* lab, float weight) {
  if (!labelling_complete(lab) || !labelling_consistent(lab)) return;
  const int n = labelling_line_count;
  // On equal totals, the labelling whose goal line weighs more replaces the best.
  if (weight > best_score ||
      (weight == best_score && labelling_weight(lab) > labelling_weight(best_labelling))) {
    std::copy(lab, lab + n, best_labelling);
    best_score = weight;
  }
}

void search_from(int d, uint8_t* lab, float weight, int unlabelled) {
  if (d == labelling_line_count) {
    consider_complete(lab, weight);
    return;
  }
  // Tries no class first. Its child gets unlabelled + 1, since position d now counts as
  // unlabelled.
  lab[d] = kNoClass;
  if (evaluate_placement(d, lab, unlabelled)) search_from(d + 1, lab, weight, unlabelled + 1);
  for (int c = 0; c < kLineClassCount; ++c) {
    lab[d] = static_cast<uint8_t>(c);
    if (evaluate_placement(d, lab, unlabelled)) {
      // Only labelled lines add their weight to the total.
      search_from(d + 1, lab, weight + line_weights[d], unlabelled);
    }
  }
  // Leaves position d unlabelled, so the caller's buffer comes back as it was given beyond d.
  lab[d] = kNoClass;
}

int count_unlabelled(const uint8_t* lab, int end) {
  return static_cast<int>(std::count(lab, lab + end, kNoClass));
}

// Returns the first match. The search forbids duplicate classes, so the match is unique there.
const DetectedLine* line_of_class(const uint8_t* lab, int c) {
  for (int i = 0; i < labelling_line_count; ++i) {
    if (lab[i] == c) return &labelling_lines[i];
  }
  return nullptr;
}

}  // namespace

void init_model_lines() {
  for (int c = 0; c < kLineClassCount; ++c) {
    ModelLine line;
    const float* s = model_points[kModelLineEnds[c][0]];
    const float* e = model_points[kModelLineEnds[c][1]];
    line.x1 = s[0];
    line.y1 = s[1];
    line.x2 = e[0];
    line.y2 = e[1];
    line.dx = e[0] - s[0];
    line.dy = e[1] - s[1];
    model_lines[c] = line;
  }
}

int side_of_detected_line(const DetectedLine& a, const DetectedLine& b) {
  return side_with(a, b, kOnDetectedLine * b.len2);
}

int side_of_model_line(const ModelLine& a, const ModelLine& b) {
  return side_with(a, b, kOnModelLine);
}

// Doubling dy widens vertical differences; nearly parallel means cos^2 of the angle exceeds 0.65.
int lines_nearly_parallel(const DetectedLine& a, const DetectedLine& b) {
  const float ax = a.dx, ay = 2.0f * a.dy;
  const float bx = b.dx, by = 2.0f * b.dy;
  const float dot = ax * bx + ay * by;
  return dot * dot > kParallelCos2 * (ax * ax + ay * ay) * (bx * bx + by * by) ? 1 : 0;
}

// The weights are copied, but the line array is only pointed to and must outlive the search.
void prepare_labelling_search(int n, const DetectedLine* lines, const float* weights) {
  n = std::clamp(n, 0, kMaxDetectedLines);
  labelling_line_count = n;
  labelling_lines = lines;
  line_weights.assign(weights, weights + n);
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      tables.side_detected[a][b] = static_cast<int8_t>(side_of_detected_line(lines[a], lines[b]));
      tables.parallel_detected[a][b] = static_cast<uint8_t>(lines_nearly_parallel(lines[a], lines[b]));
    }
  }
  for (int a = 0; a < kLineClassCount; ++a) {
    for (int b = 0; b < kLineClassCount; ++b) {
      tables.side_model[a][b] = static_cast<int8_t>(side_of_model_line(model_lines[a], model_lines[b]));
      tables.parallel_model[a][b] = static_cast<uint8_t>(model_parallel(a, b));
    }
  }
}

// Gives the same verdict as evaluate_placement but computes each relation directly rather than
// from the tables, and counts the unlabelled positions itself.
int evaluate_labelling(int d, const uint8_t* lab) {
  if (count_unlabelled(lab, d) > labelling_line_count - kMinLabelled) return 0;
  const uint8_t c = lab[d];
  if (c == kNoClass) return 1;
  for (int j = 0; j < d; ++j) {
    if (lab[j] == c) return 0;
  }
  const DetectedLine* lines = labelling_lines;
  for (int j = 0; j <= d; ++j) {
    if (lab[j] == kNoClass) continue;
    if (lines_nearly_parallel(lines[j], lines[d]) != model_parallel(lab[j], c)) return 0;
  }
  for (int i = 0; i <= d; ++i) {
    if (lab[i] == kNoClass) continue;
    for (int j = 0; j <= d; ++j) {
      if (j == i || lab[j] == kNoClass) continue;
      const int m1 = side_of_model_line(model_lines[lab[j]], model_lines[lab[i]]);
      if (m1 == 0) continue;
      const int d1 = side_of_detected_line(lines[j], lines[i]);
      if (d1 == 0) return 0;
      for (int k = 0; k <= d; ++k) {
        if (k == i || k == j || lab[k] == kNoClass) continue;
        const int m2 = side_of_model_line(model_lines[lab[k]], model_lines[lab[i]]);
        const int d2 = side_of_detected_line(lines[k], lines[i]);
        if (d2 == 0) {
          if (m2 != 0) return 0;
        } else if (m2 != 0 && m1 * m2 != d1 * d2) {
          return 0;
        }
      }
    }
  }
  return 1;
}

int labelling_complete(const uint8_t* lab) {
  int across = 0, sides_13 = 0, sides_14 = 0, sides_36 = 0;
  for (int i = 0; i < labelling_line_count; ++i) {
    const uint8_t c = lab[i];
    // Across lines are classes 0, 2 and 5; each side count tracks one admissible pair of sides.
    across += (c == 0 || c == 2 || c == 5);
    sides_13 += (c == 1 || c == 3);
    sides_14 += (c == 1 || c == 4);
    sides_36 += (c == 3 || c == 6);
  }
  return across == 3 && (sides_13 == 2 || sides_14 == 2 || sides_36 == 2) ? 1 : 0;
}

int labelling_consistent(const uint8_t* lab) {
  const DetectedLine* goal = line_of_class(lab, kGoalLine);
  if (goal == nullptr) return 0;
  // An axis-aligned goal line has no slope to check the order against, so it is accepted.
  if (goal->dx == 0.0f || goal->dy == 0.0f) return 1;
  // The two labelled sides of smallest model y.
  const DetectedLine* found[2] = {nullptr, nullptr};
  int count = 0;
  // Listed in increasing model y (13.84, 24.84, 43.16, 54.16), so found[0] is the lower side in
  // the model.
  for (int c : {kPenaltySideLow, kGoalAreaSideLow, kGoalAreaSideHigh, kPenaltySideHigh}) {
    const DetectedLine* line = line_of_class(lab, c);
    if (line != nullptr && count < 2) found[count++] = line;
  }
  if (count < 2) return 0;
  // For a goal line with dx = 10 and dy = 100, s = -100, and the labelling holds only when
  // found[0]->y1 <= found[1]->y1.
  const float s = goal->dx >= 0.0f ? -goal->dy : goal->dy;
  if (s < 0.0f) return found[1]->y1 < found[0]->y1 ? 0 : 1;
  return found[0]->y1 < found[1]->y1 ? 0 : 1;
}

float labelling_weight(const uint8_t* lab) {
  for (int i = 0; i < labelling_line_count; ++i) {
    if (lab[i] == kGoalLine) return line_weights[i];
  }
  return 0.0f;
}

// The number of unlabelled positions is taken from the given prefix 0..d-1.
void search_labellings(int d, uint8_t* labelling, float weight) {
  search_from(d, labelling, weight, count_unlabelled(labelling, d));
}
