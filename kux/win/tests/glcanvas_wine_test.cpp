// OpenGL canvases on Wine's WGL over Mesa: the granted pixel format, a red
// clear read back and on the X screen, the stereo failure, the default
// resize, colour-index palettes and the calls on plain canvases. One program:
// every GL program pays Wine's and llvmpipe's start-up.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "gl_probe.h"
#include "kux/win/kuxwin_classes.h"
#include "kuxwin_fixture.h"

namespace {

class KuxwinGL : public KuxwinTest {
 protected:
  void SetUp() override {
    KuxwinTest::SetUp();
    KuxGLCanvasOpen();
  }
  // A shown dialog around the canvas.
  KuxElement* show(KuxElement* canvas, const char* size = "200x150") {
    KuxSetAttribute(canvas, "RASTERSIZE", size);
    KuxElement* d = KuxDialog(canvas);
    KuxSetAttribute(d, "TITLE", "gl");
    EXPECT_EQ(KuxShow(d), 0);
    EXPECT_TRUE(winewait::until("the canvas shown", [canvas] { return probe::isVisible(wid(canvas)); }));
    return d;
  }
};

// Runs f with the standard error stream going to a file; gives what was written.
template <typename F>
std::string stderrOf(F f) {
  fflush(stderr);
  std::string path = std::string(TELVANO_TEST_WORK_DIR) + "/stderr.txt";
  int saved = dup(2);
  FILE* file = fopen(path.c_str(), "w");
  dup2(fileno(file), 2);
  f();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  fclose(file);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the user sees: the client area's corners and middle on the X screen.
void expectOnScreen(void* w, probe::Rgb colour) {
  probe::Rect frame = probe::windowRect(w), client = probe::clientRect(w);
  const int left = frame.left + (frame.width() - client.width()) / 2;
  const int top = frame.top + (frame.height() - client.height()) / 2;
  const std::pair<int, int> points[] = {{left, top},
                                        {left + client.width() - 1, top + client.height() - 1},
                                        {left + client.width() / 2, top + client.height() / 2}};
  auto shows = [colour](probe::Rgb seen) {
    return seen.red == colour.red && seen.green == colour.green && seen.blue == colour.blue;
  };
  // The X server shows the swapped picture a little after the swap.
  EXPECT_TRUE(winewait::until("the canvas's colour on the X screen", [&] {
    for (auto [x, y] : points)
      if (!shows(probe::screenPixel(x, y))) return false;
    return true;
  })) << "colour " << colour.red << "," << colour.green << "," << colour.blue;
}

TEST_F(KuxwinGL, DoubleBufferedCanvasClearsRedOnScreenAndFollowsResizes) {
  KuxElement* canvas = KuxGLCanvas("draw");
  EXPECT_STREQ(KuxGetType(canvas), "glcanvas");
  EXPECT_STREQ(KuxGetAttribute(canvas, "RESIZE_CB"), "defresize");
  KuxSetAttribute(canvas, "BUFFER", "DOUBLE");
  KuxSetAttribute(canvas, "DEPTH_SIZE", "24");
  KuxElement* d = show(canvas);
  void* w = wid(canvas);
  ASSERT_NE(w, nullptr);
  KuxGLMakeCurrent(canvas);
  ASSERT_TRUE(probe::hasCurrentContext());
  probe::PixelFormat granted = probe::currentPixelFormat();
  EXPECT_TRUE(granted.flags & probe::PfdDoubleBuffer);
  EXPECT_GE(granted.depthBits, 24);
  EXPECT_EQ(KuxGetAttribute(canvas, "ERROR"), nullptr);

  probe::Rgb red = probe::clearAndRead(1, 0, 0);
  EXPECT_EQ(red.red, 255);
  EXPECT_EQ(red.green, 0);
  EXPECT_EQ(red.blue, 0);
  KuxGLSwapBuffers(canvas);
  expectOnScreen(w, {255, 0, 0});

  // The picture follows the canvas's new size.
  probe::resize(w, 123, 77);
  probe::Rect client = probe::clientRect(w);
  KuxGLMakeCurrent(canvas);
  EXPECT_EQ(probe::viewport(), (std::array<int, 4>{0, 0, client.width(), client.height()}));
  probe::clearAndRead(0, 1, 0);
  KuxGLSwapBuffers(canvas);
  expectOnScreen(w, {0, 255, 0});
  KuxDestroy(d);
  EXPECT_FALSE(probe::hasCurrentContext());  // the unmap released it
}

TEST_F(KuxwinGL, SingleBufferedCanvasShowsItsPictureAtTheSwap) {
  KuxElement* canvas = KuxGLCanvas(nullptr);
  KuxElement* d = show(canvas);
  KuxGLMakeCurrent(canvas);
  ASSERT_TRUE(probe::hasCurrentContext());
  EXPECT_FALSE(probe::currentPixelFormat().flags & probe::PfdDoubleBuffer);
  EXPECT_EQ(probe::clearAndRead(0, 0, 1).blue, 255);
  KuxGLSwapBuffers(canvas);
  expectOnScreen(wid(canvas), {0, 0, 255});
  KuxDestroy(d);
}

TEST_F(KuxwinGL, StereoIsRefusedWithItsError) {
  KuxElement* canvas = KuxGLCanvas(nullptr);
  KuxSetAttribute(canvas, "STEREO", "YES");
  KuxElement* d = nullptr;
  EXPECT_EQ(stderrOf([&] { d = show(canvas); }), "");
  EXPECT_STREQ(KuxGetAttribute(canvas, "ERROR"), "Stereo not implemented");
  KuxDestroy(d);
}

TEST_F(KuxwinGL, ColourIndexPaletteEntriesAreSet) {
  KuxElement* canvas = KuxGLCanvas(nullptr);
  KuxSetAttribute(canvas, "COLOR", "INDEX");
  KuxElement* d = nullptr;
  std::string message = stderrOf([&] { d = show(canvas); });
  KuxGLMakeCurrent(canvas);
  if (probe::currentPixelFormat().colorBits == 0) {
    // Mesa offers no colour-index format: the map says so and draws nothing.
    EXPECT_EQ(message, "No appropriate pixel format\n");
    KuxGLPalette(canvas, 3, 1, 0, 0);
    KuxDestroy(d);
    GTEST_SKIP() << "no colour-index pixel format on this display";
  }
  KuxGLPalette(canvas, 3, 1.0f, 0.5f, 0.0f);
  KuxGLPalette(canvas, 4, 2.0f, -1.0f, 0.25f);  // out of range: clamped
  std::vector<probe::Rgb> entries = probe::currentPalette(3, 2);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].red, 255);
  EXPECT_EQ(entries[0].green, 127);
  EXPECT_EQ(entries[0].blue, 0);
  EXPECT_EQ(entries[1].red, 255);
  EXPECT_EQ(entries[1].green, 0);
  EXPECT_EQ(entries[1].blue, 63);
  KuxDestroy(d);
}

