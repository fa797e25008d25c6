// Modal behaviour and the predefined dialogs, answered by typing and
// clicking. Steps inside a popup run from the idle function, each once its
// condition holds, under a deadline that ends the popup instead of hanging.
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kuxwin_fixture.h"
#include "testing/step_script.h"
#include "testing/wine_wait.h"
#include "win_input.h"

namespace {

using namespace input;
using Clock = std::chrono::steady_clock;

// The steps a running popup takes, one per idle call once its condition
// holds; past the bound each popup ends rather than hanging the test.
using stepscript::Step;
stepscript::Script script;

int runScript() { return script.tick() ? KUX_DEFAULT : KUX_CLOSE; }

void startScript(std::vector<Step> steps) {
  script.start(std::move(steps));
  KuxSetFunction("kux-idle", KuxCallbackOf(runScript));
}

void stopScript() { KuxSetFunction("kux-idle", nullptr); }

void waitInFront(KuxElement* d) {
  ASSERT_TRUE(winewait::until("the dialog in front", [d] { return probe::foreground() == d->nativeHandle; }));
}

// True once the element's window is shown and in front, taking the input.
std::function<bool()> shown(KuxElement** e) {
  return [e] {
    return *e && (*e)->nativeHandle && probe::isVisible((*e)->nativeHandle) &&
           probe::foreground() == (*e)->nativeHandle;
  };
}
std::function<bool()> after(int milliseconds) {
  auto since = std::make_shared<Clock::time_point>();
  return [milliseconds, since] {
    if (*since == Clock::time_point{}) *since = Clock::now();
    return Clock::now() - *since > std::chrono::milliseconds(milliseconds);
  };
}

void clickCentre(KuxElement* e) {
  probe::Rect r = probe::clientRect(e->nativeHandle);
  click(e->nativeHandle, r.width() / 2, r.height() / 2);
}

using KuxwinModal = KuxwinTest;

// ---- Nested popups ----------------------------------------------------------------------

KuxElement *outer, *inner, *openInner, *closeInner, *closeOuter;
bool outerEnabledAfter, outerActiveAfter, innerHiddenAfter;

int popInner(KuxElement*) {
  KuxPopup(inner, 300, 300);
  // Back in the outer popup's callback: only the inner one ended.
  outerEnabledAfter = probe::isEnabled(outer->nativeHandle);
  outerActiveAfter = probe::activeWindow() == outer->nativeHandle;
  innerHiddenAfter = !probe::isVisible(inner->nativeHandle);
  return KUX_DEFAULT;
}
int closeResult(KuxElement*) { return KUX_CLOSE; }

TEST_F(KuxwinModal, CloseFromAPoppedUpDialogClosesOnlyThatOne) {
  openInner = KuxButton("inner", "pop_inner");
  closeOuter = KuxButton("close", "close_result");
  closeInner = KuxButton("close inner", "close_result");
  for (KuxElement* b : {openInner, closeOuter, closeInner}) KuxSetAttribute(b, "RASTERSIZE", "100x30");
  outer = KuxDialog(KuxHbox(openInner, closeOuter, nullptr));
  KuxSetAttribute(outer, "TITLE", "outer");
  inner = KuxDialog(closeInner);
  KuxSetAttribute(inner, "TITLE", "inner");
  KuxSetFunction("pop_inner", KuxCallbackOf(popInner));
  KuxSetFunction("close_result", KuxCallbackOf(closeResult));
  outerEnabledAfter = outerActiveAfter = innerHiddenAfter = false;
  startScript({
      {shown(&outer), [] { clickCentre(openInner); }},
      {shown(&inner), [] { clickCentre(closeInner); }},
      // Not "in front": without a window manager the X focus may fall to the
      // root when the inner window goes, and Wine then leaves the desktop in
      // front until a click; the click below activates the outer dialog.
      {[] {
         return innerHiddenAfter && probe::isVisible(outer->nativeHandle) &&
                probe::isEnabled(outer->nativeHandle);
       },
       [] { clickCentre(closeOuter); }},
  });
  EXPECT_EQ(KuxPopup(outer, 100, 100), 0);
  stopScript();
  EXPECT_FALSE(script.timedOut);
  EXPECT_TRUE(innerHiddenAfter);
  EXPECT_TRUE(outerEnabledAfter);
  EXPECT_TRUE(outerActiveAfter);
  EXPECT_FALSE(probe::isVisible(outer->nativeHandle));
  EXPECT_EQ(kuxModalTop(), -1);
  EXPECT_EQ(kuxLoopLevel(), 0);
  KuxDestroy(inner);
  KuxDestroy(outer);
}

// ---- Menus ------------------------------------------------------------------------------------

std::vector<std::string> menuCalls;
int onItem(KuxElement* self, int state) {
  menuCalls.push_back(std::string("action ") + KuxGetAttribute(self, "TITLE") + " " + std::to_string(state));
  return KUX_DEFAULT;
}
int onMenuSelect(KuxElement* self) {
  menuCalls.push_back(std::string("select ") + KuxGetAttribute(self, "TITLE"));
  return KUX_DEFAULT;
}
std::function<void()> whenMenuOpens;
int onOpen(KuxElement* self) {
  menuCalls.push_back(std::string("open ") + KuxGetAttribute(self, "TITLE"));
  if (whenMenuOpens) std::exchange(whenMenuOpens, nullptr)();
  return KUX_DEFAULT;
}

std::vector<int> textKeys;
int onText(KuxElement*, int c, char*) {
  textKeys.push_back(c);
  return KUX_DEFAULT;
}

TEST_F(KuxwinModal, MenusChosenWithKeysAndMouse) {
  KuxSetFunction("on_item", KuxCallbackOf(onItem));
  KuxSetFunction("on_menuselect", KuxCallbackOf(onMenuSelect));
  KuxSetFunction("on_open", KuxCallbackOf(onOpen));
  KuxElement* open = KuxItem("Open", "on_item");
  KuxSetAttribute(open, "MENUSELECT_CB", "on_menuselect");
  KuxElement* file = KuxSubmenu("File", KuxMenu(open, nullptr));
  KuxSetAttribute(file, "OPEN_CB", "on_open");
  KuxSetHandle("bar", KuxMenu(file, nullptr));
  KuxSetFunction("on_text", KuxCallbackOf(onText));
  KuxElement* text = KuxText("on_text");
  KuxElement* d = KuxDialog(KuxVbox(KuxCanvas(nullptr), text, nullptr));
  KuxSetAttributes(d, "TITLE=menus, MENU=bar, RASTERSIZE=300x200");
  ASSERT_EQ(KuxShowXY(d, 100, 100), 0);
  waitInFront(d);

  // A menu bar item chosen with the mouse.
  menuCalls.clear();
  probe::Rect frame = probe::windowRect(d->nativeHandle);
  probe::Rect client = probe::clientRect(d->nativeHandle);
  int border = (frame.width() - client.width()) / 2;
  int barY = frame.bottom - border - client.height() - 10;  // the menu bar sits right above the client area
  int barX = frame.left + border + 12;
  // The item is clicked once its menu opens; the menu's own loop takes that click.
  whenMenuOpens = [&] { clickScreen(barX + 10, barY + 28); };
  clickScreen(barX, barY);
  ASSERT_TRUE(winewait::until("the menu's item run", [] { return !menuCalls.empty() && menuCalls.back().rfind("action", 0) == 0; }));
  EXPECT_EQ(menuCalls.front(), "open File");
  EXPECT_NE(std::find(menuCalls.begin(), menuCalls.end(), "select Open"), menuCalls.end());
  EXPECT_EQ(menuCalls.back(), "action Open 0");

  // A popup menu at the cursor, chosen with keys, runs the item before KuxPopup
  // returns; the keys are the menu's, not the focused text's.
  KuxSetFocus(text);
  ASSERT_TRUE(winewait::until("the focus on the text", [&] { return focus() == text->nativeHandle; }));
  KuxElement* item = KuxItem("Popup item", "on_item");
  KuxElement* popup = KuxMenu(item, nullptr);
  menuCalls.clear();
  moveTo(d->nativeHandle, 150, 100);
  ASSERT_TRUE(winewait::until("the pointer over the dialog", [&] { return pointerAt(d->nativeHandle, 150, 100); }));
  tap(vk::Down);
  tap(vk::Return);
  EXPECT_EQ(KuxPopup(popup, KUX_MOUSEPOS, KUX_MOUSEPOS), 0);
  EXPECT_EQ(menuCalls, std::vector<std::string>{"action Popup item 0"});
  EXPECT_EQ(textKeys, std::vector<int>{});
  KuxDestroy(popup);
  KuxHide(d);
  KuxDestroy(d);
}

// ---- Predefined dialogs ---------------------------------------------------------------------------

KuxElement* handle(const char* name) { return KuxGetHandle(name); }

// True once the named element's dialog is shown and in front.
std::function<bool()> dialogInFront(const char* name) {
  return [name] {
    KuxElement* e = handle(name);
    return e && KuxGetDialog(e)->nativeHandle && probe::foreground() == KuxGetDialog(e)->nativeHandle;
  };
}

TEST_F(KuxwinModal, AlarmReturnsTheChosenButton) {
  startScript({
      {dialogInFront("KuxAlarmFirstButton"), [] {
         KuxElement* first = handle("KuxAlarmFirstButton");
         KuxElement* second = KuxGetBrother(KuxGetBrother(KuxGetBrother(first)));
         clickCentre(second);
       }},
  });
  EXPECT_EQ(KuxAlarm("alarm", "choose\nsecond", "one", "two", nullptr), 2);
  stopScript();
  EXPECT_FALSE(script.timedOut);
}

// The data-entry dialog for count 7 and factor 1.5, answered by the script:
// each script turns count into 72 or 729 and factor into 3, then confirms.
struct ScanfAnswer {
  int result, count;
  float factor;
};
ScanfAnswer scanfAnswered(std::vector<Step> steps) {
  int count = 7;
  float factor = 1.5f;
  startScript(std::move(steps));
  int result = KuxScanf("values\ncount %5.5%d\nfactor %10.10%f\n", &count, &factor);
  stopScript();
  EXPECT_FALSE(script.timedOut);
  return {result, count, factor};
}

// The state a step's keys need: the focus in the field reading that text, or
// on a push button (the keys of the step before handled).
std::function<bool()> focusReads(std::string text) {
  return [text] { return input::focus() && probe::text(input::focus()) == text; };
}
std::function<bool()> focusOnAButton() {
  return [] { return input::focus() && probe::className(input::focus()) == "KUXBUTTON"; };
}

void replaceFocusedText(const char* text) {
  setSelection(input::focus(), 0, -1);
  tap(vk::Back);
  type(text);
}

TEST_F(KuxwinModal, ScanfTypedIntoItsFields) {
  ScanfAnswer a = scanfAnswered({
      {focusReads("7"), [] { tap(vk::End); type("2"); }},
      {focusReads("72"), [] { tap(vk::Tab); }},
      {focusReads("1.500000"), [] { replaceFocusedText("3"); }},
      {focusReads("3"), [] { tap(vk::Tab); }},
      {focusOnAButton(), [] { tap(vk::Space); }},  // the OK button
  });
  EXPECT_EQ(a.result, 2);
  EXPECT_EQ(a.count, 72);
  EXPECT_FLOAT_EQ(a.factor, 3.0f);
}

// Enter in a field goes on to the next field, as Tab does; on the OK button
// it confirms. Down goes on too, and Up back to the field before.
TEST_F(KuxwinModal, ScanfEnterUpAndDownMoveBetweenFields) {
  ScanfAnswer enter = scanfAnswered({
      {focusReads("7"), [] { tap(vk::End); type("2"); tap(vk::Return); }},  // "72", on to factor
      {focusReads("1.500000"), [] { replaceFocusedText("3"); tap(vk::Return); }},
      {focusOnAButton(), [] { tap(vk::Return); }},  // the OK button
  });
  EXPECT_EQ(enter.result, 2);
  EXPECT_EQ(enter.count, 72);
  EXPECT_FLOAT_EQ(enter.factor, 3.0f);

  ScanfAnswer arrows = scanfAnswered({
      {focusReads("7"), [] { tap(vk::End); type("2"); tap(vk::Down); }},  // "72", on to factor
      {focusReads("1.500000"), [] { replaceFocusedText("3"); tap(vk::Up); }},
      {focusReads("72"), [] { tap(vk::End); type("9"); tap(vk::Down); tap(vk::Down); }},  // "729", then OK
      {focusOnAButton(), [] { tap(vk::Space); }},
  });
  EXPECT_EQ(arrows.result, 2);
  EXPECT_EQ(arrows.count, 729);
  EXPECT_FLOAT_EQ(arrows.factor, 3.0f);
}

TEST_F(KuxwinModal, ListDialogClosesOnADoubleSelection) {
  const char* items[] = {"alpha", "beta", "gamma"};
  // Clicks at two places of the item: a second click on the same spot would be
  // the list's own double click, which selects nothing.
  // The list is the dialog's only list: found from the OK button's dialog.
  auto list = [] {
    KuxElement* list = nullptr;
    std::function<void(KuxElement*)> find = [&](KuxElement* e) {
      for (KuxElement* c = e; c; c = c->brother) {
        if (c->kind == kuxKindList) list = c;
        if (c->firstChild) find(c->firstChild);
      }
    };
    find(KuxGetDialog(handle("KuxListOkButton")));
    return list->nativeHandle;
  };
  auto clickItem = [list](int index, int x) {
    int height = static_cast<int>(probe::send(list(), 0x1A1 /* LB_GETITEMHEIGHT */, 0, 0));
    click(list(), x, index * height + height / 2);
  };
  // The click that selects an item handled.
  auto selected = [list](int index) {
    return [list, index] { return probe::send(list(), 0x188 /* LB_GETCURSEL */, 0, 0) == index && !input::held(0x01); };
  };
  // Two clicks within the double-click time close it at the second.
  startScript({
      {dialogInFront("KuxListOkButton"), [clickItem] { clickItem(1, 10); }},
      {selected(1), [clickItem] { clickItem(1, 30); }},
  });
  EXPECT_EQ(KuxListDialog(1, "list", 3, items, 1, 10, 3, nullptr), 1);
  stopScript();
  EXPECT_FALSE(script.timedOut);
  // A second click later than the double-click time does not close it.
  int wait = static_cast<int>(doubleClickTime()) + 200;
  bool stillOpen = false;
  startScript({
      {dialogInFront("KuxListOkButton"), [clickItem] { clickItem(2, 10); }},
      {selected(2), [] {}},
      // Past the double-click time, the pace of a slow second click.
      {after(wait), [clickItem] { clickItem(2, 30); }},
      // The idle step runs once the queue is empty: the click was handled.
      {[] { return !input::held(0x01 /* VK_LBUTTON */); }, [&stillOpen] {
         stillOpen = handle("KuxListOkButton") && probe::isVisible(KuxGetDialog(handle("KuxListOkButton"))->nativeHandle);
         clickCentre(handle("KuxListOkButton"));
       }},
  });
  EXPECT_EQ(KuxListDialog(1, "list", 3, items, 1, 10, 3, nullptr), 2);
  stopScript();
  EXPECT_FALSE(script.timedOut);
  EXPECT_TRUE(stillOpen);
}

int anyKeys;
int countAny(KuxElement*, int) {
  ++anyKeys;
  return KUX_DEFAULT;
}

TEST_F(KuxwinModal, MessageClosesWithEnterWhileTheHooksAreInert) {
  KuxElement* text = KuxText(nullptr);
  KuxElement* d = KuxDialog(text);
  KuxSetAttributes(d, "TITLE=owner, K_ANY=count_any");
  KuxSetFunction("count_any", KuxCallbackOf(countAny));
  ASSERT_EQ(KuxShowXY(d, 100, 100), 0);
  waitInFront(d);
  anyKeys = 0;
  // The message box runs its own loop: queue the answer before it starts.
  keyDown(vk::Return);
  keyUp(vk::Return);
  auto start = Clock::now();
  probe::quitAfter(5000);  // a missed Enter ends the box instead of the test
  KuxMessage("message", "press Enter");
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(anyKeys, 0);
  KuxHide(d);
  KuxDestroy(d);
}

}  // namespace
