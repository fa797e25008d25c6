#include "field/picture_agreement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "field/coplanar_calibration.h"
#include "field/edge_stage.h"
#include "field/field_model.h"
#include "field/line_labelling.h"
#include "field/linalg.h"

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
// The centre of a marking: the strongest ridge response within
// kCentreSearch pixels across the line, to a fraction of a pixel by a
// parabola through it and its neighbours. Read by bilinear interpolation.
constexpr int kCentreSearch = 4;
constexpr int kCentreReach = kCentreSearch + kRidgeSide + 1;
constexpr int kCentreMargin = kCentreReach + 1;
// Centres are looked for at every second pixel of a line: plenty for the
// fit, at half the cost.
constexpr int kCentreStride = 2;
// The correction's fit: reweighted rounds, and the residual beyond which a
// centre counts less (pixels).
constexpr int kFitRounds = 3;
constexpr double kResidualScale = 0.75;
// Markings that meet the checked lines, metres: the penalty arc, the centre
// circle and the goal.
constexpr double kPenaltyDepth = 16.5;
constexpr double kPenaltyMark = 11.0;
constexpr double kCircleRadius = 9.15;
constexpr double kGoalHalfWidth = 3.66;
constexpr double kGoalHeight = 2.44;
constexpr int kArcChords = 16;
// Unknowns of the correction: a linear part, a shift and a perspective part.
constexpr int kCorrectionTerms = 8;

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

