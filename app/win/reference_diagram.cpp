// The "Field Reference Points" dialog and its pitch diagram: a fixed
// 105 x 68 m pitch drawn in metres through a perspective that puts the pitch
// centre at the canvas centre, with a yellow cross at every reference point
// and a red one at the landmark picked last.
#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "app/app_state.h"
#include "app/win/dialogs.h"
#include "kux/win/kuxwin_classes.h"

namespace {

// The diagram is always the standard pitch, whatever dimensions are in use.
constexpr double kPitchWidth = 105.0;
constexpr double kPitchLength = 68.0;
constexpr double kHalfway = kPitchWidth / 2;
constexpr double kCentreY = kPitchLength / 2;
// Crossbar landmarks show inside the goals drawn 2 m behind each goal line.
constexpr double kCrossbarHeight = 2.44;
constexpr double kLeftGoalBack = -2.0;
constexpr double kRightGoalBack = 107.0;
constexpr double kMarkHalfSize = 0.7;

struct Corner {
  double x, y;
};
// Outlined rectangles of the markings, each from its four corners.
constexpr Corner kOutlines[][4] = {
    {{0, 0}, {105, 0}, {105, 68}, {0, 68}},                          // pitch
    {{0, 13.84}, {16.5, 13.84}, {16.5, 54.16}, {0, 54.16}},          // left penalty area
    {{0, 24.84}, {5.5, 24.84}, {5.5, 43.16}, {0, 43.16}},            // left goal area
    {{0, 30.34}, {-2.0, 30.34}, {-2.0, 37.66}, {0, 37.66}},          // left goal
    {{105, 13.84}, {88.5, 13.84}, {88.5, 54.16}, {105, 54.16}},      // right penalty area
    {{105, 24.84}, {99.5, 24.84}, {99.5, 43.16}, {105, 43.16}},      // right goal area
    {{105, 30.34}, {107.0, 30.34}, {107.0, 37.66}, {105, 37.66}},    // right goal
};

// Circles and arcs: vertices at angles first, first + step, ... (degrees).
struct CircleArc {
  GLenum primitive;
  double cx, cy, radius;
  double first, step;
  int count;
};
constexpr CircleArc kArcs[] = {
    {GL_POLYGON, 11, 34, 0.2, 0, 45, 8},             // left penalty mark
    {GL_POLYGON, 94, 34, 0.2, 0, 45, 8},             // right penalty mark
    {GL_LINE_LOOP, 52.5, 34, 9.15, 0, 10, 36},       // centre circle
    {GL_LINE_STRIP, 11, 34, 9.15, -53.05, 5.305, 21},   // left penalty arc
    {GL_LINE_STRIP, 94, 34, 9.15, 126.95, 5.305, 21},   // right penalty arc
    {GL_LINE_STRIP, 0, 0, 1, 0, 10, 10},             // corner arcs
    {GL_LINE_STRIP, 105, 0, 1, 90, 10, 10},
    {GL_LINE_STRIP, 105, 68, 1, 180, 10, 10},
    {GL_LINE_STRIP, 0, 68, 1, 270, 10, 10},
    {GL_POLYGON, 52.5, 34, 0.5, 0, 10, 36},          // centre spot
};

void draw_arc(const CircleArc& a) {
  constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
  glBegin(a.primitive);
  for (int k = 0; k < a.count; ++k) {
    const double angle = (a.first + a.step * k) * kRadiansPerDegree;
    glVertex2d(a.cx + a.radius * std::cos(angle), a.cy + a.radius * std::sin(angle));
  }
  glEnd();
}

void draw_cross(Point3 p) {
  const double x = p.z == kCrossbarHeight ? (p.x == 0 ? kLeftGoalBack : kRightGoalBack) : p.x;
  const double h = kMarkHalfSize;
  glBegin(GL_LINES);
  glVertex2d(x - h, p.y - h);
  glVertex2d(x + h, p.y + h);
  glVertex2d(x - h, p.y + h);
  glVertex2d(x + h, p.y - h);
  glEnd();
}

}  // namespace

void setup_diagram_projection() {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const double aspect = viewport[3] > 0 ? double(viewport[2]) / viewport[3] : 1.0;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(8.91316, aspect, 1.0, 2000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(kHalfway, kCentreY, 450.0, kHalfway, kCentreY, 0.0, 0, 1, 0);
}

void draw_field_diagram() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glClearColor(0.0f, 0.9f, 0.1f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);

  glColor3d(0.0, 0.6, 0.0);
  glBegin(GL_QUADS);
  for (const Corner& c : kOutlines[0]) glVertex2d(c.x, c.y);
  glEnd();

  glLineWidth(1);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glColor3ub(255, 255, 255);
  for (const auto& quad : kOutlines) {
    glBegin(GL_QUADS);
    for (const Corner& c : quad) glVertex2d(c.x, c.y);
    glEnd();
  }
  glBegin(GL_LINES);
  glVertex2d(kHalfway, 0);
  glVertex2d(kHalfway, kPitchLength);
  glEnd();
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

  for (const CircleArc& a : kArcs) draw_arc(a);
  glPopAttrib();
}

void draw_diagram_marks(int chosen) {
  glLineWidth(2);
  glColor3d(1, 1, 0);
  for (int i = 0; i < ref_count; ++i) draw_cross(ref_world[i]);
  if (chosen >= 0 && chosen < kLandmarkCount) {
    glColor3d(1, 0, 0);
    draw_cross(FieldModel.landmarks[chosen]);
  }
}

void redraw_reference_diagram() {
  // Nothing to draw into before the dialog is first shown.
  if (!KuxGetAttribute(refpoint_canvas, "WID")) return;
  KuxGLMakeCurrent(refpoint_canvas);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  setup_diagram_projection();
  draw_field_diagram();
  if (show_diagram_marks) draw_diagram_marks(chosen_landmark);
  KuxGLSwapBuffers(refpoint_canvas);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void create_reference_dialog() {
  refpoint_canvas = KuxGLCanvas("redraw_refpto_cb");
  KuxSetAttribute(refpoint_canvas, "BUFFER", "DOUBLE");
  KuxSetAttribute(refpoint_canvas, "RASTERSIZE", "560x350");
  KuxSetAttribute(refpoint_canvas, "BORDER", "NO");
  KuxElement* ok = KuxButton("Ok", "okrefpto_cb");
  KuxElement* cancel = KuxButton("Cancel", "cancelarrefpto_cb");
  refpoint_dialog = KuxDialog(
      KuxVbox(KuxHbox(KuxFill(), refpoint_canvas, KuxFill(), nullptr), KuxFill(),
              KuxHbox(KuxFill(), ok, KuxFill(), cancel, KuxFill(), nullptr), KuxFill(), nullptr));
  KuxSetAttributes(refpoint_dialog, "TITLE=\"Field Reference Points\", RESIZE=NO, MINBOX=NO, MAXBOX=NO, "
                                    "CLOSE_CB=close_refpto_cb, BUTTON_CB=button_refpto_cb");
}
