// The VRML writer: Coin reads every case (the texture aside), indices in
// range; the camera's orientation checked with numpy, singular, top and
// degenerate views included.
#include <cmath>
#include <random>

#include "app/file_access.h"
#include "app/tests/app_test_support.h"
#include "app/vrml_export.h"
#include "field/camera.h"
#include "field/shell_view.h"

namespace {

using apptest::readFile;

// Builds a full scene around the given camera. Team B points into the same array from its sixth
// entry with a count of 3, so it uses three of those positions. Ball and referee are present, and
// the landmarks come from FieldModel.
VrmlScene sceneWith(Point3 eye, Point3 target, Point3 up) {
  static const Point3 players[11] = {{10, 10, 0}, {20, 30, 0}, {30, 5, 0},  {40, 60, 0},
                                     {50, 34, 0}, {60, 1, 0},  {70, 67, 0}, {80, 40, 0},
                                     {90, 20, 0}, {95, 50, 0}, {104, 67, 0}};
  VrmlScene s{.team_a_count = 11,
              .team_a_shirt = {255, 0, 0},
              .team_a_positions = players,
              .team_b_count = 3,
              .team_b_shirt = {0, 0, 255},
              .team_b_positions = players + 5,
              .ball_present = 1,
              .ball_position = {52.5, 34, 0},
              .referee_present = 1,
              .referee_position = {40, 40, 0},
              .eye = eye,
              .target = target,
              .up = up,
              .height_angle = 0.5,
              .landmarks = FieldModel.landmarks};
  return s;
}

// One camera to test: a label for failure messages, plus the eye, target and up passed to the
// writer.
struct ViewCase {
  std::string label;
  Point3 eye, target, up;
};

std::vector<ViewCase> views() {
  std::vector<ViewCase> v = {
      {"top", {52.5, 34, 550}, {52.5, 34, 0}, {0, 1, 0}},
      {"along +y, level", {52.5, -40, 0}, {52.5, 34, 0}, {0, 0, 1}},
      {"along -x, level", {150, 34, 2}, {0, 34, 2}, {0, 0, 1}},
      {"level, turned", {-10, -20, 5}, {60, 50, 5}, {0, 0, 1}},
      {"half turn about z", {52.5, 34, 550}, {52.5, 34, 0}, {0, -1, 0}},
      {"from below, upside down", {52.5, 34, -50}, {52.5, 34.001, 0}, {0, -1, 0}},
      {"broadcast", {52.5, -45, 20}, {52.5, 34, 0}, {0, 0, 1}},
  };
  // Straight down and straight up, up along each axis of the ground with a
  // tiny twist either way: rotations at or near a half turn.
  const Point3 axes[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  // Covers every combination of looking straight down or up, an up along each ground axis, a twist
  // either way, and twists from 1e-8 growing by a factor of sqrt(10) up to 1e-3 (eleven steps).
  // That makes 2 x 4 x 2 x 11 = 176 views whose up is turned slightly about z.
  for (double height : {10.0, -10.0})
    for (const Point3& a : axes)
      for (double sign : {1.0, -1.0})
        for (double twist = 1e-8; twist < 1.5e-3; twist *= std::sqrt(10.0))
          v.push_back({format("height %g up %g %g twist %g", height, a.x, a.y, sign * twist),
                       {52.5, 34, height}, {52.5, 34, 0},
                       {a.x - sign * twist * a.y, a.y + sign * twist * a.x, 0}});
  // The fixed seed keeps the 40 random views the same on every run; a separate draw below -0.8
  // flips the up to -z, so some of these views are upside down.
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 40; ++i)
    v.push_back({"random " + std::to_string(i),
                 {52.5 + 80 * u(rng), 34 + 80 * u(rng), 60 * u(rng)},
                 {52.5 + 50 * u(rng), 34 + 30 * u(rng), 2 * u(rng)},
                 {0.3 * u(rng), 0.3 * u(rng), u(rng) > -0.8 ? 1.0 : -1.0}});
  return v;
}

TEST_F(AppTest, OrientationTurnsTheCameraOntoTheView) {
  const std::string folder = apptest::freshFolder("vrml_views");
  std::string cases;
  for (const ViewCase& c : views()) {
    // Each name comes from the length of the case list so far, which grows with every appended
    // line, so no two files share a name.
    const std::string path = folder + "/" + std::to_string(cases.size()) + ".wrl";
    ASSERT_TRUE(write_vrml_file(path, sceneWith(c.eye, c.target, c.up))) << c.label;
    // Each line holds the file, then eye, target and up at 17 significant digits, so the script
    // reads back exactly the doubles that were written.
    appendf(&cases, "%s %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", path.c_str(), c.eye.x,
            c.eye.y, c.eye.z, c.target.x, c.target.y, c.target.z, c.up.x, c.up.y, c.up.z);
  }
  apptest::writeFile(folder + "/cases.txt", cases);
  // The script vrml_orientation.py reads cases.txt and must exit with 0.
  EXPECT_EQ(apptest::runPython("vrml_orientation.py", folder + "/cases.txt"), 0);

  // For the top view with up +y, the expected orientation is the identity: axis z and angle 0,
  // compared exactly.
  const VrmlOrientation top = vrml_orientation({52.5, 34, 550}, {52.5, 34, 0}, {0, 1, 0});
  EXPECT_EQ(top.z, 1.0);
  EXPECT_EQ(top.angle, 0.0);
  // No direction at all: no rotation rather than NaN.
  for (const ViewCase& c : {ViewCase{"zero view", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                            ViewCase{"up along the view", {0, 0, 10}, {0, 0, 0}, {0, 0, 1}}}) {
    // Neither view gives a usable direction: one has no view at all, and the other has its up
    // along the view. Both must come out as angle 0 about z.
    const VrmlOrientation o = vrml_orientation(c.eye, c.target, c.up);
    EXPECT_EQ(o.z, 1.0) << c.label;
    EXPECT_EQ(o.angle, 0.0) << c.label;
  }
}

// Coin, reading the files, turns its camera onto every view: straight up
// and down with tiny twists included.
TEST_F(AppTest, CoinSeesTheCameraLookAlongTheView) {
  const std::string folder = apptest::freshFolder("vrml_coin_views");
  const std::vector<ViewCase> cases = views();
  std::string files;
  for (size_t i = 0; i < cases.size(); ++i) {
    const ViewCase& c = cases[i];
    const std::string path = folder + "/" + std::to_string(i) + ".wrl";
    ASSERT_TRUE(write_vrml_file(path, sceneWith(c.eye, c.target, c.up))) << c.label;
    files += " " + path;
  }
  const std::string log = folder + "/cameras.txt";
  // Runs the Coin camera tool named by TELVANO_COIN_CAMERA once on all files, with leak reports
  // off, and writes its output to cameras.txt; the tool must exit with 0.
  ASSERT_EQ(apptest::run("ASAN_OPTIONS=detect_leaks=0 " + std::string(TELVANO_COIN_CAMERA) + files + " > " + log),
            0);
  std::istringstream lines(readFile(log));
  int wrong = 0;
  for (const ViewCase& c : cases) {
    double seen[6] = {};
    // Reads six numbers per file, in the order the files were passed; they are compared below with
    // the view direction followed by the up.
    for (double& value : seen) lines >> value;
    ASSERT_TRUE(lines) << c.label;
    // The expected directions: the view, and the up made square to it.
    const Point3 d = {c.target.x - c.eye.x, c.target.y - c.eye.y, c.target.z - c.eye.z};
    const double dn = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Removes the part of up that lies along the view, (up·d)/|d|², leaving the part square to it.
    // For the broadcast case, d = (0, 79, -20) and |d|² = 6641, so along = -20/6641 and u = (0,
    // 1580/6641, 6241/6641).
    const double along = (c.up.x * d.x + c.up.y * d.y + c.up.z * d.z) / (dn * dn);
    const Point3 u = {c.up.x - along * d.x, c.up.y - along * d.y, c.up.z - along * d.z};
    const double un = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    const double expected[6] = {d.x / dn, d.y / dn, d.z / dn, u.x / un, u.y / un, u.z / un};
    double worst = 0;
    for (int k = 0; k < 6; ++k) worst = std::max(worst, std::abs(seen[k] - expected[k]));
    // A case is wrong if any of its six unit components is off by more than 1e-5; each such case
    // is reported with its label, and all of them are counted.
    if (worst > 1e-5) {
      ++wrong;
      ADD_FAILURE() << c.label << ": off by " << worst;
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << cases.size();
}

TEST_F(AppTest, WithoutACameraTheTopViewIsWritten) {
  const std::string path = apptest::freshFolder("vrml_top") + "/scene.wrl";
  const uint8_t red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
  ASSERT_TRUE(save_vrml(path, red, blue));
  const std::string text = readFile(path);
  // Without a scene, the writer uses a camera above the centre spot looking straight down with the
  // identity orientation; the search matches that block's exact text.
  EXPECT_NE(text.find(" DEF Camera1 PerspectiveCamera {\n   position 52.5 34 550\n   orientation  0  0  1  0\n"
                      "   focalDistance 50\n   heightAngle 0.785398\n }\n"),
            std::string::npos);
  EXPECT_NE(text.find("     diffuseColor [1 0 0]\n"), std::string::npos);
  EXPECT_NE(text.find("     diffuseColor [0 0 1]\n"), std::string::npos);
  // No object points: the camera follows the ground at once.
  EXPECT_NE(text.find("]\n   }\n }\n\n\n DEF Camera1"), std::string::npos);
}

TEST_F(AppTest, CoinReadsEveryCase) {
  const std::string folder = apptest::freshFolder("vrml_coin");
  struct {
    const char* name;
    VrmlScene scene;
  } const kCases[] = {
      {"full", sceneWith({52.5, -45, 20}, {52.5, 34, 0}, {0, 0, 1})},
      {"empty", VrmlScene{.ball_position = {}, .referee_position = {}, .eye = {52.5, 34, 550},
                          .target = {52.5, 34, 0}, .up = {0, 1, 0}, .height_angle = 0.785398,
                          .landmarks = FieldModel.landmarks}},
      {"level", sceneWith({52.5, -40, 0}, {52.5, 34, 0}, {0, 0, 1})},
  };
  // Each case is written and checked by the Coin tool named by TELVANO_COIN_CHECK, which must exit
  // with 0; its output and errors both go to the log read below.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "/" + c.name + ".wrl";
    ASSERT_TRUE(write_vrml_file(path, c.scene));
    const std::string log = folder + "/" + c.name + ".log";
    // Coin keeps its scene database to the end: no leak report for the oracle.
    EXPECT_EQ(apptest::run("ASAN_OPTIONS=detect_leaks=0 " + std::string(TELVANO_COIN_CHECK) + " " + path + " > " +
                           log + " 2>&1"),
              0);
    std::istringstream lines(readFile(log));
    bool counted = false;
    for (std::string line; std::getline(lines, line);) {
      if (line == "shapes 5") {
        counted = true;  // the pitch lines, three arcs, the ground
      } else if (line.find("'gramado.bmp'") == std::string::npos) {
        ADD_FAILURE() << line;  // Coin has no BMP reader: only the texture may fail
      }
    }
    // If the shape count never appeared, the whole log is printed.
    EXPECT_TRUE(counted) << readFile(log);
  }
}

TEST_F(AppTest, SaveVrmlCommand) {
  const std::string path = apptest::freshFolder("vrml_command") + "/cmd.wrl";
  // The first dialog is answered with -1, a cancel, so that call must write nothing; the second
  // answers with the path.
  apptest::answerFileDialog(-1, "");
  save_vrml_cb(nullptr);
  apptest::answerFileDialog(1, path);
  save_vrml_cb(nullptr);
  // Index 1 is the second dialog's description.
  EXPECT_EQ(apptest::fileDialogs().at(1), "Save VRML|SAVE||*.wrl|VRML Files - WRL|");
  EXPECT_EQ(readFile(path).substr(0, 17), "#VRML V1.0 ascii\n");
  // The draw log must hold one entry per call, including the cancelled one.
  EXPECT_EQ(apptest::drawLog(), (std::vector<std::string>{"current:scene", "current:scene"}));
}

}  // namespace
