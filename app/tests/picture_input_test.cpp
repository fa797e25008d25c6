// Picture input: pictures written by ImageMagick load as PIL reads them,
// bottom row first; unreadable pictures change nothing; default names.
#include <random>

#include "app/file_access.h"
#include "app/picture_input.h"
#include "app/tests/app_test_support.h"
#include "field/camera.h"
#include "field/shell_view.h"

namespace {

using apptest::readFile;

// A width x height PPM of random colours with smooth areas (so JPEG keeps them).
std::string randomPpm(int width, int height, unsigned seed) {
  // Each byte is a ramp in x and y plus 0 to 3 of noise, masked to 0..255. Neighbouring pixels
  // stay close, which keeps JPEG losses small. For example, pixel (1, 0) channel 0 is 7 plus the
  // noise.
  std::mt19937 rng(seed);
  std::string ppm = format("P6\n%d %d\n255\n", width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) ppm += char((x * 7 + y * 3 * (c + 1) + (rng() % 4)) & 0xff);
  return ppm;
}

TEST_F(AppTest, PicturesLoadAsPilReadsThem) {
  const std::string folder = apptest::freshFolder("pictures");
  apptest::writeFile(folder + "/source.ppm", randomPpm(37, 23, 5));
  struct {
    const char* file;
    int tolerance;
  } const kCases[] = {{"a.bmp", 0}, {"a.gif", 0}, {"a.jpg", 1}};
  // BMP and GIF must match PIL exactly; JPEG is allowed one level of difference.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string picture = folder + "/" + c.file;
    ASSERT_EQ(apptest::run("convert " + folder + "/source.ppm " + picture), 0);
    ASSERT_EQ(apptest::runPython("pil_read.py", picture + " " + picture + ".raw"), 0);
    const std::string expected = readFile(picture + ".raw");
    LoadedPicture loaded;
    std::string problem;
    ASSERT_TRUE(load_image_file(picture, &loaded, &problem)) << problem;
    EXPECT_EQ(loaded.width, 37);
    EXPECT_EQ(loaded.height, 23);
    // The sizes are checked first so the loop below never reads past either buffer.
    ASSERT_EQ(loaded.display.size(), expected.size());
    int worst = 0;
    for (size_t i = 0; i < expected.size(); ++i)
      worst = std::max(worst, std::abs(int(loaded.display[i]) - int(uint8_t(expected[i]))));
    EXPECT_LE(worst, c.tolerance);
    // The resampling maps corner to corner.
    ASSERT_EQ(loaded.processing.size(), size_t(kProcessingBytes));
    // The first and last pixels of the processing picture equal the first and last pixels of the
    // display picture.
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_EQ(loaded.processing[ch], loaded.display[ch]);
      EXPECT_EQ(loaded.processing[kProcessingBytes - 3 + ch], loaded.display[loaded.display.size() - 3 + ch]);
    }
  }
}

TEST_F(AppTest, CapturedFrameGivesTheProcessingPictureOfTheFile) {
  const std::string path = apptest::freshFolder("captured") + "/frame.ppm";
  // 203 x 151 is an odd size, so the resampling cannot land on whole steps.
  apptest::writeFile(path, randomPpm(203, 151, 8));
  LoadedPicture loaded;
  std::string problem;
  ASSERT_TRUE(load_image_file(path, &loaded, &problem)) << problem;
  std::vector<uint8_t> processing(kProcessingBytes);
  load_captured_frame(loaded.display.data(), loaded.width, loaded.height, processing.data());
  EXPECT_EQ(processing, loaded.processing);
}

TEST_F(AppTest, LoadImageMakesThePictureCurrent) {
  const std::string folder = apptest::freshFolder("load");
  ASSERT_EQ(apptest::run("convert -size 800x600 gradient:red-blue " + folder + "/match.bmp"), 0);
  // State from a previous picture, which loading must clear.
  ref_count = 3;
  ObjectPoints.team_a_count = 2;
  camera_matrix[0] = 1.0;  // the previous picture's camera
  scene_ready = show_field_lines = 1;
  // A drive "Z:" path with backslashes is given. host_file_name maps it back to the host path (see
  // kHost), while image_path keeps the dialog's form.
  std::string windowsName = "Z:" + folder + "/match.bmp";
  for (char& ch : windowsName) ch = ch == '/' ? '\\' : ch;
  apptest::answerFileDialog(0, windowsName);
  load_imag_cb(nullptr);
  EXPECT_TRUE(ktd::messageBoxes().empty());
  EXPECT_EQ(apptest::fileDialogs().at(0), "Load Image|OPEN||||Image Files|*.gif;*.jpg;*.bmp");
  EXPECT_EQ(image_path, windowsName);  // kept as the dialog gave it
  EXPECT_EQ(image_width, 800);
  EXPECT_EQ(image_height, 600);
  EXPECT_EQ(drawn_width, 800);
  EXPECT_EQ(display_image.size(), 800u * 600 * 3);
  EXPECT_STREQ(KuxGetAttribute(main_canvas, "RASTERSIZE"), "800x600");
  EXPECT_STREQ(KuxGetAttribute(main_dialog, "TITLE"), "Telvano (Telvano) - match.cen");
  EXPECT_EQ(ref_file_name, "match.ref");
  EXPECT_EQ(vrml_file_name, "match.wrl");
  EXPECT_EQ(ref_count, 0);
  EXPECT_EQ(ObjectPoints.team_a_count, 0);
  EXPECT_FALSE(camera_known());
  EXPECT_EQ(image_loaded, 1);
  EXPECT_EQ(scene_ready, 0);
  EXPECT_EQ(show_field_lines, 0);
  EXPECT_STREQ(KuxGetAttribute(find_refpoints_item, "ACTIVE"), "ON");
  EXPECT_EQ(apptest::drawLog(), (std::vector<std::string>{"main_view", "main_view", "main_view"}));
}

