// HLS arithmetic, the fixed palette and Floyd-Steinberg dithering to it.
#include "kuxctl/color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Up to three reserved colours follow the cube in the palette; the colours array leaves four slots
// past the larger cube.
constexpr int kMaxReserved = 3;

// One colour cube: its levels, the first channel value of each band and
// the per-channel index weights.
struct Cube {
  int size;
  int levels;
  std::array<int, 6> level;
  // bandStart[n] is the first channel value that maps to level n. In kCube125 a value of 100 lies
  // in the band 96..159, so it becomes level 2, whose value is 127.
  std::array<int, 6> bandStart;
  // weight[c] multiplies a channel's level number, so an entry's index is r + 5g + 25b in the 125
  // cube: level numbers 1, 2 and 3 give 1 + 10 + 75 = 86.
  std::array<int, 3> weight;
};

constexpr Cube kCube125{125, 5, {0, 64, 127, 192, 255, 0}, {0, 32, 96, 160, 224, 256}, {1, 5, 25}};
constexpr Cube kCube216{216, 6, {0, 51, 102, 153, 204, 255}, {0, 26, 76, 128, 178, 229}, {1, 6, 36}};

// Holds everything the dithering reads and is rebuilt whole by select. cube stays null until the
// first selection.
struct Palette {
  const Cube* cube = nullptr;
  std::array<unsigned char, 256> quantize{};                // channel value to level value
  std::array<std::array<int, 256>, 3> channel{};            // channel value to level x weight
  // Cube entries come first, then the reserved colours at cube->size + k.
  std::array<VekColor, 216 + 4> colours{};
  std::array<std::array<unsigned char, 3>, kMaxReserved> reserved{};
  int reservedCount = 0;
};

// Process-wide: one palette, one set of shades and one dithering flag serve every control.
Palette palette;
// These defaults equal what kuxColorBrowserClassInit derives from a 192 grey background.
KuxShades shades{{192, 192, 192}, {223, 223, 223}, {128, 128, 128}};
bool dithering = false;

// The scan stops at the last band whose start is at most value. 255 in the 125 cube gives 4,
// because bandStart[5] is never compared.
int levelNumber(const Cube& cube, int value) {
  int n = 0;
  while (n + 1 < cube.levels && value >= cube.bandStart[n + 1]) ++n;
  return n;
}

void select(const Cube& cube) {
  // Resetting the whole palette also drops the reserved colours, so they have to be set again
  // after any select.
  palette = Palette{};
  palette.cube = &cube;
  for (int v = 0; v < 256; ++v) {
    int n = levelNumber(cube, v);
    palette.quantize[v] = static_cast<unsigned char>(cube.level[n]);
    for (int c = 0; c < 3; ++c) palette.channel[c][v] = n * cube.weight[c];
  }
  // Entries are indexed with the same weights as the channel tables, so the sum of a pixel's three
  // table values is exactly its colour's entry.
  for (int b = 0; b < cube.levels; ++b)
    for (int g = 0; g < cube.levels; ++g)
      for (int r = 0; r < cube.levels; ++r)
        palette.colours[r * cube.weight[0] + g * cube.weight[1] + b * cube.weight[2]] =
            vekEncodeColor(static_cast<unsigned char>(cube.level[r]),
                           static_cast<unsigned char>(cube.level[g]),
                           static_cast<unsigned char>(cube.level[b]));
}

const Cube& selected() {
  // Lazily selects the 125-colour cube, so palette queries work before any explicit selection.
  if (!palette.cube) select(kCube125);
  return *palette.cube;
}

int limit(int v) { return std::clamp(v, 0, 255); }

// Truncates rather than rounds: 0.5 gives 127.
unsigned char toByte(float v) { return static_cast<unsigned char>(std::clamp(v * 255.0f, 0.0f, 255.0f)); }

