// Pitch model, reference points and object points: the process-wide data
// every measurement works on. Nothing here allocates; the records live for
// the whole run and start all zero (field dimensions 105 x 68).
#pragma once

// A display-picture point (pixels, origin lower left, y up) or a point of
// the 560x350 reference diagram (y down).
struct Point2 {
  double x = 0.0;
  double y = 0.0;
};

// Metres in the pitch frame: origin at the corner of the left goal line and
// the lower touch line, x towards the other goal, y across, z up.
struct Point3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// Landmarks of an official pitch (corners, areas, marks, goals, halfway line).
constexpr int kLandmarkCount = 47;
// One reference point per landmark at most.
constexpr int kMaxReferencePoints = 47;
// Players per team on the pitch.
constexpr int kMaxTeamPoints = 11;

struct FieldModelRecord {
  double field_width = 105.0;   // extent along x, goal line to goal line ("Width")
  double field_length = 68.0;   // extent along y, touch line to touch line ("Length")
  Point3 landmarks[kLandmarkCount];          // rebuilt by build_field_model
  Point2 diagram_positions[kLandmarkCount];  // fixed, filled by fill_diagram_positions
};
extern FieldModelRecord FieldModel;

// Reference points: pair i < ref_count is (ref_world[i], ref_image[i]);
// ref_image[ref_count] holds the pending point of a pair being made.
extern int ref_count;
extern Point3 ref_world[kMaxReferencePoints];
extern Point2 ref_image[kMaxReferencePoints];

// The four counters come first, in this order (clear_object_points zeroes them).
struct ObjectPointsRecord {
  int team_a_count = 0;
  int team_b_count = 0;
  int ball_present = 0;
  int referee_present = 0;
  Point2 team_a_image[kMaxTeamPoints];
  Point3 team_a_world[kMaxTeamPoints];
  Point2 team_b_image[kMaxTeamPoints];
  Point3 team_b_world[kMaxTeamPoints];
  Point2 ball_image;
  Point3 ball_world;
  Point2 referee_image;
  Point3 referee_world;
};
extern ObjectPointsRecord ObjectPoints;

// Writes all 47 landmarks (z included) from field_width and field_length.
void build_field_model();
// Writes the 47 fixed diagram positions.
void fill_diagram_positions();

// Reference-point editing. A full list (47 pairs) ignores a pending point
// and further appends; an index outside 0..46 is ignored too.
void set_pending_reference_image(int x, int y);
void add_reference_point(int landmark_index);
void remove_last_reference_point();
void clear_reference_points();

// Object-point editing (display-picture pixels). A full team (11) ignores
// further appends. Removing and clearing only lower the counters.
void add_team_a_point(int x, int y);
void add_team_b_point(int x, int y);
void set_ball_point(int x, int y);
void set_referee_point(int x, int y);
void remove_last_team_a_point();
void remove_last_team_b_point();
void remove_ball_point();
void remove_referee_point();
void clear_object_points();
