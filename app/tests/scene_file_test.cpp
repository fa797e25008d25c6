// The scene file: a saved scene reloads the picture and the points, names
// with blanks included; bad scenes and bad files they name change nothing.
#include "app/file_access.h"
#include "app/picture_input.h"
#include "app/point_files.h"
#include "app/scene_file.h"
#include "app/tests/app_test_support.h"
#include "field/camera.h"

namespace {

using apptest::readFile;
using apptest::writeFile;

// Gives each test its own folder with a 64 × 48 picture and names for a reference file and an
// object file. All three names contain a blank.
class SceneTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // One folder per test: ctest runs the tests of this program side by side.
    folder = apptest::freshFolder(std::string("scenes/") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/My Pictures");
    // ImageMagick convert makes the picture. The single quotes keep the blank in "a b.bmp" from
    // splitting the shell word.
    ASSERT_EQ(apptest::run("convert -size 64x48 gradient:green-white '" + folder + "/a b.bmp'"), 0);
    picture = folder + "/a b.bmp";
    refFile = folder + "/x y.ref";
    objFile = folder + "/x y.obj";
  }
  // Points and a camera-free state worth keeping, saved under the names above.
  void saveSomeScene(const std::string& scene) {
    // Loads the picture through the command, sets two reference points, a width of 100, one team B
    // point and a referee, and writes both point files. Only then does it save a scene naming all
    // three.
    apptest::answerFileDialog(0, picture);
    load_imag_cb(nullptr);
    ref_count = 2;
    ref_world[0] = {0, 0, 0}, ref_image[0] = {1.25, 2.5};
    ref_world[1] = {16.5, 13.84, 0}, ref_image[1] = {30, 40};
    FieldModel.field_width = 100;
    ObjectPoints.team_b_count = 1;
    ObjectPoints.team_b_image[0] = {5, 6};
    ObjectPoints.referee_present = 1;
    ObjectPoints.referee_image = {9, 10};
    ref_file_name = refFile;
    obj_file_name = objFile;
    scene_file_name = scene;
    ASSERT_TRUE(write_ref_file(refFile));
    ASSERT_TRUE(write_obj_file(objFile));
    save_cena_cb(nullptr);
  }
  std::string folder, picture, refFile, objFile;
};

// A saved scene is three newline-terminated lines: picture, reference file, object file.
TEST_F(SceneTest, SavedSceneReloadsWithBlanksInNames) {
  const std::string scene = folder + "/the scene.cen";
  saveSomeScene(scene);
  EXPECT_EQ(readFile(scene), picture + "\n" + refFile + "\n" + objFile + "\n");
  const std::string ref = format_ref_text(), obj = format_obj_text();
  const std::vector<uint8_t> pixels = display_image;
  // Resetting the state and rerunning the fixture empties the dialog, message and draw logs, so
  // fileDialogs().at(0) below is the load's own request.
  reset_app_state();
  AppTest::TearDown();
  AppTest::SetUp();
  KuxShow(scene_dialog);
  ASSERT_STREQ(KuxGetAttribute(scene_dialog, "VISIBLE"), "YES");
  apptest::answerFileDialog(0, scene);
  load_cena_cb(nullptr);
  EXPECT_TRUE(ktd::messageBoxes().empty());
  EXPECT_EQ(apptest::fileDialogs().at(0), "Load Scene|OPEN||*.cen|Scene Files|*.cen|");
  EXPECT_EQ(format_ref_text(), ref);
  EXPECT_EQ(format_obj_text(), obj);
  EXPECT_EQ(display_image, pixels);
  EXPECT_EQ(image_path, picture);
  EXPECT_EQ(ref_file_name, refFile);
  EXPECT_EQ(obj_file_name, objFile);
  EXPECT_EQ(scene_file_name, scene);
  EXPECT_STREQ(KuxGetAttribute(main_dialog, "TITLE"), "Telvano (Telvano) - the scene.cen");
  // The canvas takes the picture's own size.
  EXPECT_STREQ(KuxGetAttribute(main_canvas, "RASTERSIZE"), "64x48");
  EXPECT_STRNE(KuxGetAttribute(scene_dialog, "VISIBLE"), "YES");
  // The 100 stored in the reference file moves landmark 6 to x = 100.
  EXPECT_EQ(FieldModel.landmarks[6].x, 100.0);  // the model follows the file's dimensions
  EXPECT_EQ(image_loaded, 1);
  EXPECT_EQ(scene_ready, 0);
  EXPECT_FALSE(camera_known());  // two points make no camera
  for (KuxElement* e : {save_scene_item, save_refpoints_item, save_objpoints_item, edit_menu, view_menu})
    EXPECT_STREQ(KuxGetAttribute(e, "ACTIVE"), "ON");
  EXPECT_EQ(apptest::drawLog(), (std::vector<std::string>{"current:main", "main_view"}));
}

