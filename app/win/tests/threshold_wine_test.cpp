// The "Laplacian of Gaussian" dialog on a broadcast frame: the DrawDib
// preview on screen equals scipy's preview (half brightness, white above the
// threshold) byte for byte after opening, a valuator drag, letters and an
// overflowing number typed beside "Ok", and "Find"; "Ok" keeps the working
// threshold and "Cancela" drops it.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/picture_input.h"
#include "app/threshold_text.h"
#include "dialogs_fixture.h"

namespace {

using namespace dlgtest;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

std::string workPath(const std::string& name) { return std::string(TELVANO_TEST_WORK_DIR) + "/" + name; }

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The element under `root` whose ACTION is `action`.
KuxElement* byAction(KuxElement* root, const char* action) {
  const char* own = KuxGetAttribute(root, "ACTION");
  if (own && std::string(own) == action) return root;
  for (KuxElement* c = KuxGetNextChild(root, nullptr); c; c = KuxGetNextChild(root, c))
    if (KuxElement* found = byAction(c, action)) return found;
  return nullptr;
}

void press(const char* action) { dlgprobe::clickCentre(wid(byAction(log_dialog, action))); }

std::string value(KuxElement* e) {
  const char* v = KuxGetAttribute(e, "VALUE");
  return v ? v : "";
}

class Threshold : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    LoadedPicture picture;
    std::string problem;
    ASSERT_TRUE(load_image_file(std::string(TELVANO_SHARED_DIR) + "/data/broadcast/frame01.jpg", &picture, &problem))
        << problem;
    install_picture(std::move(picture));
    image_loaded = 1;
    std::ofstream(workPath("picture.rgb"), std::ios::binary)
        .write(reinterpret_cast<const char*>(processing_image), kProcessingBytes);
    create_log_dialog();
  }

  // scipy's preview at the threshold against what the canvas shows.
  void expectPreview(int threshold, const std::string& png = "") {
    const std::string expected = workPath("expected.rgb");
    const std::string command = std::string(TELVANO_PYTHON) + " " + TELVANO_TEST_SOURCE_DIR +
                                "/threshold_preview.py " + workPath("picture.rgb") + " " +
                                std::to_string(threshold) + " " + expected + " " + workPath("range.txt");
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string want = readAll(expected);
    const std::vector<uint8_t> got = dlgprobe::grabClient(wid(log_canvas), png.empty() ? png : workPath(png));
    ASSERT_EQ(got.size(), size_t(kWidth) * kHeight * 3);
    ASSERT_EQ(want.size(), got.size());
    size_t differing = 0;
    for (size_t i = 0; i < got.size(); ++i) differing += uint8_t(want[i]) != got[i];
    EXPECT_EQ(differing, 0u) << "threshold " << threshold;
  }

  // The range scipy found, in grey levels.
  std::pair<double, double> scipyRange() {
    std::ifstream in(workPath("range.txt"));
    double least = 0, greatest = 0;
    in >> least >> greatest;
    return {least, greatest};
  }

};

