// Owner-drawn image buttons and labels and a coloured frame, as X
// screenshots compared with ImageMagick drawings of the same geometry.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kuxwin_fixture.h"
#include "win_input.h"

namespace {

using Rgb = probe::Rgb;

// The starting palette entries the pictures use (index: red green blue).
const Rgb kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255},
    kYellow{255, 255, 0}, kBlack{0, 0, 0};
constexpr int kBtnFace = 15, kWindow = 5;

constexpr int W = 8, H = 6;
struct Picture {
  unsigned char pixels[W * H];
  std::vector<Rgb> colours;  // by pixel
};

Picture picture(unsigned char a, Rgb ca, unsigned char b, Rgb cb) {
  Picture p{};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      bool first = (x + y) % 3 == 0 || y == 0;
      p.pixels[y * W + x] = first ? a : b;
      p.colours.push_back(first ? ca : cb);
    }
  return p;
}

std::string rgb(const Rgb& c) {
  return "'rgb(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
         std::to_string(c.blue) + ")'";
}

std::string work(const std::string& name) { return std::string(TELVANO_TEST_WORK_DIR) + "/" + name; }

std::string writePpm(const Picture& p, const std::string& name) {
  std::string path = work(name);
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << W << " " << H << "\n255\n";
  for (const Rgb& c : p.colours) out.put(char(c.red)).put(char(c.green)).put(char(c.blue));
  return path;
}