TEST_F(KuxwinGL, PlainCanvasesAndUnmappedGLCanvasesIgnoreTheCalls) {
  KuxElement* plain = KuxCanvas(nullptr);
  KuxElement* d = show(plain);
  probe::releaseContext();
  KuxGLMakeCurrent(plain);
  EXPECT_FALSE(probe::hasCurrentContext());
  KuxGLSwapBuffers(plain);
  KuxGLPalette(plain, 0, 1, 1, 1);
  KuxGLMakeCurrent(nullptr);
  KuxDestroy(d);
  // Never mapped: destroyed without a leak (the sanitizer-free Wine run
  // cannot see that; the UNMAP at destruction frees the record).
  KuxDestroy(KuxGLCanvas("x"));
}

TEST_F(KuxwinGL, MappedAgainAfterAnUnmapGetsAFreshContext) {
  KuxElement* canvas = KuxGLCanvas(nullptr);
  KuxElement* d = show(canvas);
  kuxDriver().unmap(d);
  KuxGLMakeCurrent(canvas);
  EXPECT_FALSE(probe::hasCurrentContext());
  EXPECT_EQ(KuxShow(d), 0);
  ASSERT_TRUE(winewait::until("the dialog shown again", [d] { return probe::isVisible(wid(d)); }));
  KuxGLMakeCurrent(canvas);
  EXPECT_TRUE(probe::hasCurrentContext());
  probe::Rgb blue = probe::clearAndRead(0, 0, 1);
  EXPECT_EQ(blue.blue, 255);
  KuxDestroy(d);
}

}  // namespace
