// A 1920 x 1080 RGB put on a server-image canvas through the Windows GDI
// driver, beside one StretchDIBits of a DIB prepared beforehand onto the same
// bitmap, in the same run: a 24-bit DIB (three bytes a pixel, as the planes
// hold) and a 32-bit one (the bitmap's own layout, copied without
// conversion). Prints the median of each and the put's share of each peer's
// throughput. Run it under Wine: scripts/with-wine.sh build
// build/bench/vekwin_bench.exe
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "kux/kux.h"
#include "kux/kux_private.h"
#include "kux/win/kuxwin.h"
#include "vek/vek.h"
#include "vek/win/vekwin_private.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kRounds = 31;
using Clock = std::chrono::steady_clock;

template <typename F>
double median(F f) {
  std::vector<double> t;
  for (int i = 0; i < kRounds; ++i) {
    auto start = Clock::now();
    f();
    GdiFlush();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main() {
  kuxSetDriver(kuxwinDriver());
  if (KuxOpen() != 0) {
    std::fprintf(stderr, "KuxOpen failed\n");
    return 1;
  }
  KuxElement* element = KuxCanvas(nullptr);
  KuxSetAttribute(element, "RASTERSIZE", "300x200");
  KuxElement* dialog = KuxDialog(element);
  KuxShow(dialog);
  VekCanvas screen = vekCreateCanvas(vekContextKuxCanvas(), element);
  vekActivate(screen);
  VekServerImage* image = vekCreateServerImage(kWidth, kHeight);
  VekCanvas memory = vekCreateCanvas(vekContextServerImage(), image);
  if (!screen || !image || !memory) {
    std::fprintf(stderr, "no canvas: %p %p %p\n", static_cast<void*>(screen), static_cast<void*>(image), static_cast<void*>(memory));
    return 1;
  }
  vekActivate(memory);

  std::vector<unsigned char> r(kWidth * kHeight), g(r.size()), b(r.size());
  for (std::size_t i = 0; i < r.size(); ++i) {
    r[i] = static_cast<unsigned char>(i);
    g[i] = static_cast<unsigned char>(i >> 8);
    b[i] = static_cast<unsigned char>(i * 7);
  }
  auto prepared = [&](int type) {
    VekDib dib;
    dib.width = kWidth;
    dib.height = kHeight;
    dib.type = type;
    vekDibCreate(&dib);
    vekDibFromRgb(&dib, r.data(), g.data(), b.data());
    return dib;
  };
  VekDib dib24 = prepared(kVekDibRgb24), dib32 = prepared(kVekDibRgb32);
  HDC dc = static_cast<HDC>(vekGetAttribute("HDC"));
  auto blit = [&](const VekDib& dib) {
    return median([&] {
      StretchDIBits(dc, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, dib.bits,
                    reinterpret_cast<const BITMAPINFO*>(dib.info), DIB_RGB_COLORS, SRCCOPY);
    });
  };

  double put = median([&] { vekPutImageRgb(kWidth, kHeight, r.data(), g.data(), b.data(), 0, 0, 0, 0); });
  double peer24 = blit(dib24), peer32 = blit(dib32);
  auto line = [](const char* what, double ms) {
    std::printf("%-46s %.2f ms (%.0f Mpixel/s)\n", what, ms, kWidth * kHeight / ms / 1e3);
  };
  line("1920x1080 RGB put on a server-image canvas:", put);
  line("StretchDIBits of a prepared 24-bit DIB:", peer24);
  line("StretchDIBits of a prepared 32-bit DIB:", peer32);
  std::printf("put throughput / 24-bit StretchDIBits throughput: %.2f (target at least 0.8)\n", peer24 / put);
  std::printf("put throughput / 32-bit StretchDIBits throughput: %.2f\n", peer32 / put);

  vekDibFree(&dib24);
  vekDibFree(&dib32);
  vekKillCanvas(memory);
  vekActivate(screen);
  vekKillServerImage(image);
  vekKillCanvas(screen);
  KuxDestroy(dialog);
  KuxClose();
  return 0;
}
