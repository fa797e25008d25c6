// The canvas core through the recording driver: creation and the push of
// attributes, activation rules, routing with vekSimulate, saved states,
// driver attributes, playing and callbacks, and the replacement contexts.
#include <gtest/gtest.h>

#include <cstring>

#include "vek_test_driver.h"
#include "vek/vek_sim.h"
#include "vek/vek_text.h"

namespace {

// Fixture for the recording driver: every canvas that make() creates is killed in TearDown, then
// no canvas is left active and the shared log is emptied, so each test starts with an empty log
// and nothing active.
struct Recorded : ::testing::Test {
  // Tests set fields such as fail, activateResult, reactivateResult or attributeCount before
  // calling make(); each canvas gets this config by address.
  VekTestDriverConfig config;
  std::vector<VekCanvas> made;
  // Returns null when creation fails; only canvases that were made are kept for teardown, so a
  // failed create needs no cleanup.
  VekCanvas make() {
    VekCanvas c = vekCreateCanvas(vekTestContext(), &config);
    if (c) made.push_back(c);
    return c;
  }
  // The log is cleared last so that the kill and deactivate entries made here do not reach the
  // next test.
  void TearDown() override {
    for (VekCanvas c : made) vekKillCanvas(c);
    vekActivate(nullptr);
    vekTestLog().clear();
  }
  // Current log length, passed later to vekTestLogText(from) so that only entries logged after
  // this point are compared.
  std::size_t mark() const { return vekTestLog().size(); }
};

}  // namespace

// Creation activates the new canvas, pushes each default attribute to the driver in a fixed order,
// then deactivates it again.
TEST_F(Recorded, CreationPushesTheAttributesInOrderAndLeavesNothingActive) {
  vekTestLog().clear();
  VekCanvas c = make();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(vekTestLogText(),
            "createCanvas; activate; background ffffff; foreground 000000; backOpacity 1; "
            "writeMode 0; lineStyle 0; lineWidth 1; hatch 0; interiorStyle 0; font 0 0 12; "
            "textAlignment 9; textOrientation 0; markType 1; markSize 10; deactivate");
  EXPECT_EQ(vekActiveCanvas(), nullptr);
  EXPECT_EQ((*c)->clipXmax, 99);
  EXPECT_EQ((*c)->clipYmax, 99);
  EXPECT_EQ(vekGetContext(c), vekTestContext());
  EXPECT_EQ(vekContextCaps(vekTestContext()), 0x12345678u);
  EXPECT_EQ(vekContextCaps(nullptr), 0u);
}

// With a canvas already active, creation deactivates it first and reactivates it after the new
// canvas's own deactivate; 36 and 22 are the lengths of the two compared strings.
TEST_F(Recorded, CreationRestoresThePreviouslyActiveCanvas) {
  VekCanvas a = make();
  vekActivate(a);
  std::size_t from = mark();
  VekCanvas b = make();
  EXPECT_EQ(vekActiveCanvas(), a);
  std::string log = vekTestLogText(from);
  EXPECT_EQ(log.substr(0, 36), "createCanvas; deactivate; activate; ");
  EXPECT_EQ(log.substr(log.size() - 22), "; deactivate; activate");
  EXPECT_NE(b, a);
}

// A refusing driver or a null context both give null, and make() then records nothing.
TEST_F(Recorded, FailedCreationReleasesEverything) {
  config.fail = true;
  EXPECT_EQ(make(), nullptr);
  EXPECT_EQ(vekCreateCanvas(nullptr, &config), nullptr);
}

TEST_F(Recorded, ActivationRules) {
  VekCanvas a = make(), b = make();
  struct Case {
    const char* what;
    VekCanvas canvas;
    int result;
    const char* log;
    VekCanvas activeAfter;
  };
  vekTestLog().clear();
  EXPECT_EQ(vekActivate(a), VEK_OK);
  EXPECT_EQ(vekTestLogText(), "activate");
  // The cases run in order, each on the state the one before left: a is active, a again only
  // reactivates, b deactivates a before activating, and null deactivates b and returns an error.
  const Case cases[] = {
      {"again: only reactivate", a, VEK_OK, "reactivate", a},
      {"another: deactivate first", b, VEK_OK, "deactivate; activate", b},
      {"null: deactivate, error", nullptr, VEK_ERROR, "deactivate", nullptr},
  };
  for (const Case& c : cases) {
    vekTestLog().clear();
    EXPECT_EQ(vekActivate(c.canvas), c.result) << c.what;
    EXPECT_EQ(vekTestLogText(), c.log) << c.what;
    EXPECT_EQ(vekActiveCanvas(), c.activeAfter) << c.what;
  }
}

