// The valuator and the get-colour dialog on the real drivers under Wine,
// driven by real input and read back from the X screen. The headless
// pictures they are held to come from the same controls drawing through the
// headless stand-in contexts in the same process. One program: Wine starts
// once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "controls_probe.h"
#include "kux/kux.h"
#include "kux/kux_private.h"
#include "kux/win/kuxwin.h"
#include "kuxctl/getcolor.h"
#include "kuxctl/valuator.h"
#include "testing/wine_wait.h"
#include "vek_test_contexts.h"
#include "win_input.h"
#include "win_probe.h"

namespace {

std::string work(const std::string& name) { return std::string(TELVANO_TEST_WORK_DIR) + "/" + name; }

void* wid(KuxElement* e) { return const_cast<char*>(KuxGetAttribute(e, "WID")); }

// Pixels row by row from the top, as on the screen.
struct Picture {
  int width = 0, height = 0;
  std::vector<vtc::Rgb> pixels;
  vtc::Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// An X screenshot of a window's rectangle, through ImageMagick.
Picture grab(void* window, const std::string& name) {
  probe::Rect r = probe::windowRect(window);
  std::string path = work(name + ".ppm");
  std::string command = "import -window root -crop " + std::to_string(r.width()) + "x" +
                        std::to_string(r.height()) + "+" + std::to_string(r.left) + "+" +
                        std::to_string(r.top) + " +repage -depth 8 'ppm:" + path + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  Picture p;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maximum = 0;
  in >> magic >> p.width >> p.height >> maximum;
  in.get();
  std::vector<unsigned char> bytes(static_cast<size_t>(p.width) * p.height * 3);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (magic != "P6" || maximum != 255 || !in) return {};
  for (size_t i = 0; i < bytes.size(); i += 3) p.pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
  return p;
}

// Kept beside the screenshots, for a look when a comparison fails.
void save(const Picture& p, const std::string& name) {
  std::ofstream out(work(name + ".ppm"), std::ios::binary);
  out << "P6\n" << p.width << " " << p.height << "\n255\n";
  for (const vtc::Rgb& c : p.pixels) out.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
}

// The headless canvas of an element, turned to screen rows.
Picture headlessPicture(KuxElement* e, int width, int height) {
  Picture p{width, height, {}};
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) p.pixels.push_back(vtc::pixel(e, x, y));
  return p;
}

struct Difference {
  int differing = 0;   // pixels not equal
  int unexplained = 0;  // of those, ones with no equal pixel within one pixel in the other picture
};

// Pixel by pixel, outside the points `skip` accepts.
Difference compare(const Picture& screen, const Picture& headless,
                   const std::function<bool(int, int)>& skip = [](int, int) { return false; }) {
  Difference d;
  for (int y = 0; y < screen.height; ++y)
    for (int x = 0; x < screen.width; ++x) {
      if (skip(x, y) || screen.at(x, y) == headless.at(x, y)) continue;
      ++d.differing;
      bool near = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          int nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < screen.width && ny < screen.height &&
              headless.at(nx, ny) == screen.at(x, y))
            near = true;
        }
      if (!near) ++d.unexplained;
    }
  return d;
}

class KuxctlWine : public ::testing::Test {
 protected:
  void SetUp() override {
    kuxSetDriver(kuxwinDriver());
    ASSERT_EQ(KuxOpen(), 0);
  }
  void TearDown() override {
    vtc::uninstall();
    KuxClose();
    kuxSetDriver(nullptr);
  }
};

std::vector<double> moves, presses, releases;
int onMove(KuxElement*, double v) {
  moves.push_back(v);
  return KUX_DEFAULT;
}
int onPress(KuxElement*, double v) {
  presses.push_back(v);
  return KUX_DEFAULT;
}
int onRelease(KuxElement*, double v) {
  releases.push_back(v);
  return KUX_DEFAULT;
}

constexpr int kValW = 80, kValH = 18;