// A two-line scene loads the picture and reference points, leaves the object points empty and
// keeps obj_file_name. CR LF endings and trailing blanks or tabs are not part of a name.
TEST_F(SceneTest, WhatTheSceneLeavesOutLoadsEmpty) {
  const std::string scene = folder + "/short.cen";
  saveSomeScene(scene);
  // Set after the save so the "no third line" row can show the name left as it was.
  obj_file_name = "kept.obj";
  const struct {
    const char* label;
    std::string text;
    int refs;
    int teamB;
    const char* objName;
  } kCases[] = {
      {"no third line", picture + "\r\n" + refFile + "\r\n", 2, 0, "kept.obj"},
      {"complete, CR LF", picture + "\r\n" + refFile + "\r\n" + objFile + "\r\n", 2, 1, nullptr},
      {"trailing blanks", picture + " \t\r\n" + refFile + " \n" + objFile + "\t \n", 2, 1, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    writeFile(scene, c.text);
    apptest::answerFileDialog(0, scene);
    load_cena_cb(nullptr);
    EXPECT_TRUE(ktd::messageBoxes().empty());
    EXPECT_EQ(ref_count, c.refs);
    EXPECT_EQ(ObjectPoints.team_b_count, c.teamB);
    EXPECT_EQ(image_path, picture);
    if (c.objName) {
      EXPECT_EQ(obj_file_name, c.objName);
    }
  }
}

// Each row must bring exactly one message that quotes the file at fault, and leave the digest
// unchanged. Only a missing or unreadable picture names something other than the scene.
TEST_F(SceneTest, BadScenesChangeNothing) {
  const std::string scene = folder + "/bad.cen";
  saveSomeScene(folder + "/good.cen");
  writeFile(folder + "/bad count.ref", "48\n");
  writeFile(folder + "/flag.obj", "0\n0\n2\n");
  writeFile(folder + "/text.jpg", "no picture here");
  const struct {
    const char* label;
    std::string text;  // empty with exists false: no scene file
    bool exists;
    std::string named;  // the file the message names
  } kCases[] = {
      {"missing scene", "", false, scene},
      {"empty scene", "", true, scene},
      {"one line", picture + "\n", true, scene},
      {"long line", std::string(5000, 'a') + "\n" + refFile + "\n", true, scene},
      {"empty first line", "\n" + refFile + "\n", true, scene},
      {"NUL byte", picture + std::string(1, '\0') + "\n" + refFile + "\n", true, scene},
      {"four lines", picture + "\n" + refFile + "\n" + objFile + "\nmore\n", true, scene},
      {"picture missing", folder + "/gone.jpg\n" + refFile + "\n", true, folder + "/gone.jpg"},
      {"not a picture", folder + "/text.jpg\n" + refFile + "\n", true, folder + "/text.jpg"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // Removed each time so the "missing scene" row finds no file left by the previous row.
    remove(scene.c_str());
    if (c.exists) writeFile(scene, c.text);
    const std::string before = apptest::stateDigest();
    ktd::messageBoxes().clear();
    apptest::answerFileDialog(0, scene);
    load_cena_cb(nullptr);
    ASSERT_EQ(ktd::messageBoxes().size(), 1u);
    EXPECT_NE(ktd::messageBoxes()[0].text.find("\"" + c.named + "\""), std::string::npos)
        << ktd::messageBoxes()[0].text;
    EXPECT_EQ(apptest::stateDigest(), before);
  }
}

// A scene whose picture loads opens, and one message names each point file
// it could not read and why: the points are not silently empty.
TEST_F(SceneTest, UnreadablePointFilesAreNamed) {
  const std::string scene = folder + "/points.cen";
  // Each row must still open the scene: the picture, scene name, title and draw log are checked
  // whatever happens to the points.
  saveSomeScene(folder + "/good.cen");
  writeFile(folder + "/bad count.ref", "48\n");
  writeFile(folder + "/flag.obj", "0\n0\n2\n");
  const std::string none = folder + "/none";
  const struct {
    const char* label;
    std::string text;
    int refs;
    int teamB;
    std::vector<std::string> named;  // "name": reason, each in the one message
  } kCases[] = {
      {"both missing", picture + "\n" + none + ".ref\n" + none + ".obj\n", 0, 0,
       {"\"" + none + ".ref\": no such file", "\"" + none + ".obj\": no such file"}},
      {"cut in the second line", picture + "\n" + refFile.substr(0, refFile.size() - 3), 0, 0,
       {"\"" + refFile.substr(0, refFile.size() - 3) + "\": no such file"}},
      {"bad reference file", picture + "\n" + folder + "/bad count.ref\n" + objFile + "\n", 0, 1,
       {"\"" + folder + "/bad count.ref\": line 1:"}},
      {"bad object file", picture + "\n" + refFile + "\n" + folder + "/flag.obj\n", 2, 0,
       {"\"" + folder + "/flag.obj\": line 3:"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    writeFile(scene, c.text);
    // Cleared for each row so the draw log holds only this load's drawing.
    apptest::drawLog().clear();
    ktd::messageBoxes().clear();
    apptest::answerFileDialog(0, scene);
    load_cena_cb(nullptr);
    EXPECT_EQ(image_path, picture);
    EXPECT_EQ(scene_file_name, scene);
    EXPECT_STREQ(KuxGetAttribute(main_dialog, "TITLE"), "Telvano (Telvano) - points.cen");
    EXPECT_EQ(ref_count, c.refs);
    EXPECT_EQ(ObjectPoints.team_b_count, c.teamB);
    EXPECT_EQ(apptest::drawLog(), (std::vector<std::string>{"current:main", "main_view"}));
    ASSERT_EQ(ktd::messageBoxes().size(), 1u);
    const std::string& text = ktd::messageBoxes()[0].text;
    for (const std::string& named : c.named) EXPECT_NE(text.find(named), std::string::npos) << text;
  }
}

TEST_F(SceneTest, EveryTruncationBeforeTheSecondNameIsRefused) {
  const std::string text = picture + "\n" + refFile + "\n" + objFile + "\n";
  // The longest prefix, picture.size()+1 characters, is the picture name and its newline with no
  // second name, so every prefix lacks the reference name.
  for (size_t cut = 0; cut <= picture.size() + 1; ++cut) {
    SceneNames names;
    std::string problem;
    EXPECT_FALSE(parse_scene_text(text.substr(0, cut), &names, &problem)) << cut;
  }
}

}  // namespace
