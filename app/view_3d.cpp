/*
 * Moves and turns the 3D view kept in View3D (eye, target, up and pivot) and derives the two
 * stereo eye views from it, camera_pose and Stereo. Keys reach apply_view_key, which calls the
 * move, turn and orbit operations; rotate_view also refreshes camera_pose's axes, whose side axis
 * stereo_eye_view uses to shift each eye. set_view_from_camera fills View3D and the saved copy
 * that reset_view_to_camera restores. set_stereo_frustum fills the extents in Stereo that
 * stereo_eye_view then reads.
 */
#include "app/view_3d.h"

#include <cmath>

#include "field/camera.h"
#include "field/linalg.h"
#include "field/shell_view.h"
#include "kux/kux.h"

// One global record: set_stereo_frustum writes the extents, stereo_eye_view the offset, and the e
// key eye_swap.
StereoState Stereo;

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kNearPlane = 1.0;
constexpr double kFarPlane = 2000.0;
// Used twice: as the shift of each eye along the side axis, and, scaled by 0.001, as the skew of
// each eye's frustum.
constexpr double kHalfEyeDistance = 0.1;  // metres: eyes 0.2 m apart

Point3 operator+(Point3 a, Point3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3 operator-(Point3 a, Point3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3 operator*(double k, Point3 a) { return {k * a.x, k * a.y, k * a.z}; }
Point3 cross(Point3 a, Point3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Point3 normalized(Point3 p) {
  double v[3] = {p.x, p.y, p.z};
  normalize3(v);
  return {v[0], v[1], v[2]};
}

}  // namespace

// Right-handed rotation matrix per axis, e.g. 90 degrees about 'z' turns (1,0,0) into (0,1,0) up
// to rounding; any other axis character returns p unchanged.
Point3 rotated_about_axis(Point3 p, double angle, char axis) {
  const double a = angle * kRadiansPerDegree, c = std::cos(a), s = std::sin(a);
  switch (axis) {
    case 'x': return {p.x, p.y * c - p.z * s, p.y * s + p.z * c};
    case 'y': return {p.x * c + p.z * s, p.y, -p.x * s + p.z * c};
    case 'z': return {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
    default: return p;
  }
}

// Eye and target move together, so the view direction is kept; up and pivot are untouched.
void apply_view(double dx, double dy, double dz) {
  const Point3 d = {dx, dy, dz};
  View3D.eye = View3D.eye + d;
  View3D.target = View3D.target + d;
}

void move_view(int step) {
  // The step only sets the sign, because the scaled difference is normalised: 1 moves one unit
  // forward and -1 one unit back, whatever the eye-to-target distance.
  const Point3 d = normalized(double(step) * (View3D.target - View3D.eye));
  apply_view(d.x, d.y, d.z);
}

// The axis runs through the eye, so the eye stays put while target, pivot and up turn about it.
void turn_view(double angle, char axis) {
  const Point3 d = rotated_about_axis(View3D.target - View3D.eye, angle, axis);
  const Point3 p = rotated_about_axis(View3D.pivot - View3D.eye, angle, axis);
  View3D.up = rotated_about_axis(View3D.up, angle, axis);
  View3D.target = View3D.eye + d;
  View3D.pivot = View3D.eye + p;
}

// Orbits about the pivot: eye and target are rotated as offsets from it, then put back.
void rotate_view(double angle, char axis) {
  const Point3 e = rotated_about_axis(View3D.eye - View3D.pivot, angle, axis);
  const Point3 t = rotated_about_axis(View3D.target - View3D.pivot, angle, axis);
  View3D.up = rotated_about_axis(View3D.up, angle, axis);
  View3D.eye = View3D.pivot + e;
  View3D.target = View3D.pivot + t;
  // The stereo eyes sit along the side axis, which follows the rotation.
  camera_pose.view = View3D.target - View3D.eye;
  camera_pose.up = View3D.up;
  // The side axis is up x view, normalised.
  camera_pose.side = normalized(cross(camera_pose.up, camera_pose.view));
}

// Restores the pivot from camera_pivot, which set_view_from_camera does not write.
void reset_view_to_camera() {
  View3D.eye = View3D.camera_eye;
  View3D.target = View3D.camera_target;
  View3D.up = View3D.camera_up;
  View3D.pivot = View3D.camera_pivot;
}

void top_view() {
  View3D.eye = {52.5, 34.0, 550.0};
  View3D.target = {52.5, 34.0, 0.0};
  View3D.up = {0.0, 1.0, 0.0};
  // Pivot on the ground point below, so later rotations orbit it.
  View3D.pivot = View3D.target;
}

// Alternates 0 and 1 only while eye_swap starts at 0 or 1.
void toggle_eye_swap() { Stereo.eye_swap = 1 - Stereo.eye_swap; }

void set_view_from_camera() {
  View3D.eye = camera_pose.position;
  // The view vector is not normalised, so the target's distance is its length.
  View3D.target = camera_pose.position + camera_pose.view;
  View3D.up = normalized(camera_pose.up);
  View3D.camera_eye = View3D.eye;
  View3D.camera_target = View3D.target;
  View3D.camera_up = View3D.up;
}

// Example: fov 90, 640 x 480 gives top 1, q about 1333.33, left -1.33323 and right 1.33343. A
// height of 0 divides by zero.
void set_stereo_frustum(int width, int height, double fov_degrees) {
  Stereo.stereo_top = std::tan(fov_degrees * kRadiansPerDegree / 2.0);
  const double q = double(width) * Stereo.stereo_top * 1000.0 / double(height);
  Stereo.stereo_left = (q - kHalfEyeDistance) * -0.001;
  Stereo.stereo_right = (q + kHalfEyeDistance) * 0.001;
  camera_pose.side = normalized(camera_pose.side);
}

EyeView stereo_eye_view(bool right_eye) {
  Stereo.stereo_offset = kHalfEyeDistance * camera_pose.side;
  const Point3 offset = right_eye ? -1.0 * Stereo.stereo_offset : Stereo.stereo_offset;
  // The left eye mirrors the right one's extents: [-1.33343, 1.33323] against [-1.33323, 1.33343]
  // in the example above.
  const double left = right_eye ? Stereo.stereo_left : -Stereo.stereo_right;
  const double right = right_eye ? Stereo.stereo_right : -Stereo.stereo_left;
  return {left,        right,         -Stereo.stereo_top, Stereo.stereo_top,
          kNearPlane,  kFarPlane,     View3D.eye + offset, View3D.target + offset,
          View3D.up};
}

bool apply_view_key(int key, bool stereo_window) {
  switch (key) {
    case 13: return true;
    case 'c': case 'C': top_view(); return true;
    case 'r': case 'R': reset_view_to_camera(); return true;
    case 'x': case 'y': case 'z': rotate_view(1.0, char(key)); return true;
    // Maps 'X' to 'x' and so on, so capitals rotate by -1 degree about the same axis.
    case 'X': case 'Y': case 'Z': rotate_view(-1.0, char(key - 'A' + 'a')); return true;
    case K_UP: move_view(1); return true;
    case K_DOWN: move_view(-1); return true;
    case K_LEFT: turn_view(1.0, 'z'); return true;
    case K_RIGHT: turn_view(-1.0, 'z'); return true;
    case 'e': case 'E':
      if (!stereo_window) return false;
      toggle_eye_swap();
      return true;
    default: return false;
  }
}
