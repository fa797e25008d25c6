// Results file against native GLU's gluProject, the viewport's edges and
// the depth range; the snapshot read back by bmptopnm and PIL.
#include <GL/glu.h>

#include <cmath>
#include <random>
#include <set>
#include <sstream>

#include "app/file_access.h"
#include "app/results_file.h"
#include "app/tests/app_test_support.h"
#include "field/shell_view.h"

namespace {

using apptest::readFile;

// The three inputs of gluProject: column-major 4 × 4 projection and modelview, and the viewport as
// x, y, width, height.
struct View {
  double projection[16], modelview[16];
  int viewport[4];
};

// Projection entries are uniform in [-2, 2) and modelview entries in [-0.04, 0.04). Viewport
// origins fall in [-25, 24], widths in [100, 999] and heights in [100, 799].
View randomView(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-2, 2);
  View v;
  for (double& m : v.projection) m = u(rng);
  for (double& m : v.modelview) m = u(rng) / 50.0;
  v.viewport[0] = int(rng() % 50) - 25;
  v.viewport[1] = int(rng() % 50) - 25;
  v.viewport[2] = 100 + int(rng() % 900);
  v.viewport[3] = 100 + int(rng() % 700);
  return v;
}

// gluPerspective and gluLookAt, column-major, as the 3D window sets them up.
View perspectiveView(Point3 eye, Point3 target, double fovy, int width, int height) {
  View v{};
  // f is the cotangent of half fovy, since fovy·π/360 is half the angle in radians. For fovy 40, f
  // ≈ 1/tan 20° ≈ 2.747. Near is 1 and far is 2000.
  const double f = 1.0 / std::tan(fovy * M_PI / 360.0), n = 1.0, far = 2000.0;
  v.projection[0] = f * height / width;
  v.projection[5] = f;
  // These give z_ndc from eye depth: [10] = 2001/-1999 ≈ -1.001, [14] ≈ -2.001, and [11] = -1 puts
  // -z_eye into w.
  v.projection[10] = (far + n) / (n - far);
  v.projection[11] = -1.0;
  v.projection[14] = 2 * far * n / (n - far);
  double F[3] = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
  const double fl = std::sqrt(F[0] * F[0] + F[1] * F[1] + F[2] * F[2]);
  for (double& c : F) c /= fl;
  // The side vector is normalised by its length in the ground plane, since its z is 0.
  double s[3] = {F[1], -F[0], 0.0};  // F x (0, 0, 1)
  const double sl = std::hypot(s[0], s[1]);
  s[0] /= sl, s[1] /= sl;
  // up = s × F, completing a right-handed frame with s and -F.
  const double up[3] = {s[1] * F[2] - s[2] * F[1], s[2] * F[0] - s[0] * F[2], s[0] * F[1] - s[1] * F[0]};
  const double e[3] = {eye.x, eye.y, eye.z};
  // Column c of the rotation holds s[c], up[c] and -F[c], so in row terms the rows are s, up and
  // -F.
  for (int c = 0; c < 3; ++c) {
    v.modelview[4 * c + 0] = s[c];
    v.modelview[4 * c + 1] = up[c];
    v.modelview[4 * c + 2] = -F[c];
  }
  // The translation is -(row · eye) for s and up. The third row is -F, so its term is +(F · eye),
  // which explains the sign flip.
  for (int r = 0; r < 3; ++r) {
    const double* row = r == 0 ? s : r == 1 ? up : F;
    const double t = -(row[0] * e[0] + row[1] * e[1] + row[2] * e[2]);
    v.modelview[12 + r] = r == 2 ? -t : t;
  }
  v.modelview[15] = 1.0;
  v.viewport[2] = width, v.viewport[3] = height;
  return v;
}

// Builds the expected results text with native gluProject. It skips failed projections and keeps
// points with x in [viewport[0], viewport[2]), y in [viewport[1], viewport[3]) and depth in [0,
// 1]. Each kept point is six %20.16g fields, each followed by a blank.
std::string gluLines(const View& v) {
  std::string out;
  for (const Point3& p : FieldModel.landmarks) {
    double x, y, z;
    if (gluProject(p.x, p.y, p.z, v.modelview, v.projection, v.viewport, &x, &y, &z) != GL_TRUE) continue;
    if (x >= v.viewport[0] && x < v.viewport[2] && y >= v.viewport[1] && y < v.viewport[3] && z >= 0 && z <= 1)
      appendf(&out, "%20.16g %20.16g %20.16g %20.16g %20.16g %20.16g \n", p.x, p.y, p.z, x, y, z);
  }
  return out;
}

