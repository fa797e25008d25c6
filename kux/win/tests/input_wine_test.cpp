// The procedures driven by real input: canvas mouse, keys and scroll bars,
// push buttons, key callbacks through the hooks, focus keys, dialog commands
// and text editing. Input goes through SendInput and the driver's own loop.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kux/win/kuxw_focus.h"
#include "kuxwin_fixture.h"
#include "win_input.h"

namespace {

using namespace input;

// Runs the driver's loop until the state holds. Once a wait failed the test
// runs on without waiting, so it ends with the first report.
void waitFor(const std::string& what, const std::function<bool()>& ready) {
  // ASSERT_TRUE in a helper returns only from the helper, so the caller goes on after a failed
  // wait; this check keeps each later wait from stalling on a state that will never come.
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(winewait::until(what, ready));
}

// Callbacks are free functions with no context, so every one appends to the shared static calls
// list, which the tests filter by name and compare with expected Call vectors.
class KuxwinInput : public KuxwinTest {
 protected:
  void SetUp() override {
    KuxwinTest::SetUp();
    // calls is static and outlives each test, so records from an earlier test would otherwise leak
    // into this one.
    calls.clear();
  }
  // Shows the dialog at a fixed place and gives it the keyboard.
  void show(KuxElement* d) {
    // An ASSERT here returns only from show; the wait below then sees the fatal failure and
    // returns at once.
    ASSERT_EQ(KuxShowXY(d, 60, 60), 0);
    // Keys sent through SendInput go to the foreground window, so nothing is typed until the
    // dialog is in front.
    waitFor("the dialog in front", [d] { return probe::foreground() == wid(d); });
  }

 public:
  // One recorded callback: its name, the element it was called for, its integer arguments in order
  // and its one text argument.
  struct Call {
    std::string what;
    KuxElement* self;
    std::vector<int> ints;
    std::string text;
    // The defaulted comparison checks all four fields, so EXPECT_EQ on whole vectors also checks
    // the element and the order of calls.
    bool operator==(const Call&) const = default;
    // GoogleTest uses this to print a Call in failure messages; it shows the element's type
    // instead of a raw pointer.
    friend void PrintTo(const Call& c, std::ostream* os) {
      *os << c.what << "(" << KuxGetType(c.self);
      for (int i : c.ints) *os << ", " << i;
      *os << ", \"" << c.text << "\")";
    }
  };
  static std::vector<Call> calls;
  // The callbacks below push to calls themselves; this helper fills in empty arguments and text by
  // default.
  static void record(std::string what, KuxElement* self, std::vector<int> ints = {}, std::string text = "") {
    calls.push_back({std::move(what), self, std::move(ints), std::move(text)});
  }
  // Waits until the calls of that name number at least n.
  static void waitCalls(const std::string& what, size_t n) {
    // Counts only calls of that name recorded since the last calls.clear(), so callers clear
    // before the input they wait on.
    waitFor(std::to_string(n) + " calls of " + what, [&] { return named(what).size() >= n; });
  }
  static void waitFocus(KuxElement* e) {
    // Compares the window holding the native keyboard focus with the element's own window.
    waitFor(std::string("the focus on a ") + KuxGetType(e), [e] { return focus() == wid(e); });
  }
  static std::vector<Call> named(const std::string& what) {
    // Keeps the recording order, which the expected vectors rely on.
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.what == what) out.push_back(c);
    return out;
  }
};
std::vector<KuxwinInput::Call> KuxwinInput::calls;

// ---- Canvas ---------------------------------------------------------------------

int onButton(KuxElement* self, int button, int pressed, int x, int y, char* status) {
  // The status string is copied into the record, so the driver's buffer need not outlive the
  // callback.
  KuxwinInput::calls.push_back({"button", self, {button, pressed, x, y}, status});
  return KUX_DEFAULT;
}
int onKeypress(KuxElement* self, int code, int pressed) {
  KuxwinInput::calls.push_back({"key", self, {code, pressed}, ""});
  return KUX_DEFAULT;
}
int onResize(KuxElement* self, int width, int height) {
  KuxwinInput::calls.push_back({"resize", self, {width, height}, ""});
  return KUX_DEFAULT;
}
int onEnter(KuxElement* self) {
  KuxwinInput::calls.push_back({"enter", self, {}, ""});
  return KUX_DEFAULT;
}
int onLeave(KuxElement* self) {
  KuxwinInput::calls.push_back({"leave", self, {}, ""});
  return KUX_DEFAULT;
}
int onScroll(KuxElement* self, int op, float posx, float posy) {
  // With XMIN=0 and XMAX=1 the scroll bar runs from 0 to 30000, so POSX times 30000, rounded by
  // adding 0.5, gives the bar's integer position: POSX 0.01 becomes 300. POSY is only truncated:
  // 0.5 becomes 500.
  KuxwinInput::calls.push_back({"scroll", self, {op, static_cast<int>(posx * 30000 + 0.5f),
                                                 static_cast<int>(posy * 1000)}, ""});
  return KUX_DEFAULT;
}
int onPaint(KuxElement* self, double posx, double) {
  // Scales POSX the same way as the scroll callback, so a paint can be compared with the scroll
  // bar's position.
  KuxwinInput::calls.push_back({"paint", self, {static_cast<int>(posx * 30000 + 0.5)}, ""});
  return KUX_DEFAULT;
}