// A dialog holding an 80 x 18 horizontal valuator, mapped.
KuxElement* valuatorDialog(KuxElement** valuator) {
  *valuator = KuxVal("HORIZONTAL");
  KuxSetAttributes(*valuator, "RASTERSIZE=80x18, MOUSEMOVE_CB=on_move, BUTTON_PRESS_CB=on_press,"
                              "BUTTON_RELEASE_CB=on_release");
  KuxElement* dialog = KuxDialog(*valuator);
  KuxSetAttribute(dialog, "TITLE", "valuator");
  return dialog;
}

// The same valuator drawn headless at the same size, at each value.
std::vector<Picture> headlessValuator(const std::vector<const char*>& values) {
  vtc::install();
  KuxElement* v;
  KuxElement* dialog = valuatorDialog(&v);
  KuxMap(dialog);
  vtc::resize(v, kValW, kValH);
  std::vector<Picture> out;
  for (const char* value : values) {
    KuxSetAttribute(v, "VALUE", value);
    vtc::repaint(v);
    out.push_back(headlessPicture(v, kValW, kValH));
  }
  KuxDestroy(dialog);
  vtc::uninstall();
  return out;
}

TEST_F(KuxctlWine, ValuatorDraggedByTheMouseReportsAndDrawsAsHeadless) {
  KuxValOpen();
  KuxSetFunction("on_move", KuxCallbackOf(onMove));
  KuxSetFunction("on_press", KuxCallbackOf(onPress));
  KuxSetFunction("on_release", KuxCallbackOf(onRelease));
  std::vector<Picture> expected = headlessValuator({"1", "0.5"});

  KuxElement* v;
  KuxElement* dialog = valuatorDialog(&v);
  ASSERT_EQ(KuxShowXY(dialog, 100, 100), 0);
  winewait::settle("the valuator dialog shown");
  void* w = wid(v);
  ASSERT_EQ(probe::clientRect(w).width(), kValW);
  ASSERT_EQ(probe::clientRect(w).height(), kValH);

  moves.clear(), presses.clear(), releases.clear();
  input::moveTo(w, 0, 9);
  input::press(input::Left);
  winewait::until("the press reported", [] { return !presses.empty(); });
  EXPECT_EQ(presses, std::vector<double>{0});
  // Taking the capture reports a move where the press was.
  for (double v : moves) EXPECT_EQ(v, 0);
  moves.clear();
  // Out past the right end: the window keeps the pointer while the button is down.
  std::vector<double> expectedMoves;
  for (int x = 1; x <= 100; ++x) {
    input::moveTo(w, x, 9);
    expectedMoves.push_back(x <= 14 ? 0 : x >= 66 ? 1 : (x - 14) / 52.0);
    winewait::until("the move to x " + std::to_string(x) + " reported",
                    [&] { return moves.size() >= expectedMoves.size(); });
  }
  input::release(input::Left);
  winewait::until("the release reported", [] { return !releases.empty(); });
  ASSERT_EQ(moves.size(), expectedMoves.size());
  for (size_t i = 0; i < moves.size(); ++i) EXPECT_DOUBLE_EQ(moves[i], expectedMoves[i]) << "x " << i + 1;
  EXPECT_EQ(releases, std::vector<double>{1});
  EXPECT_STREQ(KuxGetAttribute(v, "VALUE"), "1.000000");

  struct Case {
    const char* value;
    const Picture& headless;
  } cases[] = {{"1", expected[0]}, {"0.5", expected[1]}};
  for (const Case& c : cases) {
    KuxSetAttribute(v, "VALUE", c.value);
    winewait::settle(std::string("the valuator repainted at ") + c.value);
    Picture screen = grab(w, std::string("valuator-") + c.value);
    ASSERT_EQ(screen.width, kValW);
    ASSERT_EQ(screen.height, kValH);
    save(c.headless, std::string("valuator-") + c.value + "-headless");
    Difference d = compare(screen, c.headless);
    EXPECT_EQ(d.unexplained, 0) << "VALUE " << c.value;
    std::printf("valuator at %s: %d pixels differ from headless, all within one pixel\n", c.value,
                d.differing);
  }
  KuxDestroy(dialog);
}

bool isType(KuxElement* e, const char* type) {
  const char* t = KuxGetType(e);
  return t && std::string(t) == type;
}

