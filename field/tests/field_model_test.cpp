// Pitch model and point lists: the landmark table for two pitch sizes, and
// the editing operations at and beyond their capacities.
#include "field/field_model.h"

#include <gtest/gtest.h>

namespace {

// The landmark table, evaluated for W = 105, L = 68 and for W = 100, L = 64.
constexpr Point3 kDefaultLandmarks[kLandmarkCount] = {
    {0, 0, 0},  // 0 corner, left goal line and lower touch line
    {1, 0, 0},  // 1 end of that corner arc on the touch line
    {0, 1, 0},  // 2 end of that corner arc on the goal line
    {0, 68, 0},  // 3 corner, left goal line and upper touch line
    {0, 67, 0},  // 4 end of that corner arc on the goal line
    {1, 68, 0},  // 5 end of that corner arc on the touch line
    {105, 0, 0},  // 6 corner, right goal line and lower touch line
    {104, 0, 0},  // 7 end of that corner arc on the touch line
    {105, 1, 0},  // 8 end of that corner arc on the goal line
    {105, 68, 0},  // 9 corner, right goal line and upper touch line
    {105, 67, 0},  // 10 end of that corner arc on the goal line
    {104, 68, 0},  // 11 end of that corner arc on the touch line
    {0, 13.84, 0},  // 12 left penalty area, lower end on the goal line
    {16.5, 13.84, 0},  // 13 left penalty area, lower front corner
    {16.5, 54.16, 0},  // 14 left penalty area, upper front corner
    {0, 54.16, 0},  // 15 left penalty area, upper end on the goal line
    {0, 24.84, 0},  // 16 left goal area, lower end on the goal line
    {5.5, 24.84, 0},  // 17 left goal area, lower front corner
    {5.5, 43.16, 0},  // 18 left goal area, upper front corner
    {0, 43.16, 0},  // 19 left goal area, upper end on the goal line
    {11, 34, 0},  // 20 left penalty mark
    {16.5, 26.6875106838, 0},  // 21 left penalty arc, lower end on the penalty-area line
    {16.5, 41.3124893162, 0},  // 22 left penalty arc, upper end on the penalty-area line
    {0, 30.34, 0},  // 23 left goal, foot of the lower post
    {0, 30.34, 2.44},  // 24 left goal, top of the lower post
    {0, 37.66, 2.44},  // 25 left goal, top of the upper post
    {0, 37.66, 0},  // 26 left goal, foot of the upper post
    {52.5, 0, 0},  // 27 halfway line at the lower touch line
    {52.5, 24.85, 0},  // 28 halfway line, lower point of the centre circle
    {52.5, 34, 0},  // 29 centre mark
    {52.5, 43.15, 0},  // 30 halfway line, upper point of the centre circle
    {52.5, 68, 0},  // 31 halfway line at the upper touch line
    {105, 13.84, 0},  // 32 right penalty area, lower end on the goal line
    {88.5, 13.84, 0},  // 33 right penalty area, lower front corner
    {88.5, 54.16, 0},  // 34 right penalty area, upper front corner
    {105, 54.16, 0},  // 35 right penalty area, upper end on the goal line
    {105, 24.84, 0},  // 36 right goal area, lower end on the goal line
    {99.5, 24.84, 0},  // 37 right goal area, lower front corner
    {99.5, 43.16, 0},  // 38 right goal area, upper front corner
    {105, 43.16, 0},  // 39 right goal area, upper end on the goal line
    {94, 34, 0},  // 40 right penalty mark
    {88.5, 26.6875106838, 0},  // 41 right penalty arc, lower end on the penalty-area line
    {88.5, 41.3124893162, 0},  // 42 right penalty arc, upper end on the penalty-area line
    {105, 30.34, 0},  // 43 right goal, foot of the lower post
    {105, 30.34, 2.44},  // 44 right goal, top of the lower post
    {105, 37.66, 2.44},  // 45 right goal, top of the upper post
    {105, 37.66, 0},  // 46 right goal, foot of the upper post
};
constexpr Point3 kSmallLandmarks[kLandmarkCount] = {
    {0, 0, 0},  // 0 corner, left goal line and lower touch line
    {1, 0, 0},  // 1 end of that corner arc on the touch line
    {0, 1, 0},  // 2 end of that corner arc on the goal line
    {0, 64, 0},  // 3 corner, left goal line and upper touch line
    {0, 63, 0},  // 4 end of that corner arc on the goal line
    {1, 64, 0},  // 5 end of that corner arc on the touch line
    {100, 0, 0},  // 6 corner, right goal line and lower touch line
    {99, 0, 0},  // 7 end of that corner arc on the touch line
    {100, 1, 0},  // 8 end of that corner arc on the goal line
    {100, 64, 0},  // 9 corner, right goal line and upper touch line
    {100, 63, 0},  // 10 end of that corner arc on the goal line
    {99, 64, 0},  // 11 end of that corner arc on the touch line
    {0, 11.84, 0},  // 12 left penalty area, lower end on the goal line
    {16.5, 11.84, 0},  // 13 left penalty area, lower front corner
    {16.5, 52.16, 0},  // 14 left penalty area, upper front corner
    {0, 52.16, 0},  // 15 left penalty area, upper end on the goal line
    {0, 22.84, 0},  // 16 left goal area, lower end on the goal line
    {5.5, 22.84, 0},  // 17 left goal area, lower front corner
    {5.5, 41.16, 0},  // 18 left goal area, upper front corner
    {0, 41.16, 0},  // 19 left goal area, upper end on the goal line
    {11, 32, 0},  // 20 left penalty mark
    {16.5, 24.6875106838, 0},  // 21 left penalty arc, lower end on the penalty-area line
    {16.5, 39.3124893162, 0},  // 22 left penalty arc, upper end on the penalty-area line
    {0, 28.34, 0},  // 23 left goal, foot of the lower post
    {0, 28.34, 2.44},  // 24 left goal, top of the lower post
    {0, 35.66, 2.44},  // 25 left goal, top of the upper post
    {0, 35.66, 0},  // 26 left goal, foot of the upper post
    {50, 0, 0},  // 27 halfway line at the lower touch line
    {50, 22.85, 0},  // 28 halfway line, lower point of the centre circle
    {50, 32, 0},  // 29 centre mark
    {50, 41.15, 0},  // 30 halfway line, upper point of the centre circle
    {50, 64, 0},  // 31 halfway line at the upper touch line
    {100, 11.84, 0},  // 32 right penalty area, lower end on the goal line
    {83.5, 11.84, 0},  // 33 right penalty area, lower front corner
    {83.5, 52.16, 0},  // 34 right penalty area, upper front corner
    {100, 52.16, 0},  // 35 right penalty area, upper end on the goal line
    {100, 22.84, 0},  // 36 right goal area, lower end on the goal line
    {94.5, 22.84, 0},  // 37 right goal area, lower front corner
    {94.5, 41.16, 0},  // 38 right goal area, upper front corner
    {100, 41.16, 0},  // 39 right goal area, upper end on the goal line
    {89, 32, 0},  // 40 right penalty mark
    {83.5, 24.6875106838, 0},  // 41 right penalty arc, lower end on the penalty-area line
    {83.5, 39.3124893162, 0},  // 42 right penalty arc, upper end on the penalty-area line
    {100, 28.34, 0},  // 43 right goal, foot of the lower post
    {100, 28.34, 2.44},  // 44 right goal, top of the lower post
    {100, 35.66, 2.44},  // 45 right goal, top of the upper post
    {100, 35.66, 0},  // 46 right goal, foot of the upper post
};
constexpr Point2 kDiagram[kLandmarkCount] = {
    {18, 343}, {23, 343}, {18, 338}, {18, 5}, {18, 10}, {23, 5}, {540, 343}, {535, 343},
    {540, 338}, {540, 5}, {540, 10}, {535, 5}, {18, 274}, {100, 274}, {100, 74}, {18, 74},
    {18, 220}, {45, 220}, {45, 128}, {18, 128}, {73, 174}, {100, 209}, {100, 139}, {18, 192},
    {8, 192}, {8, 156}, {18, 156}, {279, 343}, {279, 219}, {279, 174}, {279, 129}, {279, 5},
    {540, 274}, {458, 274}, {458, 74}, {540, 74}, {540, 220}, {513, 220}, {513, 128}, {540, 128},
    {485, 174}, {458, 209}, {458, 139}, {540, 192}, {550, 192}, {550, 156}, {540, 156},
};

class FieldModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FieldModel.field_width = 105.0;
    FieldModel.field_length = 68.0;
    ref_count = 0;
    clear_object_points();
  }
  void TearDown() override { SetUp(); }
};