TEST_F(KuxwinInput, CanvasMouseKeysAndCrossing) {
  KuxElement* canvas = KuxCanvas(nullptr);
  // The attributes name callbacks that are registered only afterwards, all before the dialog is
  // shown.
  KuxSetAttributes(canvas, "RASTERSIZE=200x100, BORDER=NO, BUTTON_CB=on_button, KEYPRESS_CB=on_keypress,"
                           "RESIZE_CB=on_resize, ENTERWINDOW_CB=on_enter, LEAVEWINDOW_CB=on_leave");
  KuxElement* d = KuxDialog(KuxVbox(canvas, KuxFill(), nullptr));
  KuxSetAttributes(d, "TITLE=canvas, RASTERSIZE=300x200");
  KuxSetFunction("on_button", KuxCallbackOf(onButton));
  KuxSetFunction("on_keypress", KuxCallbackOf(onKeypress));
  KuxSetFunction("on_resize", KuxCallbackOf(onResize));
  KuxSetFunction("on_enter", KuxCallbackOf(onEnter));
  KuxSetFunction("on_leave", KuxCallbackOf(onLeave));
  show(d);
  void* w = wid(canvas);

  // Drops the resize and crossing calls that showing the dialog produced.
  calls.clear();
  // Shift is held around the click, so both the press and the release carry S at the start of the
  // status string.
  keyDown(vk::Shift);
  click(w, 20, 30);
  keyUp(vk::Shift);
  // Two calls: the press with pressed 1, then the release with 0.
  waitCalls("button", 2);
  std::vector<Call> expected = {{"button", canvas, {49, 1, 20, 30}, "S 1  "},
                                {"button", canvas, {49, 0, 20, 30}, "S 1  "}};
  EXPECT_EQ(named("button"), expected);
  // The click moved the pointer onto the canvas, so exactly one ENTERWINDOW_CB came with it.
  EXPECT_EQ(named("enter").size(), 1u);
  EXPECT_EQ(focus(), w);  // a click gives the canvas the focus

  calls.clear();
  doubleClick(w, 50, 40, Right);
  // A double click makes four calls; only the second press carries D in its status, and the
  // release after it does not.
  waitCalls("button", 4);
  std::vector<Call> buttons = named("button");
  ASSERT_EQ(buttons.size(), 4u);
  EXPECT_EQ(buttons[2], (Call{"button", canvas, {51, 1, 50, 40}, "    3D"}));
  EXPECT_EQ(buttons[3].text, "    3");

  calls.clear();
  keyDown('A');
  waitCalls("key", 1);
  // Posted messages are taken before input: the repeats come before the release.
  postRepeats(w, 'A', 3);
  keyUp('A');
  waitCalls("key", 2);
  // No Shift was held, so the code is lower-case 'a'; the three posted repeats add no call between
  // the press and the release.
  expected = {{"key", canvas, {'a', 1}, ""}, {"key", canvas, {'a', 0}, ""}};
  EXPECT_EQ(named("key"), expected);

  calls.clear();
  // With this attribute set, the two sizings below must give exactly one RESIZE_CB, carrying the
  // canvas's current client size.
  KuxSetAttribute(canvas, "DRWIN_IGNORERESIZE", "YES");
  kuxDriver().sizeCanvas(canvas);
  kuxDriver().sizeCanvas(canvas);
  probe::Rect client = probe::clientRect(w);
  EXPECT_EQ(named("resize"), (std::vector<Call>{{"resize", canvas, {client.width(), client.height()}, ""}}));

  calls.clear();
  // The dialog is 300x200, so 600, 500 from its corner lies outside it and the canvas hears the
  // pointer leave.
  moveTo(wid(d), 600, 500);  // out of the dialog
  waitCalls("leave", 1);
  EXPECT_EQ(named("leave").size(), 1u);
  moveTo(w, 10, 10);
  waitCalls("enter", 1);
  EXPECT_EQ(named("enter").size(), 1u);
  KuxHide(d);
  KuxDestroy(d);
}

