/*
 * Builds VRML 1.0 text from a VrmlScene and writes it to a file. save_vrml gathers the scene from
 * ObjectPoints, View3D, FieldModel and the camera state. format_vrml_text appends the parts in a
 * fixed order: the header, the prototypes, the pitch lines, circle and arcs, the ground, one USE
 * instance per object, and last the camera. The camera's orientation comes from vrml_orientation,
 * which builds an orthonormal frame and hands it to axisAngleOfMatrix.
 */
#include "app/vrml_export.h"

#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "app/drawing_port.h"
#include "app/file_access.h"
#include "app/file_dialog.h"
#include "field/measures.h"
#include "field/shell_view.h"
#include "kux/kux.h"

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kOneOver255 = 0.00392156862745098;
// Radius in field units of both the centre circle and the penalty arcs drawn through onCircle.
constexpr double kCircleRadius = 9.15;

// A private copy of Point3's coordinates with its own small helpers, so nothing here depends on
// field operators.
struct Vec {
  double x, y, z;
};
Vec vec(Point3 p) { return {p.x, p.y, p.z}; }
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec scale(Vec a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double norm(Vec a) { return std::sqrt(dot(a, a)); }

// Zero angle about +z: the fallback for degenerate views and for the identity rotation.
constexpr VrmlOrientation kNoRotation = {0.0, 0.0, 1.0, 0.0};

// Axis and angle of the rotation whose matrix has the columns X, Y, Z,
// through its unit quaternion by Shepperd's method: the quaternion's
// largest component is taken from the diagonal and the others from sums and
// differences divided by it, so no step loses precision at any angle (a
// half turn included, where the arc cosine of the trace loses half the
// digits). The axis is written with a positive z where it has one.
VrmlOrientation axisAngleOfMatrix(Vec X, Vec Y, Vec Z) {
  // m[row][column], so column j holds the j-th basis vector.
  const double m[3][3] = {{X.x, Y.x, Z.x}, {X.y, Y.y, Z.y}, {X.z, Y.z, Z.z}};
  const double trace = m[0][0] + m[1][1] + m[2][2];
  double w, v[3];
  int largest = 0;
  for (int i = 1; i < 3; ++i)
    if (m[i][i] > m[largest][largest]) largest = i;
  // 4w squared is 1 + trace and 4v_i squared is 1 + 2m_ii - trace, so this test picks whichever is
  // largest. Half turn about z: diagonal (-1,-1,1), trace -1 < 1, so i = 2, r = 2, v = (0,0,1), w
  // = 0, and the angle becomes 2 atan2(1, 0) = pi.
  if (trace >= m[largest][largest]) {
    const double r = std::sqrt(1.0 + trace);  // 2 w
    w = r / 2.0;
    v[0] = (m[2][1] - m[1][2]) / (2.0 * r);
    v[1] = (m[0][2] - m[2][0]) / (2.0 * r);
    v[2] = (m[1][0] - m[0][1]) / (2.0 * r);
  } else {
    const int i = largest, j = (i + 1) % 3, k = (i + 2) % 3;
    const double r = std::sqrt(1.0 + m[i][i] - m[j][j] - m[k][k]);  // 2 |v_i|
    v[i] = r / 2.0;
    v[j] = (m[j][i] + m[i][j]) / (2.0 * r);
    v[k] = (m[k][i] + m[i][k]) / (2.0 * r);
    w = (m[k][j] - m[j][k]) / (2.0 * r);
  }
  Vec axis = {v[0], v[1], v[2]};
  const double sine = norm(axis);  // sin(angle / 2)
  // With a zero vector part the rotation is the identity (w = 1 in the first branch), and dividing
  // by sine below would fail.
  if (sine == 0.0) return kNoRotation;
  // Since sine is at least 0, atan2 gives [0, pi], so the angle lies in [0, 2 pi].
  double angle = 2.0 * std::atan2(sine, w);
  // Negating both axis and angle describes the same rotation, so the sign can be chosen freely.
  if (axis.z < 0.0 || (axis.z == 0.0 && (axis.y < 0.0 || (axis.y == 0.0 && axis.x < 0.0)))) {
    axis = scale(axis, -1.0);
    angle = -angle;
  }
  // Dividing by |v| makes the axis a unit vector; sine is nonzero here.
  axis = scale(axis, 1.0 / sine);
  return {axis.x, axis.y, axis.z, angle};
}

// Only the shirt's Material line differs between figures; shirtLine must be a whole "diffuseColor
// [...]" line ending in a newline, since it is placed inside the Material braces.
void appendPersonPrototype(std::string* out, const char* name, const std::string& shirtLine) {
  appendf(out, "  DEF %s Separator {\n", name);
  *out +=
      "   Transform {\n    rotation 1 0 0 1.57\n   }\n"
      "   Separator {\n"
      "    Material {\n     diffuseColor [0.88 0.74 0.51 ]\n    }\n"
      "    Transform {\n     translation 0.0 0.375 -0.195\n    }\n"
      "    Cylinder {\n     radius 0.11\n     height 0.75\n    }\n"
      "    Transform {\n     translation 0.0 0.0 0.39\n    }\n"
      "    Cylinder {\n     radius 0.11\n     height 0.75\n    }\n"
      "    Transform {\n     translation 0.0 0.475 -0.195\n    }\n"
      "    Material {\n     diffuseColor [1.0 1.0 1.0]\n    }\n"
      "    Cylinder {\n     radius 0.25\n     height 0.20\n    }\n"
      "    Transform {\n     translation 0.0 0.45 0.0\n    }\n"
      "    Material {\n";
  *out += shirtLine;
  *out +=
      "    }\n"
      "    Cylinder {\n     radius 0.25\n     height 0.70\n    }\n"
      "    Material {\n     diffuseColor [0.88 0.74 0.51]\n    }\n"
      "    Transform {\n     translation 0.0 0.50 0.0\n    }\n"
      "    Sphere {\n     radius 0.15\n    }\n"
      "    Transform {\n     translation 0.0  -0.6 0.295\n    }\n"
      "    Cylinder {\n     radius 0.09\n     height 0.90\n    }\n"
      "    Transform {\n     translation 0.0  0.0 -0.59\n    }\n"
      "    Cylinder {\n     radius 0.09\n     height 0.90\n    }\n"
      "   }\n"
      "  }\n";
}

// Channels 0-255 become 0-1: 255 gives 1 and 128 gives about 0.50196.
std::string shirtLine(const uint8_t shirt[3]) {
  return format("     diffuseColor [%.16g %.16g %.16g]\n", shirt[0] * kOneOver255, shirt[1] * kOneOver255,
                shirt[2] * kOneOver255);
}

// The fixed coordIndex lists below reach index 46, so landmarks must hold at least 47 points in
// the model's order.
void appendPitchLines(std::string* out, const Point3* landmarks) {
  *out += " Coordinate3 {\n";
  for (int i = 0; i < kLandmarkCount; ++i) {
    const Point3& p = landmarks[i];
    // The first point opens "point[", the rest line up under it; every point but the last ends in
    // a comma.
    appendf(out, i == 0 ? "   point[%.16g  %.16g  %.16g" : "         %.16g  %.16g  %.16g", p.x, p.y, p.z);
    *out += i + 1 < kLandmarkCount ? " ,\n" : "]\n";
  }
  *out +=
      " }\n\n\n"
      " Material {\n  diffuseColor [\n   1.0 1.0 1.0 ]\n }\n\n"
      " IndexedLineSet {\n"
      "  coordIndex [ 0,  3,  9,  6,  0,  -1,  \n"
      "              12, 13, 14, 15, -1, \n"
      "              16, 17, 18, 19, -1,\n"
      "              23, 24, 25, 26, -1,\n"
      "              27, 31, -1,\n"
      "              32, 33, 34, 35, -1,\n"
      "              36, 37, 38, 39, -1,\n"
      "              43, 44, 45, 46]\n"
      " }\n\n\n";
}

// One arc of n + 1 points as a line set.
void appendArc(std::string* out, const Point2* points, int n) {
  *out += " Coordinate3 {\n";
  for (int i = 0; i <= n; ++i) {
    appendf(out, i == 0 ? "   point[%.16g  %.16g  0" : "         %.16g  %.16g  0", points[i].x,
            points[i].y);
    *out += i < n ? " ,\n" : "]\n";
  }
  *out += " }\n\n\n Material {\n  diffuseColor [1.0 1.0 1.0 ]\n }\n\n IndexedLineSet {\n  coordIndex [ ";
  // Indexes 0 to n in order make one polyline through all n + 1 points.
  for (int i = 0; i < n; ++i) appendf(out, " %d, ", i);
  appendf(out, " %d]\n }\n\n\n", n);
}

// Only x and y of the centre are used; the arcs lie in z = 0.
Point2 onCircle(Point3 centre, double radians) {
  return {centre.x + kCircleRadius * std::cos(radians), centre.y + kCircleRadius * std::sin(radians)};
}

// Points of the centre circle: 37 + 1, the first and last written from x + 9.15.
void appendCentreCircle(std::string* out, Point3 centre) {
  // points[1..36] sit at 0, 10, ..., 350 degrees; points[0] and points[37] both repeat the
  // 0-degree point (x + 9.15, y), which closes the loop.
  constexpr int n = 37;
  Point2 points[n + 1];
  points[0] = points[n] = {centre.x + kCircleRadius, centre.y};
  for (int k = 1; k < n; ++k) points[k] = onCircle(centre, (k - 1) * 10.0 * kRadiansPerDegree);
  appendArc(out, points, n);
}

// A penalty arc: its first point at a given angle, then angles growing from
// `second` by 5.305 degrees at a time.
void appendPenaltyArc(std::string* out, Point3 centre, double first, double second) {
  // Unlike `second`, `first` is in radians. The loop writes 20 angles: k = 1 gives `second` and k
  // = 20 gives second + 19 x 5.305, e.g. -47.745 rising to 53.05.
  constexpr int n = 20;
  Point2 points[n + 1];
  points[0] = onCircle(centre, first);
  double degrees = second;
  for (int k = 1; k <= n; ++k) {
    points[k] = onCircle(centre, degrees * kRadiansPerDegree);
    if (k < n) degrees += 5.305;
  }
  appendArc(out, points, n);
}

void appendGround(std::string* out) {
  // The texture's left edge as a single-precision number; the right edge is
  // three times it, negated.
  const double left = -105.0f / 11.0f;
  const double right = -3.0 * left;
  *out +=
      " Separator {\n"
      "   Material {\n    diffuseColor [1.0 1.0 1.0]\n   }\n"
      "   Texture2 {\n    filename \"gramado.bmp\"\n   }\n"
      "   TextureCoordinate2 {\n";
  appendf(out, "    point [%.16g -16.0,\n", left);
  appendf(out, "           %.16g -16.0,\n", right);
  appendf(out, "           %.16g  32.0,\n", right);
  appendf(out, "           %.16g  32.0]\n", left);
  *out +=
      "   }\n"
      "   TextureCoordinateBinding {\n    value PER_VERTEX\n   }\n"
      "   Coordinate3 {\n"
      "    point [-52.5 -68.0 0,\n"
      "           157.5 -68.0 0,\n"
      "           157.5 136.0 0,\n"
      "           -52.5 136.0 0]\n"
      "   }\n"
      "   ShapeHints {\n    vertexOrdering COUNTERCLOCKWISE\n    shapeType UNKNOWN_SHAPE_TYPE\n   }\n"
      "   IndexedFaceSet {\n    coordIndex [0, 1, 2, 3, -1]\n   }\n"
      " }\n\n\n";
}

// translationFormat differs: the players' line ends with a blank.
void appendInstance(std::string* out, Point3 p, const char* translationFormat, const char* prototype) {
  *out += " Separator { \n  Transform {\n";
  // The format must take exactly three doubles, x, y and z.
  appendf(out, translationFormat, p.x, p.y, p.z);
  // USE needs a DEF of the same name in the Switch; the names passed are PlayerA, PlayerB, Arbo
  // and Ball.
  appendf(out, "  }\n  USE %s\n }\n\n\n", prototype);
}

}  // namespace