TEST_F(AppTest, ResultsEqualGluProject) {
  // The fixed seed makes all 200 random views repeat from run to run.
  std::mt19937_64 rng(11);
  int lines = 0;
  for (int round = 0; round < 200; ++round) {
    const View v = randomView(rng);
    for (const Point3& p : FieldModel.landmarks) {
      const double object[3] = {p.x, p.y, p.z};
      double ours[3], x, y, z;
      // project_point must fail exactly when gluProject fails, and where both succeed the results
      // must be bit-for-bit equal.
      const bool projected = project_point(object, v.modelview, v.projection, v.viewport, ours);
      ASSERT_EQ(projected, gluProject(p.x, p.y, p.z, v.modelview, v.projection, v.viewport, &x, &y, &z) == GL_TRUE);
      if (!projected) continue;
      EXPECT_EQ(ours[0], x);
      EXPECT_EQ(ours[1], y);
      EXPECT_EQ(ours[2], z);
    }
    const std::string text = format_res_text(v.projection, v.modelview, v.viewport);
    EXPECT_EQ(text, gluLines(v));
    lines += int(std::count(text.begin(), text.end(), '\n'));
  }
  // Over 50 lines in all ensures the text comparison covered points that were written, not only
  // empty texts.
  EXPECT_GT(lines, 50);
}

TEST_F(AppTest, ResultsKeepTheViewportsLowerEdgesOnly) {
  // The pitch mapped onto a 105 x 68 viewport: x = 0 lands on the left edge
  // (in), x = 105 on the right edge (out); the same for y.
  View v{};
  // x_ndc = 2x/105 - 1, so x = 0 maps to window 0 (inside) and x = 105 maps to window 105
  // (excluded). y works the same way over 68.
  v.projection[0] = 2.0 / 105, v.projection[5] = 2.0 / 68, v.projection[10] = 0.1;
  v.projection[12] = -1.0, v.projection[13] = -1.0, v.projection[15] = 1.0;
  for (int i = 0; i < 4; ++i) v.modelview[5 * i] = 1.0;
  v.viewport[2] = 105, v.viewport[3] = 68;
  const std::string text = format_res_text(v.projection, v.modelview, v.viewport);
  std::istringstream in(text);
  std::set<std::pair<double, double>> written;
  for (double r[6]; in >> r[0] >> r[1] >> r[2] >> r[3] >> r[4] >> r[5];) written.insert({r[0], r[1]});
  EXPECT_TRUE(written.count({0.0, 0.0}));    // landmark 0 at (0, 0)
  EXPECT_FALSE(written.count({105.0, 0.0}));  // landmark 6 at x = width
  EXPECT_FALSE(written.count({0.0, 68.0}));   // landmark 3 at y = height
  EXPECT_TRUE(written.count({1.0, 0.0}));
  // Every line is six fields of 20 characters, each with its blank.
  for (size_t start = 0; start < text.size(); start = text.find('\n', start) + 1)
    EXPECT_EQ(text.find('\n', start) - start, 126u);
}

TEST_F(AppTest, ResultsLeaveOutLandmarksBehindTheEye) {
  // Standing on the halfway line looking at the right goal: the left half
  // of the pitch is behind the eye, and some of it would project inside.
  const View v = perspectiveView({52.5, 34, 1.8}, {105, 34, 0}, 40, 640, 480);
  bool behindButInside = false;
  for (const Point3& p : FieldModel.landmarks) {
    double x, y, z;
    // The return value is ignored: this loop only proves that some point behind the eye lands
    // inside the viewport.
    gluProject(p.x, p.y, p.z, v.modelview, v.projection, v.viewport, &x, &y, &z);
    if (p.x < 52.5 && x >= 0 && x < 640 && y >= 0 && y < 480) behindButInside = true;
  }
  ASSERT_TRUE(behindButInside);
  const std::string text = format_res_text(v.projection, v.modelview, v.viewport);
  std::istringstream in(text);
  int count = 0;
  // Every written point must lie in front of the eye (x > 52.5) with depth at most 1.
  for (double r[6]; in >> r[0] >> r[1] >> r[2] >> r[3] >> r[4] >> r[5]; ++count) {
    EXPECT_GT(r[0], 52.5);
    EXPECT_LE(r[5], 1.0);
  }
  EXPECT_GT(count, 5);
}