// A canvas destroyed with the pointer inside never hears the pointer leave;
// the next canvas the pointer moves over is still entered.
TEST_F(KuxwinInput, CanvasDestroyedUnderThePointerLeavesTheNextOneEntered) {
  KuxSetFunction("on_enter", KuxCallbackOf(onEnter));
  // Two separate dialogs, one canvas each, both sharing the one ENTERWINDOW_CB.
  KuxElement* dialogs[2];
  KuxElement* canvases[2];
  for (int i = 0; i < 2; ++i) {
    canvases[i] = KuxCanvas(nullptr);
    KuxSetAttributes(canvases[i], "RASTERSIZE=120x80, BORDER=NO, ENTERWINDOW_CB=on_enter");
    dialogs[i] = KuxDialog(canvases[i]);
  }
  show(dialogs[0]);
  moveTo(wid(canvases[0]), 10, 10);
  waitCalls("enter", 1);
  KuxHide(dialogs[0]);
  // The dialog is destroyed while the pointer is still over its canvas, with no move out first.
  KuxDestroy(dialogs[0]);

  calls.clear();
  // The second dialog stands away from where the first stood, so the move below is a real entry
  // into a new window.
  ASSERT_EQ(KuxShowXY(dialogs[1], 400, 300), 0);
  moveTo(wid(canvases[1]), 20, 20);
  waitCalls("enter", 1);
  // Exactly one enter, and for the new canvas, not a stale one for the destroyed canvas.
  EXPECT_EQ(named("enter"), (std::vector<Call>{{"enter", canvases[1], {}, ""}}));
  KuxHide(dialogs[1]);
  KuxDestroy(dialogs[1]);
}

// The X server's own pointer: Wine turns the X events into the same messages.
TEST_F(KuxwinInput, CanvasClickThroughTheXServer) {
  // command -v exits nonzero when the tool is not on the path, so the test is skipped rather than
  // failed.
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
  KuxElement* canvas = KuxCanvas(nullptr);
  KuxSetAttributes(canvas, "RASTERSIZE=160x80, BORDER=NO, BUTTON_CB=on_button");
  KuxElement* d = KuxDialog(canvas);
  KuxSetAttribute(d, "TITLE", "xdotool");
  KuxSetFunction("on_button", KuxCallbackOf(onButton));
  show(d);
  // xdotool takes screen coordinates; with BORDER=NO the canvas's window starts at its client
  // origin, so the offset 30, 20 comes back as the callback's x and y.
  probe::Rect r = probe::windowRect(wid(canvas));
  calls.clear();
  // X button 3 is the right button; the records must match those of a right click sent with
  // SendInput.
  std::string command = "xdotool mousemove " + std::to_string(r.left + 30) + " " + std::to_string(r.top + 20) +
                        " click 3 >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  waitCalls("button", 2);
  std::vector<Call> expected = {{"button", canvas, {51, 1, 30, 20}, "    3"},
                                {"button", canvas, {51, 0, 30, 20}, "    3"}};
  EXPECT_EQ(named("button"), expected);
  KuxHide(d);
  KuxDestroy(d);
}

int onWom(KuxElement* self, int state) {
  KuxwinInput::calls.push_back({"wom", self, {state}, ""});
  return KUX_DEFAULT;
}

TEST_F(KuxwinInput, CanvasHearsTheWaveOutDevice) {
  KuxElement* canvas = KuxCanvas(nullptr);
  KuxSetAttributes(canvas, "RASTERSIZE=40x30, WOM=on_wom");
  KuxElement* d = KuxDialog(canvas);
  KuxSetFunction("on_wom", KuxCallbackOf(onWom));
  show(d);
  calls.clear();
  // Returns whether a real wave-out device played; without one the notifications are posted
  // instead, and the expected calls are the same either way.
  bool device = playWaveOut(wid(canvas));
  waitCalls("wom", 3);
  std::printf("wave-out notifications %s\n", device ? "from the device" : "posted (no device)");
  // The three notifications arrive in this order, with states 1, 0 and -1.
  EXPECT_EQ(named("wom"), (std::vector<Call>{{"wom", canvas, {1}, ""}, {"wom", canvas, {0}, ""},
                                             {"wom", canvas, {-1}, ""}}));
  KuxHide(d);
  KuxDestroy(d);
}

