/*
 * Builds the 47 pitch landmarks from the user's width and length, and keeps the editable lists of
 * reference pairs and object points. A reference pair takes two calls. set_pending_reference_image
 * stores the pixel in the slot at ref_count, then add_reference_point writes the landmark's world
 * point beside it and advances the count. Editing only moves counters and overwrites slots, so
 * removed entries stay in the arrays until they are reused.
 */
#include "field/field_model.h"

#include <cmath>

FieldModelRecord FieldModel;
int ref_count = 0;
Point3 ref_world[kMaxReferencePoints];
Point2 ref_image[kMaxReferencePoints];
ObjectPointsRecord ObjectPoints;

namespace {

// Fixed metres of the markings; only the pitch's extent follows the user.
constexpr double kPenaltyHalfWidth = 20.16;
constexpr double kPenaltyDepth = 16.5;
constexpr double kGoalAreaHalfWidth = 9.16;
constexpr double kGoalAreaDepth = 5.5;
constexpr double kPenaltyMark = 11.0;
constexpr double kCircleRadius = 9.15;
constexpr double kGoalHalfWidth = 3.66;
constexpr double kGoalHeight = 2.44;
// 9.15^2 - 5.5^2: the penalty arc meets the penalty-area line at c +- sqrt of it.
constexpr double kArcHalfChordSquared = 53.4725;

// Diagram pixels of the 47 landmarks (560x350 diagram, y down).
constexpr Point2 kDiagram[kLandmarkCount] = {
    {18, 343}, {23, 343}, {18, 338}, {18, 5},    {18, 10},   {23, 5},    {540, 343}, {535, 343},
    {540, 338}, {540, 5}, {540, 10}, {535, 5},   {18, 274},  {100, 274}, {100, 74},  {18, 74},
    {18, 220}, {45, 220}, {45, 128}, {18, 128},  {73, 174},  {100, 209}, {100, 139}, {18, 192},
    {8, 192},  {8, 156},  {18, 156}, {279, 343}, {279, 219}, {279, 174}, {279, 129}, {279, 5},
    {540, 274}, {458, 274}, {458, 74}, {540, 74}, {540, 220}, {513, 220}, {513, 128}, {540, 128},
    {485, 174}, {458, 209}, {458, 139}, {540, 192}, {550, 192}, {550, 156}, {540, 156},
};

// The left-goal markings 12..26; 32..46 mirror them about x = W / 2.
void build_goal_end(Point3* out, double c, double s) {
  // The order within an end is penalty-area corners, goal-area corners, penalty mark, the two arc
  // ends, then the goal posts at ground and at crossbar height. With L = 68, c = 34 and s ≈ 7.31,
  // the arc ends sit at y ≈ 26.69 and 41.31.
  const Point3 end[15] = {
      {0, c - kPenaltyHalfWidth, 0},
      {kPenaltyDepth, c - kPenaltyHalfWidth, 0},
      {kPenaltyDepth, c + kPenaltyHalfWidth, 0},
      {0, c + kPenaltyHalfWidth, 0},
      {0, c - kGoalAreaHalfWidth, 0},
      {kGoalAreaDepth, c - kGoalAreaHalfWidth, 0},
      {kGoalAreaDepth, c + kGoalAreaHalfWidth, 0},
      {0, c + kGoalAreaHalfWidth, 0},
      {kPenaltyMark, c, 0},
      {kPenaltyDepth, c - s, 0},
      {kPenaltyDepth, c + s, 0},
      {0, c - kGoalHalfWidth, 0},
      {0, c - kGoalHalfWidth, kGoalHeight},
      {0, c + kGoalHalfWidth, kGoalHeight},
      {0, c + kGoalHalfWidth, 0},
  };
  for (int i = 0; i < 15; ++i) out[i] = end[i];
}

}  // namespace

