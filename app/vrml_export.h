// The 3D scene as a VRML 1.0 file: the four prototype figures in a hidden
// Switch, the pitch lines through the landmarks, the centre circle and the
// penalty arcs, the textured ground, one instance per object point and a
// perspective camera at the 3D view.
#pragma once

#include <cstdint>
#include <string>

#include "field/field_model.h"

struct VrmlScene {
  int team_a_count = 0;
  uint8_t team_a_shirt[3] = {};
  const Point3* team_a_positions = nullptr;
  int team_b_count = 0;
  uint8_t team_b_shirt[3] = {};
  const Point3* team_b_positions = nullptr;
  int ball_present = 0;
  Point3 ball_position;
  int referee_present = 0;
  Point3 referee_position;
  Point3 eye, target, up;
  double height_angle = 0.0;  // vertical field of view, radians
  const Point3* landmarks = nullptr;  // 47
};

// The rotation that turns the VRML camera's -z onto the view direction
// (target - eye) and +y onto the view's up: axis (x, y, z) and angle in
// radians. A view without a direction gives no rotation (0 0 1 0).
struct VrmlOrientation {
  double x, y, z, angle;
};
VrmlOrientation vrml_orientation(Point3 eye, Point3 target, Point3 up);

std::string format_vrml_text(const VrmlScene& scene);
// false after a message when the file cannot be saved.
bool write_vrml_file(const std::string& name, const VrmlScene& scene);
// The current scene with these shirts. Without a camera the view is the
// top view: eye 52.5 34 550, looking down, up +y, height angle 0.785398.
bool save_vrml(const std::string& name, const uint8_t team_a_shirt[3],
               const uint8_t team_b_shirt[3]);

// File > "Save VRML" of the "3D Scene" window.
int save_vrml_cb(struct KuxElement* self);