TEST_F(KuxwinInput, CanvasScrollBar) {
  KuxElement* scrolled = KuxCanvas(nullptr);
  KuxSetAttributes(scrolled, "RASTERSIZE=300x80, BORDER=NO, SBH=YES, XMIN=0, XMAX=1, DX=0.1,"
                             "SCROLL_CB=on_scroll");
  // This canvas has no SCROLL_CB; its paint callback is the one named when it is created.
  KuxElement* painted = KuxCanvas("on_paint");
  KuxSetAttributes(painted, "RASTERSIZE=300x80, BORDER=NO, SBH=YES, XMIN=0, XMAX=1, DX=0.1");
  KuxElement* d = KuxDialog(KuxVbox(scrolled, painted, nullptr));
  KuxSetAttribute(d, "TITLE", "scroll");
  KuxSetFunction("on_scroll", KuxCallbackOf(onScroll));
  KuxSetFunction("on_paint", KuxCallbackOf(onPaint));
  show(d);

  // Stored straight into the attributes, so the scroll callback must report this POSY as 500.
  kuxEnvStoreAttribute(scrolled, "POSY", "0.5");
  calls.clear();
  int before = probe::scrollInfo(wid(scrolled), true).pos;
  // One arrow click moves the bar by 300 of its 30000 positions, a hundredth of the XMIN..XMAX
  // range.
  clickHScrollRightArrow(wid(scrolled));
  waitFor("the scroll bar moved", [&] {
    return !named("scroll").empty() && probe::scrollInfo(wid(scrolled), true).pos != before;
  });
  EXPECT_EQ(probe::scrollInfo(wid(scrolled), true).pos, before + 300);
  std::vector<Call> scrolls = named("scroll");
  ASSERT_FALSE(scrolls.empty());
  EXPECT_EQ(scrolls[0].ints[0], 9);
  EXPECT_EQ(scrolls[0].ints[1], before + 300);
  EXPECT_EQ(scrolls[0].ints[2], 500);  // POSY

  // A thumb drag without SCROLL_CB: repaints with the old POSX, stores the new one at the end.
  calls.clear();
  int x, y;
  hScrollThumbPoint(wid(painted), &x, &y);
  float oldPosx = KuxGetFloat(painted, "POSX");
  // The drag runs asynchronously, so the wait below keeps the driver's loop turning while the
  // thumb moves.
  dragScreenAsync(x, y, x + 120, y, 6, 40);
  // Done only when POSX has changed and the last paint shows the bar's final position, so no late
  // paint can follow the checks.
  waitFor("the drag's end stored and painted", [&] {
    std::vector<Call> p = named("paint");
    return KuxGetFloat(painted, "POSX") != oldPosx && !p.empty() &&
           p.back().ints[0] == probe::scrollInfo(wid(painted), true).pos;
  });
  int end = probe::scrollInfo(wid(painted), true).pos;
  EXPECT_GT(end, 1000);
  std::vector<Call> paints = named("paint");
  ASSERT_FALSE(paints.empty());
  // The i + 1 < size() form skips the last paint without computing size() - 1 on an unsigned
  // value.
  for (size_t i = 0; i + 1 < paints.size(); ++i)
    EXPECT_EQ(paints[i].ints[0], static_cast<int>(oldPosx * 30000 + 0.5f)) << "paint " << i;
  EXPECT_EQ(paints.back().ints[0], end);
  // Checks the stored POSX against the final position scaled back to the 0..1 range.
  EXPECT_NEAR(KuxGetFloat(painted, "POSX"), end / 30000.0, 1e-5);
  KuxHide(d);
  KuxDestroy(d);
}

// ---- Buttons, key callbacks, focus ----------------------------------------------------

int onAction(KuxElement* self) {
  KuxwinInput::calls.push_back({"action", self, {}, ""});
  return KUX_DEFAULT;
}
int onAnyKey(KuxElement* self, int code) {
  KuxwinInput::calls.push_back({"any", self, {code}, ""});
  // 'x' is kept out of the text with KUX_IGNORE; 17, which the Ctrl+Q below arrives as, asks for
  // KUX_CLOSE; every other key gets the default handling.
  return code == 'x' ? KUX_IGNORE : code == 17 ? KUX_CLOSE : KUX_DEFAULT;
}
int onCtrlS(KuxElement* self, int code) {
  KuxwinInput::calls.push_back({"cS", self, {code}, ""});
  return KUX_DEFAULT;
}
int onSemicolon(KuxElement* self, int code) {
  KuxwinInput::calls.push_back({"semicolon", self, {code}, ""});
  return KUX_DEFAULT;
}
int onBareSemicolon(KuxElement* self, int code) {
  KuxwinInput::calls.push_back({"bare", self, {code}, ""});
  return KUX_DEFAULT;
}
int onGetFocus(KuxElement* self) {
  KuxwinInput::calls.push_back({"getfocus", self, {}, ""});
  return KUX_DEFAULT;
}
int onKillFocus(KuxElement* self, KuxElement* gets) {
  // Records the type of the element that receives the focus, or "none" when there is none.
  KuxwinInput::calls.push_back({"killfocus", self, {}, gets ? KuxGetType(gets) : "none"});
  return KUX_DEFAULT;
}
int onClose(KuxElement* self) {
  KuxwinInput::calls.push_back({"close", self, {}, ""});
  // KUX_IGNORE refuses the close, so the dialog must stay visible afterwards.
  return KUX_IGNORE;
}