void build_field_model() {
  const double W = FieldModel.field_width;
  const double L = FieldModel.field_length;
  const double c = L * 0.5;
  const double s = std::sqrt(kArcHalfChordSquared);
  Point3* m = FieldModel.landmarks;
  // Three points per corner: the corner itself and the two points one metre from it along its two
  // lines.
  const Point3 corners[12] = {
      {0, 0, 0}, {1, 0, 0},     {0, 1, 0},     {0, L, 0}, {0, L - 1, 0},     {1, L, 0},
      {W, 0, 0}, {W - 1, 0, 0}, {W, 1, 0},     {W, L, 0}, {W, L - 1, 0},     {W - 1, L, 0},
  };
  for (int i = 0; i < 12; ++i) m[i] = corners[i];
  build_goal_end(m + 12, c, s);
  // The halfway line runs from the lower touch line through the circle crossings and the centre
  // spot to the upper touch line.
  m[27] = {W * 0.5, 0, 0};
  m[28] = {W * 0.5, c - kCircleRadius, 0};
  m[29] = {W * 0.5, c, 0};
  m[30] = {W * 0.5, c + kCircleRadius, 0};
  m[31] = {W * 0.5, L, 0};
  build_goal_end(m + 32, c, s);
  // The right end is built like the left and then reflected, so the reflection must follow the
  // second build_goal_end call. With W = 105, the right penalty line lands at 105 - 16.5 = 88.5.
  for (int i = 32; i < 47; ++i) m[i].x = W - m[i].x;
}

void fill_diagram_positions() {
  for (int i = 0; i < kLandmarkCount; ++i) FieldModel.diagram_positions[i] = kDiagram[i];
}

void set_pending_reference_image(int x, int y) {
  // With a full list there is no pending slot.
  if (ref_count < 0 || ref_count >= kMaxReferencePoints) return;
  // The count is not advanced here, so a repeated call just replaces the pending pixel.
  ref_image[ref_count] = {static_cast<double>(x), static_cast<double>(y)};
}

void add_reference_point(int landmark_index) {
  if (ref_count < 0 || ref_count >= kMaxReferencePoints) return;
  if (landmark_index < 0 || landmark_index >= kLandmarkCount) return;
  // Pairs the landmark with whatever pixel sits in ref_image[ref_count], so the pending point has
  // to be set first.
  ref_world[ref_count] = FieldModel.landmarks[landmark_index];
  ++ref_count;
}

void remove_last_reference_point() {
  if (ref_count > 0) --ref_count;
}

void clear_reference_points() { ref_count = 0; }

namespace {

void append_team_point(int& count, Point2* image, int x, int y) {
  if (count < 0 || count >= kMaxTeamPoints) return;
  // Only the image position is written; the matching world slot keeps its old contents.
  image[count] = {static_cast<double>(x), static_cast<double>(y)};
  ++count;
}

void lower(int& counter) {
  if (counter > 0) --counter;
}

}  // namespace

void add_team_a_point(int x, int y) {
  append_team_point(ObjectPoints.team_a_count, ObjectPoints.team_a_image, x, y);
}

void add_team_b_point(int x, int y) {
  append_team_point(ObjectPoints.team_b_count, ObjectPoints.team_b_image, x, y);
}

void set_ball_point(int x, int y) {
  ObjectPoints.ball_image = {static_cast<double>(x), static_cast<double>(y)};
  // Presence is a 0/1 counter so that lower can clear it the same way as a team count; a second
  // call overwrites the point.
  ObjectPoints.ball_present = 1;
}

void set_referee_point(int x, int y) {
  ObjectPoints.referee_image = {static_cast<double>(x), static_cast<double>(y)};
  ObjectPoints.referee_present = 1;
}

void remove_last_team_a_point() { lower(ObjectPoints.team_a_count); }
void remove_last_team_b_point() { lower(ObjectPoints.team_b_count); }
void remove_ball_point() { lower(ObjectPoints.ball_present); }
void remove_referee_point() { lower(ObjectPoints.referee_present); }

void clear_object_points() {
  // The coordinates stay in place; only the counters decide which of them are in use.
  ObjectPoints.team_a_count = 0;
  ObjectPoints.team_b_count = 0;
  ObjectPoints.ball_present = 0;
  ObjectPoints.referee_present = 0;
}