TEST_F(Threshold, PreviewFollowsDragTypedValuesAndFindThenOkKeepsIt) {
  ASSERT_EQ(detection_parameters.log_threshold, 320);
  int dragged = 0;
  runScript(
      {
          {dialogShown("Laplacian of Gaussian"),
           [&] {
             EXPECT_EQ(value(log_value_text), "20");
             EXPECT_EQ(std::atof(value(log_valuator).c_str()), 20.0);
             expectPreview(320, "threshold_preview_20.png");
             dlgprobe::grabClient(wid(log_dialog), workPath("threshold_dialog.png"));
             // The range labels: the ends of scipy's range, widened by a half and truncated.
             auto [least, greatest] = scipyRange();
             EXPECT_EQ(std::string(KuxGetAttribute(log_min_label, "TITLE")), std::to_string(int(least - 0.5)));
             EXPECT_EQ(std::string(KuxGetAttribute(log_max_label, "TITLE")), std::to_string(int(greatest + 0.5)));
             EXPECT_EQ(std::atof(KuxGetAttribute(log_valuator, "MAX")), int(greatest + 0.5));
           }},
          // A drag step as the valuator reports it: its MOUSEMOVE_CB with the
          // value under the pointer. (Under the toolkit's Windows driver the
          // valuator is mapped without the resize that gives it its drawing
          // canvas, so it takes no real mouse input yet.)
          {dialogShown("Laplacian of Gaussian"),
           [] {
             const char* name = KuxGetAttribute(log_valuator, "MOUSEMOVE_CB");
             ASSERT_NE(name, nullptr);
             auto move = KuxCallbackAs<int (*)(KuxElement*, double)>(KuxGetFunction(name));
             ASSERT_NE(move, nullptr);
             EXPECT_EQ(move(log_valuator, 37.8), KUX_DEFAULT);
             KuxStoreAttribute(log_valuator, "VALUE", "37.8");
           }},
          {dialogShown("Laplacian of Gaussian"),
           [&] {
             dragged = int(std::atof(value(log_valuator).c_str()));
             EXPECT_NE(dragged, 20);
             EXPECT_EQ(value(log_value_text), std::to_string(dragged));
             EXPECT_EQ(working_threshold, 16 * dragged);
             expectPreview(16 * dragged, "threshold_preview_dragged.png");
             // Letters, then the "Ok" beside the text: threshold 0, every
             // positive response white.
             dlgprobe::setText(wid(log_value_text), "abc");
             press("ok_valor_cb");
           }},
          {dialogShown("Laplacian of Gaussian"),
           [this] {
             EXPECT_EQ(working_threshold, 0);
             expectPreview(0, "threshold_preview_0.png");
             // A number whose 16-fold overflows an int is clamped.
             dlgprobe::setText(wid(log_value_text), "99999999999");
             press("ok_valor_cb");
           }},
          {dialogShown("Laplacian of Gaussian"),
           [this] {
             EXPECT_EQ(working_threshold, INT_MAX - 15);
             EXPECT_EQ(std::atof(value(log_valuator).c_str()), double(kShownThresholdMax));
             expectPreview(INT_MAX - 15);
             press("find_valor_cb");
           }},
          {dialogShown("Laplacian of Gaussian"),
           [this] {
             const int found = std::atoi(value(log_value_text).c_str());
             EXPECT_GT(found, 0);
             EXPECT_EQ(std::atof(value(log_valuator).c_str()), found);
             EXPECT_EQ(working_threshold, 16 * found);
             expectPreview(16 * found, "threshold_preview_found.png");
             press("ok_laplac_param_cb");
           }},
      },
      [] { laplacparam_cb(nullptr); });
  EXPECT_FALSE(dlgprobe::isVisible(wid(log_dialog)));
  EXPECT_EQ(detection_parameters.log_threshold, working_threshold);
  EXPECT_GT(detection_parameters.log_threshold, 0);
}

TEST_F(Threshold, CancelaKeepsTheThresholdAndReopeningShowsIt) {
  detection_parameters.log_threshold = 400;  // shows as 25
  runScript(
      {
          {dialogShown("Laplacian of Gaussian"),
           [] {
             EXPECT_EQ(value(log_value_text), "25");
             dlgprobe::setText(wid(log_value_text), "7");
             press("ok_valor_cb");
           }},
          {dialogShown("Laplacian of Gaussian"),
           [] {
             EXPECT_EQ(working_threshold, 112);
             press("cancela_laplac_param_cb");
           }},
      },
      [] { laplacparam_cb(nullptr); });
  EXPECT_EQ(detection_parameters.log_threshold, 400);
  // Reopened: the kept threshold again, in the text and on the preview.
  runScript(
      {
          {dialogShown("Laplacian of Gaussian"),
           [this] {
             EXPECT_EQ(value(log_value_text), "25");
             EXPECT_EQ(working_threshold, 400);
             expectPreview(400);
             press("cancela_laplac_param_cb");
           }},
      },
      [] { laplacparam_cb(nullptr); });
  // Without a picture the command does nothing.
  image_loaded = 0;
  working_threshold = 1;
  EXPECT_EQ(laplacparam_cb(nullptr), KUX_DEFAULT);
  EXPECT_EQ(working_threshold, 1);
}

}  // namespace
