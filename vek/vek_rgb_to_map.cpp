// RGB to palette: an exact palette when the picture has few enough colours,
// otherwise Heckbert's median cut over a 5-6-5 bit histogram with
// Floyd-Steinberg error diffusion and a lazily filled inverse colour map
// (the two-pass scheme described by Heckbert, "Color image quantization for
// frame buffer display", SIGGRAPH 1982, with Thomas's locally sorted search
// for the inverse map, Graphics Gems II).
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "vek/vek_driver.h"

namespace {

// Histogram precision: 5 bits of red, 6 of green, 5 of blue.
constexpr int kShift[3] = {3, 2, 3};
// Each count is 256 >> kShift, so a byte component c falls in cell c >> kShift, and the histogram
// has 32 * 64 * 32 = 65536 cells.
constexpr int kCells[3] = {32, 64, 32};
// Distance weights of the components (green counts most, blue least).
constexpr int kScale[3] = {2, 3, 1};
// The inverse map is filled in blocks of 4 x 8 x 4 cells.
constexpr int kBoxLog[3] = {2, 3, 2};
// One block covers 4 red, 8 green and 4 blue cells, so it always spans 32 byte values of each
// component (kBoxShift is 5 on every axis) and holds kBoxCells = 128 cells.
constexpr int kBoxElems[3] = {1 << kBoxLog[0], 1 << kBoxLog[1], 1 << kBoxLog[2]};
constexpr int kBoxShift[3] = {kShift[0] + kBoxLog[0], kShift[1] + kBoxLog[1], kShift[2] + kBoxLog[2]};
constexpr int kBoxCells = kBoxElems[0] * kBoxElems[1] * kBoxElems[2];
// Palette indices must fit an unsigned char, and a filled inverse-map slot holds index + 1, so at
// most 256.
constexpr int kMaxColours = 256;

using Histogram = std::vector<std::uint16_t>;

// Blue varies fastest: cell(1, 2, 3) = (1 * 64 + 2) * 32 + 3 = 2115.
std::size_t cell(int c0, int c1, int c2) {
  return (static_cast<std::size_t>(c0) * kCells[1] + c1) * kCells[2] + c2;
}

// Bounds are inclusive cell coordinates. volume is the weighted squared diagonal, and population
// counts occupied cells, not pixels.
struct Box {
  int min[3], max[3];
  long long volume, population;
};

bool sliceEmpty(const Histogram& h, const Box& b, int axis, int v) {
  int lo[3] = {b.min[0], b.min[1], b.min[2]}, hi[3] = {b.max[0], b.max[1], b.max[2]};
  lo[axis] = hi[axis] = v;
  for (int c0 = lo[0]; c0 <= hi[0]; ++c0)
    for (int c1 = lo[1]; c1 <= hi[1]; ++c1)
      for (int c2 = lo[2]; c2 <= hi[2]; ++c2)
        if (h[cell(c0, c1, c2)]) return false;
  return true;
}

// Shrinks a box to its populated cells, then measures it.
void updateBox(const Histogram& h, Box* b) {
  // Each edge moves inward only while the box is wider than one cell, so min never passes max,
  // even for a box with no pixels.
  for (int axis = 0; axis < 3; ++axis) {
    while (b->min[axis] < b->max[axis] && sliceEmpty(h, *b, axis, b->min[axis])) ++b->min[axis];
    while (b->max[axis] > b->min[axis] && sliceEmpty(h, *b, axis, b->max[axis])) --b->max[axis];
  }
  b->volume = 0;
  // Example: a red span of 31 cells is 31 << 3 = 248 byte units, weighted 496, adding 246016.
  for (int axis = 0; axis < 3; ++axis) {
    long long dist = static_cast<long long>(b->max[axis] - b->min[axis]) << kShift[axis];
    dist *= kScale[axis];
    b->volume += dist * dist;
  }
  b->population = 0;
  for (int c0 = b->min[0]; c0 <= b->max[0]; ++c0)
    for (int c1 = b->min[1]; c1 <= b->max[1]; ++c1)
      for (int c2 = b->min[2]; c2 <= b->max[2]; ++c2)
        if (h[cell(c0, c1, c2)]) ++b->population;
}

// A box of volume 0 is a single cell and cannot be split, so it is skipped. The result is null
// when no box qualifies.
Box* biggestPopulation(std::vector<Box>& boxes, int n) {
  Box* best = nullptr;
  long long most = 0;
  for (int i = 0; i < n; ++i)
    if (boxes[i].population > most && boxes[i].volume > 0) best = &boxes[i], most = boxes[i].population;
  return best;
}

Box* biggestVolume(std::vector<Box>& boxes, int n) {
  Box* best = nullptr;
  long long most = 0;
  for (int i = 0; i < n; ++i)
    if (boxes[i].volume > most) best = &boxes[i], most = boxes[i].volume;
  return best;
}

// boxes[0] must already hold the measured starting box, and boxes needs at least `wanted`
// elements. While n * 2 <= wanted the most populated box is split, and after that the largest. For
// wanted = 256 that means population for n up to 128. The loop returns fewer boxes than wanted
// when nothing is left to split.
int splitBoxes(const Histogram& h, std::vector<Box>& boxes, int wanted) {
  int n = 1;
  while (n < wanted) {
    Box* b1 = n * 2 <= wanted ? biggestPopulation(boxes, n) : biggestVolume(boxes, n);
    if (!b1) break;
    Box* b2 = &boxes[n];
    *b2 = *b1;
    long long len[3];
    for (int axis = 0; axis < 3; ++axis)
      len[axis] = (static_cast<long long>(b1->max[axis] - b1->min[axis]) << kShift[axis]) * kScale[axis];
    // Ties keep green, and a red-blue tie keeps red.
    int axis = 1;
    if (len[0] > len[axis]) axis = 0;
    if (len[2] > len[axis]) axis = 2;
    // The chosen axis is the longest, and the box has volume > 0, so max > min there and both
    // halves get cells. Example: 0..31 splits into 0..15 and 16..31, and updateBox then shrinks
    // each half.
    int mid = (b1->max[axis] + b1->min[axis]) / 2;
    b1->max[axis] = mid;
    b2->min[axis] = mid + 1;
    updateBox(h, b1);
    updateBox(h, b2);
    ++n;
  }
  return n;
}

// The colour is the pixel-weighted mean of cell centres, rounded. A red cell 5 has centre (5 << 3)
// + 4 = 44. An empty box yields black.
void boxColour(const Histogram& h, const Box& b, int out[3]) {
  long long total = 0, sum[3] = {0, 0, 0};
  for (int c0 = b.min[0]; c0 <= b.max[0]; ++c0)
    for (int c1 = b.min[1]; c1 <= b.max[1]; ++c1)
      for (int c2 = b.min[2]; c2 <= b.max[2]; ++c2) {
        long long count = h[cell(c0, c1, c2)];
        if (!count) continue;
        total += count;
        int c[3] = {c0, c1, c2};
        for (int k = 0; k < 3; ++k) sum[k] += ((c[k] << kShift[k]) + ((1 << kShift[k]) >> 1)) * count;
      }
  for (int k = 0; k < 3; ++k) out[k] = total ? static_cast<int>((sum[k] + total / 2) / total) : 0;
}

// The histogram first counts pixels. After it is cleared it becomes the inverse map: slot 0 means
// not yet looked up, otherwise it holds palette index + 1. The palette is stored per component for
// the searches.
struct Quantizer {
  Histogram histogram;
  int colourCount = 0;
  int palette[3][kMaxColours] = {};