// reactivateResult fails the second activation of a, then activateResult fails b's activation;
// either way no canvas is active afterwards.
TEST_F(Recorded, FailingActivateOrReactivateLeavesNoCanvasActive) {
  config.reactivateResult = -1;
  VekCanvas a = make();
  vekActivate(a);
  EXPECT_EQ(vekActivate(a), VEK_ERROR);
  EXPECT_EQ(vekActiveCanvas(), nullptr);
  config.activateResult = -1;
  config.reactivateResult = 0;
  VekCanvas b = make();
  EXPECT_EQ(vekActivate(b), VEK_ERROR);
  EXPECT_EQ(vekActiveCanvas(), nullptr);
}

// Created directly rather than through make(), so TearDown does not kill it a second time.
TEST_F(Recorded, KillingTheActiveCanvasNeverDeactivatesIt) {
  VekCanvas a = vekCreateCanvas(vekTestContext(), &config);
  vekActivate(a);
  vekTestLog().clear();
  vekKillCanvas(a);
  EXPECT_EQ(vekTestLogText(), "killCanvas");
  EXPECT_EQ(vekActiveCanvas(), nullptr);
}

// The cases share one canvas and run in order; each setter returns the previous value, for example
// 3 after 1 and then 5 after 3.
TEST_F(Recorded, SetterProtocol) {
  vekActivate(make());
  struct Case {
    const char* what;
    int (*setter)(int);
    int value;
    int result;
    const char* log;
  };
  const Case cases[] = {
      {"query", vekLineWidth, VEK_QUERY, 1, ""},
      {"unchanged", vekLineWidth, 1, 1, ""},
      {"changed", vekLineWidth, 3, 1, "lineWidth 3"},
      {"previous returned", vekLineWidth, 5, 3, "lineWidth 5"},
      {"driver substitutes", vekMarkSize, 80, 10, "markSize 80"},
      {"substitute kept", vekMarkSize, VEK_QUERY, 50, ""},
      {"hatch resent when equal", vekHatch, VEK_HATCH_HORIZONTAL, 0, "hatch 0"},
      {"pattern refused without one", vekInteriorStyle, VEK_INTERIOR_PATTERN, VEK_INTERIOR_HATCH, ""},
      {"stipple refused without one", vekInteriorStyle, VEK_INTERIOR_STIPPLE, VEK_INTERIOR_HATCH, ""},
      {"hollow is the library's own", vekInteriorStyle, VEK_INTERIOR_HOLLOW, VEK_INTERIOR_HATCH, ""},
      {"solid reaches the driver", vekInteriorStyle, VEK_INTERIOR_SOLID, VEK_INTERIOR_HOLLOW, "interiorStyle 0"},
  };
  for (const Case& c : cases) {
    vekTestLog().clear();
    EXPECT_EQ(c.setter(c.value), c.result) << c.what;
    EXPECT_EQ(vekTestLogText(), c.log) << c.what;
  }
  vekTestLog().clear();
  EXPECT_EQ(vekForeground(0xFFFFFFFF), 0u);  // asks: white with alpha 0 cannot be set
  EXPECT_EQ(vekTestLogText(), "");
  // Defining a pattern sends it to the driver and also switches the interior style to pattern.
  const VekColor pattern[4] = {1, 2, 3, 4};
  vekPattern(2, 2, pattern);
  EXPECT_EQ(vekTestLogText(), "pattern 2 2");
  EXPECT_EQ(vekInteriorStyle(VEK_QUERY), VEK_INTERIOR_PATTERN);
  // A negative orientation only queries: first 0, then setting 45 returns the old 0, then a query
  // returns 45.
  EXPECT_EQ(vekTextOrientation(-1.0), 0.0);
  EXPECT_EQ(vekTextOrientation(45.0), 0.0);
  EXPECT_EQ(vekTextOrientation(-1.0), 45.0);
}

