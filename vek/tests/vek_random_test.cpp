// A seeded random run of the public operations on an Image RGB canvas and on
// the recording driver: coordinates over the whole int range, world values
// with infinities and NaN, every clip mode and routing. Run under the
// sanitizers it must report nothing; every call must return promptly.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "vek_rgb_canvas.h"
#include "vek_test_driver.h"

namespace {

// VEK_RANDOM_SEED picks another run by hand; CI replays the default.
unsigned long long seed() {
  // strtoull gives 0 for text that holds no number, so such a value still yields a fixed run.
  const char* text = std::getenv("VEK_RANDOM_SEED");
  return text ? std::strtoull(text, nullptr, 10) : 18;
}

// anyInt picks one of four ranges with equal odds: the whole int range, -50..149, within 2 of
// INT_MAX or INT_MIN, or -1000000..999999. anyDouble returns infinities, NaN, ±1e300 or zero one
// time in five, and otherwise a value from -2000 to 1999.999 in steps of 0.001.
struct Random {
  std::mt19937_64 engine{seed()};
  int anyInt() {
    switch (engine() % 4) {
      case 0: return static_cast<int>(engine());  // the whole range
      case 1: return static_cast<int>(engine() % 200) - 50;
      case 2: return (engine() & 1) ? INT_MAX - static_cast<int>(engine() % 3) : INT_MIN + static_cast<int>(engine() % 3);
      default: return static_cast<int>(engine() % 2000000) - 1000000;
    }
  }
  int small(int n) { return static_cast<int>(engine() % n); }
  // Arc sizes: tracing costs time linear in the semi-axes, so they stay
  // below 2^12 while their centres roam the whole range.
  int arcSize() { return static_cast<int>(engine() % (1 << 13)) - (1 << 12); }
  double anyDouble() {
    const double special[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::nan(""), 1e300, -1e300, 0.0};
    if (engine() % 5 == 0) return special[engine() % 6];
    return (static_cast<double>(engine() % 4000000) - 2000000) / 1000.0;
  }
};

// small(24) gives 0 to 23; values 0 to 22 pick the listed operations and 23 takes the default
// save, draw and restore.
void randomOperation(Random& r) {
  switch (r.small(24)) {
    case 0: vekLine(r.anyInt(), r.anyInt(), r.anyInt(), r.anyInt()); break;
    case 1: vekBox(r.anyInt(), r.anyInt(), r.anyInt(), r.anyInt()); break;
    case 2: vekRect(r.anyInt(), r.anyInt(), r.anyInt(), r.anyInt()); break;
    case 3: vekArc(r.anyInt(), r.anyInt(), r.arcSize(), r.arcSize(), r.anyDouble(), r.anyDouble()); break;
    case 4: vekSector(r.anyInt(), r.anyInt(), r.arcSize(), r.arcSize(), r.anyDouble(), r.anyDouble()); break;
    case 5: {
      int modes[] = {VEK_POLY_FILL, VEK_POLY_OPEN_LINES, VEK_POLY_CLOSED_LINES, VEK_POLY_CLIP};
      vekBegin(modes[r.small(4)]);
      // One polygon in four has 100 or 200 vertices, which reaches the vertex buffer's growth; the
      // rest have 0 to 11, including counts too short to draw.
      int n = r.small(4) == 0 ? 100 * (1 + r.small(2)) : r.small(12);
      for (int i = 0; i < n; ++i) vekVertex(r.anyInt(), r.anyInt());
      vekEnd();
      break;
    }
    case 6: vekClip(r.small(3)); break;
    case 7: vekClipArea(r.anyInt(), r.anyInt(), r.anyInt(), r.anyInt()); break;
    case 8: vekMarkType(r.small(10)); vekMarkSize(r.small(40)); vekMark(r.anyInt(), r.anyInt()); break;
    case 9: vekLineWidth(1 + r.small(6)); vekLineStyle(r.small(5)); break;
    case 10: vekHatch(r.small(6)); break;
    case 11: {
      std::vector<unsigned char> mask(9);
      for (auto& m : mask) m = static_cast<unsigned char>(r.small(2));
      vekStipple(1 + r.small(3), 1 + r.small(3), mask.data());
      break;
    }
    case 12: {
      std::vector<VekColor> colours(9, static_cast<VekColor>(r.engine()));
      vekPattern(1 + r.small(3), 1 + r.small(3), colours.data());
      vekInteriorStyle(r.small(5));
      break;
    }
    case 13: vekOrigin(r.anyInt(), r.anyInt()); break;
    case 14: vekWriteMode(r.small(3)); vekBackOpacity(r.small(2)); vekForeground(static_cast<VekColor>(r.engine())); break;
    case 15: vekWorldLine(r.anyDouble(), r.anyDouble(), r.anyDouble(), r.anyDouble()); break;
    case 16: vekWorldBox(r.anyDouble(), r.anyDouble(), r.anyDouble(), r.anyDouble()); break;
    case 17: vekWindow(r.anyDouble(), r.anyDouble(), r.anyDouble(), r.anyDouble()); break;
    case 18: vekViewport(r.anyInt(), r.anyInt(), r.anyInt(), r.anyInt()); break;
    case 19: {
      std::vector<unsigned char> plane(16, 77);
      // The remainder by 300 keeps widths and heights below 300 in size, but they may still be
      // negative.
      vekPutImageRectRgb(4, 4, plane.data(), plane.data(), plane.data(), r.anyInt(), r.anyInt(), r.anyInt() % 300,
                         r.anyInt() % 300, r.anyInt(), r.anyInt(), r.anyInt(), r.anyInt());
      vekPutImageRectRgba(4, 4, plane.data(), plane.data(), plane.data(), plane.data(), r.anyInt(), r.anyInt(),
                          r.small(20), r.small(20), r.anyInt(), r.anyInt(), r.anyInt(), r.anyInt());
      vekPutImageRectMap(4, 4, plane.data(), nullptr, r.anyInt(), r.anyInt(), r.anyInt() % 300,
                         r.anyInt() % 300, r.anyInt(), r.anyInt(), r.anyInt(), r.anyInt());
      break;
    }
    case 20: {
      std::vector<unsigned char> plane(64);
      // One 64-byte buffer serves as all three planes of an 8 by 8 read.
      vekGetImageRgb(plane.data(), plane.data(), plane.data(), r.anyInt(), r.anyInt(), 8, 8);
      vekScrollArea(r.anyInt(), r.anyInt(), r.anyInt(), r.anyInt(), r.anyInt(), r.anyInt());
      break;
    }
    case 21: {
      VekServerImage* image = vekCreateServerImage(1 + r.small(30), 1 + r.small(30));
      vekGetServerImage(image, r.anyInt(), r.anyInt());
      vekPutServerImageRect(image, r.anyInt(), r.anyInt(), r.anyInt(), r.anyInt(), r.anyInt(), r.anyInt());
      vekKillServerImage(image);
      break;
    }
    case 22: vekWorldArc(r.anyDouble(), r.anyDouble(), r.anyDouble() / 100, r.anyDouble() / 100, r.anyDouble(), r.anyDouble()); break;
    default: {
      VekSavedState* state = vekSaveState();
      vekLine(r.anyInt(), r.anyInt(), r.anyInt(), r.anyInt());
      vekRestoreState(state);
      break;
    }
  }
}

}  // namespace

