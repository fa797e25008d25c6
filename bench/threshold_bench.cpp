// One valuator step of the threshold dialog (the preview of a broadcast
// frame recomputed at a new threshold and drawn with DrawDibDraw onto the
// shown dialog's canvas), beside, in the same run, the bare blit of the
// same 320 x 240 bitmap with SetDIBitsToDevice and the core's preview
// computation alone. Prints the median of each and the ratios. Run it under
// Wine: scripts/with-wine.sh build build/bench/threshold_bench.exe
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/app_state.h"
#include "app/picture_input.h"
#include "app/win/dialogs.h"
#include "field/edge_stage.h"
#include "kux/kux_driver.h"
#include "kux/win/kuxwin.h"
#include "kuxctl/getcolor.h"
#include "kuxctl/valuator.h"

namespace {

constexpr int kSteps = 200;
constexpr int kRounds = 9;
using Clock = std::chrono::steady_clock;

template <typename F>
double medianMicros(F step) {
  std::vector<double> rounds;
  for (int r = 0; r < kRounds; ++r) {
    auto start = Clock::now();
    for (int i = 0; i < kSteps; ++i) step(i);
    GdiFlush();
    rounds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kSteps);
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[kRounds / 2];
}

// Runs inside the dialog's modal loop, once it has painted, then ends it.
void CALLBACK measure(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  std::vector<uint32_t> smoothed(kPixelCount);
  smooth_binomial_3x3(green_channel(processing_image), smoothed.data());
  HWND canvas = reinterpret_cast<HWND>(const_cast<char*>(KuxGetAttribute(log_canvas, "WID")));
  HDC dc = GetDC(canvas);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), kPictureWidth, kPictureHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<uint8_t> preview(kPictureBytes);
  make_log_preview(processing_image, smoothed.data(), preview.data(), 320);

  const double step = medianMicros([](int i) { laplacmove_cb(log_valuator, 5 + i % 40); });
  const double blit = medianMicros([&](int) {
    SetDIBitsToDevice(dc, 0, 0, kPictureWidth, kPictureHeight, 0, 0, 0, kPictureHeight, preview.data(), &info,
                      DIB_RGB_COLORS);
  });
  const double compute = medianMicros([&](int i) {
    make_log_preview(processing_image, smoothed.data(), preview.data(), 16 * (5 + i % 40));
  });
  std::printf("valuator step (preview + DrawDibDraw): %8.1f us\n", step);
  std::printf("bare SetDIBitsToDevice 320x240x24:     %8.1f us\n", blit);
  std::printf("make_log_preview alone:                %8.1f us\n", compute);
  std::printf("step / (blit + preview) = %.2f\n", step / (blit + compute));
  ReleaseDC(canvas, dc);
  cancela_laplac_param_cb(nullptr);
  KuxHide(log_dialog);
}

}  // namespace

int main() {
  kuxSetDriver(kuxwinDriver());
  if (KuxOpen() != 0) return 1;
  KuxValOpen();
  KuxControlsOpen();
  LoadedPicture picture;
  std::string problem;
  if (!load_image_file(std::string(TELVANO_SHARED_DIR) + "/data/broadcast/frame01.jpg", &picture, &problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  install_picture(std::move(picture));
  image_loaded = 1;
  create_log_dialog();
  register_callbacks(dialog_callbacks());
  SetTimer(nullptr, 0, 500, measure);
  laplacparam_cb(nullptr);  // the modal dialog; the timer measures and ends it
  KuxClose();
  return 0;
}
