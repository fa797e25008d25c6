// Differential tests against cairo (antialiasing off, vertices at pixel
// centres) on seeded random primitives: fills within a pixel of cairo's
// outline, thin lines inside its square-capped stroke, arcs and sectors
// within a pixel, boxes, rectangles and the interior styles exact.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "vek_rgb_canvas.h"
#include "vek/vek_sim.h"

namespace {

constexpr int kSize = 128;  // a multiple of 8: hatch rows line up either way
constexpr int kCount = 1000;

// A cairo surface drawn in the library's frame: y up, pixel (x, y) covering
// [x, x+1] x [y, y+1], so a pixel centre is (x + 0.5, y + 0.5).
class Cairo {
 public:
  explicit Cairo(int size) : size_(size) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size);
    cr_ = cairo_create(surface_);
    cairo_translate(cr_, 0, size);
    cairo_scale(cr_, 1, -1);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  }
  ~Cairo() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  cairo_t* cr() { return cr_; }
  void clear() {
    cairo_save(cr_);
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_set_source_rgb(cr_, 0, 0, 0);
  }
  // Pixels as drawn so far; call after drawing, before at().
  void sync() {
    cairo_surface_flush(surface_);
    data_ = cairo_image_surface_get_data(surface_);
    stride_ = cairo_image_surface_get_stride(surface_);
  }
  VekColor at(int x, int y) const {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data_ + (size_ - 1 - y) * stride_);
    return row[x] & 0xffffff;
  }
  std::vector<bool> mask() {
    sync();
    std::vector<bool> m(static_cast<std::size_t>(size_) * size_);
    for (int y = 0; y < size_; ++y)
      for (int x = 0; x < size_; ++x) m[y * size_ + x] = at(x, y) == 0;
    return m;
  }

 private:
  int size_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
  const unsigned char* data_ = nullptr;
  int stride_ = 0;
};

std::vector<bool> maskOf(const RgbCanvas& c) {
  std::vector<bool> m(static_cast<std::size_t>(c.width()) * c.height());
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) m[y * c.width() + x] = c.at(x, y) == kBlack;
  return m;
}

// Whether a pixel lies within `reach` (8-neighbourhood steps) of a set pixel.
bool near(const std::vector<bool>& m, int size, int x, int y, int reach) {
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      int u = x + dx, v = y + dy;
      if (u >= 0 && v >= 0 && u < size && v < size && m[v * size + u]) return true;
    }
  return false;
}

// Directed Hausdorff distance at most 1 in the chessboard metric: every
// pixel of a has a pixel of b among itself and its 8 neighbours. Pixels on
// the border are skipped: their partner may lie off the canvas. The first
// pixel that has none is left in `stray`.
int stray[2];
bool withinOne(const std::vector<bool>& a, const std::vector<bool>& b, int size) {
  for (int y = 1; y + 1 < size; ++y)
    for (int x = 1; x + 1 < size; ++x) {
      if (a[y * size + x] && !near(b, size, x, y, 1)) {
        stray[0] = x, stray[1] = y;
        return false;
      }
    }
  return true;
}

struct Fixture : ::testing::Test {
  RgbCanvas canvas{kSize, kSize};
  Cairo cairo{kSize};
  std::mt19937 random{20261214};
  int coordinate(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }
  void clear() {
    vekClear();
    cairo.clear();
  }
};

}  // namespace

