// The drawing library's Image RGB canvas beside cairo (RGB24, antialiasing
// off) on the same seeded primitives, 1920x1080: thin lines of 1-200 px,
// width-5 lines, 8-vertex polygons in 100x100 boxes, filled circles of
// diameter 100, and circles and discs of radius 10^6 reaching up to 100 px
// into the canvas from one of its sides (their cost is that of the visible
// part); and vekRgbToMap beside libjpeg's two-pass quantizer.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <jpeglib.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "vek/vek.h"

namespace {

// Each iteration draws kBatch shapes, and items processed is iterations times kBatch.
constexpr int kWidth = 1920, kHeight = 1080, kBatch = 1000;
// With a radius this large, the part of the circle inside the canvas is close to a straight edge,
// and drawing cost depends only on that visible part.
constexpr int kHugeRadius = 1000000;

struct Shape {
  // Lines hold 4 values, polygons 16 (8 vertices) and circles 2 (the centre).
  std::vector<int> points;  // x, y pairs
};

// The enum order is the benchmark argument: 0 to 5 in this order.
enum Kind { kThinLines, kWideLines, kPolygons, kCircles, kHugeCircles, kHugeDiscs };

std::vector<Shape> shapes(Kind kind) {
  // Both Vek and Cairo call shapes() with the same seed. Within one build, mt19937 and the
  // distribution produce the same list, so both libraries draw identical primitives.
  std::mt19937 random(1214);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::vector<Shape> out(kBatch);
  for (Shape& s : out) {
    if (kind == kThinLines || kind == kWideLines) {
      int x = uniform(0, kWidth - 1), y = uniform(0, kHeight - 1);
      // Endpoints may leave the canvas. For example, x = 1900 with length 200 at 0 degrees ends at
      // x = 2100, so clipping is part of the cost.
      double length = uniform(1, 200), angle = uniform(0, 359) * M_PI / 180;
      s.points = {x, y, x + static_cast<int>(length * std::cos(angle)), y + static_cast<int>(length * std::sin(angle))};
    } else if (kind == kPolygons) {
      // The box's corner is kept at least 100 from the right and bottom edges, so all 8 vertices
      // stay on the canvas. Vertices are random, so polygons can self-intersect.
      int x0 = uniform(0, kWidth - 100), y0 = uniform(0, kHeight - 100);
      for (int k = 0; k < 8; ++k) s.points.push_back(x0 + uniform(0, 99)), s.points.push_back(y0 + uniform(0, 99));
    } else if (kind == kCircles) {
      // Keeping the centre 50 from every edge makes a diameter-100 disc fit inside.
      s.points = {uniform(50, kWidth - 51), uniform(50, kHeight - 51)};
    } else {
      // The centre beyond one side, the circle reaching 0-100 px inside.
      int depth = uniform(0, 100), side = uniform(0, 3);
      int x = uniform(0, kWidth - 1), y = uniform(0, kHeight - 1);
      // Side 0 is the top edge: with depth 40 the centre y is 40 - 1000000, so the circle's lowest
      // point is y = 40. The other sides mirror this for the bottom, left and right edges.
      if (side == 0) s.points = {x, depth - kHugeRadius};
      if (side == 1) s.points = {x, kHeight - 1 - depth + kHugeRadius};
      if (side == 2) s.points = {depth - kHugeRadius, y};
      if (side == 3) s.points = {kWidth - 1 - depth + kHugeRadius, y};
    }
  }
  return out;
}

// Draws onto whatever canvas is active, with the line width Vek set. vekArc and vekSector take the
// full box size, 100 or 2*kHugeRadius, where cairo below takes the radius.
void drawVek(Kind kind, const std::vector<Shape>& list) {
  for (const Shape& s : list) {
    const int* p = s.points.data();
    switch (kind) {
      case kThinLines:
      case kWideLines: vekLine(p[0], p[1], p[2], p[3]); break;
      case kPolygons:
        vekBegin(VEK_POLY_FILL);
        for (int k = 0; k < 8; ++k) vekVertex(p[2 * k], p[2 * k + 1]);
        vekEnd();
        break;
      case kCircles: vekSector(p[0], p[1], 100, 100, 0, 360); break;
      case kHugeCircles: vekArc(p[0], p[1], 2 * kHugeRadius, 2 * kHugeRadius, 0, 360); break;
      case kHugeDiscs: vekSector(p[0], p[1], 2 * kHugeRadius, 2 * kHugeRadius, 0, 360); break;
    }
  }
}

void drawCairo(cairo_t* cr, Kind kind, const std::vector<Shape>& list) {
  for (const Shape& s : list) {
    const int* p = s.points.data();
    switch (kind) {
      case kThinLines:
      case kWideLines:
        // The half-pixel offset puts the path through pixel centres. With antialiasing off, a
        // 1-wide stroke then covers one pixel row instead of straddling two.
        cairo_move_to(cr, p[0] + 0.5, p[1] + 0.5);
        cairo_line_to(cr, p[2] + 0.5, p[3] + 0.5);
        cairo_stroke(cr);
        break;
      case kPolygons:
        // Picks cairo_move_to for the first vertex and cairo_line_to for the other seven.
        for (int k = 0; k < 8; ++k) (k ? cairo_line_to : cairo_move_to)(cr, p[2 * k] + 0.5, p[2 * k + 1] + 0.5);
        cairo_close_path(cr);
        cairo_fill(cr);
        break;
      case kCircles:
        cairo_arc(cr, p[0] + 0.5, p[1] + 0.5, 50, 0, 2 * M_PI);
        cairo_fill(cr);
        break;
      case kHugeCircles:
      case kHugeDiscs:
        // Starts a fresh sub-path so the arc is not joined by a line to any current point.
        cairo_new_sub_path(cr);
        cairo_arc(cr, p[0] + 0.5, p[1] + 0.5, kHugeRadius, 0, 2 * M_PI);
        kind == kHugeDiscs ? cairo_fill(cr) : cairo_stroke(cr);
        break;
    }
  }
}

// The canvas is created and activated once, and nothing is cleared between iterations, so only
// drawing is timed.
void Vek(benchmark::State& state) {
  Kind kind = static_cast<Kind>(state.range(0));
  std::vector<Shape> list = shapes(kind);
  VekCanvas canvas = vekCreateCanvasf(vekContextImageRgb(), "%dx%d", kWidth, kHeight);
  vekActivate(canvas);
  vekLineWidth(kind == kWideLines ? 5 : 1);
  for (auto _ : state) {
    drawVek(kind, list);
    // ClobberMemory keeps the canvas writes from being optimised away.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  vekKillCanvas(canvas);
}

void Cairo(benchmark::State& state) {
  Kind kind = static_cast<Kind>(state.range(0));
  std::vector<Shape> list = shapes(kind);
  // An RGB24 surface with antialiasing off and a black source, matching the vek canvas setup.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, kind == kWideLines ? 5 : 1);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (auto _ : state) {
    drawCairo(cr, kind, list);
    // Flushing makes cairo finish pending drawing inside the timed loop.
    cairo_surface_flush(surface);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// String-literal concatenation appends the frame path to the shared data folder.
const char* kFrame = TELVANO_SHARED_DIR "/data/broadcast/frame01.jpg";

// Decodes the frame; with colours, through libjpeg's two-pass quantizer.
int decode(int colours, std::vector<unsigned char>* rgb) {
  FILE* file = std::fopen(kFrame, "rb");
  // A missing file returns 0 pixels, so the decode benchmarks report no items.
  if (!file) return 0;
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  // With colours set, libjpeg dithers down to that many colours and returns one palette index per
  // pixel. output_components becomes 1, which is why the row buffer follows it.
  if (colours) {
    info.quantize_colors = TRUE;
    info.two_pass_quantize = TRUE;
    info.dither_mode = JDITHER_FS;
    info.desired_number_of_colors = colours;
  }
  jpeg_start_decompress(&info);
  int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * info.output_components);
  if (rgb) rgb->resize(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    // Only plain decodes are asked for rgb. Each row is copied to offset y*w*3.
    if (rgb) std::copy(row.begin(), row.end(), rgb->begin() + static_cast<std::ptrdiff_t>(y) * w * 3);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return w * h;
}

// libjpeg's quantizer runs only inside a decode: its cost is the quantized
// decode's time less the plain decode's.
void JpegDecodePlain(benchmark::State& state) {
  int pixels = 0;
  // pixels keeps the last decode's count, which is the same on every iteration of one file.
  for (auto _ : state) pixels = decode(0, nullptr);
  state.SetItemsProcessed(state.iterations() * pixels);
}

void JpegDecodeQuantized(benchmark::State& state) {
  int pixels = 0;
  for (auto _ : state) pixels = decode(static_cast<int>(state.range(0)), nullptr);
  state.SetItemsProcessed(state.iterations() * pixels);
}

void VekRgbToMap(benchmark::State& state) {
  std::vector<unsigned char> rgb;
  // Decodes once outside timing and splits the result into separate R, G and B planes for
  // vekRgbToMap.
  int pixels = decode(0, &rgb);
  std::vector<unsigned char> r(pixels), g(pixels), b(pixels), index(pixels);
  for (int i = 0; i < pixels; ++i) r[i] = rgb[3 * i], g[i] = rgb[3 * i + 1], b[i] = rgb[3 * i + 2];
  std::vector<VekColor> palette(256);
  // The height is derived from the width: a 921600-pixel picture gives 720 rows.
  int width = 1280;
  for (auto _ : state) {
    // The argument, 16 or 256, is the colour count, and the 256-entry palette holds either.
    vekRgbToMap(width, pixels / width, r.data(), g.data(), b.data(), index.data(),
                static_cast<int>(state.range(0)), palette.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * pixels);
}

}  // namespace

// Arguments: 0 thin lines, 1 width-5 lines, 2 polygons, 3 circles, 4 huge
// circles, 5 huge discs.
BENCHMARK(Vek)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(Cairo)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecodePlain)->Unit(benchmark::kMillisecond);
// The quantizer's own cost is these times less JpegDecodePlain's.
BENCHMARK(JpegDecodeQuantized)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(VekRgbToMap)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);
