// The reference diagram on screen: real clicks at every landmark's diagram
// position pick it and put its red cross where a perspective computed here
// puts the landmark; ties go to the lower index; crossbar landmarks show
// behind the goal lines; reference points get yellow crosses. Every drawing
// leaves no OpenGL error.
#include <cmath>
#include <numbers>

#include "app/reference_dialog.h"
#include "dialogs_fixture.h"

namespace {

using namespace dlgtest;

constexpr int kWidth = 560;
constexpr int kHeight = 350;

std::vector<unsigned>& glErrors() {
  static std::vector<unsigned> errors;
  return errors;
}

void checkedDiagram() {
  redraw_reference_diagram();
  glErrors().push_back(dlgprobe::glError());
  drawLog().push_back("diagram");
}

// Canvas pixel (x right, y down) at which the pitch point appears: the
// viewing pyramid of 8.91316 degrees from 450 m above the pitch centre.
struct Pixel {
  double x, y;
};
Pixel expectedPixel(double x, double y) {
  const double halfHeight = 450.0 * std::tan(8.91316 / 2 * std::numbers::pi / 180);
  const double perMetre = (kHeight / 2.0) / halfHeight;
  // Pixel (i, j) covers window coordinates i..i+1: its centre is half a pixel in.
  return {kWidth / 2.0 + (x - 52.5) * perMetre - 0.5, kHeight / 2.0 - (y - 34.0) * perMetre - 0.5};
}

// Where the cross of a landmark is drawn: crossbars behind the goal lines.
Pixel markPixel(const Point3& p) {
  const double x = p.z == 2.44 ? (p.x == 0 ? -2.0 : 107.0) : p.x;
  return expectedPixel(x, p.y);
}

struct Blob {
  int count = 0;
  double x = 0, y = 0;
};

// Centroid of the pixels of a colour class in a box around a pixel of the
// canvas picture.
template <typename Match>
Blob blobAround(const std::vector<uint8_t>& rgb, Pixel centre, int half, Match match) {
  Blob b;
  if (rgb.size() != size_t(kWidth) * kHeight * 3) return b;
  const int cx = int(std::lround(centre.x)), cy = int(std::lround(centre.y));
  for (int y = std::max(0, cy - half); y <= std::min(kHeight - 1, cy + half); ++y)
    for (int x = std::max(0, cx - half); x <= std::min(kWidth - 1, cx + half); ++x) {
      if (!match(&rgb[3 * size_t(y * kWidth + x)])) continue;
      ++b.count;
      b.x += x;
      b.y += y;
    }
  if (b.count) b.x /= b.count, b.y /= b.count;
  return b;
}

bool red(const uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }
bool yellow(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] < 60; }

class Diagram : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    AppDrawing drawing{};
    drawing.redraw_reference_diagram = checkedDiagram;
    app_set_drawing(&drawing);
    glErrors().clear();
    create_reference_dialog();
    ASSERT_EQ(KuxShow(refpoint_dialog), 0);
    settle("the reference dialog shown");
    canvas = wid(refpoint_canvas);
    ASSERT_NE(canvas, nullptr);
    dlgprobe::Point size = dlgprobe::clientSize(canvas);
    ASSERT_EQ(size.x, kWidth);
    ASSERT_EQ(size.y, kHeight);
  }
  void TearDown() override {
    for (unsigned e : glErrors()) EXPECT_EQ(e, 0u);
    DialogsTest::TearDown();
  }
  // A real click (press and release) at the canvas pixel, handled.
  void clickAt(int x, int y) {
    dlgprobe::click(canvas, x, y);
    settle("the click handled");
  }
  // What the canvas shows.
  std::vector<uint8_t> shown(const std::string& png = "") {
    std::vector<uint8_t> rgb =
        dlgprobe::grabClient(canvas, png.empty() ? png : std::string(TELVANO_TEST_WORK_DIR) + "/" + png);
    EXPECT_FALSE(rgb.empty());
    return rgb;
  }
  void* canvas = nullptr;
};

TEST_F(Diagram, ClickAtEachDiagramPositionMarksThatLandmark) {
  EXPECT_FALSE(drawLog().empty());  // the first paint drew it
  // Without a pick the diagram holds no red.
  EXPECT_EQ(blobAround(shown(), {kWidth / 2.0, kHeight / 2.0}, 180, red).count, 0);
  Pixel where[kLandmarkCount];
  for (int i = 0; i < kLandmarkCount; ++i) where[i] = markPixel(FieldModel.landmarks[i]);
  double worst = 0;
  for (int i = 0; i < kLandmarkCount; ++i) {
    const Point2 d = FieldModel.diagram_positions[i];
    const size_t draws = drawLog().size();
    clickAt(int(d.x), int(d.y));
    ASSERT_EQ(chosen_landmark, i);
    EXPECT_EQ(show_diagram_marks, 1);
    EXPECT_GT(drawLog().size(), draws);
    // The red cross is centred on the landmark, nearer to it than to any other.
    Blob b = blobAround(shown(i == 24 ? "diagram_pick_24.png" : ""), where[i], 7, red);
    ASSERT_GT(b.count, 8) << "landmark " << i;
    const double off = std::hypot(b.x - where[i].x, b.y - where[i].y);
    worst = std::max(worst, off);
    EXPECT_LT(off, 1.5) << "landmark " << i;
    for (int j = 0; j < kLandmarkCount; ++j) {
      if (j != i) {
        EXPECT_LT(off, std::hypot(b.x - where[j].x, b.y - where[j].y)) << i << " vs " << j;
      }
    }
  }
  RecordProperty("worst_red_cross_offset_px", std::to_string(worst));
}