  // The colours that may be nearest to some cell of the block whose first
  // cell centre is min[]: those whose least distance to the block is not
  // above the least largest distance of any colour.
  int nearbyColours(const int min[3], int* list) const {
    long long minDist[kMaxColours];
    // This starts above any reachable distance: with weights 2, 3 and 1 the largest is 510² + 765²
    // + 255² = 910350.
    long long minMax = 0x7FFFFFFFLL;
    for (int i = 0; i < colourCount; ++i) {
      long long least = 0, most = 0;
      for (int k = 0; k < 3; ++k) {
        // hi is the centre of the block's last cell. For red it is lo + 32 - 8 = lo + 24.
        int lo = min[k], hi = min[k] + ((1 << kBoxShift[k]) - (1 << kShift[k]));
        int centre = (lo + hi) >> 1, x = palette[k][i];
        long long far;
        // least is the distance to the nearest face (zero inside the range). far is the distance
        // to the farther end; inside the range that is hi when x is at or below the centre.
        if (x < lo) {
          long long t = static_cast<long long>(x - lo) * kScale[k];
          least += t * t;
          far = static_cast<long long>(x - hi) * kScale[k];
        } else if (x > hi) {
          long long t = static_cast<long long>(x - hi) * kScale[k];
          least += t * t;
          far = static_cast<long long>(x - lo) * kScale[k];
        } else {
          far = static_cast<long long>(x <= centre ? x - hi : x - lo) * kScale[k];
        }
        most += far * far;
      }
      minDist[i] = least;
      minMax = std::min(minMax, most);
    }
    int n = 0;
    // The colour giving minMax lies within minMax of every cell, so a colour whose nearest point
    // is farther can never win. That colour itself passes, so the list is never empty when colours
    // exist.
    for (int i = 0; i < colourCount; ++i)
      if (minDist[i] <= minMax) list[n++] = i;
    return n;
  }

