// Start-up of the whole application: the main window and its white canvas,
// the menu bar as Windows holds it, and each menu command reaching the
// function registered under its item's name.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <set>

#include "app/win/capture_dialog.h"
#include "app/win/dialogs.h"
#include "app/win/main_view.h"
#include "app/win/scene_3d.h"
#include "app/win/shell_callbacks.h"
#include "field/field_model.h"
#include "shell_app_fixture.h"

namespace {

using shell_probe::MenuEntry;

// The main menu bar: texts in order ("" a separator) and each item's ACTION.
struct Expected {
  const char* label;
  const char* action;  // null for a separator or a submenu
  std::vector<Expected> children;
};
// An empty label and no action. leaves skips it, and expectSameTexts compares only its empty text.
const Expected kSeparator{"", nullptr, {}};

// The leaves carrying an action number 34: File 10, Edit 15, View 5, Measures 2 and Help 2. The
// menu test asserts that count.
const std::vector<Expected> kMainMenu = {
    {"File", nullptr,
     {{"Load Scene", "load_cena_cb", {}}, kSeparator,
      {"Load Image", "load_imag_cb", {}}, {"Load Reference Points", "load_refpto_cb", {}},
      {"Load Object Points", "load_objpto_cb", {}}, kSeparator,
      {"Capture Image", "capture_img_cb", {}}, kSeparator, {"Save Scene", "save_cena_cb", {}},
      kSeparator, {"Save Reference Points", "save_refpto_cb", {}},
      {"Save Object Points", "save_objpto_cb", {}}, kSeparator,
      {"Export HTML", "export_html_cb", {}}, kSeparator, {"Exit", "exit_cb", {}}}},
    {"Edit", nullptr,
     {{"Find Reference Points", "encrefpto_cb", {}},
      {"Parameters", nullptr,
       {{"General Parameters", "geralparam_cb", {}},
        {"Laplacian of Gaussian", "laplacparam_cb", {}}}},
      kSeparator, {"Add Reference Points", "adrefpto_cb", {}},
      {"Add Object Points", "adobjpto_cb", {}}, kSeparator,
      {"Remove Last Object Point", nullptr,
       {{"Team A", "remobjptotimea_cb", {}}, {"Team B", "remobjptotimeb_cb", {}},
        {"Referee", "remobjptoarbo_cb", {}}, {"Ball", "remobjptobola_cb", {}}}},
      {"Remove Last Reference Point", "remrefpto_cb", {}}, kSeparator,
      {"Remove All Reference Point", "remallrefpto_cb", {}},
      {"Remove All Object Points", "remallobjpto_cb", {}}, kSeparator,
      {"Select Color of Team A", "cortimea_cb", {}}, {"Select Color of Team B", "cortimeb_cb", {}},
      kSeparator, {"Dimensions of the Official Field", "dimcampo_cb", {}}}},
    {"View", nullptr,
     {{"Reference Points", "visrefpto_cb", {}}, {"Object Points", "visobjpto_cb", {}},
      {"Field Lines", "vislinhacampo_cb", {}}, kSeparator,
      {"Make 3D Scene", nullptr, {{"Mono", "gerarmod_cb", {}}, {"Stereo", "gerarmodstr_cb", {}}}}}},
    {"Measures", nullptr,
     {{"Distance Between Two Points", "disptos_cb", {}},
      {"Offline Verification", "linhaimp_cb", {}}}},
    {"Help", nullptr, {{"Help", "ajuda_cb", {}}, kSeparator, {"About", "sobre_cb", {}}}},
};

// Leaf items: the Windows entry beside the expected one, walked together.
void leaves(const std::vector<Expected>& expected, const std::vector<MenuEntry>& actual,
            std::vector<std::pair<const Expected*, const MenuEntry*>>* out) {
  // Pairs entries by position up to the shorter list. A submenu the Windows bar lacks therefore
  // contributes no pairs, and the count assertion of 34 catches it. Separators and submenu headers
  // are never paired; only leaves with an action are.
  for (size_t i = 0; i < std::min(expected.size(), actual.size()); ++i) {
    if (!expected[i].children.empty())
      leaves(expected[i].children, actual[i].children, out);
    else if (expected[i].action)
      out->push_back({&expected[i], &actual[i]});
  }
}

// Compares each level's whole label list at once, so a failure shows both lists. The path names
// the level, for example "the menu bar > Edit > Parameters".
void expectSameTexts(const std::vector<Expected>& expected, const std::vector<MenuEntry>& actual,
                     const std::string& path) {
  std::vector<std::string> want, got;
  for (const Expected& e : expected) want.push_back(e.label);
  for (const MenuEntry& e : actual) got.push_back(e.label);
  EXPECT_EQ(got, want) << "in " << path;
  for (size_t i = 0; i < std::min(expected.size(), actual.size()); ++i)
    if (!expected[i].children.empty())
      expectSameTexts(expected[i].children, actual[i].children, path + " > " + expected[i].label);
}

// A distinct recording function per menu item: it notes its own index.
int recorded = -1;
// Each instantiation is a separate function with its own address. Binding them to different names
// tells which one a command reached by the index left in recorded.
template <int I>
int record(KuxElement*) {
  recorded = I;
  return KUX_DEFAULT;
}
// Expands the index pack into one callback per index. With make_index_sequence<34>, this gives
// record<0> to record<33> in that order.
template <size_t... I>
constexpr auto recorders(std::index_sequence<I...>) {
  return std::vector<KuxCallback>{KuxCallbackOf(record<int(I)>)...};
}

TEST_F(ShellApp, MainWindowShowsAWhiteCanvasBeforeAnyPicture) {
  void* window = wid(main_dialog);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(shell_probe::windowText(window), "Telvano");
  // Neither resized nor maximised.
  const unsigned long kThickFrame = 0x00040000, kMaximizeBox = 0x00010000;
  EXPECT_EQ(shell_probe::windowStyle(window) & (kThickFrame | kMaximizeBox), 0u);
  shell_probe::Rect canvas = shell_probe::screenRect(wid(main_canvas));
  EXPECT_EQ(canvas.width, 320);
  EXPECT_EQ(canvas.height, 240);

  redraw_main_view();
  EXPECT_EQ(shell_probe::glError(), 0u);
  // Read from the X server, so this checks what reached the screen rather than the program's
  // buffer. An empty result from a failed grab fails the size assertion.
  const std::vector<uint8_t> shown = shell_probe::grabScreen(canvas);
  ASSERT_EQ(shown.size(), size_t(320 * 240 * 3));
  int white = 0;
  for (size_t i = 0; i < shown.size(); i += 3)
    white += shown[i] == 255 && shown[i + 1] == 255 && shown[i + 2] == 255;
  EXPECT_EQ(white, 320 * 240);
  shell_probe::saveScreen(shell_probe::screenRect(window), TELVANO_TEST_WORK_DIR "/start.png");
}

TEST_F(ShellApp, MenuBarHoldsTheTextsInOrderAndEachItemCallsItsFunction) {
  void* window = wid(main_dialog);
  std::vector<MenuEntry> bar = shell_probe::menuBar(window);
  expectSameTexts(kMainMenu, bar, "the menu bar");

  std::vector<std::pair<const Expected*, const MenuEntry*>> items;
  leaves(kMainMenu, bar, &items);
  ASSERT_EQ(items.size(), 34u);
  const std::vector<KuxCallback> recorder = recorders(std::make_index_sequence<34>());
  // Each action name is rebound to the recorder with the same index as its menu item. This
  // replaces the application's binding for that name.
  for (size_t i = 0; i < items.size(); ++i) KuxSetFunction(items[i].first->action, recorder[i]);
  for (size_t i = 0; i < items.size(); ++i) {
    recorded = -1;
    // SendMessageA returns after the window procedure handles the command, so recorded is already
    // set here.
    shell_probe::command(window, items[i].second->id);
    EXPECT_EQ(recorded, int(i)) << items[i].first->label << " should call "
                                << items[i].first->action;
  }
  // Re-registers the window callback table in place of the recorders. The application stays open
  // across the suite's tests.
  register_callbacks(window_callbacks());
}

TEST_F(ShellApp, RemoveLastObjectPointTeamBRemovesATeamBPoint) {
  std::vector<MenuEntry> bar = shell_probe::menuBar(wid(main_dialog));
  ASSERT_GE(bar.size(), 2u);
  ASSERT_GE(bar[1].children.size(), 7u);
  // In Edit the order is: Find 0, Parameters 1, separator 2, Add Reference 3, Add Object 4,
  // separator 5, then Remove Last Object Point at 6. Its children are Team A, Team B, Referee and
  // Ball, so Team B is index 1.
  const MenuEntry& remove = bar[1].children[6];
  ASSERT_EQ(remove.label, "Remove Last Object Point");
  ASSERT_EQ(remove.children.size(), 4u);
  clear_object_points();
  add_team_a_point(10, 10);
  add_team_b_point(20, 20);
  // Two Team B points. Removing the last one must leave (20, 20) and leave the single Team A point
  // alone.
  add_team_b_point(30, 30);
  shell_probe::command(wid(main_dialog), remove.children[1].id);
  EXPECT_EQ(ObjectPoints.team_a_count, 1);
  EXPECT_EQ(ObjectPoints.team_b_count, 1);
  EXPECT_EQ(ObjectPoints.team_b_image[0].x, 20);
  clear_object_points();
}

TEST_F(ShellApp, ViewTogglesFlipTheirFlagsAndTwiceReturn) {
  struct Toggle {
    int (*callback)(KuxElement*);
    int* flag;
  };
  for (Toggle t : {Toggle{visrefpto_cb, &show_reference_points},
                   Toggle{visobjpto_cb, &show_object_points},
                   Toggle{vislinhacampo_cb, &show_field_lines}}) {
    // 1 - before flips a 0/1 flag. A second call must restore it.
    const int before = *t.flag;
    EXPECT_EQ(t.callback(nullptr), KUX_DEFAULT);
    EXPECT_EQ(*t.flag, 1 - before);
    EXPECT_EQ(shell_probe::glError(), 0u);  // each toggle redrew
    t.callback(nullptr);
    EXPECT_EQ(*t.flag, before);
  }
}

// The window a watcher closed, for a failure message.
std::string shownInstead(const shell_probe::SeenWindow& seen) {
  // Names what the watcher did see, for the failure message. No window at all is reported as such.
  if (!seen.found) return "no window shown";
  std::string s = "shown instead: \"" + seen.title + "\", holding";
  for (const std::string& text : seen.texts) s += " \"" + text + "\"";
  return s;
}

TEST_F(ShellApp, AboutBoxShowsAtTheTopLeftAndEndsWithItsCloseBox) {
  shell_probe::SeenWindow about;
  // The watcher starts before sobre_cb, which holds until the box is closed. joinWatcher must run
  // before about is read, and returns true only for the title "About".
  void* watcher = shell_probe::closeWhenShown("About", TELVANO_TEST_WORK_DIR "/about.png", &about);
  EXPECT_EQ(sobre_cb(nullptr), KUX_DEFAULT);  // returns once the box is closed
  ASSERT_TRUE(shell_probe::joinWatcher(watcher)) << shownInstead(about);
  EXPECT_EQ(about.frame.left, 0);
  EXPECT_EQ(about.frame.top, 0);
  for (const char* text : {"by", "Telvano 2.0"})
    EXPECT_NE(std::find(about.texts.begin(), about.texts.end(), text), about.texts.end()) << text;
}

TEST_F(ShellApp, HelpSaysThereIsNoHelpFile) {
  // No help file ships: the program says so in its own box (which holds
  // the call until it is closed) rather than start Windows Help.
  shell_probe::SeenWindow seen;
  void* watcher = shell_probe::closeWhenShown("Help", TELVANO_TEST_WORK_DIR "/help.png", &seen);
  EXPECT_EQ(ajuda_cb(nullptr), KUX_DEFAULT);
  ASSERT_TRUE(shell_probe::joinWatcher(watcher)) << shownInstead(seen);
  EXPECT_NE(std::find(seen.texts.begin(), seen.texts.end(), kNoHelpMessage), seen.texts.end());
}

// The application's callback table in its order: 63 names.
const char* const kCallbackNames[] = {
    "load_cena_cb", "load_imag_cb", "load_refpto_cb", "load_objpto_cb", "capture_img_cb",
    "save_cena_cb", "save_refpto_cb", "save_objpto_cb", "export_html_cb", "save_vrml_cb",
    "save_result_cb", "exit_cb", "encrefpto_cb", "adrefpto_cb", "adobjpto_cb", "remrefpto_cb",
    "remobjptotimea_cb", "remobjptotimeb_cb", "remobjptobola_cb", "remobjptoarbo_cb",
    "remallrefpto_cb", "remallobjpto_cb", "cortimea_cb", "cortimeb_cb", "dimcampo_cb",
    "visrefpto_cb", "visobjpto_cb", "vislinhacampo_cb", "gerarmod_cb", "gerarmodstr_cb",
    "geralparam_cb", "laplacparam_cb", "disptos_cb", "linhaimp_cb", "ajuda_cb", "sobre_cb",
    "redraw_cb", "button_cb", "close_cb", "redraw_refpto_cb", "okrefpto_cb",
    "cancelarrefpto_cb", "button_refpto_cb", "close_refpto_cb", "redraw_3D_cb", "kany3D_cb",
    "salva3D_cb", "redraw_3DStereo_cb", "kany3Dstereo_cb", "ok_laplac_param_cb",
    "cancela_laplac_param_cb", "find_valor_cb", "ok_valor_cb", "laplacmove_cb",
    "redrawlaplac_cb", "exitcapture_cb", "capture_cb", "videoformat_cb", "videosource_cb",
    "videodisplay_cb", "compression_cb", "device_cb", "closecapture_cb"};
// Fixes the list at 63 names when compiling.
static_assert(std::size(kCallbackNames) == 63);

// Needs every unit's rows: on a branch where the dialogs, the 3D windows or
// the capture dialog are still stubs, it is skipped.
TEST_F(ShellApp, CallbackTableBindsSixtyThreeNamesToSixtyOneFunctions) {
  if (dialog_callbacks().empty() || scene_callbacks().empty() || capture_callbacks().empty())
    GTEST_SKIP() << "the dialogs', 3D windows' or capture dialog's rows are not built yet";
  // The union of the core and window rows must equal the 63 names exactly. Duplicate rows collapse
  // in the set.
  std::set<std::string> registered;
  for (const CallbackRow& row : core_callbacks()) registered.insert(row.name);
  for (const CallbackRow& row : window_callbacks()) registered.insert(row.name);
  EXPECT_EQ(registered, std::set<std::string>(std::begin(kCallbackNames), std::end(kCallbackNames)));

  // Distinct function pointers. 63 names over 61 functions means two pairs share one function, and
  // the lines below name both pairs.
  std::set<KuxCallback> functions;
  for (const char* name : kCallbackNames) {
    KuxCallback f = KuxGetFunction(name);
    EXPECT_NE(f, nullptr) << name;
    functions.insert(f);
  }
  EXPECT_EQ(functions.size(), 61u);
  EXPECT_EQ(KuxGetFunction("close_refpto_cb"), KuxGetFunction("cancelarrefpto_cb"));
  EXPECT_EQ(KuxGetFunction("closecapture_cb"), KuxGetFunction("exitcapture_cb"));
  // Each row of these tables must still be bound to its own function. A later registration under
  // the same name would show here.
  for (const CallbackRow& row : core_callbacks()) EXPECT_EQ(KuxGetFunction(row.name), row.function);
  for (const CallbackRow& row : shell_callbacks()) EXPECT_EQ(KuxGetFunction(row.name), row.function);
  // Named by the threshold and capture dialogs, registered under no function.
  for (const char* name : {"buttonlaplac_cb", "closelaplac_cb", "redrawcapture_cb"})
    EXPECT_EQ(KuxGetFunction(name), nullptr) << name;
}

}  // namespace