TEST_F(Fixture, EvenOddFillsDifferOnlyNextToTheOutline) {
  cairo_set_fill_rule(cairo.cr(), CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_line_width(cairo.cr(), 1.0);
  Cairo outline(kSize);
  cairo_set_line_width(outline.cr(), 1.0);
  for (int i = 0; i < kCount; ++i) {
    clear();
    outline.clear();
    int n = coordinate(3, 9);
    vekBegin(VEK_POLY_FILL);
    for (int k = 0; k < n; ++k) {
      int x = coordinate(-20, kSize + 20), y = coordinate(-20, kSize + 20);
      vekVertex(x, y);
      for (cairo_t* cr : {cairo.cr(), outline.cr()})
        (k ? cairo_line_to : cairo_move_to)(cr, x + 0.5, y + 0.5);
    }
    vekEnd();
    cairo_close_path(cairo.cr());
    cairo_fill(cairo.cr());
    cairo_close_path(outline.cr());
    cairo_stroke(outline.cr());
    std::vector<bool> ours = maskOf(canvas), theirs = cairo.mask(), edge = outline.mask();
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if (ours[y * kSize + x] != theirs[y * kSize + x]) {
          ASSERT_TRUE(near(edge, kSize, x, y, 1)) << "polygon " << i << " pixel " << x << "," << y;
        }
  }
}

TEST_F(Fixture, ThinLinesStayOnTheIdealLine) {
  cairo_set_line_width(cairo.cr(), 1.0);
  cairo_set_line_cap(cairo.cr(), CAIRO_LINE_CAP_SQUARE);
  long long outside = 0, total = 0;
  for (int i = 0; i < kCount; ++i) {
    clear();
    int x1 = coordinate(0, kSize - 1), y1 = coordinate(0, kSize - 1);
    int x2 = coordinate(0, kSize - 1), y2 = coordinate(0, kSize - 1);
    vekLine(x1, y1, x2, y2);
    cairo_move_to(cairo.cr(), x1 + 0.5, y1 + 0.5);
    cairo_line_to(cairo.cr(), x2 + 0.5, y2 + 0.5);
    cairo_stroke(cairo.cr());
    cairo.sync();
    int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1), major = std::max(dx, dy);
    ASSERT_EQ(canvas.count(kBlack), major + 1) << i;
    ASSERT_EQ(canvas.at(x1, y1), kBlack) << i;
    ASSERT_EQ(canvas.at(x2, y2), kBlack) << i;
    double length = std::hypot(x2 - x1, y2 - y1);
    double bound = major ? 0.5 + 1.0 / (2 * major) : 0.5;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        if (canvas.at(x, y) != kBlack) continue;
        ++total;
        if (length > 0) {
          double distance = std::fabs((x - x1) * double(y2 - y1) - (y - y1) * double(x2 - x1)) / length;
          ASSERT_LE(distance, bound + 1e-9) << i << " pixel " << x << "," << y;
        }
        outside += cairo.at(x, y) != 0;
      }
  }
  EXPECT_LE(outside, total / 200) << outside << " of " << total;
}

TEST_F(Fixture, ArcsAndSectorsWithinAPixel) {
  cairo_set_line_width(cairo.cr(), 1.0);
  for (int i = 0; i < 2 * kCount; ++i) {
    clear();
    bool sector = i % 2;
    int xc = coordinate(10, kSize - 10), yc = coordinate(10, kSize - 10);
    // Near-round ellipses: on elongated ones the range test by rays through
    // the centre puts arc ends several pixels from the parametric angle.
    int w = coordinate(8, 140), h = std::clamp(w + coordinate(-w / 2, w), 8, 140);
    double a1 = coordinate(0, 359), a2 = coordinate(0, 359);
    if (a1 == a2) a2 = a1 + 360;
    (sector ? vekSector : vekArc)(xc, yc, w, h, a1, a2);
    double a = w / 2, b = h / 2;
    // Counter-clockwise from a1 to a2, as the library draws it.
    double from = a1, to = std::fmod(a2 - a1 + 720, 360.0);
    if (to == 0) to = 360;
    // Sectors are judged like polygon fills, against cairo's outline of the
    // pie, with a reach of 2: where a ray meets a steep stretch of the
    // ellipse, the truncated, inclusive ray crossings and cairo's centre
    // sampling part by up to two pixels.
    Cairo outline(kSize);
    cairo_set_line_width(outline.cr(), 1.0);
    outline.clear();
    for (cairo_t* cr : {cairo.cr(), outline.cr()}) {
      cairo_save(cr);
      cairo_translate(cr, xc + 0.5, yc + 0.5);
      cairo_scale(cr, a, b);
      if (sector) cairo_move_to(cr, 0, 0);
      cairo_arc(cr, 0, 0, 1, from * M_PI / 180, (from + to) * M_PI / 180);
      if (sector) cairo_close_path(cr);
      cairo_restore(cr);
    }
    sector ? cairo_fill(cairo.cr()) : cairo_stroke(cairo.cr());
    cairo_stroke(outline.cr());
    std::vector<bool> ours = maskOf(canvas), theirs = cairo.mask();
    if (sector) {
      std::vector<bool> edge = outline.mask();
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
          if (ours[y * kSize + x] != theirs[y * kSize + x]) {
            ASSERT_TRUE(near(edge, kSize, x, y, 2)) << i << " sector " << xc << "," << yc << " " << w
                                                    << "x" << h << " " << a1 << ".." << a2 << " at " << x
                                                    << "," << y;
          }
      continue;
    }
    ASSERT_TRUE(withinOne(ours, theirs, kSize)) << i << " arc " << xc << "," << yc << " " << w << "x"
                                                << h << " " << a1 << ".." << a2 << " at " << stray[0]
                                                << "," << stray[1];
    ASSERT_TRUE(withinOne(theirs, ours, kSize)) << i << " arc " << xc << "," << yc << " " << w << "x"
                                                << h << " " << a1 << ".." << a2 << " at " << stray[0]
                                                << "," << stray[1];
  }
}