  // Nearest candidate for every cell of the block, by incremental distances.
  void bestColours(const int min[3], int n, const int* list, unsigned char* best) const {
    long long bestDist[kBoxCells];
    std::fill(bestDist, bestDist + kBoxCells, 0x7FFFFFFFLL);
    // The weighted gap between neighbouring cell centres. For green it is 4 * 3 = 12.
    const long long step[3] = {(1 << kShift[0]) * kScale[0], (1 << kShift[1]) * kScale[1],
                               (1 << kShift[2]) * kScale[2]};
    for (int i = 0; i < n; ++i) {
      int colour = list[i];
      long long inc[3], dist0 = 0;
      for (int k = 0; k < 3; ++k) {
        // Moving t by s changes t² by 2ts + s², and that difference grows by 2s² each step.
        // Example: t = -10, s = 12 gives inc = -96, so the distance goes 100 -> 4 -> 196 (that is
        // 2², then 14²).
        inc[k] = static_cast<long long>(min[k] - palette[k][colour]) * kScale[k];
        dist0 += inc[k] * inc[k];
        inc[k] = inc[k] * (2 * step[k]) + step[k] * step[k];
      }
      int at = 0;
      long long xx0 = inc[0];
      for (int i0 = 0; i0 < kBoxElems[0]; ++i0) {
        long long dist1 = dist0, xx1 = inc[1];
        for (int i1 = 0; i1 < kBoxElems[1]; ++i1) {
          long long dist2 = dist1, xx2 = inc[2];
          for (int i2 = 0; i2 < kBoxElems[2]; ++i2, ++at) {
            // The strict < lets the earlier candidate keep a tie. `at` follows the same
            // blue-fastest order as the fill loop in fillInverseMap.
            if (dist2 < bestDist[at]) bestDist[at] = dist2, best[at] = static_cast<unsigned char>(colour);
            dist2 += xx2;
            xx2 += 2 * step[2] * step[2];
          }
          dist1 += xx1;
          xx1 += 2 * step[1] * step[1];
        }
        dist0 += xx0;
        xx0 += 2 * step[0] * step[0];
      }
    }
  }