TEST_F(AppTest, UnreadablePicturesChangeNothing) {
  const std::string folder = apptest::freshFolder("bad_pictures");
  ASSERT_EQ(apptest::run("convert -size 64x48 gradient: " + folder + "/good.bmp"), 0);
  ASSERT_EQ(apptest::run("convert -size 64x48 gradient: " + folder + "/good.gif"), 0);
  // Noise, so that half of the file ends in the middle of the scan.
  ASSERT_EQ(apptest::run("convert -size 64x48 xc: +noise Random " + folder + "/good.jpg"), 0);
  const std::string bmp = readFile(folder + "/good.bmp"), gif = readFile(folder + "/good.gif"),
                    jpg = readFile(folder + "/good.jpg");
  // A BMP header claiming 100000 x 100000 pixels.
  std::string huge = bmp.substr(0, 54);
  for (int at : {18, 22}) {
    const uint32_t side = 100000;
    memcpy(&huge[size_t(at)], &side, 4);
  }
  const struct {
    const char* name;
    std::string bytes;
    bool exists;
  } kCases[] = {
      {"missing.bmp", "", false},
      {"empty.bmp", "", true},
      {"text.bmp", "this is not a picture\n", true},
      {"truncated.bmp", bmp.substr(0, bmp.size() / 2), true},
      {"header_only.bmp", bmp.substr(0, 54), true},
      {"truncated.gif", gif.substr(0, gif.size() / 2), true},
      {"truncated.jpg", jpg.substr(0, jpg.size() / 2), true},
      {"huge.bmp", huge, true},
  };
  // A picture is loaded: the failed loads must keep it.
  apptest::answerFileDialog(0, folder + "/good.bmp");
  // A good picture is loaded first, so each failure below must leave it in place.
  load_imag_cb(nullptr);
  ref_count = 1;
  camera_matrix[3] = 2.0;
  ASSERT_EQ(image_width, 64);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "/" + c.name;
    // "missing.bmp" is never written.
    if (c.exists) apptest::writeFile(path, c.bytes);
    const std::string before = apptest::stateDigest();
    ktd::messageBoxes().clear();
    apptest::answerFileDialog(0, path);
    load_imag_cb(nullptr);
    ASSERT_EQ(ktd::messageBoxes().size(), 1u);
    // The message names the failing file, and the digest must not move.
    EXPECT_NE(ktd::messageBoxes()[0].text.find(path), std::string::npos) << ktd::messageBoxes()[0].text;
    EXPECT_EQ(apptest::stateDigest(), before);
  }
}

TEST_F(AppTest, DefaultNamesAndHostNames) {
  const struct {
    const char* path;
    const char* scene;
    const char* results;
  } kNames[] = {
      {"D:\\games\\cup.final.jpg", "cup.final.cen", "cup.final.res"},
      {"D:/games/final", "final.cen", "final.res"},
      {"E:\\pics\\match.jpg", "match.cen", "match.res"},
      {"plain", "plain.cen", "plain.res"},
      {"/tmp/dir.with.dots/x", "x.cen", "x.res"},
  };
  // Names keep the last path component and drop only its last extension. Dots in folder names, as
  // in "/tmp/dir.with.dots/x", do not count.
  for (const auto& n : kNames) {
    ASSERT_TRUE(derive_file_names(n.path));
    EXPECT_EQ(scene_file_name, n.scene);
    EXPECT_EQ(res_file_name, n.results);
  }
  // A base name that would not fit with its extension is refused, not cut.
  EXPECT_FALSE(derive_file_names("D:\\" + std::string(510, 'a')));
  EXPECT_EQ(ktd::messageBoxes().size(), 1u);
  EXPECT_EQ(scene_file_name, "x.cen");

  const struct {
    const char* given;
    const char* host;
  } kHost[] = {
      {"Z:\\tmp\\My Pictures\\a.jpg", "/tmp/My Pictures/a.jpg"},
      {"z:/tmp/a.jpg", "/tmp/a.jpg"},
      {"Z:", "/"},
      {"C:\\data\\a.jpg", "C:\\data\\a.jpg"},
      {"/tmp/a.jpg", "/tmp/a.jpg"},
      {"relative.ref", "relative.ref"},
  };
  // "Z:" or "z:" becomes the host root, with backslashes turned into slashes. Other drives,
  // absolute paths and relative paths stay as given.
  for (const auto& h : kHost) EXPECT_EQ(host_file_name(h.given), h.host) << h.given;
}

}  // namespace
