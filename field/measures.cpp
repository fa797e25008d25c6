#include "field/measures.h"

#include <algorithm>
#include <cmath>

#include "field/camera.h"
#include "field/linalg.h"
#include "field/shell_view.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// Counters may come from the shell's point files; never read past a list.
int within(int count, int capacity) { return std::clamp(count, 0, capacity); }

// The ray from the refined camera to the ground point seen at p, turned to
// the front of the camera (a sky row back-projects behind it), unit length.
void front_ray(Point2 p, double ray[3]) {
  double g[3] = {0.0, 0.0, 0.0};
  back_project_to_field(refined_camera_matrix, p, g);
  const Point3 c = camera_pose.position;
  ray[0] = g[0] - c.x;
  ray[1] = g[1] - c.y;
  ray[2] = 0.0 - c.z;
  const Point3 v = camera_pose.view;
  if (ray[0] * v.x + ray[1] * v.y + ray[2] * v.z < 0.0)
    for (int i = 0; i < 3; ++i) ray[i] = -ray[i];
  normalize3(ray);
}

}  // namespace

int update_camera() {
  if (ref_count < kMinReferencePoints) return 0;
  if (!compute_camera(ref_count, ref_world, ref_image, camera_matrix, refined_camera_matrix))
    return 0;
  compute_object_positions();
  return 1;
}

Point3 back_project_point(Point2 p) {
  // A ray parallel to the ground has no point on it: the origin stands in.
  double out[3] = {0.0, 0.0, 0.0};
  back_project_to_field(camera_matrix, p, out);
  return {out[0], out[1], 0.0};
}

void back_project_points(int count, const Point2* image, Point3* world) {
  for (int i = 0; i < count; ++i) world[i] = back_project_point(image[i]);
}

void compute_object_positions() {
  ObjectPointsRecord& o = ObjectPoints;
  back_project_points(within(o.team_a_count, kMaxTeamPoints), o.team_a_image, o.team_a_world);
  back_project_points(within(o.team_b_count, kMaxTeamPoints), o.team_b_image, o.team_b_world);
  if (o.referee_present != 0) o.referee_world = back_project_point(o.referee_image);
  if (o.ball_present != 0) o.ball_world = back_project_point(o.ball_image);
}

double field_distance(Point2 a, Point2 b) {
  const Point3 p = back_project_point(a);
  const Point3 q = back_project_point(b);
  const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double goal_line_parallel_distance(Point2 a, Point2 b) {
  return std::fabs(back_project_point(a).x - back_project_point(b).x);
}

double camera_field_of_view() {
  const double cx = static_cast<double>(drawn_width / 2);
  double r1[3], r2[3];
  front_ray({cx, 1.0}, r1);
  front_ray({cx, static_cast<double>(drawn_height)}, r2);
  // Rounding can put the cosine of a tiny angle just above 1.
  const double c = std::clamp(r1[0] * r2[0] + r1[1] * r2[1] + r1[2] * r2[2], -1.0, 1.0);
  return std::acos(c) * kDegreesPerRadian;
}
