// Process-wide values of the application shell that the measurement core
// reads and writes; the shell uses this same header.
#pragma once

#include "field/field_model.h"

struct View3DRecord {
  Point3 eye;            // where the 3D viewer stands
  Point3 target;         // the point looked at
  Point3 up;             // up direction of the 3D view
  Point3 camera_eye;     // eye of the calibrated camera's view, for the reset
  Point3 camera_target;  // target of the calibrated camera's view
  Point3 camera_up;      // up of the calibrated camera's view
  Point3 pivot;          // point the 3D view turns about; set by compute_camera
  Point3 camera_pivot;   // pivot of the calibrated camera; set by compute_camera
};
// The shell's 3D view.
extern View3DRecord View3D;

// Width of the display picture in pixels as the shell last drew it (0 before).
extern int drawn_width;
// Height of the display picture in pixels as the shell last drew it (0 before).
extern int drawn_height;