TEST_F(KuxwinInput, ButtonsKeysAndFocus) {
  KuxElement* first = KuxText(nullptr);
  KuxElement* second = KuxText(nullptr);
  KuxElement* ok = KuxButton("ok", "on_ok");
  KuxElement* cancel = KuxButton("cancel", "on_cancel");
  for (KuxElement* t : {first, second}) KuxSetAttribute(t, "SIZE", "80x");
  // The handle names let DEFAULTENTER and DEFAULTESC below refer to these buttons.
  KuxSetHandle("ok_button", ok);
  KuxSetHandle("cancel_button", cancel);
  KuxElement* d = KuxDialog(KuxVbox(first, second, KuxHbox(ok, cancel, nullptr), nullptr));
  KuxSetAttributes(d, "TITLE=keys, K_ANY=on_any, K_cS=on_cs, CLOSE_CB=on_close,"
                      "DEFAULTENTER=ok_button, DEFAULTESC=cancel_button");
  // These two attribute names differ only by a trailing space; the semicolon key is expected to
  // reach the one with the space and never the bare one.
  KuxSetAttribute(d, "K_semicolon ", "on_semicolon");
  KuxSetAttribute(d, "K_semicolon", "on_bare");
  KuxSetFunction("on_ok", KuxCallbackOf(onAction));
  KuxSetFunction("on_cancel", KuxCallbackOf(onAction));
  KuxSetFunction("on_any", KuxCallbackOf(onAnyKey));
  KuxSetFunction("on_cs", KuxCallbackOf(onCtrlS));
  KuxSetFunction("on_semicolon", KuxCallbackOf(onSemicolon));
  KuxSetFunction("on_bare", KuxCallbackOf(onBareSemicolon));
  KuxSetFunction("on_close", KuxCallbackOf(onClose));
  KuxSetFunction("on_getfocus", KuxCallbackOf(onGetFocus));
  KuxSetFunction("on_killfocus", KuxCallbackOf(onKillFocus));
  KuxSetFunction("on_button", KuxCallbackOf(onButton));
  // Only the second text has focus callbacks, so a Tab from first to second to ok yields exactly
  // one getfocus and one killfocus.
  KuxSetAttributes(second, "GETFOCUS_CB=on_getfocus, KILLFOCUS_CB=on_killfocus");
  KuxSetAttribute(ok, "BUTTON_CB", "on_button");
  show(d);

  // A button's ACTION on the left release and on the space bar.
  probe::Rect r = probe::clientRect(wid(ok));
  click(wid(ok), r.width() / 2, r.height() / 2);
  waitCalls("action", 1);
  EXPECT_EQ(named("action"), (std::vector<Call>{{"action", ok, {}, ""}}));
  calls.clear();
  // The click left the focus on ok, so the space bar presses it as well.
  tap(vk::Space);
  waitCalls("action", 1);
  EXPECT_EQ(named("action"), (std::vector<Call>{{"action", ok, {}, ""}}));

  KuxSetFocus(first);
  waitFocus(first);
  calls.clear();
  tap('S', {vk::Control});
  waitCalls("cS", 1);
  // The key callback is set on the dialog, but self is the focused text, and Ctrl+S arrives as 19.
  EXPECT_EQ(named("cS"), (std::vector<Call>{{"cS", first, {19}, ""}}));
  tap(vk::Semicolon);
  waitCalls("semicolon", 1);
  EXPECT_EQ(named("semicolon"), (std::vector<Call>{{"semicolon", first, {';'}, ""}}));
  EXPECT_TRUE(named("bare").empty());

  // K_ANY on the dialog sees the text's keys; KUX_IGNORE keeps the character out.
  calls.clear();
  // The text already holds the ";" typed above, so it should become ";b", with 'x' dropped by
  // K_ANY.
  type("bx");
  waitCalls("any", 2);
  waitFor("the b typed", [&] { return probe::text(wid(first)) == ";b"; });
  EXPECT_EQ(probe::text(wid(first)), ";b");
  std::vector<Call> any = named("any");
  ASSERT_EQ(any.size(), 2u);
  EXPECT_EQ(any[0], (Call{"any", first, {'b'}, ""}));
  EXPECT_EQ(any[1], (Call{"any", first, {'x'}, ""}));

  // Caps Lock set through the same input path: Shift+A then gives 97.
  tap(vk::Capital);
  waitFor("Caps Lock on", [] { return toggled(vk::Capital); });
  calls.clear();
  tap('A', {vk::Shift});
  tap('A');
  waitCalls("any", 2);
  tap(vk::Capital);
  waitFor("Caps Lock off", [] { return !toggled(vk::Capital); });
  any = named("any");
  ASSERT_GE(any.size(), 2u);
  // With Caps Lock on, Shift+A gives 97; the plain A after it gives 65.
  EXPECT_EQ(any.front().ints[0], 97);
  EXPECT_EQ(any.back().ints[0], 65);
  EXPECT_FALSE(toggled(vk::Capital));

  // KUX_CLOSE from a key callback goes through the dialog's CLOSE_CB.
  calls.clear();
  tap('Q', {vk::Control});
  waitCalls("close", 1);
  EXPECT_EQ(named("close"), (std::vector<Call>{{"close", d, {}, ""}}));
  // Ctrl+Q asked K_ANY for a close, CLOSE_CB refused it, and the dialog stays shown.
  EXPECT_TRUE(probe::isVisible(wid(d)));

  // Tab moves the focus; KuxNextField wraps; KuxPreviousField goes back.
  calls.clear();
  tap(vk::Tab);
  waitFocus(second);
  tap(vk::Tab);
  waitFocus(ok);
  std::vector<Call> expected = {{"getfocus", second, {}, ""}, {"killfocus", second, {}, "button"}};
  EXPECT_EQ(named("getfocus").size() + named("killfocus").size(), 2u);
  EXPECT_EQ(named("getfocus"), (std::vector<Call>{expected[0]}));
  EXPECT_EQ(named("killfocus"), (std::vector<Call>{expected[1]}));
  // The right button reaches BUTTON_CB; ACTION stays with the left one.
  calls.clear();
  // Focus is now on ok, and the right click hits the same middle point of the button as the left
  // click above.
  click(wid(ok), r.width() / 2, r.height() / 2, Right);
  waitCalls("button", 2);
  std::vector<Call> rights = named("button");
  ASSERT_EQ(rights.size(), 2u);
  EXPECT_EQ(rights[0].ints[0], 51);
  EXPECT_EQ(rights[0].ints[1], 1);
  EXPECT_EQ(rights[0].text, "    3");
  EXPECT_EQ(rights[1].ints[1], 0);
  EXPECT_TRUE(named("action").empty());
  KuxSetFocus(second);
  waitFocus(second);
  // cancel is the last field in the order, so the next field wraps round to the first text and
  // takes the focus.
  EXPECT_EQ(KuxNextField(cancel), first);
  waitFocus(first);
  EXPECT_EQ(KuxPreviousField(first), cancel);
  EXPECT_EQ(focus(), wid(cancel));
  // This label is never placed in the dialog, so the search goes once round the order, finds
  // nothing and leaves the focus where it was.
  KuxElement* stray = KuxLabel("not in the order");
  EXPECT_EQ(KuxPreviousField(stray), nullptr);  // one cycle, focus kept
  EXPECT_EQ(focus(), wid(cancel));
  KuxDestroy(stray);

  // Enter and Escape press the default buttons.
  KuxSetFocus(first);
  waitFocus(first);
  calls.clear();
  // The focus is on a text, not a button, so Enter and Escape must reach DEFAULTENTER and
  // DEFAULTESC.
  tap(vk::Return);
  tap(vk::Escape);
  waitCalls("action", 2);
  EXPECT_EQ(named("action"), (std::vector<Call>{{"action", ok, {}, ""}, {"action", cancel, {}, ""}}));
  KuxHide(d);
  KuxDestroy(d);
}