TEST_F(Recorded, FontAndNativeFont) {
  vekActivate(make());
  vekTestLog().clear();
  // Values equal to the defaults send nothing.
  vekFont(0, 0, 12);
  EXPECT_EQ(vekTestLogText(), "");
  vekNativeFont("arial.ttf, 14");
  vekFont(2, 1, 10);
  EXPECT_EQ(vekTestLogText(), "nativeFont arial.ttf, 14; font 2 1 10");
  EXPECT_STREQ(vekNativeFont(nullptr), "");  // emptied by vekFont
  // A name longer than the buffer is cut to 511 characters; the call returns the previous name,
  // which vekFont had emptied.
  std::string longName(2000, 'x');
  EXPECT_STREQ(vekNativeFont(longName.c_str()), "");
  EXPECT_EQ(std::string(vekNativeFont(nullptr)), std::string(511, 'x'));
}

// The 5000-character description is too long for the image canvas, which gives null; the test only
// asks that neither formatted call overruns its buffer.
TEST_F(Recorded, FormattedTextsAreCutNotOverrun) {
  std::string longText(5000, 'y');
  EXPECT_EQ(vekCreateCanvasf(vekContextImageRgb(), "%s", longText.c_str()), nullptr);
  vekActivate(make());
  vekSetAttributef("NONE", "%s", longText.c_str());  // unknown name: nothing
}

TEST_F(Recorded, SimulateRoutesEachBit) {
  vekActivate(make());
  VekCanvasRecord* r = *vekActiveCanvas();
  VekCanvasOps driver = r->ops;
  // A query returns the current routing bits, 0 on a new canvas.
  EXPECT_EQ(vekSimulate(VEK_QUERY), 0);
  // Each bit puts the simulation function in the primitive's slot and nulls its world slot;
  // worldPoly stays until the polygon bit is set.
  vekSimulate(VEK_SIM_LINE | VEK_SIM_MARK | VEK_SIM_RECT | VEK_SIM_BOX | VEK_SIM_ARC | VEK_SIM_SECTOR);
  EXPECT_EQ(r->ops.line, vekSimLine);
  EXPECT_EQ(r->ops.mark, vekSimMark);
  EXPECT_EQ(r->ops.rect, vekSimRect);
  EXPECT_EQ(r->ops.box, vekSimBox);
  EXPECT_EQ(r->ops.arc, vekSimArc);
  EXPECT_EQ(r->ops.sector, vekSimSector);
  EXPECT_EQ(r->ops.worldLine, nullptr);
  EXPECT_EQ(r->ops.worldMark, nullptr);
  EXPECT_EQ(r->ops.worldSector, nullptr);
  EXPECT_NE(r->ops.worldPoly, nullptr);
  EXPECT_EQ(vekSimActive()->solidSpan, vekSimLine);  // spans follow the line slot
  // The bits replace the previous set rather than adding to it, so line goes back to the driver.
  vekSimulate(VEK_SIM_POLYGON);
  EXPECT_EQ(r->ops.line, driver.line);
  EXPECT_EQ(r->ops.worldPoly, nullptr);
  vekSimulate(VEK_SIM_WORLD | VEK_SIM_VECTOR_TEXT);
  EXPECT_EQ(r->ops.worldWindow, nullptr);
  EXPECT_EQ(r->ops.worldClipArea, nullptr);
  EXPECT_EQ(r->ops.vectorText, nullptr);
  EXPECT_EQ(r->ops.vectorFont, nullptr);
  EXPECT_EQ(r->ops.worldVectorCharSize, nullptr);
  EXPECT_NE(r->ops.multiLineVectorText, driver.multiLineVectorText);
  vekTestLog().clear();
  // Returns the previous bits, brings back the driver's table byte for byte, and resends font and
  // clip mode.
  EXPECT_EQ(vekSimulate(0), VEK_SIM_WORLD | VEK_SIM_VECTOR_TEXT);
  EXPECT_EQ(0, std::memcmp(&r->ops, &driver, sizeof driver));  // the driver's table again
  EXPECT_EQ(vekTestLogText(), "font 0 0 12; clip 0");
  EXPECT_EQ(vekSimActive()->solidSpan, driver.line);
}