void collect(KuxElement* e, const char* type, std::vector<KuxElement*>* out) {
  for (; e; e = e->brother) {
    if (isType(e, type)) out->push_back(e);
    collect(e->firstChild, type, out);
  }
}

// Elements of a type in tree order.
std::vector<KuxElement*> findAll(KuxElement* root, const char* type) {
  std::vector<KuxElement*> out;
  if (root) collect(root->firstChild, type, &out);
  return out;
}

KuxElement* colourDialog() {
  for (KuxElement* d = kuxDialogListFirst(); d; d = kuxDialogListNext()) {
    const char* title = KuxGetAttribute(d, "TITLE");
    if (title && std::string(title) == kuxColorDlgLabel("colorsel")) return d;
  }
  return nullptr;
}

constexpr int kBrowser = 181;

// The browser's picture headless: ring, triangle and cursors for red.
Picture headlessBrowser() {
  vtc::install();
  KuxElement* browser = KuxCreate("colorbrowser");
  KuxElement* dialog = KuxDialog(browser);
  KuxMap(dialog);
  vtc::resize(browser, kBrowser, kBrowser);
  vtc::mapped(browser);
  vtc::repaint(browser);
  Picture p = headlessPicture(browser, kBrowser, kBrowser);
  KuxDestroy(dialog);
  vtc::uninstall();
  return p;
}

// Near one of the cursors of red (ring at hue 0, triangle at lightness 0.5,
// saturation 1), in screen rows.
bool nearRedCursors(int x, int y) {
  auto near = [&](int cx, int cy) { return std::abs(x - cx) <= 8 && std::abs(y - (180 - cy)) <= 8; };
  return near(171, 90) || near(158, 90);
}

TEST_F(KuxctlWine, GetColourDialogAnsweredByTypingAndClicking) {
  KuxControlsOpen();
  Picture headless = headlessBrowser();
  std::string title;
  Difference ring{-1, -1};
  std::vector<std::string> rgbFields;
  std::string browserRgb;
  auto field = [](int i) { return findAll(colourDialog(), "text").at(static_cast<size_t>(i)); };
  ctlprobe::runSteps(
      {[&] {
         KuxElement* d = colourDialog();
         ASSERT_NE(d, nullptr);
         title = ctlprobe::wideTitle(wid(d));
         KuxElement* browser = findAll(d, "colorbrowser").at(0);
         Picture screen = grab(wid(browser), "browser");
         ASSERT_EQ(screen.width, kBrowser);
         ring = compare(screen, headless, nearRedCursors);
         grab(wid(d), "getcolor");
         // Hue 120 with the loaded lightness 0.50 and saturation 1.
         input::click(wid(field(3)), 5, 5);
         input::tap(input::vk::End);
         input::tap(input::vk::Home, {input::vk::Shift});
         input::type("120");
         input::tap(input::vk::Return);
       },
       [&] {
         for (int i = 0; i < 3; ++i) rgbFields.push_back(KuxGetAttribute(field(i), "VALUE"));
         browserRgb = KuxGetAttribute(findAll(colourDialog(), "colorbrowser").at(0), "RGB");
         grab(wid(colourDialog()), "getcolor-green");
         KuxElement* ok = findAll(colourDialog(), "button").at(0);
         input::click(wid(ok), 10, 5);
       },
       [&] {  // still open: the answer went astray; close it so the test ends
         if (KuxElement* d = colourDialog(); d && probe::isVisible(wid(d)))
           probe::send(wid(d), 0x10 /* WM_CLOSE */, 0, 0);
       }},
      400);
  unsigned char r = 255, g = 0, b = 0;
  EXPECT_EQ(KuxGetColor(100, 100, &r, &g, &b), 1);
  EXPECT_EQ(title, "Sele\u00e7\u00e3o de cor");
  EXPECT_EQ(ring.differing, 0) << "browser pixels differing from headless away from the cursors";
  EXPECT_EQ(rgbFields, (std::vector<std::string>{"0", "255", "0"}));
  EXPECT_EQ(browserRgb, "0 255 0");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 255);
  EXPECT_EQ(b, 0);
}

}  // namespace
