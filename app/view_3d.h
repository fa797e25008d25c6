// The 3D windows' view: the operations the navigation keys run on View3D,
// the views taken from the calibrated camera, and the stereo eyes. Plain
// arithmetic on the process-wide records; the window code loads the
// resulting view into the current OpenGL context.
#pragma once

#include "field/field_model.h"

// Stereo state of the "3D Stereo Scene" window.
struct StereoState {
  int eye_swap = 0;            // toggled by e / E
  double stereo_top = 0.0;     // tan(fov / 2): frustum half-height at the near plane
  double stereo_left = 0.0;    // horizontal extent at the near plane of the right eye
  double stereo_right = 0.0;
  Point3 stereo_offset;        // 0.1 x the camera's side axis, per eye
};
extern StereoState Stereo;

// The view operations (angles in degrees, axis 'x', 'y' or 'z').
void apply_view(double dx, double dy, double dz);  // moves eye and target
void move_view(int step);                          // 1 m along the view per step
void turn_view(double angle, char axis);           // about the axis through the eye
void rotate_view(double angle, char axis);         // about the axis through the pivot
void reset_view_to_camera();
void top_view();  // from 550 m above (52.5, 34), +y up
void toggle_eye_swap();

// The right-handed rotation of p by angle degrees about a field axis.
Point3 rotated_about_axis(Point3 p, double angle, char axis);

// The camera's view: eye at the camera, target one view axis ahead, up the
// camera's up axis normalised; copied into the saved camera view.
void set_view_from_camera();
// The stereo frustum for a viewport of width x height and the camera's
// vertical field of view: eyes 0.2 m apart converging at 1000 m.
void set_stereo_frustum(int width, int height, double fov_degrees);

// What one eye sees: glFrustum's six numbers and gluLookAt's three points.
struct EyeView {
  double left, right, bottom, top, near_plane, far_plane;
  Point3 eye, target, up;
};
// The right eye's view (the one set for GL_BACK_RIGHT) or the left one;
// sets Stereo.stereo_offset.
EyeView stereo_eye_view(bool right_eye);
// Which eye goes into the left back buffer: the right one after e.
inline bool left_buffer_shows_right_eye() { return Stereo.eye_swap == 1; }

// The navigation keys of the 3D windows (e / E only in the stereo one):
// runs the key's operation and returns true when the key is one of them
// (Enter included, which only asks for a redraw).
bool apply_view_key(int key, bool stereo_window);
