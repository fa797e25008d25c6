#include "field/picture_agreement.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "field/coplanar_calibration.h"
#include "field/edge_stage.h"
#include "field/line_labelling.h"

namespace {

// The fixed model's pitch: twice the halfway point's x by the touch line's y.
const double kPitchLength = 2.0 * model_points[14][0];
const double kPitchWidth = model_points[1][1];

// Steps along a model line, metres: well below a pixel for any camera the
// check accepts; samples falling on the pixel of the one before are skipped.
constexpr double kSampleStep = 0.05;
// A marking is a ridge of the green channel: within kRidgeSearch pixels
// across the projected line, a pixel brighter by kRidgeContrast grey levels
// than both pixels kRidgeSide further out. Measured on the picture, not on
// the edge map, so that the result does not depend on the edge threshold
// (at a few grey levels the map is full of grass texture, at forty faint
// far markings are gone from it).
constexpr int kRidgeSearch = 2;
constexpr int kRidgeSide = 3;
constexpr int kRidgeContrast = 3;
constexpr int kRidgeMargin = kRidgeSearch + kRidgeSide;

struct CameraGeometry {
  double height, field_of_view, inside_pitch;
};

// The camera centre is -R^T T; the finder's world has z pointing down (it
// projects (x, y, -z)), so the height is minus the centre's z.
CameraGeometry camera_geometry() {
  const CameraParametersRecord& c = CameraParameters;
  const double x = -(c.r1 * c.Tx + c.r4 * c.Ty + c.r7 * c.Tz);
  const double y = -(c.r2 * c.Tx + c.r5 * c.Ty + c.r8 * c.Tz);
  const double z = -(c.r3 * c.Tx + c.r6 * c.Ty + c.r9 * c.Tz);
  const double fov = 2.0 * std::atan(kPrincipalX / std::fabs(static_cast<double>(c.f))) * 180.0 / M_PI;
  const double inside = std::min({x, kPitchLength - x, y, kPitchWidth - y});
  return {-z, fov, inside};
}

void apply_homography(const float h[9], double x, double y, double* u, double* v) {
  const double w = h[6] * x + h[7] * y + h[8];
  *u = (h[0] * x + h[1] * y + h[2]) / w;
  *v = (h[3] * x + h[4] * y + h[5]) / w;
}

// The largest distance between the two homographies' images of the area
// corners (model points 2..13); infinite when either is not finite.
double homography_shift(const float a[9], const float b[9]) {
  double worst = 0;
  for (int i = 2; i <= 13; ++i) {
    double ua, va, ub, vb;
    apply_homography(a, model_points[i][0], model_points[i][1], &ua, &va);
    apply_homography(b, model_points[i][0], model_points[i][1], &ub, &vb);
    const double d = std::hypot(ua - ub, va - vb);
    if (!(d <= worst)) worst = std::isfinite(d) ? d : INFINITY;
  }
  return worst;
}

// (x, y) of the model through the camera, 0 when behind it.
int project_ground(double x, double y, double* u, double* v) {
  const CameraParametersRecord& c = CameraParameters;
  const double depth = c.r7 * x + c.r8 * y + c.Tz;
  if (!(depth > 1e-3)) return 0;
  float fu, fv;
  project_world_to_image(static_cast<float>(x), static_cast<float>(y), 0.0f, &fu, &fv);
  *u = fu;
  *v = fv;
  return std::isfinite(fu) && std::isfinite(fv) ? 1 : 0;
}

// Nearest pixel of a point inside the picture (u, v >= 0).
int green_at(const uint8_t* picture, double u, double v) {
  const int x = static_cast<int>(u + 0.5), y = static_cast<int>(v + 0.5);
  return picture[3 * (y * kPictureWidth + x) + 1];
}

bool on_marking(const uint8_t* picture, double u, double v, double nx, double ny) {
  for (int d = -kRidgeSearch; d <= kRidgeSearch; ++d) {
    const double cu = u + d * nx, cv = v + d * ny;
    const int centre = green_at(picture, cu, cv);
    const int side_a = green_at(picture, cu + kRidgeSide * nx, cv + kRidgeSide * ny);
    const int side_b = green_at(picture, cu - kRidgeSide * nx, cv - kRidgeSide * ny);
    if (centre - std::max(side_a, side_b) >= kRidgeContrast) return true;
  }
  return false;
}

// The lines a right camera must put on markings: the labelling's model and
// the halfway line, which shows an error along the touch lines that their
// own support cannot.
std::vector<ModelLine> checked_lines() {
  std::vector<ModelLine> lines(model_lines, model_lines + kLineClassCount);
  ModelLine halfway;
  halfway.x1 = model_points[14][0];
  halfway.y1 = model_points[14][1];
  halfway.x2 = model_points[15][0];
  halfway.y2 = model_points[15][1];
  halfway.dx = halfway.x2 - halfway.x1;
  halfway.dy = halfway.y2 - halfway.y1;
  lines.push_back(halfway);
  return lines;
}

struct LineTally {
  int samples = 0, marked = 0;
};

// Walks one model line and counts its pixels in the picture and those on a
// marking; the direction across the line comes from the next step's pixel.
LineTally tally_line(const uint8_t* picture, const ModelLine& line) {
  LineTally t;
  const double length = std::hypot(line.dx, line.dy);
  const double ux = line.dx / length, uy = line.dy / length;
  int last_x = -1, last_y = -1;
  double u = 0, v = 0;
  int here = project_ground(line.x1, line.y1, &u, &v);
  for (double s = kSampleStep; s <= length + kSampleStep; s += kSampleStep) {
    double u2, v2;
    const int next = project_ground(line.x1 + s * ux, line.y1 + s * uy, &u2, &v2);
    const bool inside = u >= kRidgeMargin && u <= kPictureWidth - 1 - kRidgeMargin && v >= kRidgeMargin &&
                        v <= kPictureHeight - 1 - kRidgeMargin;
    const int px = static_cast<int>(u + 0.5), py = static_cast<int>(v + 0.5);
    if (here && next && inside && (px != last_x || py != last_y)) {
      const double tx = u2 - u, ty = v2 - v, tl = std::sqrt(tx * tx + ty * ty);
      if (tl > 0) {
        last_x = px;
        last_y = py;
        ++t.samples;
        if (on_marking(picture, u, v, -ty / tl, tx / tl)) ++t.marked;
      }
    }
    here = next;
    u = u2;
    v = v2;
  }
  return t;
}

}  // namespace

