/*
 * Keeps the one drawing table the core calls through. It starts as do-nothing defaults, and
 * app_set_drawing copies a caller's table in, then puts the default into each slot left null, so
 * no slot app_drawing returns is ever null.
 */
#include "app/drawing_port.h"

namespace {

void nothing() {}
void nothingFor(KuxElement*) {}
void identityView(double projection[16], double modelview[16], int viewport[4]) {
  // i % 5 == 0 picks indices 0, 5, 10 and 15, the diagonal of a 4x4 matrix, so both matrices
  // become the identity.
  for (int i = 0; i < 16; ++i) projection[i] = modelview[i] = (i % 5 == 0) ? 1.0 : 0.0;
  for (int i = 0; i < 4; ++i) viewport[i] = 0;
}
// Returns 0, the failure value of read_scene_pixels, and leaves rgb untouched.
int noPixels(int, int, unsigned char*) { return 0; }

constexpr AppDrawing kDefaults = {
    .redraw_main_view = nothing,
    .redraw_main_picture = nothing,
    .redraw_scene_window = nothing,
    .redraw_stereo_window = nothing,
    .redraw_reference_diagram = nothing,
    .init_scene_gl = nothing,
    .make_current = nothingFor,
    .read_view = identityView,
    .read_scene_pixels = noPixels,
};

AppDrawing current = kDefaults;

template <typename F>
void fill(F& slot, F fallback) {
  if (!slot) slot = fallback;
}

}  // namespace

void app_set_drawing(const AppDrawing* drawing) {
  current = drawing ? *drawing : kDefaults;
  fill(current.redraw_main_view, kDefaults.redraw_main_view);
  fill(current.redraw_main_picture, kDefaults.redraw_main_picture);
  fill(current.redraw_scene_window, kDefaults.redraw_scene_window);
  fill(current.redraw_stereo_window, kDefaults.redraw_stereo_window);
  fill(current.redraw_reference_diagram, kDefaults.redraw_reference_diagram);
  fill(current.init_scene_gl, kDefaults.init_scene_gl);
  fill(current.make_current, kDefaults.make_current);
  fill(current.read_view, kDefaults.read_view);
  fill(current.read_scene_pixels, kDefaults.read_scene_pixels);
}

const AppDrawing& app_drawing() { return current; }
