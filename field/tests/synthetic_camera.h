// Pinhole cameras with known parameters for the camera and measure tests:
// square pixels, principal point (width div 2, height div 2), pictures with
// the origin at the lower left and y up.
#pragma once

#include <cmath>
#include <vector>

#include "field/field_model.h"

struct SyntheticCamera {
  Point3 centre;
  Point3 target;   // seen at the principal point
  double focal;    // pixels
  double roll;     // radians about the viewing direction
  int width;
  int height;
  double P[12];    // maps (X, Y, Z, 1) to (u w, v w, w), w the depth
};

inline Point3 syn_sub(Point3 a, Point3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Point3 syn_cross(Point3 a, Point3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double syn_dot(Point3 a, Point3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Point3 syn_unit(Point3 a) {
  const double l = std::sqrt(syn_dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

inline SyntheticCamera make_camera(Point3 centre, Point3 target, double focal, double roll,
                                   int width, int height) {
  SyntheticCamera c{centre, target, focal, roll, width, height, {}};
  const Point3 view = syn_unit(syn_sub(target, centre));
  const Point3 right0 = syn_unit(syn_cross(view, {0, 0, 1}));
  const Point3 up0 = syn_cross(right0, view);
  const double cr = std::cos(roll), sr = std::sin(roll);
  const Point3 right = {cr * right0.x + sr * up0.x, cr * right0.y + sr * up0.y,
                        cr * right0.z + sr * up0.z};
  const Point3 up = syn_cross(right, view);
  const double cx = width / 2, cy = height / 2;
  const Point3 rows[3] = {right, up, view};
  for (int r = 0; r < 3; ++r) {
    c.P[4 * r + 0] = rows[r].x;
    c.P[4 * r + 1] = rows[r].y;
    c.P[4 * r + 2] = rows[r].z;
    c.P[4 * r + 3] = -syn_dot(rows[r], centre);
  }
  for (int j = 0; j < 4; ++j) {
    const double r0 = c.P[j], r1 = c.P[4 + j], r2 = c.P[8 + j];
    c.P[j] = focal * r0 + cx * r2;
    c.P[4 + j] = focal * r1 + cy * r2;
  }
  return c;
}

// Applies a 3x4 matrix to (X, Y, Z, 1); returns the pixel, *w the third component.
inline Point2 apply_camera(const double* P, Point3 p, double* w = nullptr) {
  const double x = P[0] * p.x + P[1] * p.y + P[2] * p.z + P[3];
  const double y = P[4] * p.x + P[5] * p.y + P[6] * p.z + P[7];
  const double z = P[8] * p.x + P[9] * p.y + P[10] * p.z + P[11];
  if (w) *w = z;
  return {x / z, y / z};
}

struct Pairs {
  std::vector<int> landmark;
  std::vector<Point3> world;
  std::vector<Point2> image;
  int count() const { return static_cast<int>(world.size()); }
};

// The landmarks that the camera shows inside its picture, exactly projected.
inline Pairs visible_pairs(const SyntheticCamera& c, bool ground_only) {
  Pairs pairs;
  for (int i = 0; i < kLandmarkCount; ++i) {
    const Point3 p = FieldModel.landmarks[i];
    if (ground_only && p.z != 0.0) continue;
    double w = 0;
    const Point2 q = apply_camera(c.P, p, &w);
    if (w <= 0 || q.x < 0 || q.y < 0 || q.x >= c.width || q.y >= c.height) continue;
    pairs.landmark.push_back(i);
    pairs.world.push_back(p);
    pairs.image.push_back(q);
  }
  return pairs;
}

// A table of cameras: broadcast side view, high behind the goal (odd
// picture size), far side with roll.
inline std::vector<SyntheticCamera> synthetic_cameras() {
  return {
      make_camera({52.5, -35, 20}, {18, 34, 0}, 1400, 0.0, 1280, 720),
      make_camera({-25, 30, 15}, {25, 34, 0}, 800, 0.04, 721, 577),
      make_camera({75, 100, 30}, {92, 34, 0}, 1800, -0.02, 1920, 1080),
  };
}