// Once the library simulates the clip area, it clips lines and drops pixels itself and tells the
// driver clip 0; turning simulation off sends clip 1 again.
TEST_F(Recorded, SimulateClipAreaTakesClippingOverAndGivesItBack) {
  vekActivate(make());
  VekCanvasRecord* r = *vekActiveCanvas();
  vekClipArea(10, 20, 10, 20);
  vekClip(VEK_CLIP_AREA);
  vekTestLog().clear();
  vekSimulate(VEK_SIM_CLIP_AREA);
  EXPECT_EQ(vekTestLogText(), "font 0 0 12; clip 0");
  EXPECT_EQ(r->ops.worldClipArea, nullptr);
  vekTestLog().clear();
  vekLine(0, 15, 50, 15);  // clipped by the library now
  vekPixel(5, 5, 1);       // outside: dropped
  vekPixel(15, 15, 2);
  EXPECT_EQ(vekTestLogText(), "line 10 15 20 15; pixel 15 15 000002");
  vekTestLog().clear();
  vekSimulate(0);
  EXPECT_EQ(vekTestLogText(), "font 0 0 12; clip 1");
}

// Text routing installs the simulated text and font slots and a glyph cache; with no face loaded,
// vekTextSize leaves its outputs alone, hence the -7 sentinel.
TEST_F(Recorded, SimulateTextRoutesToTheTrueTypeSlots) {
  vekActivate(make());
  VekCanvasRecord* r = *vekActiveCanvas();
  vekSimulate(VEK_SIM_TEXT);
  EXPECT_EQ(r->ops.text, vekSimText);
  EXPECT_EQ(r->ops.worldText, nullptr);
  EXPECT_EQ(r->ops.font, vekSimFont);
  EXPECT_NE(vekSimActive()->glyphCache, nullptr);
  int w = -7, h = -7;
  vekTextSize("abc", &w, &h);  // no face: untouched
  EXPECT_EQ(w, -7);
}

// Image RGB canvases accept no routing: both setting and querying give 0.
TEST_F(Recorded, SimulateIsRefusedOnImageRgbCanvases) {
  VekCanvas c = vekCreateCanvas(vekContextImageRgb(), const_cast<char*>("10x10"));
  vekActivate(c);
  EXPECT_EQ(vekSimulate(VEK_SIM_LINE), 0);
  EXPECT_EQ(vekSimulate(VEK_QUERY), 0);
  vekKillCanvas(c);
}

TEST_F(Recorded, RestoreStateOrder) {
  vekActivate(make());
  VekSavedState* saved = vekSaveState();
  vekBegin(VEK_POLY_CLIP);
  vekVertex(0, 0), vekVertex(10, 0), vekVertex(5, 5);
  vekEnd();
  vekClipArea(1, 2, 3, 4);
  vekLineWidth(4);
  vekOrigin(3, 3);
  vekTestLog().clear();
  vekRestoreState(saved);
  // Setters whose saved value is in force already are not sent again; the
  // final vekSimulate rebuilds the table and resends font and clip mode.
  EXPECT_EQ(vekTestLogText(),
            "clipArea 0 99 0 99; lineWidth 1; hatch 0; interiorStyle 0; "
            "worldWindow 0 26.455 0 26.455; worldViewport 0 99 0 99; font 0 0 12; clip 0");
  // The restore also brings the origin back to 0 and removes the clip polygon.
  EXPECT_EQ((*vekActiveCanvas())->originX, 0);
  int n = -1;
  EXPECT_EQ(vekGetClipPoly(&n), nullptr);
  EXPECT_EQ(n, 0);
}

TEST_F(Recorded, RestoreResendsTheClipPolygonWithRoomForTheClosingPoint) {
  vekActivate(make());
  // Counts just below, at and well above 100 exercise growth of the clip polygon buffer.
  for (int count : {99, 100, 200}) {
    vekBegin(VEK_POLY_CLIP);
    for (int i = 0; i < count; ++i) vekVertex(i, i % 7);
    vekEnd();
    VekCanvasRecord* r = *vekActiveCanvas();
    // Two ints per vertex plus one pair for the closing point; for 99 vertices that is at least
    // 200.
    EXPECT_GE(r->clipPoly.size(), 2u * (count + 1)) << count;
    VekSavedState* saved = vekSaveState();
    vekTestLog().clear();
    vekRestoreState(saved);
    // Sent by the restore and again by its final vekSimulate, whole each time.
    std::vector<std::string> sent = vekTestLogOf({"poly"});
    ASSERT_EQ(sent.size(), 2u) << count;
    // Compares "poly 3 " followed by the vertex count, for example the first 9 characters "poly 3
    // 99".
    EXPECT_EQ(sent[0].substr(0, 7 + std::to_string(count).size()), "poly 3 " + std::to_string(count));
  }
}