TEST_F(Diagram, HalfwayPicksTheLowerIndexAndCrossbarsShowBehindTheGoals) {
  // (13, 192) is 5 pixels from landmark 23 (18, 192) and from 24 (8, 192).
  ASSERT_EQ(FieldModel.diagram_positions[23].x, 18);
  ASSERT_EQ(FieldModel.diagram_positions[24].x, 8);
  clickAt(13, 192);
  EXPECT_EQ(chosen_landmark, 23);
  Blob b = blobAround(shown(), markPixel(FieldModel.landmarks[23]), 7, red);
  EXPECT_NEAR(b.x, expectedPixel(0.0, 0).x, 1.0);

  // The crossbar ends: left goal drawn at x = -2.0, right goal at 107.0.
  struct Crossbar {
    int landmark;
    double drawnX;
  } crossbars[] = {{24, -2.0}, {25, -2.0}, {44, 107.0}, {45, 107.0}};
  for (const Crossbar& c : crossbars) {
    const Point3 p = FieldModel.landmarks[c.landmark];
    ASSERT_EQ(p.z, 2.44);
    const Point2 d = FieldModel.diagram_positions[c.landmark];
    clickAt(int(d.x), int(d.y));
    ASSERT_EQ(chosen_landmark, c.landmark);
    const Pixel expected = expectedPixel(c.drawnX, p.y);
    Blob mark = blobAround(shown(), expected, 7, red);
    ASSERT_GT(mark.count, 8);
    EXPECT_NEAR(mark.x, expected.x, 1.0) << c.landmark;
    EXPECT_NEAR(mark.y, expected.y, 1.0) << c.landmark;
  }
}

TEST_F(Diagram, ReferencePointsGetYellowCrossesAtTheirOwnCoordinates) {
  // A pitch of 100 x 64 m: the diagram stays 105 x 68, the marks sit at the
  // points' own coordinates.
  FieldModel.field_width = 100.0;
  FieldModel.field_length = 64.0;
  build_field_model();
  for (int landmark : {0, 20, 29, 45}) add_reference_point(landmark);
  const Point2 d = FieldModel.diagram_positions[9];
  clickAt(int(d.x), int(d.y));
  ASSERT_EQ(chosen_landmark, 9);
  const std::vector<uint8_t> rgb = shown("diagram_marks.png");
  for (int i = 0; i < ref_count; ++i) {
    const Pixel expected = markPixel(ref_world[i]);
    Blob b = blobAround(rgb, expected, 6, yellow);
    ASSERT_GT(b.count, 8) << i;
    EXPECT_NEAR(b.x, expected.x, 1.0) << i;
    EXPECT_NEAR(b.y, expected.y, 1.0) << i;
  }
  // The red cross of landmark 9 is at (100, 64), not at the diagram's corner.
  Blob b = blobAround(rgb, expectedPixel(100, 64), 6, red);
  ASSERT_GT(b.count, 8);
  EXPECT_NEAR(b.x, expectedPixel(100, 64).x, 1.0);
  // The pitch is still drawn 105 x 68: its clear colour outside, the grass
  // inside, a white touch line at 105.
  Blob outside = blobAround(rgb, {3, 3}, 2, [](const uint8_t* p) {
    return p[0] == 0 && p[1] == 230 && p[2] == 26;
  });
  EXPECT_EQ(outside.count, 25);
  Blob grass = blobAround(rgb, expectedPixel(30, 20), 2, [](const uint8_t* p) {
    return p[0] == 0 && p[1] == 153 && p[2] == 0;
  });
  EXPECT_EQ(grass.count, 25);
  Blob line = blobAround(rgb, expectedPixel(105, 20), 2, [](const uint8_t* p) {
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  });
  EXPECT_GT(line.count, 0);
  // The dialog around it: "Ok" and "Cancel" under the canvas.
  void* dialog = wid(refpoint_dialog);
  EXPECT_FALSE(dlgprobe::grabClient(dialog, std::string(TELVANO_TEST_WORK_DIR) + "/diagram_dialog.png").empty());
  EXPECT_TRUE(dlgprobe::isVisible(dlgprobe::button(dialog, "Ok")));
  EXPECT_TRUE(dlgprobe::isVisible(dlgprobe::button(dialog, "Cancel")));
}

}  // namespace

namespace {

// The dialog as a mode-1 click pops it up: its buttons and close box reach
// the core's callbacks.
TEST_F(Diagram, OkAddsThePickedLandmarkCancelAndTheCloseBoxAddNothing) {
  constexpr char kTitle[] = "Field Reference Points";
  void* dialog = wid(refpoint_dialog);
  auto popup = [] { KuxPopup(refpoint_dialog, KUX_CENTER, KUX_CENTER); };
  const Point2 d = FieldModel.diagram_positions[20];
  runScript({{dialogShown(kTitle), [&] { dlgprobe::click(canvas, int(d.x), int(d.y)); }},
             {dialogShown(kTitle), [&] { dlgprobe::clickCentre(dlgprobe::button(dialog, "Ok")); }}},
            popup);
  ASSERT_EQ(ref_count, 1);
  EXPECT_EQ(ref_world[0].x, FieldModel.landmarks[20].x);
  EXPECT_EQ(ref_world[0].y, FieldModel.landmarks[20].y);
  EXPECT_FALSE(dlgprobe::isVisible(dialog));

  runScript({{dialogShown(kTitle), [&] { dlgprobe::clickCentre(dlgprobe::button(dialog, "Cancel")); }}}, popup);
  EXPECT_EQ(ref_count, 1);
  runScript({{dialogShown(kTitle), [&] { dlgprobe::close(dialog); }}}, popup);
  EXPECT_EQ(ref_count, 1);
  EXPECT_FALSE(dlgprobe::isVisible(dialog));
  // The pick is kept between openings.
  EXPECT_EQ(chosen_landmark, 20);
}

}  // namespace