// ---- Dialog commands -------------------------------------------------------------------

int onToggle(KuxElement* self, int state) {
  KuxwinInput::calls.push_back({"toggle", self, {state}, ""});
  return KUX_DEFAULT;
}
int onList(KuxElement* self, char* text, int item, int state) {
  // A null text is recorded as an empty string.
  KuxwinInput::calls.push_back({"list", self, {item, state}, text ? text : ""});
  return KUX_DEFAULT;
}
int onShow(KuxElement* self, int state) {
  KuxwinInput::calls.push_back({"show", self, {state}, ""});
  return KUX_DEFAULT;
}
int onDrop(KuxElement* self, char* name, int left, int x, int y) {
  // In the drop test, left counts down 2, 1, 0 over the files, in the order they were given.
  KuxwinInput::calls.push_back({"drop", self, {left, x, y}, name});
  return KUX_DEFAULT;
}
int onTray(KuxElement* self, int button, int pressed, int doubleClick) {
  KuxwinInput::calls.push_back({"tray", self, {button, pressed, doubleClick}, ""});
  return KUX_DEFAULT;
}

void clickListItem(KuxElement* list, int index) {
  // Rows have equal height; clicking at x 20 in the middle of row index (zero-based) hits that
  // item: with a height of 13, index 2 is clicked at y 32.
  int height = static_cast<int>(probe::send(list->nativeHandle, 0x1A1 /* LB_GETITEMHEIGHT */, 0, 0));
  click(list->nativeHandle, 20, index * height + height / 2);
}

