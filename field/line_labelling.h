// Which detected segments are which markings of the left end of the pitch:
// a fixed model of nine lines (goal line, penalty and goal areas, the touch
// lines up to halfway) and an exhaustive depth-first search over the
// assignments of model lines to segments, pruned by what a perspective view
// must keep (parallel stays nearly parallel, sides stay sides). The longest
// complete, correctly oriented assignment wins.
// The search state is process-wide: one thread, not re-entrant.
#pragma once

#include <cstdint>
#include <vector>

#include "field/line_finder.h"

// Model points of the fixed 105 x 68 m half pitch, metres (x, y).
constexpr int kModelPointCount = 16;
extern const float model_points[kModelPointCount][2];

// Classes of the model lines.
constexpr int kLineClassCount = 9;
enum LineClass : uint8_t {
  kGoalLine = 0,            // x = 0
  kPenaltySideLow = 1,      // y = 13.84
  kPenaltyLine = 2,         // x = 16.5
  kPenaltySideHigh = 3,     // y = 54.16
  kGoalAreaSideLow = 4,     // y = 24.84
  kGoalAreaLine = 5,        // x = 5.5
  kGoalAreaSideHigh = 6,    // y = 43.16
  kTouchLineLow = 7,        // y = 0
  kTouchLineHigh = 8,       // y = 68
};
// A detected line without a class.
constexpr uint8_t kNoClass = 255;

// A model line in the detected-line layout: endpoints, dx, dy, the rest 0.
using ModelLine = DetectedLine;
// The nine model lines, built before main by init_model_lines.
extern ModelLine model_lines[kLineClassCount];
void init_model_lines();

// The current search: the detected lines (dx, dy, len2 set) and their
// weights, set by the interpretation for one search.
extern int labelling_line_count;
extern const DetectedLine* labelling_lines;
extern std::vector<float> line_weights;
// The best complete labelling so far and its total weight.
extern uint8_t best_labelling[kMaxDetectedLines];
extern float best_score;

// The side of line B on which segment A lies: -1 or +1, 0 when A touches
// (an endpoint within sqrt(5) pixels) or crosses B.
int side_of_detected_line(const DetectedLine& a, const DetectedLine& b);
// The same for model lines (an endpoint on B when s^2 < 1e-7).
int side_of_model_line(const ModelLine& a, const ModelLine& b);
// 1 when two directions are nearly parallel, vertical components counted twice.
int lines_nearly_parallel(const DetectedLine& a, const DetectedLine& b);

// 1 when positions 0..d of the labelling may be continued.
int evaluate_labelling(int d, const uint8_t* labelling);
// 1 when the labelled classes determine the pitch: goal line, penalty line
// and goal-area line, and two sides (1 and 3, or 1 and 4, or 3 and 6).
int labelling_complete(const uint8_t* labelling);
// 1 when the order of the side lines agrees with the goal line's slope.
int labelling_consistent(const uint8_t* labelling);
// Weight of the first line labelled as the goal line, 0 when none.
float labelling_weight(const uint8_t* labelling);

// Continues the search at position d; updates best_labelling and best_score.
// prepare_labelling_search must have been called for the current lines.
void search_labellings(int d, uint8_t* labelling, float weight);
// Sets the lines of the search (at most kMaxDetectedLines are used), their
// weights, and the pairwise tables the search reads.
void prepare_labelling_search(int n, const DetectedLine* lines, const float* weights);