// (x, y, z) of the pitch, z up, through the camera; false when behind it.
bool project_point(double x, double y, double z, double* u, double* v) {
  const CameraParametersRecord& c = CameraParameters;
  if (!(c.r7 * x + c.r8 * y - c.r9 * z + c.Tz > 1e-3)) return false;
  float fu, fv;
  project_world_to_image(static_cast<float>(x), static_cast<float>(y), static_cast<float>(-z), &fu, &fv);
  *u = fu;
  *v = fv;
  return std::isfinite(fu) && std::isfinite(fv);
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

double green_between(const uint8_t* picture, double u, double v) {
  const int x = static_cast<int>(std::floor(u)), y = static_cast<int>(std::floor(v));
  const double fx = u - x, fy = v - y;
  auto g = [&](int dx, int dy) { return static_cast<double>(picture[3 * ((y + dy) * kPictureWidth + x + dx) + 1]); };
  return (1 - fy) * ((1 - fx) * g(0, 0) + fx * g(1, 0)) + fy * ((1 - fx) * g(0, 1) + fx * g(1, 1));
}

// Where across the line, in pixels along (nx, ny), the nearest marking's
// centre lies; NaN when no ridge stands out within kCentreSearch.
double marking_centre(const uint8_t* picture, double u, double v, double nx, double ny) {
  double g[2 * kCentreReach + 1];
  for (int t = -kCentreReach; t <= kCentreReach; ++t) g[t + kCentreReach] = green_between(picture, u + t * nx, v + t * ny);
  auto at = [&](int t) { return g[t + kCentreReach]; };
  double response[2 * kCentreSearch + 3];
  for (int t = -kCentreSearch - 1; t <= kCentreSearch + 1; ++t) {
    response[t + kCentreSearch + 1] = at(t) - 0.5 * (at(t - kRidgeSide) + at(t + kRidgeSide));
  }
  double nearest = NAN;
  for (int t = -kCentreSearch; t <= kCentreSearch; ++t) {
    const double* here = &response[t + kCentreSearch + 1];
    const double r = here[0], before = here[-1], after = here[1];
    if (at(t) - std::max(at(t - kRidgeSide), at(t + kRidgeSide)) < kRidgeContrast) continue;
    if (r < before || r < after) continue;
    const double curvature = before - 2 * r + after;
    const double offset = t + (curvature < 0 ? std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0);
    if (!(std::fabs(offset) >= std::fabs(nearest))) nearest = offset;
  }
  return nearest;
}

// A marking centre found at offset along the normal (nx, ny) of a projected
// line at (u, v).
struct Centre {
  double u, v, nx, ny, offset;
};

// The correction of the picture that moves the camera's projection onto the
// markings, to first order: d(p) = A q + t - p (g . q), q the pixel p
// centred and scaled to about unit size. A centre says n . d(p) = offset.
struct Correction {
  double terms[kCorrectionTerms] = {};
  void shift(double u, double v, double* du, double* dv) const {
    const double qx = (u - kPrincipalX) / kPrincipalX, qy = (v - kPrincipalY) / kPrincipalX;
    const double g = terms[6] * qx + terms[7] * qy;
    *du = terms[0] * qx + terms[1] * qy + terms[4] - u * g;
    *dv = terms[2] * qx + terms[3] * qy + terms[5] - v * g;
  }
};

using CorrectionRow = std::array<double, kCorrectionTerms>;

CorrectionRow correction_row(const Centre& c) {
  const double qx = (c.u - kPrincipalX) / kPrincipalX, qy = (c.v - kPrincipalY) / kPrincipalX;
  const double along = c.nx * c.u + c.ny * c.v;
  return {c.nx * qx, c.nx * qy, c.ny * qx, c.ny * qy, c.nx, c.ny, -along * qx, -along * qy};
}

// Least squares, reweighted so that a stray centre (another marking, a
// player) counts less. False when the centres do not fix the correction.
bool fit_correction(const std::vector<Centre>& centres, Correction* fit) {
  std::vector<CorrectionRow> rows(centres.size());
  std::transform(centres.begin(), centres.end(), rows.begin(), correction_row);
  std::vector<double> weight(centres.size(), 1.0);
  for (int round = 0; round < kFitRounds; ++round) {
    GaussMatrix13 a = {};
    double b[kGaussStride] = {};
    for (size_t i = 0; i < rows.size(); ++i) {
      const CorrectionRow& row = rows[i];
      for (int j = 0; j < kCorrectionTerms; ++j) {
        const double wr = weight[i] * row[j];
        b[j] += wr * centres[i].offset;
        for (int k = j; k < kCorrectionTerms; ++k) a[kGaussStride * j + k] += wr * row[k];
      }
    }
    for (int j = 0; j < kCorrectionTerms; ++j) {
      for (int k = 0; k < j; ++k) a[kGaussStride * j + k] = a[kGaussStride * k + j];
    }
    if (gauss_solve(kCorrectionTerms, a, b) != 0) return false;
    std::copy(b, b + kCorrectionTerms, fit->terms);
    for (size_t i = 0; i < rows.size(); ++i) {
      double predicted = 0;
      for (int j = 0; j < kCorrectionTerms; ++j) predicted += rows[i][j] * fit->terms[j];
      const double r = std::fabs(centres[i].offset - predicted);
      weight[i] = r < kResidualScale ? 1.0 : kResidualScale / r;
    }
  }
  return true;
}

bool in_picture(double u, double v) { return u >= 0 && u < kPictureWidth && v >= 0 && v < kPictureHeight; }

// The largest shift the correction gives a ground landmark that the camera
// or the corrected camera puts inside the picture. The landmarks are those
// the finder commits, from the user's pitch dimensions.
double worst_landmark_shift(const Correction& fit) {
  const FieldModelRecord saved = FieldModel;
  build_field_model();
  Point3 landmarks[kLandmarkCount];
  std::copy(FieldModel.landmarks, FieldModel.landmarks + kLandmarkCount, landmarks);
  FieldModel = saved;
  double worst = 0;
  for (const Point3& l : landmarks) {
    double u, v, du, dv;
    if (l.z != 0 || !project_point(l.x, l.y, 0, &u, &v)) continue;
    fit.shift(u, v, &du, &dv);
    if (!in_picture(u, v) && !in_picture(u + du, v + dv)) continue;
    const double d = std::hypot(du, dv);
    if (!(d <= worst)) worst = std::isfinite(d) ? d : INFINITY;
  }
  return worst;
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

// A piece of a marking in the picture; line is the checked line it
// belongs to, or null for the other markings.
struct ImageSegment {
  double u1, v1, u2, v2;
  const ModelLine* line;
};

void add_segment(std::vector<ImageSegment>* out, Point3 a, Point3 b, const ModelLine* line) {
  ImageSegment s;
  s.line = line;
  if (project_point(a.x, a.y, a.z, &s.u1, &s.v1) && project_point(b.x, b.y, b.z, &s.u2, &s.v2)) out->push_back(s);
}

void add_arc(std::vector<ImageSegment>* out, double cx, double cy, double from, double to) {
  for (int i = 0; i < kArcChords; ++i) {
    const double t0 = from + (to - from) * i / kArcChords, t1 = from + (to - from) * (i + 1) / kArcChords;
    add_segment(out, {cx + kCircleRadius * std::cos(t0), cy + kCircleRadius * std::sin(t0), 0},
                {cx + kCircleRadius * std::cos(t1), cy + kCircleRadius * std::sin(t1), 0}, nullptr);
  }
}

// Every marking that meets a checked line, as the camera puts it in the
// picture: the checked lines, the penalty arc, the centre circle, the posts
// and the crossbar.
std::vector<ImageSegment> marking_segments(const std::vector<ModelLine>& lines) {
  std::vector<ImageSegment> out;
  for (const ModelLine& l : lines) add_segment(&out, {l.x1, l.y1, 0}, {l.x2, l.y2, 0}, &l);
  const double c = kPitchWidth / 2;
  const double arc_end = std::acos((kPenaltyDepth - kPenaltyMark) / kCircleRadius);
  add_arc(&out, kPenaltyMark, c, -arc_end, arc_end);
  add_arc(&out, kPitchLength / 2, c, 0, 2 * M_PI);
  for (double side : {-kGoalHalfWidth, kGoalHalfWidth}) {
    add_segment(&out, {0, c + side, 0}, {0, c + side, kGoalHeight}, nullptr);
  }
  add_segment(&out, {0, c - kGoalHalfWidth, kGoalHeight}, {0, c + kGoalHalfWidth, kGoalHeight}, nullptr);
  return out;
}

bool within_reach(double u, double v, const ImageSegment& s, double reach) {
  if (u < std::min(s.u1, s.u2) - reach || u > std::max(s.u1, s.u2) + reach || v < std::min(s.v1, s.v2) - reach ||
      v > std::max(s.v1, s.v2) + reach) {
    return false;
  }
  const double dx = s.u2 - s.u1, dy = s.v2 - s.v1, length2 = dx * dx + dy * dy;
  const double t = length2 > 0 ? std::clamp(((u - s.u1) * dx + (v - s.v1) * dy) / length2, 0.0, 1.0) : 0.0;
  return std::hypot(u - s.u1 - t * dx, v - s.v1 - t * dy) < reach;
}

// Where another marking comes within reach of the search across a line, the
// ridge found there may be that marking's: near a junction the centres lean
// towards the other line and hide the error they should show.
bool near_other_marking(double u, double v, const ModelLine& line, const std::vector<ImageSegment>& markings) {
  for (const ImageSegment& s : markings) {
    if (s.line != &line && within_reach(u, v, s, kCentreReach)) return true;
  }
  return false;
}

struct LineTally {
  int samples = 0, marked = 0;
  int centre_samples = 0, centred = 0;  // inside and clear of other markings, and with a centre
};

bool inside_by(double u, double v, int margin) {
  return u >= margin && u <= kPictureWidth - 1 - margin && v >= margin && v <= kPictureHeight - 1 - margin;
}

// Walks one model line and counts its pixels in the picture and those on a
// marking, and gathers the markings' centres; the direction across the
// line comes from the next step's pixel.
LineTally tally_line(const uint8_t* picture, const ModelLine& line, const std::vector<ImageSegment>& markings,
                     std::vector<Centre>* centres) {
  LineTally t;
  const double length = std::hypot(line.dx, line.dy);
  const double ux = line.dx / length, uy = line.dy / length;
  int last_x = -1, last_y = -1;
  double u = 0, v = 0;
  bool here = project_point(line.x1, line.y1, 0, &u, &v);
  for (double s = kSampleStep; s <= length + kSampleStep; s += kSampleStep) {
    double u2, v2;
    const bool next = project_point(line.x1 + s * ux, line.y1 + s * uy, 0, &u2, &v2);
    const int px = static_cast<int>(u + 0.5), py = static_cast<int>(v + 0.5);
    if (here && next && inside_by(u, v, kRidgeMargin) && (px != last_x || py != last_y)) {
      const double tx = u2 - u, ty = v2 - v, tl = std::sqrt(tx * tx + ty * ty);
      if (tl > 0) {
        const double nx = -ty / tl, ny = tx / tl;
        last_x = px;
        last_y = py;
        ++t.samples;
        if (on_marking(picture, u, v, nx, ny)) ++t.marked;
        if (inside_by(u, v, kCentreMargin) && t.samples % kCentreStride == 0 &&
            !near_other_marking(u, v, line, markings)) {
          ++t.centre_samples;
          const double offset = marking_centre(picture, u, v, nx, ny);
          if (std::isfinite(offset)) {
            ++t.centred;
            centres->push_back({u, v, nx, ny, offset});
          }
        }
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
  std::vector<Centre> centres;
  const std::vector<ImageSegment> markings = marking_segments(lines);
  for (const ModelLine& line : lines) {
    const LineTally t = tally_line(picture, line, markings, &centres);
    a.samples += t.samples;
    marked += t.marked;
    if (t.samples >= kMinLineSamples) {
      a.worst_line_share = std::min(a.worst_line_share, static_cast<double>(t.marked) / t.samples);
    }
    if (t.centre_samples >= kMinLineSamples / kCentreStride) {
      a.worst_line_centred = std::min(a.worst_line_centred, static_cast<double>(t.centred) / t.centre_samples);
    }
  }
  a.marked_share = a.samples > 0 ? static_cast<double>(marked) / a.samples : 0.0;
  Correction fit;
  a.landmark_shift = fit_correction(centres, &fit) ? worst_landmark_shift(fit) : INFINITY;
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
  const bool centred = a.worst_line_centred >= kMinCentredShareOfLine && a.landmark_shift <= kMaxLandmarkShift;
  return placed && consistent && marked && centred ? 1 : 0;
}