TEST_F(KuxwinInput, DialogCommands) {
  KuxElement* one = KuxToggle("one", "on_toggle");
  KuxElement* two = KuxToggle("two", "on_toggle");
  KuxElement* radio = KuxRadio(KuxVbox(one, two, nullptr));
  KuxElement* single = KuxList("on_list");
  KuxSetAttributes(single, "1=alpha, 2=beta, 3=gamma, SIZE=60x40");
  KuxElement* multiple = KuxList("on_list");
  KuxSetAttributes(multiple, "1=red, 2=green, 3=blue, MULTIPLE=YES, SIZE=60x40");
  KuxElement* d = KuxDialog(KuxHbox(radio, single, multiple, nullptr));
  KuxSetAttributes(d, "TITLE=commands, SHOW_CB=on_show, DROPFILES_CB=on_drop, TRAYCLICK_CB=on_tray,"
                      "MINBOX=YES");
  KuxSetFunction("on_toggle", KuxCallbackOf(onToggle));
  KuxSetFunction("on_list", KuxCallbackOf(onList));
  KuxSetFunction("on_show", KuxCallbackOf(onShow));
  KuxSetFunction("on_drop", KuxCallbackOf(onDrop));
  KuxSetFunction("on_tray", KuxCallbackOf(onTray));
  show(d);

  // The selections the application set: the lists remember them.
  KuxSetAttribute(single, "VALUE", "1");
  // One sign per item: only red starts selected.
  KuxSetAttribute(multiple, "VALUE", "+--");
  calls.clear();
  probe::Rect r = probe::clientRect(wid(two));
  click(wid(two), 8, r.height() / 2);
  // Choosing two first turns one off (state 0), then turns two on (state 1).
  waitCalls("toggle", 2);
  EXPECT_EQ(named("toggle"), (std::vector<Call>{{"toggle", one, {0}, ""}, {"toggle", two, {1}, ""}}));

  calls.clear();
  clickListItem(single, 2);
  waitCalls("list", 2);
  // Row index 2 is gamma; the callback numbers items from 1, so alpha 1 is deselected before gamma
  // 3 is selected.
  EXPECT_EQ(named("list"), (std::vector<Call>{{"list", single, {1, 0}, "alpha"}, {"list", single, {3, 1}, "gamma"}}));
  calls.clear();
  clickListItem(multiple, 1);
  waitCalls("list", 2);
  // In the MULTIPLE list a plain click still replaces the selection: red loses it before green
  // gains it.
  EXPECT_EQ(named("list"), (std::vector<Call>{{"list", multiple, {1, 0}, "red"}, {"list", multiple, {2, 1}, "green"}}));

  calls.clear();
  // Three files dropped at 5, 6 make three drop calls, one per file.
  dropFiles(wid(d), {"/tmp/a.txt", "/tmp/b.txt", "/tmp/c.txt"}, 5, 6);
  postTray(wid(d), TrayMessage::LeftDoubleClick);
  waitCalls("drop", 3);
  waitCalls("tray", 1);
  std::vector<Call> drops = named("drop");
  ASSERT_EQ(drops.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(drops[static_cast<size_t>(i)].ints, (std::vector<int>{2 - i, 5, 6}));
    EXPECT_EQ(drops[static_cast<size_t>(i)].text, std::string("/tmp/") + static_cast<char>('a' + i) + ".txt");
  }
  // Recorded as button 1, pressed 0, double click 1.
  EXPECT_EQ(named("tray"), (std::vector<Call>{{"tray", d, {1, 0, 1}, ""}}));

  calls.clear();
  // A relayout would store the client size here.
  kuxEnvStoreAttribute(d, "RASTERSIZE", "1x1");
  minimize(wid(d));
  waitCalls("show", 1);
  restore(wid(d));
  waitCalls("show", 2);
  // Minimizing reports state 2 and restoring reports 1, and neither changes the stored RASTERSIZE.
  EXPECT_EQ(named("show"), (std::vector<Call>{{"show", d, {2}, ""}, {"show", d, {1}, ""}}));
  EXPECT_STREQ(kuxEnvGetAttribute(d, "RASTERSIZE"), "1x1");
  KuxHide(d);
  KuxDestroy(d);
}

// ---- Text editing ------------------------------------------------------------------------

struct TextSeen {
  int c;
  // newText is the text as it would be after the key; value is VALUE read inside the callback.
  std::string newText, value;
};
std::vector<TextSeen> seen;
int onText(KuxElement* self, int c, char* newText) {
  const char* value = KuxGetAttribute(self, "VALUE");
  seen.push_back({c, newText, value ? value : ""});
  // Returning a character puts it in place of the typed one: 'a' goes in as 'A'.
  if (c == 'a') return 'A';
  // KUX_IGNORE keeps 'c' out of the text.
  if (c == 'c') return KUX_IGNORE;
  return KUX_DEFAULT;
}
int masks;
int onMask(KuxElement*, int flag) {
  // Each call appends flag + 1 as one decimal digit, so one call with flag 0 leaves 1 and two such
  // calls leave 11.
  masks = masks * 10 + flag + 1;
  return KUX_DEFAULT;
}