TEST_F(Recorded, DriverAttributes) {
  config.attributeCount = 100;
  VekCanvas c = make();
  ASSERT_NE(c, nullptr);
  VekCanvasRecord* r = *c;
  EXPECT_EQ(r->attributeCount, 100);
  static const VekAttribute extra{"EXTRA", nullptr, nullptr};
  // With 100 driver attributes, registering a new name is refused.
  EXPECT_EQ(vekRegisterAttribute(r, &extra), -1);  // the 101st is refused
  static const VekAttribute a5{"A5", nullptr, nullptr};
  // A name already present replaces its entry in place, at index 5, without raising the count.
  EXPECT_EQ(vekRegisterAttribute(r, &a5), 0);  // replaces, count unchanged
  EXPECT_EQ(r->attributeCount, 100);
  int index = -1;
  EXPECT_EQ(vekFindAttribute(r, "A5", &index), &a5);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(vekFindAttribute(r, "a5", nullptr), nullptr);  // case-sensitive
}

TEST_F(Recorded, PlayAndCallbacks) {
  vekActivate(make());
  vekTestLog().clear();
  // Only the play context accepts play and callbacks; the others return -1, and the play context's
  // results 7 and 3 come from its driver.
  EXPECT_EQ(vekPlay(vekTestContext(), 0, 10, 0, 10, nullptr), -1);
  EXPECT_EQ(vekPlay(vekContextImageRgb(), 0, 10, 0, 10, nullptr), -1);
  EXPECT_EQ(vekPlay(vekTestPlayContext(), 0, 10, 0, 10, const_cast<char*>("f.cgm")), 7);
  EXPECT_EQ(vekRegisterCallback(vekTestContext(), 1, nullptr), -1);
  EXPECT_EQ(vekRegisterCallback(vekTestPlayContext(), 4, nullptr), 3);
  EXPECT_EQ(vekTestLogText(), "play 0 10 0 10 f.cgm; registerCallback 4");
}

// Corners may come in either order, the box may be a single point, and it may span the whole int
// range; all three return 1.
TEST(CheckBox, CornersInAnyOrder) {
  EXPECT_EQ(vekCheckBox(5, 2, 7, 7), 1);
  EXPECT_EQ(vekCheckBox(0, 0, 0, 0), 1);
  EXPECT_EQ(vekCheckBox(INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN), 1);
}

// With the switch on, the kux canvas context comes from slot 7 and the server image context from
// slot 1; vekUseContextPlus returns the previous setting.
TEST(ContextPlus, SwitchAndTable) {
  EXPECT_EQ(vekContextKuxCanvas(), nullptr);  // no Windows drivers linked here
  EXPECT_EQ(vekContextServerImage(), nullptr);
  VekContextHandle table[8] = {};
  table[1] = vekContextImageRgb();
  table[7] = vekTestContext();
  vekInitContextPlus(table);
  EXPECT_EQ(vekContextKuxCanvas(), nullptr);  // switch off
  EXPECT_EQ(vekUseContextPlus(1), 0);
  EXPECT_EQ(vekContextKuxCanvas(), vekTestContext());
  EXPECT_EQ(vekContextServerImage(), vekContextImageRgb());
  EXPECT_EQ(vekUseContextPlus(-1), 1);
  VekContextHandle keep[8] = {};
  vekInitContextPlus(keep);  // null entries keep what is there
  EXPECT_EQ(vekGetContextPlus(1), vekContextImageRgb());
  // Indices outside the table, 8 and -1, give null.
  EXPECT_EQ(vekGetContextPlus(8), nullptr);
  EXPECT_EQ(vekGetContextPlus(-1), nullptr);
  // Switches off again so that later tests see the default contexts.
  vekUseContextPlus(0);
}