// Four thousand operations on a 64 by 48 canvas; there are no assertions, and the run passes if
// nothing crashes and the sanitizers stay silent.
TEST(RandomRun, ImageRgbCanvas) {
  Random r;
  RgbCanvas c(64, 48);
  for (int i = 0; i < 4000; ++i) randomOperation(r);
}

TEST(RandomRun, RoutedRecordingCanvas) {
  Random r;
  VekTestDriverConfig config;
  config.invertY = 1;
  VekCanvas c = vekCreateCanvas(vekTestContext(), &config);
  vekActivate(c);
  for (int i = 0; i < 4000; ++i) {
    // Every 200 operations the simulation flags are reset to a random value below 0x2000 with the
    // text bit cleared, so the operations are routed in different ways.
    if (i % 200 == 0) vekSimulate(static_cast<int>(r.engine() % 0x2000) & ~VEK_SIM_TEXT);
    randomOperation(r);
    // The log is emptied past 100000 entries to keep its memory bounded over the run.
    if (vekTestLog().size() > 100000) vekTestLog().clear();
  }
  vekKillCanvas(c);
  vekTestLog().clear();
}

TEST(RandomRun, BadDataTextsGiveNullAndLeakNothing) {
  Random r;
  // Widths and heights cover zero, negatives, INT_MIN, values just past and far past int, a bare
  // "x", the empty string and the one valid "7".
  const char* sizes[] = {"0", "-1", "-2147483648", "2147483648", "99999999999999999999", "x", "", "7"};
  for (int i = 0; i < 2000; ++i) {
    char text[96];
    // Each text also carries a resolution of -1 or NaN; these count as absent, so they never make
    // a valid size fail.
    std::snprintf(text, sizeof text, "%sx%s %s", sizes[r.small(8)], sizes[r.small(8)], r.small(2) ? "-r-1" : "-rnan");
    VekCanvas c = vekCreateCanvas(vekContextImageRgb(), text);
    // Only "7x7" describes a canvas.
    EXPECT_EQ(c != nullptr, std::string(text).rfind("7x7 ", 0) == 0) << text;
    if (c) vekKillCanvas(c);
  }
}