TEST_F(KuxwinInput, TextEditing) {
  KuxElement* text = KuxText("on_text");
  KuxSetAttribute(text, "SIZE", "80x");
  KuxElement* masked = KuxText(nullptr);
  // Twenty '#' marks: up to twenty digits are accepted.
  KuxSetAttributes(masked, "SIZE=40x, MASK=####################, MASK_CB=on_mask");
  KuxElement* date = KuxText(nullptr);
  KuxSetAttributes(date, "SIZE=60x, MASK=##/##/####");
  KuxElement* d = KuxDialog(KuxVbox(text, masked, date, nullptr));
  KuxSetAttribute(d, "TITLE", "text");
  KuxSetFunction("on_text", KuxCallbackOf(onText));
  KuxSetFunction("on_mask", KuxCallbackOf(onMask));
  show(d);
  void* w = wid(text);
  KuxSetFocus(text);
  waitFocus(text);

  seen.clear();
  type("bab");
  // Waiting for the release too keeps the last key's release from landing in the next step.
  waitFor("bab typed", [&] { return seen.size() >= 3 && !held('B'); });
  EXPECT_EQ(probe::text(w), "bAb");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].value, "");  // VALUE is still the old text
  EXPECT_EQ(seen[0].newText, "b");
  // newText holds the character as typed, 'a', not the 'A' the callback put in its place.
  EXPECT_EQ(seen[1].newText, "ba");

  setSelection(w, 1, 2);
  seen.clear();
  type("c");
  waitFor("c typed", [] { return !seen.empty() && !held('C'); });
  EXPECT_EQ(probe::text(w), "bAb");
  EXPECT_EQ(selectionStart(w), 1);
  // The rejected 'c' leaves both the text and the selection over "A" as they were.
  EXPECT_EQ(selectionEnd(w), 2);

  setSelection(w, 3, 3);
  seen.clear();
  tap(vk::Delete);
  tap(vk::Return);
  waitFor("Delete and Enter pressed", [] { return seen.size() >= 2; });
  ASSERT_EQ(seen.size(), 2u);
  // Delete and Enter reach the callback as 339 and 13; with the caret at the end, Delete removes
  // nothing and the text stays "bAb".
  EXPECT_EQ(seen[0].c, 339);
  EXPECT_EQ(seen[0].newText, "bAb");
  EXPECT_EQ(seen[1].c, 13);
  EXPECT_EQ(probe::text(w), "bAb");

  seen.clear();
  setSelection(w, 0, 1);
  cut(w);
  setClipboard("zz");
  probe::send(w, 0x302 /* WM_PASTE */, 0, 0);
  // No wait here: the cut and the sent paste have already run their callbacks when they return.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].c, 24);
  EXPECT_EQ(seen[0].newText, "Ab");
  EXPECT_EQ(seen[1].c, 22);
  // The cut removed the leading b (code 24, "Ab"); the paste put "zz" at the caret (code 22).
  EXPECT_EQ(probe::text(w), "zzAb");

  // A rejected character under a digits-only mask: the text at once, the caret at the release.
  KuxSetFocus(masked);
  waitFocus(masked);
  type("123");
  waitFor("123 typed", [&] { return probe::text(wid(masked)) == "123"; });
  setSelection(wid(masked), 1, 1);
  masks = 0;
  type("q");
  waitFor("q typed and released", [] { return masks != 0 && !held('Q'); });
  EXPECT_EQ(probe::text(wid(masked)), "123");
  // One call only: the rejected q did not call MASK_CB twice, and the caret is put back where it
  // stood.
  EXPECT_EQ(masks, 1);  // MASK_CB (self, 0), once
  EXPECT_EQ(selectionStart(wid(masked)), 1);
  // At the end of a text that has scrolled, the caret comes back too.
  setSelection(wid(masked), 3, 3);
  // 3 digits already there plus these 17 fill all 20 places of the mask.
  type("12345678901234567");
  waitFor("the digits typed", [&] { return probe::text(wid(masked)).size() == 20 && !held('7'); });
  int end = selectionStart(wid(masked));
  EXPECT_EQ(end, 20);
  masks = 0;
  type("w");
  waitFor("w typed and released", [] { return masks != 0 && !held('W'); });
  EXPECT_EQ(masks, 1);
  EXPECT_EQ(selectionStart(wid(masked)), end);

  KuxSetFocus(date);
  waitFocus(date);
  type("12");
  waitFor("12 typed", [&] { return probe::text(wid(date)).size() >= 2 && !held('2'); });
  // The mask puts its separator in after the second digit.
  EXPECT_EQ(probe::text(wid(date)), "12/");
  KuxHide(d);
  KuxDestroy(d);
}

TEST_F(KuxwinInput, FocusedTextDestroyedThenDialogRefocused) {
  KuxElement* keep = KuxText(nullptr);
  KuxElement* doomed = KuxText(nullptr);
  KuxElement* d = KuxDialog(KuxVbox(keep, doomed, nullptr));
  KuxSetAttribute(d, "TITLE", "refocus");
  show(d);
  KuxSetFocus(doomed);
  waitFocus(doomed);
  // The dialog remembers the focused text in its attribute table.
  EXPECT_EQ(kuxTableGet(d->env, "LASTFOCUS_KUXWIN"), doomed);
  KuxDestroy(doomed);
  // Destroying the text removes it from that table, so the refocus below cannot go to the
  // destroyed element.
  EXPECT_EQ(kuxTableGet(d->env, "LASTFOCUS_KUXWIN"), nullptr);
  // The focus message makes the dialog hand the focus on again, now without a remembered element.
  probe::send(wid(d), 0x0007 /* WM_SETFOCUS */, 0, 0);
  KuxFlush();  // whatever the refocus queued runs before the dialog goes
  KuxHide(d);
  KuxDestroy(d);
}

}  // namespace
