// A small Image RGB canvas for tests: created, activated and killed by RAII,
// with its pixels read back as colour words.
#pragma once

#include <string>

#include "vek/vek.h"
#include "vek/vek_driver.h"

class RgbCanvas {
 public:
  explicit RgbCanvas(int width, int height, const std::string& extra = "")
      : width_(width), height_(height) {
    canvas_ = vekCreateCanvasf(vekContextImageRgb(), "%dx%d%s", width, height, extra.c_str());
    if (!canvas_) return;
    vekActivate(canvas_);
    red_ = vekRedImage(canvas_), green_ = vekGreenImage(canvas_), blue_ = vekBlueImage(canvas_);
  }
  ~RgbCanvas() {
    if (canvas_) vekKillCanvas(canvas_);
  }
  RgbCanvas(const RgbCanvas&) = delete;
  RgbCanvas& operator=(const RgbCanvas&) = delete;

  VekCanvas canvas() const { return canvas_; }
  VekColor at(int x, int y) const {
    std::size_t i = static_cast<std::size_t>(y) * width_ + x;
    return vekEncodeColor(red_[i], green_[i], blue_[i]);
  }
  // The pixels of one colour as a sorted "x,y" list, for small pictures.
  std::string pixelsOf(VekColor colour) const {
    std::string s;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (at(x, y) == colour) s += (s.empty() ? "" : " ") + std::to_string(x) + "," + std::to_string(y);
    return s;
  }
  int count(VekColor colour) const {
    int n = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) n += at(x, y) == colour;
    return n;
  }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_;
  VekCanvas canvas_ = nullptr;
  const unsigned char *red_ = nullptr, *green_ = nullptr, *blue_ = nullptr;
};

constexpr VekColor kWhite = 0xffffff, kBlack = 0, kRed = 0xff0000, kBlue = 0x0000ff;
