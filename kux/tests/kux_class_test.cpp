// Element classes: creation, methods, defaults and dispatch.
#include <string>
#include <vector>

#include "kux_test_driver.h"

namespace {

using KuxClasses = KuxTest;

// Registers element classes by name and fills their method slots with the recording functions
// below, each of which appends a line to calls, so that a test can compare the exact order in
// which creation, mapping, layout and freeing reach a class. Some recorders pass on to the default
// methods so the element still behaves as a canvas. Each test clears calls before the step it
// watches. A class is created, used for elements and then destroyed, and one test shows that
// closing the toolkit frees any classes left behind.
std::vector<std::string> calls;

// Serves as SETNATURALSIZE: it fixes the natural size at 30x20 and returns 0, and the layout test
// then sees that size offered as the current size.
int natural(KuxElement* e) {
  calls.push_back("natural");
  e->naturalWidth = 30;
  e->naturalHeight = 20;
  return 0;
}
void current(KuxElement* e, int w, int h) {
  calls.push_back("current " + std::to_string(w) + "x" + std::to_string(h));
  e->currentWidth = w;
  e->currentHeight = h;
}
// Logs both the offered position and the x,y already in the element, so the test can show that the
// fields are set before the method runs.
void position(KuxElement* e, int x, int y) {
  calls.push_back("position " + std::to_string(x) + "," + std::to_string(y) + " stored " +
                  std::to_string(e->x) + "," + std::to_string(e->y));
}
int map(KuxElement* e, KuxElement* parent) {
  calls.push_back(std::string("map under ") + (parent ? parent->kind : "none"));
  return kuxDefaultMap(e, parent);
}
void unmapMethod(KuxElement*) { calls.push_back("unmap"); }
void destroy(KuxElement*) { calls.push_back("destroy"); }
void setAttr(KuxElement* e, const char* name, const char* value) {
  calls.push_back(std::string("set ") + name + "=" + (value ? value : "NULL"));
  kuxDefaultSetAttr(e, name, value);
}
// LIVE is answered by the class itself; every other name goes to the default getter, which reads
// the element's table.
const char* getAttr(KuxElement* e, const char* name) {
  if (std::string(name) == "LIVE") return "from the class";
  return kuxDefaultGetAttr(e, name);
}
// Gives a class-level default only for FALLBACK; nullptr means no default.
const char* getDefault(KuxElement*, const char* name) {
  return std::string(name) == "FALLBACK" ? "class default" : nullptr;
}
// Returns x + y so the test can see that both coordinates arrived: 3 + 4 gives 7.
int popup(KuxElement*, int x, int y) { return x + y; }

// Serves as CREATE: it counts the NULL-terminated parameter array (a NULL array counts 0), stores
// the count in PARAMETERS and destroys the passed elements, because the returned canvas does not
// adopt them.
KuxElement* createWithChildren(KuxClass*, void** parameters) {
  KuxElement* e = KuxCanvas("");
  int n = 0;
  for (void** p = parameters; p && *p; ++p) ++n;
  KuxStoreAttributeF(e, "PARAMETERS", "%d", n);
  for (void** p = parameters; p && *p; ++p) KuxDestroy(static_cast<KuxElement*>(*p));
  return e;
}

TEST_F(KuxClasses, DefaultClassMakesACanvas) {
  KuxClass* c = KuxCreateClass("gadget", "s");
  ASSERT_NE(c, nullptr);
  // A second class of the same name is refused with nullptr, and the first registration keeps its
  // format.
  EXPECT_EQ(KuxCreateClass("gadget", "other"), nullptr);  // the first stays
  EXPECT_EQ(KuxGetClass("gadget"), c);
  EXPECT_EQ(KuxGetClass("Gadget"), nullptr);
  EXPECT_STREQ(kuxClassGetName(c), "gadget");
  EXPECT_STREQ(kuxClassGetFormat(c), "s");
  // KuxCreate finds the class under "GADGET" although KuxGetClass("Gadget") failed above, so
  // creation does not depend on the case of the name.
  KuxElement* e = KuxCreate("GADGET");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind, kuxKindCanvas);
  EXPECT_EQ(e->elementClass, c);
  EXPECT_STREQ(KuxGetType(e), "gadget");
  EXPECT_STREQ(KuxGetAttribute(e, "ACTION"), "");
  // Attributes reach the driver as for a canvas.
  ktd::setLog().clear();
  KuxSetAttribute(e, "BGCOLOR", "1 2 3");
  EXPECT_EQ(ktd::setLog(), std::vector<std::string>{"BGCOLOR=1 2 3"});
  EXPECT_STREQ(KuxGetAttribute(e, "EXPAND"), "YES");
  // No POPUP: nothing shown, result 0.
  EXPECT_EQ(KuxPopup(e, 10, 20), 0);
  EXPECT_EQ(ktd::placements().size(), 0u);
  KuxDestroy(e);
  KuxDestroyClass(c);
  EXPECT_EQ(KuxGetClass("gadget"), nullptr);
}

