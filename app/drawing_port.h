// What the application core needs of drawing, as a table of operations.
//
// The core decides when a window must be drawn again and what is read back;
// the drawing itself (OpenGL on the toolkit's "glcanvas" elements) lives in
// the window code, which installs its table with app_set_drawing at start-up.
// Tests install a table that records the calls. Every slot has a default
// that does nothing (readers report failure), so the core never tests for
// null.
#pragma once

struct KuxElement;

struct AppDrawing {
  // The main view: picture and the overlays switched on, then the swap.
  void (*redraw_main_view)();
  // The picture alone, without overlays (after an object point is placed).
  void (*redraw_main_picture)();
  // The "3D Scene" and "3D Stereo Scene" windows.
  void (*redraw_scene_window)();
  void (*redraw_stereo_window)();
  // The reference-point diagram.
  void (*redraw_reference_diagram)();
  // The 3D drawing state of the calibrated scene, in the current context.
  void (*init_scene_gl)();
  // Makes the canvas's OpenGL context current (nothing for a null element).
  void (*make_current)(KuxElement* canvas);
  // The current context's projection and model-view matrices (column-major,
  // as glGetDoublev gives them) and viewport (x, y, width, height).
  void (*read_view)(double projection[16], double modelview[16], int viewport[4]);
  // The scene window's picture, width x height pixels as interleaved RGB,
  // bottom row first. The scene is drawn into the back buffer and read
  // before any swap (after a swap its content is undefined). 1 on success.
  int (*read_scene_pixels)(int width, int height, unsigned char* rgb);
};

// Copies the table; null slots take the defaults. Null restores all defaults.
void app_set_drawing(const AppDrawing* drawing);
const AppDrawing& app_drawing();