// Error diffusion over one plane; put(x, y, level value) receives every
// pixel's quantised value once.
template <typename Put>
void diffuse(int width, int height, const unsigned char* plane, Put put) {
  // An empty plane returns without calling put at all.
  if (width <= 0 || height <= 0) return;
  const auto& q = palette.quantize;
  // cur is the row being quantised and next collects the error pushed down. They are ints because
  // the running sums leave 0..255.
  std::vector<int> rowA(static_cast<std::size_t>(width)), rowB(rowA.size());
  int* cur = rowA.data();
  int* next = rowB.data();
  auto load = [&](int* row, int y) {
    const unsigned char* src = plane + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) row[x] = src[x];
  };
  load(next, 0);
  // Every row but the last diffuses into the row after it; the last row is handled after the loop.
  for (int y = 0; y + 1 < height; ++y) {
    std::swap(cur, next);
    load(next, y + 1);
    // Only interior columns spread error, so x - 1 and x + 1 always exist. Both edge columns are
    // quantised after the row, with whatever error reached them.
    for (int x = 1; x < width - 1; ++x) {
      // limit keeps the accumulated value a valid table index.
      int level = q[limit(cur[x])];
      put(x, y, level);
      int e = cur[x] - level;
      // e16 and e8 are about 1/16 and 1/8 of the error, and the right neighbour gets the
      // remainder, so none is lost. For e = 32, 2, 6 and 10 go below and 14 goes right, summing to
      // 32.
      int e16 = e >> 4, e8 = e >> 3;
      next[x + 1] += e16;
      next[x - 1] += e16 + e8;
      next[x] += e16 + 2 * e8;
      cur[x + 1] += e - 3 * e16 - 3 * e8;
    }
    // A one-column picture has one edge pixel, not two.
    if (width > 1) put(width - 1, y, q[limit(cur[width - 1])]);
    put(0, y, q[limit(cur[0])]);
  }
  // The last row has no row below to take its error. With height 1 the loop never runs, and next
  // still holds row 0, which is quantised here.
  for (int x = 0; x < width; ++x) put(x, height - 1, q[limit(next[x])]);
}

}  // namespace

void kuxHuePureColor(float hue, float* red, float* green, float* blue) {
  // fmod keeps the sign, so -30 becomes 330 on the next line.
  float h = std::fmod(hue, 360.0f);
  if (h < 0) h += 360.0f;
  float r = 0, g = 0, b = 0;
  // Sector h/60 picks which channel rises or falls; 90 gives sector 1: red 0.5, green 1, blue 0. A
  // NaN hue, which is also what fmod gives for an infinite one, leaves black.
  switch (std::isnan(h) ? -1 : static_cast<int>(h / 60.0f)) {
    case 0: r = 1, g = h / 60.0f; break;
    case 1: r = (120.0f - h) / 60.0f, g = 1; break;
    case 2: g = 1, b = (h - 120.0f) / 60.0f; break;
    case 3: g = (240.0f - h) / 60.0f, b = 1; break;
    case 4: r = (h - 240.0f) / 60.0f, b = 1; break;
    case 5: r = 1, b = (360.0f - h) / 60.0f; break;
    default: break;
  }
  *red = r, *green = g, *blue = b;
}

void kuxHlsFromPureColor(float lightness, float saturation, float pureRed, float pureGreen,
                         float pureBlue, float* red, float* green, float* blue) {
  float pure[3] = {pureRed, pureGreen, pureBlue};
  float* out[3] = {red, green, blue};
  for (int i = 0; i < 3; ++i) {
    // Saturation mixes the pure channel with mid grey 0.5. Above lightness 0.5 the result then
    // blends towards 1; at or below it, it scales towards 0. Pure red at lightness 0.75 and
    // saturation 1 gives (1, 0.5, 0.5).
    float c = pure[i] * saturation + (1.0f - saturation) * 0.5f;
    if (lightness > 0.5f) {
      float t = 2.0f * (lightness - 0.5f);
      *out[i] = (1.0f - t) * c + t;
    } else {
      *out[i] = c * 2.0f * lightness;
    }
  }
}

