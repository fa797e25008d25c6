// Back-projection onto the pitch plane z = 0, object positions, the two
// measures and the refined camera's field of view.
#pragma once

#include "field/field_model.h"

// The minimum number of reference points for a camera.
constexpr int kMinReferencePoints = 6;

// With at least 6 reference points: computes the camera from them and the
// object positions, and returns 1. Returns 0 and changes nothing with fewer
// points, or when no finite camera results.
int update_camera();

// The point (X, Y, 0) that camera_matrix shows at picture point p.
Point3 back_project_point(Point2 p);
// world[i] = back_project_point(image[i]) for i < count.
void back_project_points(int count, const Point2* image, Point3* world);
// The pitch positions of all present object points.
void compute_object_positions();

// Metres between the back-projections of a and b.
double field_distance(Point2 a, Point2 b);
// Metres between the lines parallel to the goal line through the
// back-projections of a and b (the offside gap).
double goal_line_parallel_distance(Point2 a, Point2 b);
// Vertical angle of view of the refined camera in degrees.
double camera_field_of_view();
