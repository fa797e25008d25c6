// The team colour and parameter dialogs, answered from a timer as a user
// would: fields typed into, then a real click on a button.
#include <algorithm>

#include "dialogs_fixture.h"

namespace {

using namespace dlgtest;

void recordMainView() { drawLog().push_back("main_view"); }
void recordScene() { drawLog().push_back("scene"); }
void recordStereo() { drawLog().push_back("stereo"); }

// Keeps what the dialog shows, for looking at.
void keepPicture(const char* title) {
  std::string name = title;
  std::replace(name.begin(), name.end(), ' ', '_');
  dlgprobe::grabClient(dlgprobe::findDialog(title), std::string(TELVANO_TEST_WORK_DIR) + "/" + name + ".png");
}

// The text fields of the dialog with the title, top to bottom, left to right.
std::vector<void*> fieldsOf(const char* title) {
  std::vector<void*> edits = dlgprobe::children(dlgprobe::findDialog(title), "KUXEDIT");
  std::sort(edits.begin(), edits.end(), [](void* a, void* b) {
    dlgprobe::Point pa = dlgprobe::toScreen(a, 0, 0), pb = dlgprobe::toScreen(b, 0, 0);
    return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
  });
  return edits;
}

void clickButton(const char* title, const char* label) {
  void* b = dlgprobe::button(dlgprobe::findDialog(title), label);
  ASSERT_NE(b, nullptr) << label;
  dlgprobe::clickCentre(b);
}

// Types the texts into the fields of the data-entry dialog with the title
// ("" leaves a field as it is), then clicks its OK or Cancel.
void answerEntry(const char* title, std::vector<std::string> texts, bool ok, const std::function<void()>& run) {
  runScript({{dialogShown(title),
              [=] {
                std::vector<void*> fields = fieldsOf(title);
                ASSERT_EQ(fields.size(), texts.size());
                for (size_t i = 0; i < texts.size(); ++i)
                  if (!texts[i].empty()) dlgprobe::setText(fields[i], texts[i]);
                keepPicture(title);
                KuxElement* button = KuxGetHandle(ok ? "kuxDataEntryOkButton" : "kuxDataEntryCancelButton");
                dlgprobe::clickCentre(wid(button));
              }}},
            run);
}

constexpr char kColorTitle[] = "Color selection";

// Answers the colour dialog: the red, green and blue fields typed, then "Ok";
// or "Cancel" when no colour is given.
void answerColor(std::vector<std::string> rgb, int (*command)(KuxElement*)) {
  std::vector<Step> steps;
  if (rgb.empty()) {
    steps.push_back({dialogShown(kColorTitle), [] { clickButton(kColorTitle, "Cancel"); }});
  } else {
    steps.push_back({dialogShown(kColorTitle), [=] {
                       // Red and hue share the first row, green and lightness the second...
                       std::vector<void*> fields = fieldsOf(kColorTitle);
                       ASSERT_EQ(fields.size(), 6u);
                       for (int i = 0; i < 3; ++i) dlgprobe::setText(fields[2 * i], rgb[i]);
                       dlgprobe::setFocus(fields[0]);
                       keepPicture(kColorTitle);
                     }});
    // Leaving the field for the button takes the typed colour.
    steps.push_back({dialogShown(kColorTitle), [] { clickButton(kColorTitle, "Ok"); }});
  }
  runScript(steps, [command] { EXPECT_EQ(command(nullptr), KUX_DEFAULT); });
}

class Dialogs : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    AppDrawing drawing{};
    drawing.redraw_main_view = recordMainView;
    drawing.redraw_scene_window = recordScene;
    drawing.redraw_stereo_window = recordStereo;
    app_set_drawing(&drawing);
    // Stand-ins for the 3D windows, mapped and hidden as at start-up.
    scene_dialog = KuxDialog(KuxFill());
    stereo_dialog = KuxDialog(KuxFill());
    KuxMap(scene_dialog);
    KuxMap(stereo_dialog);
  }
};

