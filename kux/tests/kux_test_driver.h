// A headless driver for the toolkit's tests: fixed character size and system
// metrics, recorded map and unmap calls, attributes echoed by the "controls",
// and a message queue that runs a scripted sequence of steps (button presses,
// list selections, typed values) so that modal popups answer themselves.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kux/kux.h"
#include "kux/kux_driver.h"
#include "kux/kux_private.h"

namespace ktd {

// Font and screen of the headless display.
constexpr int kCharWidth = 7;
constexpr int kCharHeight = 16;
constexpr int kDesktopRight = 1024;
constexpr int kDesktopBottom = 768;
constexpr int kDoubleClickTime = 500;
// System metrics by SM_ index (the classic dialog values).
int metric(int index);

// A fake native window.
struct Window {
  bool visible = false;
  bool enabled = true;
  int x = 0, y = 0, width = 0, height = 0;  // dialogs: outer size
  std::string text;                         // live VALUE of a control
  bool hasText = false;
};
Window* windowOf(KuxElement* e);  // NULL when unmapped or without a window

// Installs the driver (done by the fixture) and forgets all recorded state.
void install();
void reset();

// "map <kind>" and "unmap <kind>" in call order.
std::vector<std::string>& mapLog();
// "NAME=value" of every attribute that reached the driver's setter.
std::vector<std::string>& setLog();

struct MessageBoxCall {
  std::string title, text;
  int owned;
};
std::vector<MessageBoxCall>& messageBoxes();

struct Placement {
  KuxElement* element;
  int x, y, width, height;
};
std::vector<Placement>& placements();

// The driver keeps this attribute in its control only ("" keeps all again).
void keepOnlyInControl(const char* name);

// The fake monotonic clock (milliseconds).
void setClock(long long ms);
// The driver's open step fails when set.
void failOpen(bool fail);

// Script: queued steps run one per message, in order. A blocking wait on an
// empty script ends the loop and counts as running dry.
void queue(std::function<void()> step);
int pendingSteps();
void clearScript();  // also forgets a dry run
bool ranDry();

// What the native side does when the user acts:
// a button or item press calls ACTION; KUX_CLOSE runs the close action.
int press(KuxElement* e);
int pressNamed(const char* handleName);
// A list selection: the control's value follows, then ACTION(text, item, state).
int select(KuxElement* list, int item, int state);
// The user's text in a control (its live VALUE).
void typeValue(KuxElement* e, const char* text);
// A key in a text: ACTION(key, text); the result as the callback gave it.
int typeKey(KuxElement* text, int key);

// Elements by kind, in tree order (depth first).
std::vector<KuxElement*> findAll(KuxElement* root, const char* kind);

}  // namespace ktd

// Every toolkit test runs between KuxOpen and KuxClose on the headless driver.
class KuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ktd::reset();
    ktd::install();
    KuxSetLanguage(nullptr);
    ASSERT_EQ(KuxOpen(), 0);
  }
  void TearDown() override {
    KuxClose();
    EXPECT_EQ(ktd::pendingSteps(), 0) << "script steps left over";
  }
};
