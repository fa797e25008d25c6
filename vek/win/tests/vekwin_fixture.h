// A mapped toolkit canvas with a Windows canvas on it, and a server image of
// W x H with a server-image canvas drawing on it (active), between KuxOpen
// and KuxClose on the real driver.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "kux/kux.h"
#include "kux/win/kuxwin.h"
#include "vek/vek.h"
#include "vek/win/vekwin.h"
#include "vekwin_probe.h"

template <int W, int H>
class VekwinCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kuxSetDriver(kuxwinDriver());
    ASSERT_EQ(KuxOpen(), 0);
    element = KuxCanvas(nullptr);
    KuxSetAttribute(element, "RASTERSIZE", "300x200");
    dialog = KuxDialog(element);
    ASSERT_EQ(KuxShow(dialog), 0);
    screen = vekCreateCanvas(vekContextKuxCanvas(), element);
    ASSERT_NE(screen, nullptr);
    vekActivate(screen);
    image = vekCreateServerImage(W, H);
    ASSERT_NE(image, nullptr);
    memory = vekCreateCanvas(vekContextServerImage(), image);
    ASSERT_NE(memory, nullptr);
    vekActivate(memory);
  }
  void TearDown() override {
    vekGdiSetPlatform(2);
    if (memory) vekKillCanvas(memory);
    if (screen) {
      vekActivate(screen);
      if (image) vekKillServerImage(image);
      vekKillCanvas(screen);
    }
    KuxDestroy(dialog);
    KuxClose();
    kuxSetDriver(nullptr);
  }
  // Device row of canvas row y on the memory canvas.
  static int row(int y) { return H - 1 - y; }
  static std::uint32_t at(int x, int y) { return vekprobe::pixel(vekprobe::dc(), x, row(y)); }
  KuxElement* element = nullptr;
  KuxElement* dialog = nullptr;
  VekCanvas screen = nullptr, memory = nullptr;
  VekServerImage* image = nullptr;
};
