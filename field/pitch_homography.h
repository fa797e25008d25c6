// From labelled segments to a homography of the fixed half-pitch model
// (metres) onto the 320x240 processing picture: vanishing points of the two
// families of markings, corners where labelled lines meet, a least-squares
// homography constrained by both, then a refinement that gathers the edge
// pixels near each projected model line, refits the markings and fits the
// homography again from the new corners.
// The state is process-wide: one thread, not re-entrant.
#pragma once

#include <cstdint>
#include <vector>

#include "field/line_finder.h"

// Corner pairs: four side lines, three across-lines each.
constexpr int kMaxCornerPairs = 12;
// Room the interpretation needs in its output buffer: the homography, two
// vanishing-point scales and one depth per corner pair but the last.
constexpr int kHomographyBufferSize = kMaxCornerPairs + 10;
// Model lines the refinement refits: goal line, both areas and their sides.
constexpr int kRefinedLineCount = 7;

// u = (h0 x + h1 y + h2) / w, v = (h3 x + h4 y + h5) / w, w = h6 x + h7 y + h8.
extern float model_homography[9];

// V1: where the lines of constant model y meet; V2: those of constant model x.
// w = 1 for a point, 0 when the V is a unit direction (parallel lines).
struct VanishingPoints {
  float v1x = 0.0f, v1y = 0.0f;
  int32_t w1 = 0;
  float v2x = 0.0f, v2y = 0.0f;
  int32_t w2 = 0;
};
extern VanishingPoints vanishing_points;

extern float corner_model_points[kMaxCornerPairs][2];
extern float corner_image_points[kMaxCornerPairs][2];
extern int corner_count;

// One record per model line 0..6, present = 1 when the refinement found it.
extern DetectedLine refined_lines[kRefinedLineCount];

// Labels the lines (at most kMaxDetectedLines are used; dx, dy, len2 are set
// in their records) and fits the homography into buffer (at least
// kHomographyBufferSize floats). Returns 1 with the homography in buffer[0..8],
// 0 when no labelling fits or the fit is singular.
int interpret_lines(int n, DetectedLine* lines, float* buffer);

// Vanishing points of the labelled lines of the last interpretation.
void fit_labelled_lines();

// Corner pairs of the labelled lines: model points (metres) and their
// intersections in the picture. Corners of parallel lines are skipped.
// Returns their number (at most 12).
int intersect_labelled_lines(float model_out[][2], float image_out[][2]);

// The homography constrained by the vanishing points through n_c corner
// pairs; buffer gets n_c + 10 values (homography first). 1, or 0 when
// singular or n_c is 0.
int fit_interpretation(float* buffer, const VanishingPoints& vp, int n_c,
                       const float model[][2], const float image[][2]);

// Projects model lines 0..6 with model_homography, gathers the edge pixels
// within tolerance pixels of each and refits it. Returns 1 when the goal
// line, the penalty line, the goal-area line and one side line were found.
int refine_lines_in_image(const uint8_t* edges, int tolerance);

// Corner pairs of refined_lines (sides only when present). Returns the count.
int collect_correspondences(float image_out[][2], float model_out[][2]);

// The homography through the first count - 1 pairs with its denominator 1 at
// their model centroid; buffer (at least 10 floats) gets h0..h8 and the
// multiplier. 1, or 0 when singular or fewer than 4 pairs are used.
int fit_correspondences(float* buffer, int count, const float model[][2], const float image[][2]);