void expect_landmarks(const Point3* expected) {
  for (int i = 0; i < kLandmarkCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(FieldModel.landmarks[i].x, expected[i].x, 1e-9);
    EXPECT_NEAR(FieldModel.landmarks[i].y, expected[i].y, 1e-9);
    EXPECT_NEAR(FieldModel.landmarks[i].z, expected[i].z, 1e-9);
  }
}

void expect_diagram() {
  for (int i = 0; i < kLandmarkCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(FieldModel.diagram_positions[i].x, kDiagram[i].x);
    EXPECT_EQ(FieldModel.diagram_positions[i].y, kDiagram[i].y);
  }
}

TEST_F(FieldModelTest, LandmarksFollowTheTableForBothPitchSizes) {
  build_field_model();
  fill_diagram_positions();
  expect_landmarks(kDefaultLandmarks);
  expect_diagram();

  FieldModel.field_width = 100.0;
  FieldModel.field_length = 64.0;
  build_field_model();
  expect_landmarks(kSmallLandmarks);
  expect_diagram();  // the diagram does not follow the dimensions
}

TEST_F(FieldModelTest, RebuildOverwritesEveryCoordinate) {
  for (Point3& p : FieldModel.landmarks) p = {-1.0, -1.0, -1.0};
  build_field_model();
  expect_landmarks(kDefaultLandmarks);
}