// Z points from target to eye, since the camera looks along -z; X = up x Z and Y = Z x X complete
// a right-handed frame. Example: eye (0,0,10), target origin, up +y gives X (1,0,0), Y (0,1,0) and
// Z (0,0,1): the identity, so no rotation.
VrmlOrientation vrml_orientation(Point3 eye, Point3 target, Point3 up) {
  Vec Z = sub(vec(eye), vec(target));
  const double zLength = norm(Z);
  // The !(length > 0) form also rejects NaN; eye equal to target gives no direction.
  if (!(zLength > 0.0) || !std::isfinite(zLength)) return kNoRotation;
  Z = scale(Z, 1.0 / zLength);
  Vec X = cross(vec(up), Z);
  const double xLength = norm(X);
  // An up parallel to the view direction leaves X without a length.
  if (!(xLength > 0.0) || !std::isfinite(xLength)) return kNoRotation;
  X = scale(X, 1.0 / xLength);
  const Vec Y = cross(Z, X);
  return axisAngleOfMatrix(X, Y, Z);
}

std::string format_vrml_text(const VrmlScene& scene) {
  // whichChild -1 hides the prototypes, so they appear only where USE places them.
  std::string out =
      "#VRML V1.0 ascii\n"
      " Material {\n  diffuseColor [0.0 1.0 0.0]\n }\n\n"
      " PolygonOffset {\n  factor 1\n  units 1\n }\n\n"
      " Switch {\n  whichChild -1\n";
  appendPersonPrototype(&out, "PlayerA", shirtLine(scene.team_a_shirt));
  out += "\n\n";
  appendPersonPrototype(&out, "PlayerB", shirtLine(scene.team_b_shirt));
  out += "\n\n";
  appendPersonPrototype(&out, "Arbo", "     diffuseColor [0.0 0.0 0.0]\n");
  out +=
      "  DEF Ball Separator {\n"
      "   Material {\n    diffuseColor [1.0 1.0 1.0]\n   }\n"
      "   Sphere {\n    radius 0.15\n   }\n"
      "  }\n"
      " }\n\n";

  // Indexes 29, 20 and 40 must lie within the landmark array.
  appendPitchLines(&out, scene.landmarks);
  appendCentreCircle(&out, scene.landmarks[29]);
  appendPenaltyArc(&out, scene.landmarks[20], -0.9258971681829917, -47.745);
  appendPenaltyArc(&out, scene.landmarks[40], 2.2156954854068016, 132.255);
  appendGround(&out);

  // Each loop reads count positions from its array, so the counts must not exceed the arrays'
  // sizes.
  for (int i = 0; i < scene.team_a_count; ++i)
    appendInstance(&out, scene.team_a_positions[i], "   translation %.16g %.16g %.16g \n", "PlayerA");
  for (int i = 0; i < scene.team_b_count; ++i)
    appendInstance(&out, scene.team_b_positions[i], "   translation %.16g %.16g %.16g \n", "PlayerB");
  if (scene.referee_present)
    appendInstance(&out, scene.referee_position, "   translation %.16g %.16g %.16g\n", "Arbo");
  if (scene.ball_present)
    appendInstance(&out, scene.ball_position, "   translation %.16g %.16g %.16g\n", "Ball");

  const VrmlOrientation o = vrml_orientation(scene.eye, scene.target, scene.up);
  out += " DEF Camera1 PerspectiveCamera {\n";
  appendf(&out, "   position %.16g %.16g %.16g\n", scene.eye.x, scene.eye.y, scene.eye.z);
  appendf(&out, "   orientation  %.16g  %.16g  %.16g  %.16g\n", o.x, o.y, o.z, o.angle);
  // Only position, orientation and heightAngle follow the scene; the focal distance is fixed at
  // 50.
  out += "   focalDistance 50\n";
  appendf(&out, "   heightAngle %.16g\n", scene.height_angle);
  out += " }\n";
  return out;
}

