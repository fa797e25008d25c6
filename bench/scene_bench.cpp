// One picture through the whole program, timed beside a bare libjpeg-turbo
// decode of the same file in the same run: a 1920x1080 JPEG of a rendered
// pitch view with 22 players (the finder solves it) is loaded (display and
// processing pictures), Find Reference Points runs, the main view is drawn
// and swapped, and Make 3D Scene draws the 3D view with 22 players, the
// referee and the ball and swaps it. Prints the cold run, the median of the
// warm runs and their ratio to the decode. Run it under Wine:
// scripts/with-wine.sh build build/bench/scene_bench.exe
//
// The main view is a stand-in (the picture drawn and swapped, no overlays)
// until the window code's own main view is in the program.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/callbacks.h"
#include "app/drawing_port.h"
#include "app/interaction.h"
#include "app/picture_input.h"
#include "app/win/scene_3d.h"
#include "field/field_model.h"
#include "field/tests/pitch_renderer.h"
#include "kux/kux.h"
#include "kux/kux_driver.h"
#include "kux/win/kuxwin.h"
#include "kux/win/kuxwin_classes.h"
#include "zm/zm_wholeimage.h"

#include <jpeglib.h>  // after <cstdio>: it needs FILE and size_t

void bench_draw_main_picture();
void bench_finish();

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1920, kHeight = 1080, kWarmRuns = 7;
const char kPicture[] = "scene_bench.jpg";

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The rendered 320x240 view scaled up, written as a JPEG (quality 90).
bool writePicture() {
  pitch_test::Scene scene;
  scene.camera.eye = {22, -20, 16};
  scene.camera.target = {9, 32, 0};
  scene.camera.focal = 330;
  scene.stadium = {.boards = true, .crowd = true, .players = 22, .blur = 0.6};
  const std::vector<uint8_t> small = pitch_test::render(scene);
  std::vector<uint8_t> plane(320 * 240), big(size_t(kWidth) * kHeight), rgb(big.size() * 3);
  for (int c = 0; c < 3; ++c) {
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = small[3 * i + c];
    zmResizeBilinear(320, 240, plane.data(), kWidth, kHeight, big.data());
    for (size_t i = 0; i < big.size(); ++i) rgb[3 * i + c] = big[i];
  }
  FILE* file = fopen(kPicture, "wb");
  if (!file) return false;
  jpeg_error_mgr error;
  jpeg_compress_struct c;
  c.err = jpeg_std_error(&error);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, file);
  c.image_width = kWidth;
  c.image_height = kHeight;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {  // rows top down; rgb is bottom up
    JSAMPROW row = &rgb[3 * size_t(kWidth) * (kHeight - 1 - c.next_scanline)];
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return fclose(file) == 0;
}

// The peer: the file decoded to RGB rows by libjpeg-turbo, nothing else.
double bareDecode() {
  const auto start = Clock::now();
  FILE* file = fopen(kPicture, "rb");
  jpeg_error_mgr error;
  jpeg_decompress_struct d;
  d.err = jpeg_std_error(&error);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, file);
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  std::vector<uint8_t> rgb(size_t(d.output_width) * d.output_height * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &rgb[3 * size_t(d.output_width) * d.output_scanline];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  fclose(file);
  return millisecondsSince(start);
}

// 11 players of each team, the referee and the ball on the lower half of the picture.
void placeObjects() {
  clear_object_points();
  for (int i = 0; i < 11; ++i) {
    add_team_a_point(200 + 130 * i, 150 + 20 * (i % 4));
    add_team_b_point(260 + 130 * i, 330 + 25 * (i % 3));
  }
  set_referee_point(900, 250);
  set_ball_point(1000, 200);
}

// Milliseconds of each step and of the whole run.
struct Run {
  double load, find, mainView, view3d, total;
  bool solved;
};

Run oneRun() {
  const auto start = Clock::now();
  Run run{};
  LoadedPicture picture;
  std::string problem;
  if (!load_image_file(kPicture, &picture, &problem)) {
    fprintf(stderr, "scene_bench: %s\n", problem.c_str());
    return run;
  }
  install_picture(std::move(picture));
  image_loaded = 1;
  placeObjects();
  run.load = millisecondsSince(start);
  KuxGLMakeCurrent(main_canvas);
  scene_ready = 0;
  encrefpto_cb(nullptr);
  run.solved = scene_ready == 1;
  run.find = millisecondsSince(start) - run.load;
  bench_draw_main_picture();
  run.mainView = millisecondsSince(start) - run.load - run.find;
  gerarmod_cb(nullptr);
  bench_finish();
  run.total = millisecondsSince(start);
  run.view3d = run.total - run.load - run.find - run.mainView;
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  // The program reads its texture pictures from its working folder.
  for (const char* name : {"gramado.bmp", "placas.bmp"})
    std::filesystem::copy_file(std::filesystem::path(TELVANO_TEXTURE_PICTURES) / name, name,
                               std::filesystem::copy_options::overwrite_existing);
  if (!writePicture()) {
    fprintf(stderr, "scene_bench: cannot write %s\n", kPicture);
    return 1;
  }
  kuxSetDriver(kuxwinDriver());
  if (KuxOpen() != 0) return 1;
  KuxGLCanvasOpen();
  reset_app_state();
  main_canvas = KuxGLCanvas(nullptr);
  KuxSetAttribute(main_canvas, "BUFFER", "DOUBLE");
  main_dialog = KuxDialog(main_canvas);
  KuxMap(main_dialog);
  create_scene_windows();
  register_callbacks(scene_callbacks());
  const AppDrawing drawing = {.redraw_main_view = nullptr,
                              .redraw_main_picture = nullptr,
                              .redraw_scene_window = redraw_scene_window,
                              .redraw_stereo_window = nullptr,
                              .redraw_reference_diagram = nullptr,
                              .init_scene_gl = init_scene_gl,
                              .make_current = KuxGLMakeCurrent,
                              .read_view = nullptr,
                              .read_scene_pixels = nullptr};
  app_set_drawing(&drawing);

  const double decodeCold = bareDecode();
  const Run cold = oneRun();
  KuxShow(main_dialog);
  std::vector<double> warm, decode, load, find, mainView, view3d;
  bool solved = cold.solved;
  for (int i = 0; i < kWarmRuns; ++i) {
    decode.push_back(bareDecode());
    const Run run = oneRun();
    warm.push_back(run.total);
    load.push_back(run.load);
    find.push_back(run.find);
    mainView.push_back(run.mainView);
    view3d.push_back(run.view3d);
    solved = solved && run.solved;
  }
  const double warmMedian = median(warm), decodeMedian = median(decode);
  printf("picture %dx%d JPEG, 22 players, referee and ball; reference points found: %s\n", kWidth, kHeight,
         solved ? "yes" : "NO");
  printf("cold run          %8.1f ms (bare decode %.1f ms)\n", cold.total, decodeCold);
  printf("warm run, median  %8.1f ms of %d: load %.1f, find %.1f, main view %.1f, 3D view %.1f\n",
         warmMedian, kWarmRuns, median(load), median(find), median(mainView), median(view3d));
  printf("bare decode       %8.1f ms (libjpeg-turbo, same file)\n", decodeMedian);
  printf("ratio warm/decode %8.1f (target at most 25; warm target under 500 ms)\n", warmMedian / decodeMedian);
  release_textures();
  KuxClose();
  return solved ? 0 : 1;
}