TEST_F(FieldModelTest, ReferencePairTakesTheLastPendingPoint) {
  build_field_model();
  set_pending_reference_image(10, 20);
  set_pending_reference_image(30, 40);
  add_reference_point(29);
  ASSERT_EQ(ref_count, 1);
  EXPECT_EQ(ref_image[0].x, 30.0);
  EXPECT_EQ(ref_image[0].y, 40.0);
  EXPECT_EQ(ref_world[0].x, 52.5);
  EXPECT_EQ(ref_world[0].y, 34.0);
  // A copy of the landmark, not a link to it.
  FieldModel.field_width = 100.0;
  build_field_model();
  EXPECT_EQ(ref_world[0].x, 52.5);
}

TEST_F(FieldModelTest, RemovingFromEmptyListsKeepsZero) {
  remove_last_reference_point();
  remove_last_team_a_point();
  remove_last_team_b_point();
  remove_ball_point();
  remove_referee_point();
  EXPECT_EQ(ref_count, 0);
  EXPECT_EQ(ObjectPoints.team_a_count, 0);
  EXPECT_EQ(ObjectPoints.team_b_count, 0);
  EXPECT_EQ(ObjectPoints.ball_present, 0);
  EXPECT_EQ(ObjectPoints.referee_present, 0);
}

TEST_F(FieldModelTest, BallAndRefereeAreFlagsNotCounters) {
  set_ball_point(1, 2);
  set_ball_point(3, 4);
  set_referee_point(5, 6);
  set_referee_point(7, 8);
  EXPECT_EQ(ObjectPoints.ball_present, 1);
  EXPECT_EQ(ObjectPoints.ball_image.x, 3.0);
  EXPECT_EQ(ObjectPoints.referee_image.y, 8.0);
  remove_ball_point();
  remove_referee_point();
  EXPECT_EQ(ObjectPoints.ball_present, 0);
  EXPECT_EQ(ObjectPoints.referee_present, 0);
}

TEST_F(FieldModelTest, ClearingKeepsStoredPointsForLaterOverwrite) {
  add_team_a_point(1, 1);
  add_team_a_point(2, 2);
  add_team_b_point(3, 3);
  set_ball_point(4, 4);
  set_referee_point(5, 5);
  clear_object_points();
  EXPECT_EQ(ObjectPoints.team_a_count, 0);
  EXPECT_EQ(ObjectPoints.team_b_count, 0);
  EXPECT_EQ(ObjectPoints.ball_present, 0);
  EXPECT_EQ(ObjectPoints.referee_present, 0);
  add_team_a_point(9, 9);
  EXPECT_EQ(ObjectPoints.team_a_count, 1);
  EXPECT_EQ(ObjectPoints.team_a_image[0].x, 9.0);
  EXPECT_EQ(ObjectPoints.team_a_image[1].x, 2.0);
}

// Each list at its capacity N accepts nothing more: no slot past the arrays
// is written (the sanitizer build would catch it) and the counter stays at N.
TEST_F(FieldModelTest, FullListsIgnoreFurtherAppends) {
  build_field_model();
  for (int i = 0; i < kMaxReferencePoints; ++i) {
    set_pending_reference_image(i, i);
    add_reference_point(i);
  }
  ASSERT_EQ(ref_count, kMaxReferencePoints);
  set_pending_reference_image(999, 999);
  add_reference_point(0);
  EXPECT_EQ(ref_count, kMaxReferencePoints);
  EXPECT_EQ(ref_image[kMaxReferencePoints - 1].x, 46.0);
  EXPECT_EQ(ref_world[kMaxReferencePoints - 1].x, FieldModel.landmarks[46].x);

  for (int i = 0; i < kMaxTeamPoints + 3; ++i) {
    add_team_a_point(i, i);
    add_team_b_point(i, i);
  }
  EXPECT_EQ(ObjectPoints.team_a_count, kMaxTeamPoints);
  EXPECT_EQ(ObjectPoints.team_b_count, kMaxTeamPoints);
  EXPECT_EQ(ObjectPoints.team_a_image[kMaxTeamPoints - 1].x, 10.0);
  // The pitch positions follow the picture points in the record: an
  // overrun would have written there first.
  EXPECT_EQ(ObjectPoints.team_a_world[0].x, 0.0);
  EXPECT_EQ(ObjectPoints.team_b_world[0].x, 0.0);
}

TEST_F(FieldModelTest, LandmarkIndexOutsideTheModelIsIgnored) {
  build_field_model();
  add_reference_point(-1);
  add_reference_point(kLandmarkCount);
  EXPECT_EQ(ref_count, 0);
}

}  // namespace