// An ImageMagick drawing: a filled canvas with lines and pictures on it.
struct Drawing {
  int width, height;
  Rgb background;
  std::string operations = "";
  Drawing& line(const Rgb& c, int x0, int y0, int x1, int y1) {
    operations += " -fill " + rgb(c) + " -stroke none -draw 'rectangle " + std::to_string(std::min(x0, x1)) +
                  "," + std::to_string(std::min(y0, y1)) + " " + std::to_string(std::max(x0, x1)) + "," +
                  std::to_string(std::max(y0, y1)) + "'";
    return *this;
  }
  Drawing& rectangle(const Rgb& c, int x0, int y0, int x1, int y1) { return line(c, x0, y0, x1, y1); }
  Drawing& image(const std::string& ppm, int x, int y) {
    operations += " '" + ppm + "' -geometry +" + std::to_string(x) + "+" + std::to_string(y) + " -composite";
    return *this;
  }
  std::string write(const std::string& name) const {
    std::string path = work(name);
    std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                          " xc:" + rgb(background) + " +antialias" + operations + " '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }
};

// An X screenshot of the screen's top-left corner (where the dialogs stand);
// one grab serves every comparison of a state.
std::string grab(const std::string& name, int width, int height) {
  std::string path = work(name + "-screen.png");
  std::string command = "import -window root -crop " + std::to_string(width) + "x" +
                        std::to_string(height) + "+0+0 +repage '" + path + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return path;
}

// Pixels that differ between the screenshot's rectangle at x, y and the drawing.
long differingPixels(const Drawing& expected, const std::string& screen, int x, int y,
                     const std::string& name) {
  std::string wanted = expected.write(name + "-expected.png");
  std::string got = work(name + "-actual.png");
  std::string crop = "convert '" + screen + "' -crop " + std::to_string(expected.width) + "x" +
                     std::to_string(expected.height) + "+" + std::to_string(x) + "+" + std::to_string(y) +
                     " +repage '" + got + "'";
  EXPECT_EQ(std::system(crop.c_str()), 0) << crop;
  std::string command = "compare -metric AE '" + got + "' '" + wanted + "' null: 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  long count = -1;
  if (pipe) {
    if (fscanf(pipe, "%ld", &count) != 1) count = -1;
    pclose(pipe);
  }
  return count;
}

// A drawing and where it should stand on the screen; an exact one must match
// every pixel.
struct Placed {
  Drawing drawing;
  int x, y;
  std::string name;
  bool exact = true;
};

// Windows draws a 3-D button frame as two polylines (the last point left out).
void buttonFrame(Drawing& d, int w, int h) {
  d.line(kWhite, 1, h - 2, 1, 1).line(kWhite, 1, 1, w - 3, 1);
  const Rgb dark{80, 80, 80};
  d.line(dark, 1, h - 1, w - 1, h - 1).line(dark, w - 1, h - 1, w - 1, 1);
  d.line(dark, w - 1, 1, w - 1, 1).line(dark, w - 2, 2, w - 2, h - 2).line(dark, w - 2, h - 2, w - 2, h - 2);
  d.line(dark, w - 2, h - 2, 3, h - 2);
}

class KuxwinImages : public KuxwinTest {
 protected:
  KuxElement* image(const char* name, const Picture& p) {
    KuxElement* e = KuxImage(W, H, p.pixels);
    KuxSetHandle(name, e);
    images.push_back(e);
    return e;
  }
  // A borderless dialog at the screen's corner, so client and screen coordinates agree.
  KuxElement* showAtCorner(KuxElement* child) {
    dialog = KuxDialog(child);
    KuxSetAttributes(dialog, "MAXBOX=NO, MINBOX=NO, MENUBOX=NO, RESIZE=NO, BORDER=NO");
    EXPECT_EQ(KuxShowXY(dialog, KUX_LEFT, KUX_TOP), 0);
    return dialog;
  }
  // Each drawing's pixels differing from the screen. The X server shows a
  // paint a little after it: grabs until the exact drawings match (or the
  // bound passes) and counts in the last grab.
  std::vector<long> onScreen(const std::string& name, const std::vector<Placed>& placed) {
    std::vector<long> counts;
    winewait::until(name + " on the X screen", [&] {
      std::string screen = grab(name, dialog->currentWidth, dialog->currentHeight);
      counts.clear();
      bool matched = true;
      for (const Placed& p : placed) {
        counts.push_back(differingPixels(p.drawing, screen, p.x, p.y, p.name));
        matched = matched && (!p.exact || counts.back() == 0);
      }
      return matched;
    });
    return counts;
  }
  void TearDown() override {
    if (dialog) {
      KuxHide(dialog);
      KuxDestroy(dialog);
    }
    for (KuxElement* e : images) KuxDestroy(e);
    KuxwinTest::TearDown();
  }
  KuxElement* dialog = nullptr;
  std::vector<KuxElement*> images;
};

TEST_F(KuxwinImages, ImageButtonsNormalPressedAndInactive) {
  Picture normal = picture(1, kRed, 3, kBlue), pressed = picture(2, kGreen, 4, kYellow),
          inactive = picture(15, kBlack, 0, kWhite);
  image("pic_normal", normal);
  image("pic_pressed", pressed);
  image("pic_inactive", inactive);
  // A text first takes the start focus, so no focus rectangle is drawn.
  KuxElement* focusSink = KuxText(nullptr);
  KuxElement* twoImages = KuxButton(nullptr, nullptr);  // IMAGE and IMPRESS: no frame
  KuxSetAttributes(twoImages, "IMAGE=pic_normal, IMPRESS=pic_pressed, RASTERSIZE=8x6");
  KuxElement* framed = KuxButton(nullptr, nullptr);  // IMAGE only: 3-D frame
  KuxSetAttributes(framed, "IMAGE=pic_normal, RASTERSIZE=16x13");
  KuxElement* off = KuxButton(nullptr, nullptr);
  KuxSetAttributes(off, "IMAGE=pic_normal, IMINACTIVE=pic_inactive, ACTIVE=NO, RASTERSIZE=16x13");
  showAtCorner(KuxHbox(focusSink, twoImages, framed, off, nullptr));
  Rgb face = probe::systemColor(kBtnFace);

  Drawing plain{W, H, face};
  plain.image(writePpm(normal, "normal.ppm"), 0, 0);

  // The picture sits at offset 4 plus ((size - 9 - picture size) / 2), cut to
  // (width - 8) x (height - 7) pixels.
  auto framedDrawing = [&](KuxElement* button, const std::string& ppm) {
    int w = button->currentWidth, h = button->currentHeight;
    Drawing d{w, h, face};
    buttonFrame(d, w, h);
    d.image(ppm, 4 + (w - 9 - W) / 2, 4 + (h - 9 - H) / 2);
    return d;
  };
  EXPECT_EQ(onScreen("buttons", {{plain, twoImages->x, twoImages->y, "unframed"},
                                  {framedDrawing(framed, writePpm(normal, "normal.ppm")), framed->x, framed->y,
                                   "framed"},
                                  {framedDrawing(off, writePpm(inactive, "inactive.ppm")), off->x, off->y,
                                   "inactive"}}),
            (std::vector<long>{0, 0, 0}));

  // Held down with the mouse: the pressed picture, no frame.
  probe::leftDown(wid(twoImages), 3, 3);
  Drawing held{W, H, face};
  held.image(writePpm(pressed, "pressed.ppm"), 0, 0);
  EXPECT_EQ(onScreen("pressed", {{held, twoImages->x, twoImages->y, "pressed"}}), std::vector<long>{0});
  probe::leftUp();
  EXPECT_TRUE(winewait::until("the mouse button released", [] { return !input::held(0x01 /* VK_LBUTTON */); }));
}

// Push buttons are mapped owner-drawn whatever their colour: the default
// one is drawn too, frame and title.
TEST_F(KuxwinImages, TextButtonsInTheDefaultColour) {
  KuxElement* focusSink = KuxText(nullptr);
  KuxElement* blank = KuxButton(nullptr, nullptr);
  KuxSetAttribute(blank, "RASTERSIZE", "20x12");
  KuxElement* titled = KuxButton("Ok", nullptr);
  KuxSetAttribute(titled, "RASTERSIZE", "40x20");
  showAtCorner(KuxHbox(focusSink, blank, titled, nullptr));
  Rgb face = probe::systemColor(kBtnFace);
  Drawing frameOnly{20, 12, face};
  buttonFrame(frameOnly, 20, 12);
  Drawing topRows{40, 3, face};  // the frame above the title
  buttonFrame(topRows, 40, 20);
  Drawing titledFrame{40, 20, face};
  buttonFrame(titledFrame, 40, 20);
  std::vector<long> differing = onScreen("text-buttons", {{frameOnly, blank->x, blank->y, "blank"},
                                                          {topRows, titled->x, titled->y, "titled-top"},
                                                          {titledFrame, titled->x, titled->y, "titled", false}});
  EXPECT_EQ(differing[0], 0);
  EXPECT_EQ(differing[1], 0);
  EXPECT_GT(differing[2], 10);  // the title's ink
}

TEST_F(KuxwinImages, CentredImageLabel) {
  Picture p = picture(1, kRed, 2, kGreen);
  image("pic_label", p);
  KuxElement* label = KuxLabel(nullptr);
  KuxSetAttributes(label, "IMAGE=pic_label, RASTERSIZE=30x20");
  showAtCorner(KuxHbox(label, nullptr));
  Drawing expected{30, 20, probe::systemColor(kWindow)};
  expected.image(writePpm(p, "label.ppm"), (30 - W) / 2, (20 - H) / 2);
  EXPECT_EQ(onScreen("label", {{expected, label->x, label->y, "label"}}), std::vector<long>{0});
}

TEST_F(KuxwinImages, RedFrameBackground) {
  KuxElement* inside = KuxLabel("");
  KuxSetAttribute(inside, "RASTERSIZE", "40x30");
  KuxElement* frame = KuxFrame(inside);
  KuxSetAttributes(frame, "BGCOLOR=\"255 0 0\", CLIPCHILDREN=YES");
  showAtCorner(KuxHbox(frame, nullptr));
  // The etched edge is the system's: compare the area inside it.
  const int edge = 2;
  Drawing expected{frame->currentWidth - 2 * edge, frame->currentHeight - 2 * edge, kRed};
  EXPECT_EQ(onScreen("frame", {{expected, frame->x + edge, frame->y + edge, "frame"}}), std::vector<long>{0});
}

}  // namespace
