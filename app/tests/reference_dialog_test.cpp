// Picking landmarks in the reference diagram.
#include "app/reference_dialog.h"
#include "app/tests/app_test_support.h"

namespace {

TEST_F(AppTest, NearestDiagramLandmark) {
  const Point2* d = FieldModel.diagram_positions;
  for (int i = 0; i < kLandmarkCount; ++i) {
    // The exact position picks that landmark unless an earlier one shares it.
    const int picked = nearest_diagram_landmark(d[i].x, d[i].y);
    EXPECT_TRUE(picked == i || (picked < i && d[picked].x == d[i].x && d[picked].y == d[i].y)) << i;
  }
  // Halfway between two positions that no other is as near to, the lower
  // index wins, whichever way round the loop meets them.
  auto squared = [&](double x, double y, int i) {
    return (x - d[i].x) * (x - d[i].x) + (y - d[i].y) * (y - d[i].y);
  };
  int ties = 0;
  for (int a = 0; a < kLandmarkCount; ++a)
    for (int b = a + 1; b < kLandmarkCount; ++b) {
      const double x = (d[a].x + d[b].x) / 2, y = (d[a].y + d[b].y) / 2;
      if (squared(x, y, a) != squared(x, y, b) || squared(x, y, a) == 0) continue;
      bool alone = true;
      for (int i = 0; i < kLandmarkCount; ++i)
        if (i != a && i != b && squared(x, y, i) <= squared(x, y, a)) alone = false;
      if (!alone) continue;
      ++ties;
      EXPECT_EQ(nearest_diagram_landmark(x, y), a) << a << " " << b;
    }
  EXPECT_GT(ties, 20);
}

TEST_F(AppTest, PickAndOk) {
  const Point2 p = FieldModel.diagram_positions[20];
  button_refpto_cb(refpoint_dialog, '1', 1, int(p.x), int(p.y), nullptr);  // a press does nothing
  EXPECT_EQ(show_diagram_marks, 0);
  button_refpto_cb(refpoint_dialog, '3', 0, int(p.x), int(p.y), nullptr);
  EXPECT_EQ(chosen_landmark, 20);
  EXPECT_EQ(show_diagram_marks, 1);
  set_pending_reference_image(4, 5);
  EXPECT_EQ(okrefpto_cb(nullptr), KUX_CLOSE);
  ASSERT_EQ(ref_count, 1);
  EXPECT_EQ(ref_world[0].x, FieldModel.landmarks[20].x);
  EXPECT_EQ(cancelarrefpto_cb(nullptr), KUX_CLOSE);
  EXPECT_EQ(ref_count, 1);
  EXPECT_EQ(redraw_refpto_cb(refpoint_canvas, 0, 0), KUX_DEFAULT);
  EXPECT_EQ(apptest::drawLog(), (std::vector<std::string>{"diagram", "diagram"}));
}

}  // namespace