TEST_F(KuxClasses, Methods) {
  KuxClass* c = KuxCreateClass("probe", nullptr);
  // Each failure returns 1 and success returns 0: a lower-case slot name, a NULL class and a NULL
  // name are all refused.
  EXPECT_EQ(KuxSetClassMethod(c, "setattr", KuxMethod(setAttr)), 1);  // names are exact
  EXPECT_EQ(KuxSetClassMethod(nullptr, "SETATTR", KuxMethod(setAttr)), 1);
  EXPECT_EQ(KuxSetClassMethod(c, nullptr, KuxMethod(setAttr)), 1);
  // An untouched GETATTR slot holds the default getter, while POPUP starts empty in either
  // spelling.
  EXPECT_EQ(KuxGetClassMethod(c, "GETATTR"), KuxMethod(kuxDefaultGetAttr));
  EXPECT_EQ(KuxGetClassMethod(c, "POPUP"), nullptr);
  EXPECT_EQ(KuxGetClassMethod(c, "popup"), nullptr);
  const struct {
    const char* name;
    KuxMethod method;
  } methods[] = {
      {"SETNATURALSIZE", KuxMethod(natural)}, {"SETCURRENTSIZE", KuxMethod(current)},
      {"SETPOSITION", KuxMethod(position)},   {"MAP", KuxMethod(map)},
      {"UNMAP", KuxMethod(unmapMethod)},      {"DESTROY", KuxMethod(destroy)},
      {"SETATTR", KuxMethod(setAttr)},        {"GETATTR", KuxMethod(getAttr)},
      {"GETDEFAULTATTR", KuxMethod(getDefault)}, {"POPUP", KuxMethod(popup)},
      {"CREATE", KuxMethod(createWithChildren)},
  };
  for (const auto& m : methods) {
    EXPECT_EQ(KuxSetClassMethod(c, m.name, m.method), 0) << m.name;
    EXPECT_EQ(KuxGetClassMethod(c, m.name), m.method) << m.name;
  }
  calls.clear();
  // The two fills become the NULL-terminated parameter list of CREATE, which frees them and
  // records "2".
  KuxElement* e = KuxCreatep("probe", KuxFill(), KuxFill(), nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(KuxGetAttribute(e, "PARAMETERS"), "2");
  EXPECT_STREQ(KuxGetAttribute(e, "LIVE"), "from the class");
  EXPECT_STREQ(KuxGetAttribute(e, "FALLBACK"), "class default");
  EXPECT_EQ(KuxPopup(e, 3, 4), 7);

  // In a dialog the class element is a leaf of the layout, mapped under the dialog.
  KuxElement* dialog = KuxDialog(KuxHbox(e, nullptr));
  KuxSetAttribute(dialog, "MARGIN", "5x6");
  calls.clear();
  ASSERT_EQ(KuxMap(dialog), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"map under dialog",
                                             "natural", "current 30x20",
                                             "position 5,6 stored 5,6"}));
  // The margin 5x6 surrounds the 30x20 natural size on both sides: 30 + 2*5 = 40 wide and 20 + 2*6
  // = 32 high.
  EXPECT_EQ(dialog->currentWidth, 40);
  EXPECT_EQ(dialog->currentHeight, 32);
  calls.clear();
  KuxDestroy(dialog);
  // Destroying the dialog reaches the class element, which gets UNMAP and then DESTROY.
  EXPECT_EQ(calls, (std::vector<std::string>{"unmap", "destroy"}));
  KuxDestroyClass(c);
}