void kuxHlsToRgb(float hue, float lightness, float saturation, float* red, float* green,
                 float* blue) {
  float r, g, b;
  kuxHuePureColor(hue, &r, &g, &b);
  kuxHlsFromPureColor(lightness, saturation, r, g, b, red, green, blue);
}

void kuxRgbToHls(float red, float green, float blue, float* hue, float* lightness,
                 float* saturation) {
  float max = std::max({red, green, blue}), min = std::min({red, green, blue});
  float delta = max - min;
  *lightness = (max + min) / 2.0f;
  // Greys have no hue, so saturation and hue both come out 0.
  if (delta == 0.0f) {
    *saturation = 0;
    *hue = 0;
    return;
  }
  *saturation = *lightness < 0.5f ? delta / (max + min) : delta / (2.0f - max - min);
  // Ties go to red, then green. Back from (1, 0.5, 0.5): lightness 0.75, saturation 0.5 / (2 -
  // 1.5) = 1, hue 0.
  float h = red == max     ? (green - blue) / delta
            : green == max ? 2.0f + (blue - red) / delta
                           : 4.0f + (red - green) / delta;
  h *= 60.0f;
  if (h < 0) h += 360.0f;
  *hue = h;
}

// Selecting also clears the reserved colours; see select.
void kuxColorBrowserSelectPalette(int n) { select(n == 125 ? kCube125 : kCube216); }

// count spans the cube plus four slots, whatever reservedCount is. Slots never set stay
// value-initialised.
void kuxPaletteGet(VekColor** colours, int* count) {
  const Cube& cube = selected();
  *colours = palette.colours.data();
  *count = cube.size + 4;
}

int kuxPaletteCubeSize() { return selected().size; }

// selected() is called only so that the quantize table is filled.
int kuxPaletteLevel(int channel) {
  selected();
  return palette.quantize[limit(channel)];
}

// Reserved colours take entries cube.size + k. Their decoded bytes are kept for exact matching in
// the dither. A negative n sets none.
void kuxPaletteSetReserved(const VekColor* colours, int n) {
  const Cube& cube = selected();
  n = std::clamp(n, 0, kMaxReserved);
  for (int i = 0; i < n; ++i) {
    palette.colours[cube.size + i] = colours[i];
    vekDecodeColor(colours[i], &palette.reserved[i][0], &palette.reserved[i][1],
                   &palette.reserved[i][2]);
  }
  palette.reservedCount = n;
}

void kuxPaletteGetReserved(VekColor** colours, int* count) {
  const Cube& cube = selected();
  *colours = &palette.colours[cube.size];
  *count = palette.reservedCount;
}

void kuxColorBrowserDither(int width, int height, const unsigned char* red,
                           const unsigned char* green, const unsigned char* blue,
                           unsigned char* index) {
  const Cube& cube = selected();
  if (width <= 0 || height <= 0) return;
  std::size_t n = static_cast<std::size_t>(width) * height;
  // Each channel's level x weight is added into index, so every byte has to start at 0.
  std::memset(index, 0, n);
  const unsigned char* planes[3] = {red, green, blue};
  for (int c = 0; c < 3; ++c) {
    const auto& table = palette.channel[c];
    diffuse(width, height, planes[c], [&](int x, int y, int level) {
      index[static_cast<std::size_t>(y) * width + x] += static_cast<unsigned char>(table[level]);
    });
  }
  // A pixel whose source bytes equal a reserved colour exactly takes that entry instead of its
  // dithered one, so the dialog background and its shades stay exact. A 192 grey background in the
  // 125 cube becomes index 125.
  for (std::size_t i = 0; palette.reservedCount > 0 && i < n; ++i)
    for (int k = 0; k < palette.reservedCount; ++k)
      if (red[i] == palette.reserved[k][0] && green[i] == palette.reserved[k][1] &&
          blue[i] == palette.reserved[k][2]) {
        index[i] = static_cast<unsigned char>(cube.size + k);
        break;
      }
}