PictureAgreement measure_picture_agreement(const uint8_t* picture, const float labelled[9],
                                           const float refined[9]) {
  PictureAgreement a;
  const CameraGeometry g = camera_geometry();
  a.camera_height = g.height;
  a.field_of_view = g.field_of_view;
  a.inside_pitch = g.inside_pitch;
  a.homography_shift = homography_shift(labelled, refined);
  int marked = 0;
  static const std::vector<ModelLine> lines = checked_lines();
  for (const ModelLine& line : lines) {
    const LineTally t = tally_line(picture, line);
    a.samples += t.samples;
    marked += t.marked;
    if (t.samples >= kMinLineSamples) {
      a.worst_line_share = std::min(a.worst_line_share, static_cast<double>(t.marked) / t.samples);
    }
  }
  a.marked_share = a.samples > 0 ? static_cast<double>(marked) / a.samples : 0.0;
  return a;
}

int camera_agrees_with_picture(const uint8_t* picture, const float labelled[9], const float refined[9]) {
  const PictureAgreement a = measure_picture_agreement(picture, labelled, refined);
  // Every comparison is false for NaN, so a camera that is not a number fails.
  const bool placed = a.camera_height >= kMinCameraHeight && a.camera_height <= kMaxCameraHeight &&
                      a.field_of_view >= kMinFieldOfView && a.field_of_view <= kMaxFieldOfView &&
                      a.inside_pitch <= kMaxInsidePitch;
  const bool consistent = a.homography_shift <= kMaxHomographyShift;
  const bool marked = a.samples >= kMinMarkingSamples && a.marked_share >= kMinMarkedShare &&
                      a.worst_line_share >= kMinMarkedShareOfLine;
  return placed && consistent && marked ? 1 : 0;
}
