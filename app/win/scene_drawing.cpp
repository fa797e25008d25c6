// The pitch in 3D (lines, arcs, marks, goals, flags, ground and boards), the
// figures of the object points, and the set-up that looks through the
// calibrated camera.
#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "app/app_state.h"
#include "app/view_3d.h"
#include "app/win/figures.h"
#include "app/win/scene_3d.h"
#include "app/win/textures.h"
#include "field/camera.h"
#include "field/measures.h"
#include "field/shell_view.h"

// Filled by set_scene_gl_state; init_scene_gl takes its aspect ratio from width over height.
int scene_viewport[4] = {0, 0, 0, 0};

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
// The radius of the centre circle and of both penalty arcs.
constexpr double kArcRadius = 9.15;
// Ground and boards without their pictures.
constexpr GLfloat kPlainGrass[3] = {0.25f, 0.55f, 0.2f};
constexpr GLfloat kPlainBoards[3] = {0.85f, 0.85f, 0.85f};

// Indices point into FieldModel.landmarks. ground puts a landmark's x and y at z = 0; raised keeps
// its z.
const Point3& landmark(int i) { return FieldModel.landmarks[i]; }
void ground(int i) { glVertex3d(landmark(i).x, landmark(i).y, 0.0); }
void raised(int i) { glVertex3d(landmark(i).x, landmark(i).y, landmark(i).z); }

void strip(GLenum mode, std::initializer_list<int> indices, void (*vertex)(int) = ground) {
  glBegin(mode);
  for (int i : indices) vertex(i);
  glEnd();
}

// count vertices on the circle about landmark `centre`, from `start`
// degrees, each `step` degrees further (the angle advanced by adding).
void circle(GLenum mode, int centre, double radius, double start, double step, int count) {
  // For example, the centre circle uses start 0, step 10 and count 36, so vertices run from 0 to
  // 350 degrees and GL_LINE_LOOP closes the circle. A penalty arc runs from -53.05 to -53.05 + 20
  // x 5.305 = 53.05, symmetric about +x.
  const Point3& c = landmark(centre);
  glBegin(mode);
  double angle = start;
  for (int k = 0; k < count; ++k, angle += step) {
    const double a = angle * kRadiansPerDegree;
    glVertex3d(c.x + radius * std::cos(a), c.y + radius * std::sin(a), 0.0);
  }
  glEnd();
}

// Texturing with the texture bound when it exists, else its plain colour.
void surface(const Texture* texture, const GLfloat plain[3]) {
  // The texture is used only once it exists. A white colour lets the texture show unchanged;
  // otherwise the plain colour fills the surface.
  if (texture && texture->made()) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture->id);
    glColor3f(1.0f, 1.0f, 1.0f);
  } else {
    glColor3fv(plain);
  }
}

void drawGround(const Texture* grass) {
  // With depth writes and the depth test off, the ground never hides anything drawn after it; both
  // are turned back on at the end.
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);  // under everything drawn later
  surface(grass, kPlainGrass);
  glNormal3f(0.0f, 0.0f, 1.0f);
  // The quad spans 210 m in x and 204 m in y. The s range of 420/11 repeats the grass every 5.5 m,
  // and the t range of 48 repeats it every 4.25 m.
  const GLfloat s0 = GLfloat(-105.0 / 11.0), s1 = GLfloat(315.0 / 11.0);
  glBegin(GL_QUADS);
  glTexCoord2f(s0, -16.0f), glVertex3d(-52.5, -68.0, 0.0);
  glTexCoord2f(s1, -16.0f), glVertex3d(157.5, -68.0, 0.0);
  glTexCoord2f(s1, 32.0f), glVertex3d(157.5, 136.0, 0.0);
  glTexCoord2f(s0, 32.0f), glVertex3d(-52.5, 136.0, 0.0);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
}

