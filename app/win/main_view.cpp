/*
 * Draws the main canvas: the loaded picture pixel for pixel, then the overlays switched on in app
 * state. The picture's drawn size lives in drawn_width and drawn_height: draw_picture sets it, and
 * draw_picture_again and the field-lines viewport read it. Pixel overlays work in window pixels
 * and restore both matrices. Camera overlays call load_picture_projection first and leave its
 * matrices loaded. draw_main_view draws the picture first with the depth test off, so every
 * overlay lands on top of it.
 */
#include "app/win/main_view.h"

#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include "app/app_state.h"
#include "app/win/scene_3d.h"
#include "field/camera.h"
#include "field/measures.h"
#include "field/shell_view.h"
#include "kux/win/kuxwin_classes.h"

namespace {

// Half-sizes of the markers: pixels over the picture, metres on the pitch.
constexpr double kMarkerHalfSize = 5.0;
// A pitch cross reaches 0.3 m each way from its point, so each arm is 0.6 m long on the ground.
constexpr double kPitchCrossHalfSize = 0.3;
// The offside lines span the official width of the pitch, whatever the
// dimensions in use.
constexpr double kOffsideLineLength = 68.0;

constexpr uint8_t kBallColor[3] = {196, 196, 196};
constexpr uint8_t kRefereeColor[3] = {0, 0, 0};  // as the referee's figure
constexpr uint8_t kFieldLineColor[3] = {255, 0, 0};
// The offside and distance overlays share these colours: the first click uses the first colour,
// the second click the second, and the segment between them the third.
constexpr GLdouble kFirstPointColor[3] = {0.5, 1.0, 1.0};
constexpr GLdouble kSecondPointColor[3] = {1.0, 1.0, 0.5};
constexpr GLdouble kSegmentColor[3] = {1.0, 0.5, 1.0};

// The four members take GL_VIEWPORT's x, y, width and height in declaration order, so
// glGetIntegerv can write all four through &v.x.
struct Viewport {
  GLint x, y, width, height;
};
Viewport current_viewport() {
  Viewport v;
  glGetIntegerv(GL_VIEWPORT, &v.x);
  return v;
}

// Saves and clears both matrices and ends in model-view mode; every call must be matched by
// pop_matrices.
void push_matrices() {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void pop_matrices() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// Both markers are two segments through the point: the diagonal cross of the
// reference points, the upright one of the objects.
void diagonal_cross(Point2 p) {
  // Emits vertices only, inside the caller's GL_LINES. For example, (100, 50) gives the segments
  // (95, 45)-(105, 55) and (95, 55)-(105, 45), a 10-pixel X.
  const double h = kMarkerHalfSize;
  glVertex2d(p.x - h, p.y - h);
  glVertex2d(p.x + h, p.y + h);
  glVertex2d(p.x - h, p.y + h);
  glVertex2d(p.x + h, p.y - h);
}

void upright_cross(Point2 p) {
  const double h = kMarkerHalfSize;
  glVertex2d(p.x - h, p.y);
  glVertex2d(p.x + h, p.y);
  glVertex2d(p.x, p.y - h);
  glVertex2d(p.x, p.y + h);
}

// A count of 0 draws nothing; one colour covers the whole group.
void upright_crosses(const uint8_t color[3], const Point2* points, int count) {
  glColor3ubv(color);
  for (int i = 0; i < count; ++i) upright_cross(points[i]);
}

// Projection of the canvas in pixels, smooth lines of width 2 (left enabled
// for the next drawing, which sets what it relies on).
template <typename F>
void draw_pixel_overlay(F draw_lines) {
  const Viewport v = current_viewport();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // With the viewport at the origin, one unit is one window pixel: an 800 x 600 viewport spans
  // 0..800 by 0..600, so marker coordinates are picture pixels.
  gluOrtho2D(v.x, v.width, v.y, v.height);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glLineWidth(2.0f);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
  glBegin(GL_LINES);
  draw_lines();
  glEnd();
  pop_matrices();
}

// Each segment has its own glBegin and glEnd, so it can be called between other drawing.
// Coordinates go through whatever matrices are loaded (pitch metres after
// load_picture_projection).
void pitch_segment(const GLdouble color[3], Point3 a, Point3 b) {
  glColor3dv(color);
  glBegin(GL_LINES);
  glVertex3d(a.x, a.y, a.z);
  glVertex3d(b.x, b.y, b.z);
  glEnd();
}

void pitch_cross(const GLdouble color[3], Point3 p) {
  const double h = kPitchCrossHalfSize;
  // For example, p = (30, 20, 0) gives (29.7, 20)-(30.3, 20) and (30, 19.7)-(30, 20.3).
  pitch_segment(color, {p.x - h, p.y, p.z}, {p.x + h, p.y, p.z});
  pitch_segment(color, {p.x, p.y - h, p.z}, {p.x, p.y + h, p.z});
}

void offside_line(const GLdouble color[3], Point2 clicked) {
  // Only the back-projected x is kept; the line runs along y at ground level. A click that lands
  // at x = 40 gives (40, 0, 0)-(40, 68, 0).
  const double x = back_project_point(clicked).x;
  pitch_segment(color, {x, 0.0, 0.0}, {x, kOffsideLineLength, 0.0});
}

// The picture is drawn only when the buffer holds it whole.
bool picture_fits(const uint8_t* pixels, int width, int height) {
  // The size_t product cannot overflow int: 1920 x 1080 needs 6,220,800 bytes.
  return pixels && width > 0 && height > 0 &&
         display_image.size() >= size_t(width) * size_t(height) * 3;
}

}  // namespace

// The size is stored even when the picture is then refused, and later redraws use it.
void draw_picture(const uint8_t* pixels, int width, int height) {
  drawn_width = width;
  drawn_height = height;
  draw_picture_again(pixels);
}

void draw_picture_again(const uint8_t* pixels) {
  // Does nothing for null pixels, a size of zero or less, or a buffer smaller than width x height
  // x 3.
  if (!picture_fits(pixels, drawn_width, drawn_height)) return;
  push_matrices();
  glMatrixMode(GL_PROJECTION);
  // A unit square projection puts raster position (0, 0) at the viewport's lower left corner.
  gluOrtho2D(0, 1, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glRasterPos2d(0, 0);
  // Alpha writes are masked off and the depth test is off while drawing. Alignment 1 matches
  // unpadded rows: a width of 101 gives 303-byte rows, not a multiple of 4.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  glDisable(GL_DEPTH_TEST);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glDrawPixels(drawn_width, drawn_height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  pop_matrices();
}

void draw_reference_markers() {
  draw_pixel_overlay([] {
    glColor3d(1.0, 1.0, 0.0);
    for (int i = 0; i < ref_count; ++i) diagonal_cross(ref_image[i]);
  });
}

void draw_object_markers(const uint8_t team_a[3], const uint8_t team_b[3]) {
  draw_pixel_overlay([&] {
    // The ball and the referee each get one cross, and only when their present flag is set.
    const ObjectPointsRecord& o = ObjectPoints;
    upright_crosses(team_a, o.team_a_image, o.team_a_count);
    upright_crosses(team_b, o.team_b_image, o.team_b_count);
    if (o.ball_present) upright_crosses(kBallColor, &o.ball_image, 1);
    if (o.referee_present) upright_crosses(kRefereeColor, &o.referee_image, 1);
  });
}

void draw_field_lines_overlay() {
  // Draws nothing without a camera. The viewport matches the drawn picture so that picture pixel
  // and window pixel coincide; this viewport stays set afterwards.
  if (!load_picture_projection()) return;
  glViewport(0, 0, drawn_width, drawn_height);
  draw_scene(0, kFieldLineColor[0], kFieldLineColor[1], kFieldLineColor[2]);
}

void draw_offside_lines(int phase, Point2 first, Point2 second) {
  if (!load_picture_projection()) return;
  // phase counts clicks: 0 draws nothing, 1 the first line, 2 or more both lines.
  if (phase >= 1) offside_line(kFirstPointColor, first);
  if (phase >= 2) offside_line(kSecondPointColor, second);
}

void draw_distance_overlay(int phase, Point2 first, Point2 second) {
  if (!load_picture_projection()) return;
  // Phase 1 draws only the first cross; phase 2 adds the segment and then the second cross over
  // it.
  if (phase < 1) return;
  const Point3 a = back_project_point(first);
  pitch_cross(kFirstPointColor, a);
  if (phase < 2) return;
  const Point3 b = back_project_point(second);
  pitch_segment(kSegmentColor, a, b);
  pitch_cross(kSecondPointColor, b);
}

void draw_main_view() {
  if (!image_loaded) {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  // Clearing depth here gives figures drawn later with the depth test a fresh buffer.
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  draw_picture(display_image.data(), image_width, image_height);
  if (show_field_lines) draw_field_lines_overlay();
  if (show_reference_points) draw_reference_markers();
  // Figures through the camera are preferred; the pixel markers appear only when draw_figures
  // reports 0.
  if (show_object_points && !draw_figures(1, team_colors[0], team_colors[1]))
    draw_object_markers(team_colors[0], team_colors[1]);
  if (show_offside_lines) draw_offside_lines(click_phase, first_click, second_click);
  if (show_distance_segment) draw_distance_overlay(click_phase, first_click, second_click);
}

void redraw_main_view() {
  make_current(main_canvas);
  draw_main_view();
  KuxGLSwapBuffers(main_canvas);
}

void redraw_main_picture() {
  make_current(main_canvas);
  // Unlike redraw_main_view, this draws no overlays, and draw_figures mode 0 uses the matrices
  // already loaded.
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  draw_picture_again(display_image.data());
  draw_figures(0, team_colors[0], team_colors[1]);
  KuxGLSwapBuffers(main_canvas);
}

// A null canvas leaves the current context unchanged.
void make_current(KuxElement* canvas) {
  if (canvas) KuxGLMakeCurrent(canvas);
}

// Matrices come back column-major, 16 doubles each; the viewport as x, y, width, height.
void read_view(double projection[16], double modelview[16], int viewport[4]) {
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetIntegerv(GL_VIEWPORT, viewport);
}