TEST_F(Dialogs, TeamColourCancelChangesAndRedrawsNothing) {
  show_object_points = 1;
  KuxShow(scene_dialog);
  answerColor({}, cortimea_cb);
  EXPECT_EQ(team_colors[0][0], 255);
  EXPECT_EQ(team_colors[0][1], 0);
  EXPECT_EQ(team_colors[0][2], 0);
  EXPECT_TRUE(drawLog().empty());
}

TEST_F(Dialogs, NewTeamColourRedrawsTheViewsThatShowIt) {
  // Object points hidden: no main view, but the open 3D window.
  KuxShow(scene_dialog);
  settle("the 3D window shown");
  answerColor({"10", "20", "30"}, cortimeb_cb);
  EXPECT_EQ(team_colors[1][0], 10);
  EXPECT_EQ(team_colors[1][1], 20);
  EXPECT_EQ(team_colors[1][2], 30);
  EXPECT_EQ(drawLog(), std::vector<std::string>{"scene"});
  EXPECT_EQ(team_colors[0][0], 255);  // team A untouched

  drawLog().clear();
  show_object_points = 1;
  KuxShow(stereo_dialog);
  settle("the stereo window shown");
  answerColor({"200", "100", "50"}, cortimea_cb);
  EXPECT_EQ(team_colors[0][0], 200);
  EXPECT_EQ(team_colors[0][1], 100);
  EXPECT_EQ(team_colors[0][2], 50);
  EXPECT_EQ(drawLog(), (std::vector<std::string>{"main_view", "scene", "stereo"}));
}

TEST_F(Dialogs, GeneralParametersAreStoredOnlyWhenAllFourRead) {
  auto command = [] { EXPECT_EQ(geralparam_cb(nullptr), KUX_DEFAULT); };
  answerEntry("Parameters", {"12", "14", "2.5", "abc"}, true, command);
  EXPECT_EQ(detection_parameters.dx, 10);
  EXPECT_EQ(detection_parameters.dy, 10);
  EXPECT_EQ(detection_parameters.factor, 20.0f);
  EXPECT_EQ(detection_parameters.tolerance, 4);

  answerEntry("Parameters", {"12", "14", "2.5", "6"}, false, command);  // Cancel
  EXPECT_EQ(detection_parameters.dx, 10);

  answerEntry("Parameters", {"12", "14", "2.5", "6"}, true, command);
  EXPECT_EQ(detection_parameters.dx, 12);
  EXPECT_EQ(detection_parameters.dy, 14);
  EXPECT_EQ(detection_parameters.factor, 2.5f);
  EXPECT_EQ(detection_parameters.tolerance, 6);
}

TEST_F(Dialogs, DimensionsWriteWhatReadsAndTheModelFollows) {
  auto command = [] { EXPECT_EQ(dimcampo_cb(nullptr), KUX_DEFAULT); };
  // A non-numeric length: the width alone changes, the landmarks follow it.
  answerEntry("Dimensions of the Field", {"100", "xyz"}, true, command);
  EXPECT_EQ(FieldModel.field_width, 100.0);
  EXPECT_EQ(FieldModel.field_length, 68.0);
  EXPECT_EQ(FieldModel.landmarks[6].x, 100.0);   // corner (W, 0)
  EXPECT_EQ(FieldModel.landmarks[9].y, 68.0);    // corner (W, L)

  // Cancel writes nothing, and the model is rebuilt all the same.
  FieldModel.landmarks[6].x = -1;
  answerEntry("Dimensions of the Field", {"90", "60"}, false, command);
  EXPECT_EQ(FieldModel.field_width, 100.0);
  EXPECT_EQ(FieldModel.landmarks[6].x, 100.0);

  answerEntry("Dimensions of the Field", {"110.5", "70.25"}, true, command);
  EXPECT_EQ(FieldModel.field_width, 110.5);
  EXPECT_EQ(FieldModel.field_length, 70.25);
  EXPECT_EQ(FieldModel.landmarks[9].x, 110.5);
  EXPECT_EQ(FieldModel.landmarks[9].y, 70.25);
  // Nothing is redrawn.
  EXPECT_TRUE(drawLog().empty());
}

}  // namespace