// A class element of a kind that is never mapped (a timer is a "user"
// element) is still unmapped when it is freed, alone or inside a tree.
TEST_F(KuxClasses, ElementsWithoutNativeHandlesAreUnmappedWhenFreed) {
  KuxClass* c = KuxCreateClass("ticker", nullptr);
  // The unary + turns the captureless lambda into a plain function pointer, which KuxMethod can
  // then convert.
  KuxSetClassMethod(c, "CREATE", KuxMethod(+[](KuxClass*, void**) { return KuxUser(); }));
  KuxSetClassMethod(c, "UNMAP", KuxMethod(unmapMethod));
  KuxSetClassMethod(c, "DESTROY", KuxMethod(destroy));
  calls.clear();
  KuxDestroy(KuxCreate("ticker"));
  // Only UNMAP is logged; the DESTROY slot is set but is not called for this user element.
  EXPECT_EQ(calls, std::vector<std::string>{"unmap"});
  KuxElement* dialog = KuxDialog(KuxVbox(KuxCreate("ticker"), nullptr));
  ASSERT_EQ(KuxMap(dialog), 0);
  calls.clear();
  KuxDestroy(dialog);
  EXPECT_EQ(calls, std::vector<std::string>{"unmap"});
  KuxDestroyClass(c);
}

TEST_F(KuxClasses, UnsetSlotsDoNothing) {
  KuxClass* c = KuxCreateClass("bare", "");
  KuxSetClassMethod(c, "SETNATURALSIZE", nullptr);
  KuxSetClassMethod(c, "GETATTR", nullptr);
  KuxElement* e = KuxCreate("bare");
  e->naturalWidth = 0;
  // With SETNATURALSIZE emptied, computing the natural size calls nothing.
  kuxComputeNaturalSize(e);
  EXPECT_EQ(e->naturalWidth, 0);  // keeps what it had
  KuxSetAttribute(e, "OWN", "table");
  EXPECT_STREQ(KuxGetAttribute(e, "OWN"), "table");
  KuxDestroy(e);
  KuxSetClassMethod(c, "CREATE", nullptr);
  // Emptying CREATE makes creation fail. A NULL class also creates nothing, and destroying a NULL
  // class does nothing.
  EXPECT_EQ(KuxCreate("bare"), nullptr);
  EXPECT_EQ(kuxClassCreateElement(nullptr, nullptr), nullptr);
  KuxDestroyClass(c);
  KuxDestroyClass(nullptr);
}

TEST_F(KuxClasses, ClassesLeftAtCloseAreFreed) {
  // No KuxDestroyClass: closing frees it (the leak checker of the sanitizer
  // build would report it otherwise), and a new open starts without it.
  ASSERT_NE(KuxCreateClass("leftover", ""), nullptr);
  KuxClose();
  // KuxOpen returns 0 when the toolkit opens again.
  ASSERT_EQ(KuxOpen(), 0);
  EXPECT_EQ(KuxGetClass("leftover"), nullptr);
}

TEST_F(KuxClasses, DefaultSizesFollowTheCanvasRule) {
  KuxClass* c = KuxCreateClass("sized", "");
  KuxElement* e = KuxCreate("sized");
  int w = -1, h = -1;
  // Without any size attribute the default is two characters each way, and both size flags are
  // returned.
  EXPECT_EQ(kuxDefaultGetSize(e, &w, &h), KUX_SIZE_WIDTH | KUX_SIZE_HEIGHT);
  EXPECT_EQ(w, 2 * ktd::kCharWidth);
  EXPECT_EQ(h, 2 * ktd::kCharHeight);
  KuxSetAttribute(e, "RASTERSIZE", "50x");
  EXPECT_EQ(kuxDefaultGetSizeExpanding(e, &w, &h), KUX_SIZE_HEIGHT | KUX_EXPAND_V);
  EXPECT_EQ(w, 50);
  // The default current size takes the offer only where the element expands.
  e->naturalWidth = 10;
  e->naturalHeight = 11;
  e->expand = KUX_EXPAND_FILL_H;
  // With FILL_H only the width takes the offer of 100; the height keeps its natural 11 and the
  // offered 200 is ignored.
  kuxDefaultSetCurrentSize(e, 100, 200);
  EXPECT_EQ(e->currentWidth, 100);
  EXPECT_EQ(e->currentHeight, 11);
  KuxDestroy(e);
  KuxDestroyClass(c);
}

}  // namespace