TEST_F(AppTest, SaveResultsCommand) {
  const std::string path = apptest::freshFolder("results") + "/view.res";
  std::mt19937_64 rng(3);
  const View v = randomView(rng);
  // The command reads its matrices and viewport from this fixture answer.
  auto& answer = apptest::viewAnswer();
  std::copy(std::begin(v.projection), std::end(v.projection), answer.projection);
  std::copy(std::begin(v.modelview), std::end(v.modelview), answer.modelview);
  std::copy(std::begin(v.viewport), std::end(v.viewport), answer.viewport);
  // A cancelled dialog must leave res_file_name at "*.res" and write nothing.
  apptest::answerFileDialog(-1, "");
  save_result_cb(nullptr);
  EXPECT_EQ(res_file_name, "*.res");
  apptest::answerFileDialog(1, path);
  save_result_cb(nullptr);
  // Request 1 comes from the answered call; its third field "*.res" shows the name the command
  // passed in.
  EXPECT_EQ(apptest::fileDialogs().at(1), "Save Results|SAVE|*.res|*.res|Results Files|");
  EXPECT_EQ(res_file_name, path);
  EXPECT_EQ(readFile(path), gluLines(v));
  EXPECT_EQ(apptest::drawLog(), (std::vector<std::string>{"current:scene", "view"}));
}

TEST_F(AppTest, SnapshotReadsBackAsGiven) {
  const std::string folder = apptest::freshFolder("snapshot");
  const std::string path = folder + "/view.bmp";
  // 37 pixels × 3 bytes = 111 bytes a row, which the BMP pads to 112.
  drawn_width = 37, drawn_height = 23;  // rows padded in the file
  std::mt19937 rng(9);
  auto& pixels = apptest::scenePixels();
  pixels.resize(37 * 23 * 3);
  // Random bytes make any swapped channel or misplaced row show up.
  for (auto& p : pixels) p = uint8_t(rng());
  apptest::answerFileDialog(1, path);
  salva3D_cb(nullptr);
  EXPECT_EQ(apptest::fileDialogs().at(0), "Save Image|SAVE||*.bmp|Image Files - BMP|");
  EXPECT_TRUE(ktd::messageBoxes().empty());
  // PIL, bottom row first as given.
  ASSERT_EQ(apptest::runPython("pil_read.py", path + " " + folder + "/pil.raw"), 0);
  EXPECT_EQ(readFile(folder + "/pil.raw"), std::string(pixels.begin(), pixels.end()));
  // bmptopnm, top row first.
  ASSERT_EQ(apptest::run("bmptopnm " + path + " > " + folder + "/view.ppm 2>/dev/null"), 0);
  const std::string ppm = readFile(folder + "/view.ppm");
  const std::string header = "P6\n37 23\n255\n";
  ASSERT_EQ(ppm.substr(0, header.size()), header);
  std::string flipped;
  // bmptopnm writes the top row first, so the expected bytes are the buffer's 111-byte rows from
  // row 22 down to 0.
  for (int row = 22; row >= 0; --row) flipped.append(pixels.begin() + row * 111, pixels.begin() + row * 111 + 111);
  EXPECT_EQ(ppm.substr(header.size()), flipped);

  // A view that cannot be read, or no view at all: a message, the old file kept.
  const std::string before = readFile(path);
  // First an empty pixel buffer, then zero width. Each must fail with its own message, and the
  // earlier file stays as it was.
  pixels.clear();
  EXPECT_FALSE(save_view_bmp(path));
  drawn_width = 0;
  EXPECT_FALSE(save_view_bmp(path));
  EXPECT_EQ(ktd::messageBoxes().size(), 2u);
  EXPECT_EQ(readFile(path), before);
}

}  // namespace
