// Ctrl and Shift through the driver's own path: real key presses reach the
// key callbacks by their names, and real clicks report the modifiers in the
// mouse status, as the keyboard and mouse give them.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kuxwin_fixture.h"
#include "win_input.h"

namespace {

using namespace input;

struct Heard {
  std::string name;  // the key attribute that called, or "button"
  int code;
  std::string status;
  bool operator==(const Heard&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const Heard& h) {
    return os << h.name << " " << h.code << " \"" << h.status << "\"";
  }
};
std::vector<Heard> heard;

// The key attributes the dialog binds, each to a callback that records its name.
const char* const kKeyNames[] = {"K_BS", "K_cH", "K_h", "K_cS", "K_A", "K_cHOME", "K_sHOME", "K_sCR", "K_ANY"};

template <int I>
int onKey(KuxElement*, int code) {
  heard.push_back({kKeyNames[I], code, ""});
  return KUX_IGNORE;
}
template <int... I>
void bindKeys(KuxElement* dialog, std::integer_sequence<int, I...>) {
  // Each callback is registered under its key's name (the toolkit keeps the name).
  ((KuxSetFunction(kKeyNames[I], KuxCallbackOf(onKey<I>)), KuxSetAttribute(dialog, kKeyNames[I], kKeyNames[I])),
   ...);
}

int onButton(KuxElement*, int button, int pressed, int, int, char* status) {
  if (pressed) heard.push_back({"button", button, status});
  return KUX_DEFAULT;
}

class KuxwinModifiers : public KuxwinTest {
 protected:
  KuxElement* text = nullptr;
  KuxElement* canvas = nullptr;
  KuxElement* dialog = nullptr;
  void SetUp() override {
    KuxwinTest::SetUp();
    heard.clear();
    text = KuxText(nullptr);
    canvas = KuxCanvas(nullptr);
    KuxSetAttributes(canvas, "RASTERSIZE=200x100, BORDER=NO, BUTTON_CB=on_button");
    KuxSetFunction("on_button", KuxCallbackOf(onButton));
    dialog = KuxDialog(KuxVbox(text, canvas, nullptr));
    KuxSetAttribute(dialog, "TITLE", "modifiers");
    bindKeys(dialog, std::make_integer_sequence<int, std::size(kKeyNames)>());
    ASSERT_EQ(KuxShowXY(dialog, 60, 60), 0);
    ASSERT_TRUE(winewait::until("the dialog in front", [&] { return probe::foreground() == wid(dialog); }));
  }
  void TearDown() override {
    KuxHide(dialog);
    KuxDestroy(dialog);
    KuxwinTest::TearDown();
  }
};

TEST_F(KuxwinModifiers, KeysReachTheCallbackOfTheirName) {
  const struct {
    int key;
    std::initializer_list<int> modifiers;
    Heard expected;
  } cases[] = {
      // Ctrl+H is Backspace's code and calls the Backspace name, never its own row's.
      {'H', {vk::Control}, {"K_BS", 8, ""}},
      {'H', {}, {"K_h", 'h', ""}},
      {'S', {vk::Control}, {"K_cS", 19, ""}},
      {'A', {vk::Shift}, {"K_A", 'A', ""}},
      {vk::Home, {vk::Control}, {"K_cHOME", 375, ""}},
      {vk::Home, {vk::Shift}, {"K_sHOME", 456, ""}},
      {vk::Return, {vk::Shift}, {"K_sCR", 270, ""}},
      {'S', {vk::Control, vk::Shift}, {"K_cS", 19, ""}},  // Ctrl wins over Shift
      {'B', {vk::Shift}, {"K_ANY", 'B', ""}},
  };
  KuxSetFocus(text);
  ASSERT_TRUE(winewait::until("the focus on the text", [&] { return focus() == wid(text); }));
  for (const auto& c : cases) {
    heard.clear();
    tap(c.key, c.modifiers);
    EXPECT_TRUE(winewait::until("a key or button callback", [] { return !heard.empty(); })) << c.expected;
    EXPECT_EQ(heard, std::vector<Heard>{c.expected});
  }
  EXPECT_EQ(KuxGetAttribute(text, "VALUE"), std::string());  // every key was kept out
}

TEST_F(KuxwinModifiers, ClicksReportTheHeldModifiers) {
  const struct {
    std::initializer_list<int> modifiers;
    Button button;
    Heard expected;
  } cases[] = {
      {{vk::Control}, Left, {"button", '1', " C1  "}},
      {{vk::Shift}, Left, {"button", '1', "S 1  "}},
      {{vk::Control, vk::Shift}, Right, {"button", '3', "SC  3"}},
      {{}, Middle, {"button", '2', "   2 "}},
  };
  for (const auto& c : cases) {
    heard.clear();
    for (int m : c.modifiers) keyDown(m);
    click(wid(canvas), 20, 30, c.button);
    for (int m : c.modifiers) keyUp(m);
    EXPECT_TRUE(winewait::until("a key or button callback", [] { return !heard.empty(); })) << c.expected;
    EXPECT_EQ(heard, std::vector<Heard>{c.expected});
  }
}

}  // namespace