// Works in place, plane by plane: each pixel is replaced by its dithered level value.
void kuxQuantizeRgb(int width, int height, unsigned char* red, unsigned char* green,
                    unsigned char* blue) {
  selected();
  for (unsigned char* plane : {red, green, blue})
    diffuse(width, height, plane, [&](int x, int y, int level) {
      // Row y is read into the diffusion rows before any of it is written.
      plane[static_cast<std::size_t>(y) * width + x] = static_cast<unsigned char>(level);
    });
}

void kuxColorBrowserSetShades(int backRed, int backGreen, int backBlue, int lightRed,
                              int lightGreen, int lightBlue, int darkRed, int darkGreen,
                              int darkBlue) {
  // Each channel is clamped to 0..255 before narrowing.
  auto shade = [](int r, int g, int b) {
    return KuxShade{static_cast<unsigned char>(limit(r)), static_cast<unsigned char>(limit(g)),
                    static_cast<unsigned char>(limit(b))};
  };
  shades = {shade(backRed, backGreen, backBlue), shade(lightRed, lightGreen, lightBlue),
            shade(darkRed, darkGreen, darkBlue)};
}

const KuxShades& kuxColorShades() { return shades; }
bool kuxColorDithering() { return dithering; }
void kuxColorSetDithering(bool on) { dithering = on; }

void kuxRenderSaturationBar(int width, int height, float hue, float lightness,
                            unsigned char* red, unsigned char* green, unsigned char* blue) {
  if (width <= 0 || height <= 0) return;
  auto put = [&](int x, int y, const KuxShade& s) {
    std::size_t i = static_cast<std::size_t>(y) * width + x;
    red[i] = s.red, green[i] = s.green, blue[i] = s.blue;
  };
  // Column x gets saturation x / width: 0 in column 0 and (width-1)/width in the last column,
  // before the bevel covers the edges.
  float step = 1.0f / static_cast<float>(width), saturation = 0;
  for (int x = 0; x < width; ++x, saturation += step) {
    float r, g, b;
    kuxHlsToRgb(hue, lightness, saturation, &r, &g, &b);
    for (int y = 0; y < height; ++y) put(x, y, {toByte(r), toByte(g), toByte(b)});
  }
  // Bevel: row 0 and column width-1 are light, row height-1 and column 0 are dark. The column pass
  // decides three corners, then (0, 0) is set light again.
  for (int x = 0; x < width; ++x) put(x, 0, shades.light), put(x, height - 1, shades.dark);
  for (int y = 0; y < height; ++y) put(0, y, shades.dark), put(width - 1, y, shades.light);
  put(0, 0, shades.light);
}

void kuxRenderLightnessBar(int width, int height, float hue, float saturation,
                           unsigned char* red, unsigned char* green, unsigned char* blue) {
  if (width <= 0 || height <= 0) return;
  auto put = [&](int x, int y, const KuxShade& s) {
    std::size_t i = static_cast<std::size_t>(y) * width + x;
    red[i] = s.red, green[i] = s.green, blue[i] = s.blue;
  };
  // Row y gets lightness y / height.
  float step = 1.0f / static_cast<float>(height), lightness = 0;
  for (int y = 0; y < height; ++y, lightness += step) {
    float r, g, b;
    kuxHlsToRgb(hue, lightness, saturation, &r, &g, &b);
    for (int x = 0; x < width; ++x) put(x, y, {toByte(r), toByte(g), toByte(b)});
    put(0, y, shades.dark), put(width - 1, y, shades.light);
  }
  // Rows 0 and height-1 are drawn last, so they take the corners.
  for (int x = 0; x < width; ++x) put(x, 0, shades.light), put(x, height - 1, shades.dark);
}