  // The whole block containing the cell is filled at once. Example: green cell 13 gives base 1 and
  // min (1 << 5) + 2 = 34, the centre of green cell 8.
  void fillInverseMap(int c0, int c1, int c2) {
    int base[3] = {c0 >> kBoxLog[0], c1 >> kBoxLog[1], c2 >> kBoxLog[2]};
    int min[3];
    for (int k = 0; k < 3; ++k) min[k] = (base[k] << kBoxShift[k]) + ((1 << kShift[k]) >> 1);
    int list[kMaxColours];
    unsigned char best[kBoxCells];
    int n = nearbyColours(min, list);
    bestColours(min, n, list, best);
    int at = 0;
    for (int i0 = 0; i0 < kBoxElems[0]; ++i0)
      for (int i1 = 0; i1 < kBoxElems[1]; ++i1)
        for (int i2 = 0; i2 < kBoxElems[2]; ++i2)
          histogram[cell((base[0] << kBoxLog[0]) + i0, (base[1] << kBoxLog[1]) + i1,
                         (base[2] << kBoxLog[2]) + i2)] = static_cast<std::uint16_t>(best[at++] + 1);
  }
};

// Error limiting: small errors pass, 16..47 are halved onto 16..31, larger
// ones stop at 32, so that dithering does not smear strong edges.
void errorLimitTable(int* table /* indexed -255..255 */) {
  // Traced: 0..15 map to themselves, 16,17 -> 16, 18,19 -> 17, ..., 46,47 -> 31, and 48..255 ->
  // 32. Negative inputs mirror this.
  int out = 0, in = 0;
  for (; in < 16; ++in, ++out) table[in] = out, table[-in] = -out;
  for (; in < 48; ++in, out += (in & 1) ? 0 : 1) table[in] = out, table[-in] = -out;
  for (; in <= 255; ++in) table[in] = out, table[-in] = -out;
}

void ditherPass(Quantizer& q, int width, int height, const unsigned char* planes[3],
                unsigned char* index, std::vector<std::int16_t>& errors) {
  // 511 entries cover -255..255 around the middle pointer.
  int limitStorage[511];
  int* limit = limitStorage + 255;
  errorLimitTable(limit);
  bool oddRow = false;
  for (int row = 0; row < height; ++row) {
    int dir = oddRow ? -1 : 1;
    long long col0 = oddRow ? width - 1 : 0;
    // Error entries: one before the first column and one after the last.
    long long e = oddRow ? (static_cast<long long>(width) + 1) * 3 : 0;
    oddRow = !oddRow;
    // cur carries 7/16 to the next pixel. below and beforeBelow gather the sums still owed to the
    // row beneath.
    int cur[3] = {0, 0, 0}, below[3] = {0, 0, 0}, beforeBelow[3] = {0, 0, 0};
    for (long long i = 0, col = col0; i < width; ++i, col += dir) {
      std::size_t at = static_cast<std::size_t>(row) * width + col;
      int value[3];
      for (int k = 0; k < 3; ++k) {
        // Errors are kept in sixteenths. The + 8 >> 4 rounds them back to byte units before
        // limiting.
        int c = (cur[k] + errors[e + 3 * dir + k] + 8) >> 4;
        c = limit[c] + planes[k][at];
        value[k] = std::clamp(c, 0, 255);
      }
      int c0 = value[0] >> kShift[0], c1 = value[1] >> kShift[1], c2 = value[2] >> kShift[2];
      std::uint16_t& slot = q.histogram[cell(c0, c1, c2)];
      // Only cells that pixels actually reach get a nearest-colour search.
      if (slot == 0) q.fillInverseMap(c0, c1, c2);
      int code = slot - 1;
      index[at] = static_cast<unsigned char>(code);
      for (int k = 0; k < 3; ++k) {
        int err = value[k] - q.palette[k][code];
        // This entry was read on the previous step, so it can be overwritten. It receives 1/16
        // from two pixels back, 5/16 from the pixel above it and 3/16 from this pixel.
        errors[e + k] = static_cast<std::int16_t>(beforeBelow[k] + err * 3);
        beforeBelow[k] = below[k] + err * 5;
        below[k] = err;
        cur[k] = err * 7;
      }
      e += 3 * dir;
    }
    // The last column's entry gets its 1/16 and 5/16 shares, which no later pixel would write.
    for (int k = 0; k < 3; ++k) errors[e + k] = static_cast<std::int16_t>(beforeBelow[k]);
  }
}

// The distinct colours in ascending order when there are at most `wanted`.
bool exactPalette(long long pixels, const unsigned char* r, const unsigned char* g,
                  const unsigned char* b, unsigned char* index, int wanted, VekColor* palette,
                  int* count) {
  // `list` stays sorted, so one binary search both finds duplicates and gives the insertion point.
  VekColor list[kMaxColours];
  int n = 0;
  auto colourAt = [&](long long i) {
    return static_cast<VekColor>(r[i]) << 16 | static_cast<VekColor>(g[i]) << 8 | b[i];
  };
  for (long long i = 0; i < pixels; ++i) {
    VekColor c = colourAt(i);
    VekColor* at = std::lower_bound(list, list + n, c);
    if (at != list + n && *at == c) continue;
    // The call fails on the first colour beyond `wanted`, before `index` has been written.
    if (n == wanted) return false;
    std::copy_backward(at, list + n, list + n + 1);
    *at = c;
    ++n;
  }
  // Each pixel's index is its colour's rank in the ascending list.
  for (long long i = 0; i < pixels; ++i)
    index[i] = static_cast<unsigned char>(std::lower_bound(list, list + n, colourAt(i)) - list);
  std::copy(list, list + n, palette);
  *count = n;
  return true;
}

}  // namespace