bool write_vrml_file(const std::string& name, const VrmlScene& scene) {
  return save_text_file(name, format_vrml_text(scene));
}

bool save_vrml(const std::string& name, const uint8_t team_a_shirt[3], const uint8_t team_b_shirt[3]) {
  const ObjectPointsRecord& o = ObjectPoints;
  // Clamping keeps the counts within the ObjectPoints arrays, and a negative count writes no
  // instances.
  VrmlScene scene{
      .team_a_count = std::clamp(o.team_a_count, 0, kMaxTeamPoints),
      .team_a_positions = o.team_a_world,
      .team_b_count = std::clamp(o.team_b_count, 0, kMaxTeamPoints),
      .team_b_positions = o.team_b_world,
      .ball_present = o.ball_present,
      .ball_position = o.ball_world,
      .referee_present = o.referee_present,
      .referee_position = o.referee_world,
      .eye = View3D.eye,
      .target = View3D.target,
      .up = View3D.up,
      .height_angle = camera_field_of_view() * kRadiansPerDegree,
      .landmarks = FieldModel.landmarks,
  };
  std::copy(team_a_shirt, team_a_shirt + 3, scene.team_a_shirt);
  std::copy(team_b_shirt, team_b_shirt + 3, scene.team_b_shirt);
  // The same view as top_view in the 3D windows, with a fixed height angle in radians.
  if (!camera_known()) {  // the top view of the whole pitch
    scene.eye = {52.5, 34.0, 550.0};
    scene.target = {52.5, 34.0, 0.0};
    scene.up = {0.0, 1.0, 0.0};
    scene.height_angle = 0.785398;
  }
  return write_vrml_file(name, scene);
}

// Makes the scene canvas current before the dialog opens. Saving happens only when a name is
// chosen, and save_vrml's result is dropped.
int save_vrml_cb(KuxElement*) {
  app_drawing().make_current(scene_canvas);
  auto name = choose_file(
      {.dialog_type = "SAVE", .title = "Save VRML", .filter = "*.wrl", .filter_info = "VRML Files - WRL"});
  if (name) save_vrml(*name, team_colors[0], team_colors[1]);
  return KUX_DEFAULT;
}