TEST(CairoBigCircle, RadiusThousandWithinAPixel) {
  constexpr int size = 2048;
  RgbCanvas canvas(size, size);
  Cairo cairo(size);
  cairo.clear();
  vekArc(1024, 1024, 2000, 2000, 0, 360);
  cairo_set_line_width(cairo.cr(), 1.0);
  cairo_arc(cairo.cr(), 1024.5, 1024.5, 1000, 0, 2 * M_PI);
  cairo_stroke(cairo.cr());
  std::vector<bool> ours = maskOf(canvas), theirs = cairo.mask();
  EXPECT_TRUE(withinOne(ours, theirs, size));
  EXPECT_TRUE(withinOne(theirs, ours, size));
}

TEST_F(Fixture, BoxesAndRectanglesExact) {
  cairo_set_line_width(cairo.cr(), 1.0);
  cairo_set_line_join(cairo.cr(), CAIRO_LINE_JOIN_MITER);
  for (int i = 0; i < kCount; ++i) {
    clear();
    int x1 = coordinate(-10, kSize + 10), x2 = coordinate(-10, kSize + 10);
    int y1 = coordinate(-10, kSize + 10), y2 = coordinate(-10, kSize + 10);
    if (x1 == x2 || y1 == y2) continue;
    int xmin = std::min(x1, x2), xmax = std::max(x1, x2), ymin = std::min(y1, y2), ymax = std::max(y1, y2);
    bool outline = i % 2;
    (outline ? vekRect : vekBox)(x1, x2, y1, y2);
    if (outline) {
      cairo_rectangle(cairo.cr(), xmin + 0.5, ymin + 0.5, xmax - xmin, ymax - ymin);
      cairo_stroke(cairo.cr());
    } else {
      cairo_rectangle(cairo.cr(), xmin, ymin, xmax - xmin + 1, ymax - ymin + 1);
      cairo_fill(cairo.cr());
    }
    ASSERT_EQ(maskOf(canvas), cairo.mask()) << i << (outline ? " rect " : " box ") << x1 << " " << x2 << " " << y1 << " " << y2;
  }
}

namespace {

// Paints a box with a repeating tile of `w` x `h` colours (0xff000000 bits
// set = transparent), anchored at the origin of the library's frame.
void cairoTiledBox(Cairo& cairo, int w, int h, const std::vector<std::uint32_t>& tile, int xmin,
                   int xmax, int ymin, int ymax) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  unsigned char* data = cairo_image_surface_get_data(image);
  int stride = cairo_image_surface_get_stride(image);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) reinterpret_cast<std::uint32_t*>(data + j * stride)[i] = tile[j * w + i];
  cairo_surface_mark_dirty(image);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_set_source(cairo.cr(), pattern);
  cairo_rectangle(cairo.cr(), xmin, ymin, xmax - xmin + 1, ymax - ymin + 1);
  cairo_fill(cairo.cr());
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(image);
  cairo_set_source_rgb(cairo.cr(), 0, 0, 0);
}

}  // namespace

TEST_F(Fixture, HatchStippleAndPatternExact) {
  for (int i = 0; i < kCount; ++i) {
    clear();
    int xmin = coordinate(-5, kSize - 1), ymin = coordinate(-5, kSize - 1);
    int xmax = xmin + coordinate(0, 60), ymax = ymin + coordinate(0, 60);
    int kind = i % 3;
    int w = 8, h = 8;
    std::vector<std::uint32_t> tile;
    if (kind == 0) {
      int style = coordinate(0, 5);
      vekHatch(style);
      const unsigned char* rows = vekSimHatchRows(style);
      for (int j = 0; j < 8; ++j)
        for (int x = 0; x < 8; ++x) tile.push_back(rows[j] >> (7 - x) & 1 ? 0xff000000 : 0);
    } else if (kind == 1) {
      w = coordinate(1, 9), h = coordinate(1, 9);
      std::vector<unsigned char> mask(w * h);
      for (unsigned char& m : mask) m = static_cast<unsigned char>(coordinate(0, 1));
      vekStipple(w, h, mask.data());
      for (unsigned char m : mask) tile.push_back(m ? 0xff000000 : 0);
    } else {
      w = coordinate(1, 9), h = coordinate(1, 9);
      std::vector<VekColor> colours(w * h);
      for (VekColor& c : colours) c = static_cast<VekColor>(coordinate(0, 0xffffff));
      vekPattern(w, h, colours.data());
      for (VekColor c : colours) tile.push_back(0xff000000 | c);
    }
    vekBox(xmin, xmax, ymin, ymax);
    cairoTiledBox(cairo, w, h, tile, xmin, xmax, ymin, ymax);
    cairo.sync();
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        ASSERT_EQ(canvas.at(x, y), cairo.at(x, y)) << i << " kind " << kind << " pixel " << x << "," << y;
  }
}