bool vekRgbToMapTry(int width, int height, const unsigned char* red, const unsigned char* green,
                    const unsigned char* blue, unsigned char* index, int wanted, VekColor* palette) {
  // A wanted value outside 1..256 means 256.
  int n = wanted < 1 || wanted > kMaxColours ? kMaxColours : wanted;
  // Non-positive dimensions give zero pixels, so the exact path succeeds with no colours and the
  // palette is simply zeroed.
  long long pixels = width > 0 && height > 0 ? static_cast<long long>(width) * height : 0;
  int count = 0;
  if (!exactPalette(pixels, red, green, blue, index, n, palette, &count)) {
    Quantizer* q = new (std::nothrow) Quantizer;
    std::vector<Box> boxes;
    std::vector<std::int16_t> errors;
    try {
      if (!q) return false;
      q->histogram.assign(static_cast<std::size_t>(kCells[0]) * kCells[1] * kCells[2], 0);
      boxes.resize(kMaxColours);
      // One spare entry is kept at each end of the row, 3 components each.
      errors.assign((static_cast<std::size_t>(width) + 2) * 3, 0);
    } catch (const std::bad_alloc&) {
      delete q;
      return false;
    }
    for (long long i = 0; i < pixels; ++i) {
      std::uint16_t& c = q->histogram[cell(red[i] >> kShift[0], green[i] >> kShift[1], blue[i] >> kShift[2])];
      // Counts stop at 65535 so that a full cell never wraps to 0 and looks empty.
      if (c < 65535) ++c;
    }
    boxes[0] = Box{{0, 0, 0}, {kCells[0] - 1, kCells[1] - 1, kCells[2] - 1}, 0, 0};
    updateBox(q->histogram, &boxes[0]);
    // count may be below n when the boxes run out of splittable cells.
    count = splitBoxes(q->histogram, boxes, n);
    for (int i = 0; i < count; ++i) {
      int rgb[3];
      boxColour(q->histogram, boxes[i], rgb);
      for (int k = 0; k < 3; ++k) q->palette[k][i] = rgb[k];
      // The packed colour is red in bits 16..23, green in 8..15 and blue in 0..7.
      palette[i] = static_cast<VekColor>(rgb[0]) << 16 | static_cast<VekColor>(rgb[1]) << 8 | rgb[2];
    }
    q->colourCount = count;
    // The counts have been used up, so the same storage is cleared to serve as the lazily filled
    // inverse map.
    std::fill(q->histogram.begin(), q->histogram.end(), 0);
    const unsigned char* planes[3] = {red, green, blue};
    ditherPass(*q, width, height, planes, index, errors);
    delete q;
  }
  // Palette entries from count up to n are zeroed.
  std::fill(palette + count, palette + n, 0);
  return true;
}

void vekRgbToMap(int width, int height, const unsigned char* red, const unsigned char* green,
                 const unsigned char* blue, unsigned char* index, int wanted, VekColor* palette) {
  // The result is dropped, so on allocation failure `index` and `palette` are left unwritten.
  vekRgbToMapTry(width, height, red, green, blue, index, wanted, palette);
}
