// Text rates of the drawing library on a 1920x1080 Image RGB canvas beside
// cairo's cairo_show_text on an image surface of the same size, in the same
// run: the same face (Liberation Sans), 16 pixels an em (12 points at 96
// dpi), no antialiasing, full hinting. Also the cost of a font change (256
// glyphs rendered into the cache) and the rate of stroke-font text in
// strokes per second.
//
// Target: glyphs per second at least cairo's.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>

#include <string>

#include "vek/vek.h"
#include "vek/vek_text.h"
#include "vek/vek_vector_text.h"

namespace {

const std::string kFace = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char kLine[] = "Sphinx of black quartz, judge my vow: 0123456789 ABCDEFGHIJKLMN";
constexpr int kGlyphs = sizeof kLine - 1;
constexpr int kWidth = 1920, kHeight = 1080;

// Each call writes the line once more, moving down the canvas.
int nextRow(int* row) {
  *row = (*row + 17) % (kHeight - 40) + 20;
  return *row;
}

struct Canvas {
  VekCanvas canvas = vekCreateCanvasf(vekContextImageRgb(), "%dx%d", kWidth, kHeight);
  Canvas() { vekActivate(canvas); }
  ~Canvas() { vekKillCanvas(canvas); }
};

void BM_VekText(benchmark::State& state) {
  Canvas c;
  vekNativeFont((kFace + ", 12").c_str());
  vekForeground(0);
  int row = 0;
  for (auto _ : state) vekText(20, nextRow(&row), kLine);
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_VekText);

void BM_CairoShowText(benchmark::State& state) {
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  FT_New_Face(library, kFace.c_str(), 0, &face);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
  cairo_set_font_face(cr, cairoFace);
  cairo_set_font_size(cr, 16);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr, options);
  cairo_set_source_rgb(cr, 0, 0, 0);
  int row = 0;
  for (auto _ : state) {
    cairo_move_to(cr, 20, nextRow(&row));
    cairo_show_text(cr, kLine);
  }
  cairo_surface_flush(surface);
  state.SetItemsProcessed(state.iterations() * kGlyphs);
  cairo_font_options_destroy(options);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  cairo_font_face_destroy(cairoFace);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_CairoShowText);

// A font change renders all 256 glyphs of the face again.
void BM_VekFontChange(benchmark::State& state) {
  Canvas c;
  const std::string sizes[2] = {kFace + ", 12", kFace + ", 13"};
  int i = 0;
  for (auto _ : state) vekNativeFont(sizes[i++ & 1].c_str());
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_VekFontChange)->Unit(benchmark::kMillisecond);

void BM_VekStrokeText(benchmark::State& state) {
  Canvas c;
  vekVectorCharSize(32);
  long strokes = 0;
  for (const char* p = kLine; *p; ++p) strokes += vekSimplexGlyphs()[static_cast<unsigned char>(*p)].strokeCount;
  int row = 0;
  for (auto _ : state) vekVectorText(20, nextRow(&row), kLine);
  state.SetItemsProcessed(state.iterations() * strokes);
}
BENCHMARK(BM_VekStrokeText);

}  // namespace
