// The click state machine of the main window as a table, the measures'
// messages, and Find Reference Points on a rendered pitch.
#include <functional>

#include "app/file_access.h"
#include "app/interaction.h"
#include "app/reference_dialog.h"
#include "app/tests/app_test_support.h"
#include "field/camera.h"
#include "field/measures.h"
#include "field/shell_view.h"
#include "field/tests/pitch_renderer.h"

namespace {

using Log = std::vector<std::string>;

// A 640 x 480 picture whose reference points come from a known camera.
const pitch_test::Camera kCamera{.eye = {52.5, -40, 25}, .target = {52.5, 34, 0}, .focal = 800, .cx = 320,
                                 .cy = 240};

// Sets a 640 x 480 picture and appends ten landmarks as reference points, each paired with its
// projection through kCamera. ref_count++ appends after any points already there. update_camera
// must then succeed.
void calibratedPicture() {
  image_width = drawn_width = 640;
  image_height = drawn_height = 480;
  for (int i : {0, 3, 6, 9, 12, 13, 14, 15, 27, 31}) {
    const Point3 p = FieldModel.landmarks[i];
    double u, v;
    kCamera.project({p.x, p.y, p.z}, &u, &v);
    ref_world[ref_count] = p;
    ref_image[ref_count++] = {u, v};
  }
  ASSERT_TRUE(update_camera());
}

// Runs the action once the dialog is up. The flush before the popup takes
// queued steps too: until then the step puts itself back and ends the flush.
void whenShown(KuxElement* dialog, std::function<void()> action) {
  // If the dialog's window is visible, the step runs the action. Otherwise it queues itself again
  // before postQuit ends the current flush, so the step is still pending when the popup's own
  // flush starts.
  ktd::queue([=] {
    const ktd::Window* w = ktd::windowOf(dialog);
    if (w && w->visible) return action();
    whenShown(dialog, action);
    kuxDriver().postQuit();
  });
}

// Script steps for the modal dialogs a click opens.
void pickLandmark(int landmark, bool ok) {
  // Clicks the diagram at the landmark's diagram position with button '1' released, then presses
  // refOk or refCancel.
  whenShown(refpoint_dialog, [=] {
    const Point2 p = FieldModel.diagram_positions[landmark];
    button_refpto_cb(refpoint_dialog, '1', 0, int(p.x), int(p.y), nullptr);
    ktd::pressNamed(ok ? "refOk" : "refCancel");
  });
}
void chooseObject(int index) {
  // Finds the list dialog through its OK button's handle. An index below zero cancels. Otherwise
  // list item index + 1 is selected, so 0 picks the first item (team A), 1 team B and 3 the ball,
  // as the rows below rely on.
  ktd::queue([=] {
    KuxElement* dialog = KuxGetDialog(KuxGetHandle("KuxListOkButton"));
    if (index < 0) {
      ktd::pressNamed("KuxListCancelButton");
      return;
    }
    ktd::select(ktd::findAll(dialog, kuxKindList).at(0), index + 1, 1);
    ktd::pressNamed("KuxListOkButton");
  });
}

// One row: the trace label, the setup, the pressed flag and window position passed to button_cb,
// the expected draw log, and the checks.
struct Click {
  const char* label;
  std::function<void()> setup;  // state and scripted dialog answers
  int pressed, x, y;
  Log draws;
  std::function<void()> check;
};

// Exactly one message box may have appeared, with this title and text.
void clickMessage(const char* title, const std::string& text) {
  ASSERT_EQ(ktd::messageBoxes().size(), 1u);
  EXPECT_EQ(ktd::messageBoxes()[0].title, title);
  EXPECT_EQ(ktd::messageBoxes()[0].text, text);
}

TEST_F(AppTest, ClickStateMachine) {
  const Click kClicks[] = {
      {"no mode: redraw only", [] {}, 0, 5, 5, {"main_view"}, [] { EXPECT_EQ(ref_count, 0); }},
      {"press: redraw only", [] { InteractionMode = kModeAddReference; }, 1, 5, 5, {"main_view"},
       [] { EXPECT_EQ(show_reference_points, 0); }},
      {"reference point at the top left",
       [] {
         InteractionMode = kModeAddReference;
         pickLandmark(5, true);
       },
       0, 0, 0, {"main_view", "diagram", "main_view"},
       [] {
         // Window row 0 becomes image row 479 because window rows count from the top and image
         // rows from the bottom: 480 - 1 - 0.
         ASSERT_EQ(ref_count, 1);
         EXPECT_EQ(ref_image[0].x, 0.0);
         EXPECT_EQ(ref_image[0].y, 479.0);
         EXPECT_EQ(ref_world[0].y, FieldModel.landmarks[5].y);
         EXPECT_EQ(show_reference_points, 1);
         EXPECT_EQ(InteractionMode, kModeAddReference);  // the mode stays
       }},
      {"reference point at the bottom left, cancelled",
       [] {
         InteractionMode = kModeAddReference;
         pickLandmark(7, false);
       },
       0, 0, 479, {"main_view", "diagram", "main_view"},
       [] {
         EXPECT_EQ(ref_count, 0);
         // Window row 479 maps to image row 0. The point waits in slot 0 but is not counted once
         // the dialog is cancelled.
         EXPECT_EQ(ref_image[0].y, 0.0);  // the pending point waited there
         EXPECT_EQ(chosen_landmark, 7);
       }},
      {"reference list full",
       [] {
         InteractionMode = kModeAddReference;
         // With the list full, no dialog opens and nothing is drawn; only the message appears.
         ref_count = kMaxReferencePoints;
       },
       0, 3, 3, {},
       [] {
         EXPECT_EQ(ktd::messageBoxes().size(), 1u);
         EXPECT_EQ(ref_count, kMaxReferencePoints);
       }},
      {"team B player",
       [] {
         InteractionMode = kModeAddObject;
         chooseObject(1);
       },
       0, 10, 20, {"main_picture", "main_view"},
       [] {
         ASSERT_EQ(ObjectPoints.team_b_count, 1);
         EXPECT_EQ(ObjectPoints.team_b_image[0].x, 10.0);
         // Window row 20 becomes image row 480 - 1 - 20 = 459.
         EXPECT_EQ(ObjectPoints.team_b_image[0].y, 459.0);
       }},
      {"ball, 3D windows shown",
       [] {
         InteractionMode = kModeAddObject;
         // Showing the scene and stereo dialogs makes the click redraw them as well, between
         // "main_picture" and "main_view".
         KuxShow(scene_dialog);
         KuxShow(stereo_dialog);
         chooseObject(3);
       },
       0, 1, 2, {"main_picture", "scene", "stereo", "main_view"},
       [] { EXPECT_EQ(ObjectPoints.ball_present, 1); }},
      {"cancelled list",
       [] {
         InteractionMode = kModeAddObject;
         chooseObject(-1);
       },
       0, 1, 2, {},
       [] {
         EXPECT_EQ(show_object_points, 1);
         EXPECT_EQ(ObjectPoints.team_a_count + ObjectPoints.team_b_count, 0);
       }},
      {"team A full",
       [] {
         InteractionMode = kModeAddObject;
         ObjectPoints.team_a_count = kMaxTeamPoints;
         chooseObject(0);
       },
       0, 1, 2, {},
       [] {
         EXPECT_EQ(ktd::messageBoxes().size(), 1u);
         EXPECT_EQ(ObjectPoints.team_a_count, kMaxTeamPoints);
       }},
      {"first point of a distance", [] { disptos_cb(nullptr); }, 0, 100, 80, {"main_view"},
       [] {
         EXPECT_EQ(click_phase, 1);
         // Window (100, 80) becomes image (100, 399), from 479 - 80.
         EXPECT_EQ(first_click.y, 399.0);
         EXPECT_EQ(show_distance_segment, 1);
       }},
      {"second point, no camera",
       [] {
         // The second click with no calibrated camera shows the message, ends the mode and clears
         // the offside lines.
         linhaimp_cb(nullptr);
         click_phase = 1;
         show_offside_lines = 1;
       },
       0, 100, 80, {"main_view"},
       [] {
         clickMessage("Distence of two paralel lines", "At least 6 reference points are needed to measure.");
         EXPECT_EQ(InteractionMode, kModeNone);
         EXPECT_EQ(show_offside_lines, 0);
       }},
      {"second point at the first",
       [] {
         calibratedPicture();
         disptos_cb(nullptr);
         click_phase = 1;
         // Window row 179 maps to image row 479 - 179 = 300, which is the first point itself. The
         // distance is 0, and "%5.1f" prints it as "  0.0".
         first_click = {300, 300};
       },
       0, 300, 179, {"main_view", "main_view"},
       [] {
         clickMessage("Distence of two points", "  0.0 meters");
         EXPECT_EQ(click_phase, 2);
         EXPECT_EQ(show_distance_segment, 0);
         EXPECT_EQ(InteractionMode, kModeNone);
       }},
  };
  for (const Click& c : kClicks) {
    SCOPED_TRACE(c.label);
    // Each row starts from reset state and a freshly built fixture, so dialogs, message boxes and
    // queued steps do not carry over. The 480 x 480 size is set before setup, which may override
    // it.
    reset_app_state();
    AppTest::TearDown();
    AppTest::SetUp();
    image_width = image_height = 480;
    c.setup();
    // The log is cleared after setup, so only draws caused by the click are compared.
    apptest::drawLog().clear();
    button_cb(main_canvas, '1', c.pressed, c.x, c.y, nullptr);
    EXPECT_EQ(apptest::drawLog(), c.draws);
    c.check();
    // Every queued dialog step must have run.
    EXPECT_EQ(ktd::pendingSteps(), 0);
  }
}

TEST_F(AppTest, MeasuresShowTheCoresDistance) {
  calibratedPicture();
  // Clicks on the window: rows from the top.
  auto clickAt = [](pitch_test::Vec3 ground) {
    double u, v;
    kCamera.project(ground, &u, &v);
    // The projection gives image coordinates with rows counted from the bottom. The window row is
    // 480 - 1 - v, rounded.
    button_cb(main_canvas, '1', 0, int(std::lround(u)), int(std::lround(480 - 1 - v)), nullptr);
  };
  struct {
    int (*command)(KuxElement*);
    pitch_test::Vec3 a, b;
    double metres;  // what the pitch says, to a few centimetres
  } const kCases[] = {
      {disptos_cb, {20, 10, 0}, {50, 50, 0}, 50.0},
      {linhaimp_cb, {30, 10, 0}, {30, 60, 0}, 0.0},
      {linhaimp_cb, {16.5, 20, 0}, {40, 40, 0}, 23.5},
  };
  for (const auto& c : kCases) {
    ktd::messageBoxes().clear();
    c.command(nullptr);
    clickAt(c.a);
    clickAt(c.b);
    EXPECT_EQ(InteractionMode, kModeNone);
    // The expected message is the core function matching the command, applied to the two stored
    // clicks. The core value must also agree with the pitch within 0.2 m.
    const double core = c.command == disptos_cb ? field_distance(first_click, second_click)
                                                : goal_line_parallel_distance(first_click, second_click);
    ASSERT_EQ(ktd::messageBoxes().size(), 1u);
    EXPECT_EQ(ktd::messageBoxes()[0].text, format("%5.1f meters", core));
    EXPECT_NEAR(core, c.metres, 0.2);
  }
}

TEST_F(AppTest, FindReferencePointsOnARenderedPitch) {
  pitch_test::Scene scene;
  scene.camera.eye = {28, -30, 24};
  scene.camera.target = {9, 33, 0};
  scene.camera.focal = 420;
  scene.seed = 2;
  const std::vector<uint8_t> picture = pitch_test::render(scene);
  std::copy(picture.begin(), picture.end(), processing_image);
  image_width = drawn_width = 640;
  image_height = drawn_height = 480;
  ref_count = 1;
  InteractionMode = kModeAddObject;
  // image_loaded is still unset, so the command leaves the mode as it was.
  encrefpto_cb(nullptr);  // no picture loaded: nothing happens
  EXPECT_EQ(InteractionMode, kModeAddObject);
  image_loaded = 1;
  encrefpto_cb(nullptr);
  EXPECT_EQ(InteractionMode, kModeNone);
  // At least six points, the number the measures ask for before they will measure.
  EXPECT_GE(ref_count, 6);
  EXPECT_EQ(scene_ready, 1);
  EXPECT_TRUE(camera_known());
  // The main view shows the points found at once.
  EXPECT_EQ(apptest::drawLog(), (Log{"init_scene", "main_view"}));
  // Where it finds nothing, nothing changes, nor is anything drawn.
  std::fill(std::begin(processing_image), std::end(processing_image), uint8_t{90});
  scene_ready = 0;
  InteractionMode = kModeDistance;
  const std::string before = apptest::stateDigest();
  apptest::drawLog().clear();
  encrefpto_cb(nullptr);
  // The mode is set back after the call, so the digest compares everything else against the state
  // before.
  InteractionMode = kModeDistance;
  EXPECT_EQ(apptest::stateDigest(), before);
  EXPECT_TRUE(apptest::drawLog().empty());
}

TEST_F(AppTest, RemoveCommandsRedraw) {
  ref_count = 2;
  ObjectPoints.team_a_count = 2;
  ObjectPoints.team_b_count = ObjectPoints.ball_present = ObjectPoints.referee_present = 1;
  show_diagram_marks = 1;
  remrefpto_cb(nullptr);
  EXPECT_EQ(ref_count, 1);
  EXPECT_EQ(show_diagram_marks, 0);
  for (auto command : {remobjptotimea_cb, remobjptotimeb_cb, remobjptoarbo_cb, remobjptobola_cb}) command(nullptr);
  EXPECT_EQ(ObjectPoints.team_a_count, 1);
  EXPECT_EQ(ObjectPoints.team_b_count + ObjectPoints.ball_present + ObjectPoints.referee_present, 0);
  remobjptotimeb_cb(nullptr);  // an empty list stays empty
  EXPECT_EQ(ObjectPoints.team_b_count, 0);
  remallrefpto_cb(nullptr);
  remallobjpto_cb(nullptr);
  EXPECT_EQ(ref_count + ObjectPoints.team_a_count, 0);
  // Eight remove calls are made (1 + 4 + 1 + 2), and each one redraws the main view once,
  // including the call on an empty list.
  EXPECT_EQ(apptest::drawLog(), Log(8, "main_view"));
}

}  // namespace