void drawBoards(const Texture* boards) {
  struct Side {
    double x0, y0, x1, y1;
    GLfloat nx, ny;
  };
  // Four 1 m high walls 3 m outside the 105 x 68 lines, with normals pointing inwards. Each takes
  // the boards texture 60 times along its length; the first runs 111 m from (-3, -3) to (108, -3).
  static constexpr Side kSides[] = {
      {-3, -3, 108, -3, 0, 1}, {108, -3, 108, 71, -1, 0}, {108, 71, -3, 71, 0, -1}, {-3, 71, -3, -3, 1, 0}};
  surface(boards, kPlainBoards);
  for (const Side& s : kSides) {
    glNormal3f(s.nx, s.ny, 0.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(60.0f, 0.0f), glVertex3d(s.x0, s.y0, 0.0);
    glTexCoord2f(60.0f, 1.0f), glVertex3d(s.x0, s.y0, 1.0);
    glTexCoord2f(0.0f, 1.0f), glVertex3d(s.x1, s.y1, 1.0);
    glTexCoord2f(0.0f, 0.0f), glVertex3d(s.x1, s.y1, 0.0);
    glEnd();
  }
  glDisable(GL_TEXTURE_2D);
}

// Poles in the line colour, flags in yellow pointing towards +x and +y.
void drawCornerFlags() {
  // The corner landmarks, the same ones that outline the pitch. Poles are 1.5 m high in the
  // current colour; each flag spans 1.5 to 1.7 m, offset 0.4 m along x and y.
  static constexpr int kCorners[] = {0, 3, 6, 9};
  glBegin(GL_LINES);
  for (int i : kCorners) {
    glVertex3d(landmark(i).x, landmark(i).y, 0.0);
    glVertex3d(landmark(i).x, landmark(i).y, 1.5);
  }
  glEnd();
  glColor3ub(255, 255, 0);
  glBegin(GL_QUADS);
  for (int i : kCorners) {
    const double x = landmark(i).x, y = landmark(i).y;
    glVertex3d(x, y, 1.5);
    glVertex3d(x, y, 1.7);
    glVertex3d(x + 0.4, y + 0.4, 1.7);
    glVertex3d(x + 0.4, y + 0.4, 1.5);
  }
  glEnd();
}

void drawPitch(int flag, const uint8_t colour[3], const Texture* grass, const Texture* boards) {
  // Pushing all attributes means every state change in here is undone by glPopAttrib at the end.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glLineWidth(1.5f);
  glEnable(GL_POLYGON_SMOOTH);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
  glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  // Only flag 1 draws the ground, boards, goal frames and corner flags; flag 0 draws the lines
  // alone, as the picture overlay needs.
  if (flag == 1) {
    drawGround(grass);
    drawBoards(boards);
  }

  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  // Line polygon mode makes the GL_QUADS through landmarks 0, 6, 9 and 3 an outline of the pitch,
  // not a filled area.
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glColor3ub(colour[0], colour[1], colour[2]);
  strip(GL_LINE_STRIP, {12, 13, 14, 15});
  strip(GL_LINE_STRIP, {16, 17, 18, 19});
  // raised keeps each landmark's height, so the goal frame stands off the ground.
  if (flag == 1) strip(GL_LINE_STRIP, {23, 24, 25, 26}, raised);
  strip(GL_QUADS, {0, 6, 9, 3});
  strip(GL_LINE_STRIP, {32, 33, 34, 35});
  strip(GL_LINE_STRIP, {36, 37, 38, 39});
  if (flag == 1) strip(GL_LINE_STRIP, {43, 44, 45, 46}, raised);
  // Landmarks 27 and 31 give the halfway line.
  strip(GL_LINES, {27, 31});

  // Fill mode makes the GL_POLYGON marks solid; the line loops and strips are unaffected.
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  circle(GL_POLYGON, 20, 0.2, 0.0, 45.0, 8);  // penalty marks
  circle(GL_POLYGON, 40, 0.2, 0.0, 45.0, 8);
  circle(GL_LINE_LOOP, 29, kArcRadius, 0.0, 10.0, 36);  // centre circle
  circle(GL_LINE_STRIP, 20, kArcRadius, -53.05, 5.305, 21);  // penalty arcs
  circle(GL_LINE_STRIP, 40, kArcRadius, 126.95, 5.305, 21);
  circle(GL_LINE_STRIP, 0, 1.0, 0.0, 10.0, 10);  // corner arcs
  circle(GL_LINE_STRIP, 6, 1.0, 90.0, 10.0, 10);
  circle(GL_LINE_STRIP, 9, 1.0, 180.0, 10.0, 10);
  circle(GL_LINE_STRIP, 3, 1.0, 270.0, 10.0, 10);
  // 12 vertices every 30 degrees, 0.5 m from landmark 29.
  circle(GL_POLYGON, 29, 0.5, 0.0, 30.0, 12);  // centre mark
  if (flag == 1) drawCornerFlags();

  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_BLEND);
  glPopAttrib();
}

}  // namespace

// No textures are passed, so flag 1 draws the ground and boards in their plain colours.
void draw_scene(int flag, uint8_t red, uint8_t green, uint8_t blue) {
  const uint8_t colour[3] = {red, green, blue};
  drawPitch(flag, colour, nullptr, nullptr);
}

void draw_scene_of(const SceneWindow& window, int flag, const uint8_t colour[3]) {
  drawPitch(flag, colour, window.grass, window.boards);
}

void load_view() {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const View3DRecord& v = View3D;
  gluLookAt(v.eye.x, v.eye.y, v.eye.z, v.target.x, v.target.y, v.target.z, v.up.x, v.up.y, v.up.z);
}

void set_scene_gl_state() {
  glClearDepth(1.0);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);
  glClearColor(0.3f, 0.75f, 1.0f, 1.0f);
  glShadeModel(GL_FLAT);
  glGetIntegerv(GL_VIEWPORT, scene_viewport);
}

void init_scene_gl() {
  set_scene_gl_state();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The aspect ratio comes from the viewport that set_scene_gl_state just read.
  gluPerspective(camera_field_of_view(), double(scene_viewport[2]) / double(scene_viewport[3]), 1.0,
                 2000.0);
  set_view_from_camera();
  load_view();
}

int load_picture_projection() {
  // Without a camera, returns 0 and loads nothing. init_scene_gl sets the scene state; both of its
  // matrices are then replaced below.
  if (!update_camera()) return 0;
  init_scene_gl();
  GLint v[4];
  glGetIntegerv(GL_VIEWPORT, v);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // With the viewport at the origin and near at 1, an eye point (x, y, -1) lands on window pixel
  // (x, y). Points between 1 and 300 in front of the eye survive clipping.
  glFrustum(v[0], v[2], v[1], v[3], 1.0, 300.0);
  // The camera matrix maps a pitch point to (u s, v s, s), s negative in
  // front of the camera: rows -P0, -P1, P2 put the point at eye z = s, in
  // front of the frustum's eye, which divides by -s again.
  const double* P = camera_matrix;
  // m is column-major, entry 4 x column + row; row 3 is (0, 0, 0, 1), so w stays 1. For example, s
  // = -2 puts the point at eye (2u, 2v, -2), and the frustum divides by 2 back to (u, v).
  GLdouble m[16];
  for (int column = 0; column < 4; ++column) {
    m[4 * column + 0] = -P[column];
    m[4 * column + 1] = -P[4 + column];
    m[4 * column + 2] = P[8 + column];
    m[4 * column + 3] = column == 3 ? 1.0 : 0.0;
  }
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(m);
  return 1;
}

int draw_figures(int mode, const uint8_t team_a[3], const uint8_t team_b[3]) {
  // Mode 1 returns 0 without a camera, having drawn nothing; any other mode draws with the
  // matrices as they stand.
  if (mode == 1 && !load_picture_projection()) return 0;
  // These states stay set after the call; depth testing with GL_LEQUAL lets nearer figures hide
  // farther ones.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
  glEnable(GL_BLEND);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisable(GL_POLYGON_SMOOTH);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
  const ObjectPointsRecord& o = ObjectPoints;
  // Team A, then team B, then the referee and ball when present. The team counts come from
  // ObjectPoints.
  draw_team_figures(o.team_a_count, o.team_a_world, team_a);
  draw_team_figures(o.team_b_count, o.team_b_world, team_b);
  if (o.referee_present) draw_referee_figure(o.referee_world);
  if (o.ball_present) draw_ball(o.ball_world);
  // Any call that gets here reports 1, even with no objects to draw.
  return 1;
}
