// Pure routines of the GDI driver.
#include "vek/win/vekw_gdi_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Radians per degree, as std::tan takes radians.
constexpr double kDegree = 0.01745329251994;

// Cuts to kVekGdiFaceMax characters and always terminates, so face needs kVekGdiFaceMax + 1 bytes.
void copyFace(char face[kVekGdiFaceMax + 1], const char* from, std::size_t length) {
  length = std::min<std::size_t>(length, kVekGdiFaceMax);
  std::memcpy(face, from, length);
  face[length] = '\0';
}

// Brings an angle into 0..360: 370 gives 10 and -90 gives 270. A negative multiple of 360 gives
// 360, which sidePoint treats as the right side like 0.
double reduceAngle(double a) {
  if (a >= 360) return std::fmod(a, 360);
  if (a < 0) return 360 - std::fmod(-a, 360);
  return a;
}

// Side of the box a ray leaves by (right 3, top 0, left 1, bottom 2) and the point.
int sidePoint(double a, int x1, int y1, int x2, int y2, int* x, int* y) {
  // Screen y grows downward, so a positive tangent moves the point up: 30 degrees on box 0, 0,
  // 100, 100 gives t about 0.577 and the right-side point (100, 50 - 28) = (100, 22).
  int xc = x1 + (x2 - x1) / 2, yc = y1 + (y2 - y1) / 2;
  int halfW = (x2 - x1) / 2, halfH = (y2 - y1) / 2;
  double t = std::tan(a * kDegree);
  if (a < 45 || a >= 315) {
    *x = x2;
    *y = yc - static_cast<int>(t * halfW);
    return 3;
  }
  if (a < 135) {
    *x = xc + static_cast<int>(halfH / t);
    *y = y1;
    return 0;
  }
  if (a < 225) {
    *x = x1;
    *y = yc + static_cast<int>(t * halfW);
    return 1;
  }
  *x = xc + static_cast<int>(halfH / std::tan(-a * kDegree));
  *y = y2;
  return 2;
}

// Whether going counter-clockwise from the start to the end on one side
// passes round the whole box.
bool wraps(int side, int sx, int sy, int ex, int ey) {
  switch (side) {
    case 3: return sy < ey;  // up the right side
    case 0: return sx < ex;  // leftward along the top
    case 1: return sy > ey;  // down the left side
    default: return sx > ex; // rightward along the bottom
  }
}

}  // namespace

// Swaps 0xRRGGBB into COLORREF order with red lowest: 0x112233 gives 0x332211. At 8 bits or fewer
// a flag is set in the top byte.
std::uint32_t vekGdiColorRef(VekColor colour, int bpp) {
  std::uint32_t red = colour >> 16 & 0xff, green = colour >> 8 & 0xff, blue = colour & 0xff;
  std::uint32_t value = red | green << 8 | blue << 16;
  return bpp <= 8 ? value | 0x02000000 : value;
}

// Builds a 1-bit bitmap with rows padded to 16 bits (w 20 gives a 4-byte stride) and flipped, so
// the last mask row comes first. Bits start set and clear where the mask is nonzero, before the
// optional inversion; pixel x is bit 7 - x % 8 of byte x / 8.
std::vector<unsigned char> vekGdiMaskBitmap(int w, int h, const unsigned char* mask, int invert) {
  if (w <= 0 || h <= 0) return {};
  std::size_t stride = static_cast<std::size_t>((w + 15) / 16) * 2;
  std::vector<unsigned char> bits(stride * h, 0xff);
  for (int y = 0; y < h; ++y) {
    unsigned char* row = bits.data() + stride * y;
    const unsigned char* m = mask + static_cast<std::size_t>(w) * (h - 1 - y);
    for (int x = 0; x < w; ++x)
      if (m[x]) row[x / 8] &= static_cast<unsigned char>(~(0x80 >> (x % 8)));
  }
  if (invert)
    for (unsigned char& b : bits) b = static_cast<unsigned char>(~b);
  return bits;
}

// Keeps the first point and drops a point lying on a straight horizontal or vertical run between
// the last kept point and the next input point, e.g. (5, 0) between (0, 0) and (9, 0). The result
// is x, y pairs.
std::vector<int> vekGdiCompactPolygon(const int* points, int count) {
  std::vector<int> kept;
  if (count <= 0) return kept;
  kept.reserve(2 * static_cast<std::size_t>(count));
  kept.push_back(points[0]);
  kept.push_back(points[1]);
  for (int i = 1; i < count; ++i) {
    int x = points[2 * i], y = points[2 * i + 1];
    int lastX = kept[kept.size() - 2], lastY = kept.back();
    int nextX = points[2 * i + 2], nextY = points[2 * i + 3];
    if ((x == lastX && x == nextX) || (y == lastY && y == nextY)) continue;
    kept.push_back(x);
    kept.push_back(y);
  }
  return kept;
}

// Pie as polygon: centre, start point on the box edge, the corners passed counter-clockwise, end
// point, centre. Corner c is where travel enters side c. Example a1 0, a2 180 on box 0, 0, 100,
// 100: start (100, 50) on side 3, end (0, 50) on side 1, corners (100, 0) and (0, 0), giving the
// top half.
std::vector<int> vekGdiSectorPolygon(int x1, int y1, int x2, int y2, double a1, double a2) {
  static constexpr int cornerX[4] = {1, 0, 0, 1};  // 1: x2, 0: x1
  static constexpr int cornerY[4] = {0, 0, 1, 1};  // 0: y1, 1: y2
  int xc = x1 + (x2 - x1) / 2, yc = y1 + (y2 - y1) / 2;
  int sx, sy, ex, ey;
  int start = sidePoint(reduceAngle(a1), x1, y1, x2, y2, &sx, &sy);
  int end = sidePoint(reduceAngle(a2), x1, y1, x2, y2, &ex, &ey);
  std::vector<int> poly = {xc, yc, sx, sy};
  auto corner = [&](int c) {
    poly.push_back(cornerX[c] ? x2 : x1);
    poly.push_back(cornerY[c] ? y2 : y1);
  };
  if (start != end) {
    for (int c = (start + 1) % 4;; c = (c + 1) % 4) {
      corner(c);
      if (c == end) break;
    }
  } else if (wraps(start, sx, sy, ex, ey)) {
    for (int k = 1; k <= 4; ++k) corner((start + k) % 4);
  }
  poly.insert(poly.end(), {ex, ey, xc, yc});
  return poly;
}

// Text is face:styles:size. Without a colon the whole text is the face and the size is 9. Styles
// are whole, case-sensitive words separated by commas; unknown words are ignored and flags not
// named keep the caller's values. An empty styles part goes straight to the size.
// "Arial:BOLD,ITALIC:12" gives Arial, weight 700, italic, size 12.
void vekGdiParseFontSpec(const char* text, char face[kVekGdiFaceMax + 1], int* size, int* weight,
                         int* italic, int* underline, int* strikeout) {
  const char* colon = std::strchr(text, ':');
  if (!colon) colon = text + std::strlen(text);
  copyFace(face, text, static_cast<std::size_t>(colon - text));
  const char* p = *colon ? colon + 1 : colon;
  if (*p == ':') {
    ++p;
  } else {
    while (*p) {
      std::size_t n = std::strcspn(p, ",:");
      auto is = [&](const char* word) { return n == std::strlen(word) && !std::strncmp(p, word, n); };
      if (is("BOLD")) *weight = 700;
      if (is("ITALIC")) *italic = 1;
      if (is("UNDERLINE")) *underline = 1;
      if (is("STRIKEOUT")) *strikeout = 1;
      p += n;
      if (*p == ':') {
        ++p;
        break;
      }
      if (*p == ',') ++p;
    }
  }
  if (std::sscanf(p, "%d", size) != 1) *size = 9;
}

// Without a colon the form is face, size, style and optional -k or -u flags, as vekGdiFontText
// writes it; fields sscanf cannot read keep the spec's defaults and the style stays plain.
// "Courier, 12" gives Courier, size 12, plain.
VekGdiFontSpec vekGdiReadFontText(const char* text) {
  VekGdiFontSpec spec;
  if (std::strchr(text, ':')) {
    vekGdiParseFontSpec(text, spec.face, &spec.size, &spec.weight, &spec.italic, &spec.underline,
                        &spec.strikeout);
    return spec;
  }
  std::size_t n = std::strcspn(text, ",");
  if (n == 0 || !text[n]) return spec;  // no face, or no comma: nothing matched
  copyFace(spec.face, text, n);
  int style = VEK_STYLE_PLAIN;
  char option[2] = {0, 0};
  std::sscanf(text + n, ", %d %d -%c -%c", &spec.size, &style, &option[0], &option[1]);
  for (char c : option) {
    if (c == 'k') spec.strikeout = 1;
    if (c == 'u') spec.underline = 1;
  }
  if (style == VEK_STYLE_BOLD || style == VEK_STYLE_BOLD_ITALIC) spec.weight = 700;
  if (style == VEK_STYLE_ITALIC || style == VEK_STYLE_BOLD_ITALIC) spec.italic = 1;
  return spec;
}

// Any weight other than 400 counts as bold, light weights included.
int vekGdiStyleOf(int weight, int italic) {
  if (weight != 400) return italic ? VEK_STYLE_BOLD_ITALIC : VEK_STYLE_BOLD;
  return italic ? VEK_STYLE_ITALIC : VEK_STYLE_PLAIN;
}

// The face is cut to kVekGdiFaceMax first, matching what vekGdiReadFontText keeps; underline is
// written before strikeout.
std::string vekGdiFontText(const char* face, int size, int weight, int italic, int underline,
                           int strikeout) {
  char cut[kVekGdiFaceMax + 1];
  copyFace(cut, face, std::strlen(face));
  std::string text = std::string(cut) + ", " + std::to_string(size) + " " +
                     std::to_string(vekGdiStyleOf(weight, italic));
  if (underline) text += " -u";
  if (strikeout) text += " -k";
  return text;
}

// Substring match; when several words occur the later table entry wins, and current comes back
// unchanged when none does, e.g. "Helvetica" matches "Helv".
int vekGdiTypefaceOf(const char* face, int current) {
  static constexpr struct {
    const char* word;
    int typeface;
  } names[] = {{"Times", VEK_FACE_TIMES},     {"Courier", VEK_FACE_COURIER},
               {"Arial", VEK_FACE_HELVETICA}, {"Helv", VEK_FACE_HELVETICA},
               {"System", VEK_FACE_SYSTEM}};
  for (const auto& n : names)
    if (std::strstr(face, n.word)) current = n.typeface;
  return current;
}

// Out-of-range alignments get the same flags as entries 3 and 9.
int vekGdiAlignFlags(int alignment) {
  static constexpr int flags[12] = {6, 14, 26, 24, 2, 0, 10, 8, 30, 24, 30, 26};
  return alignment >= 0 && alignment < 12 ? flags[alignment] : 24;
}

// Reads up to the first NUL within length, so a value stored without a terminator is still
// bounded; backslashes become forward slashes.
std::string vekGdiFontsFolderValue(const char* bytes, std::size_t length) {
  std::string folder(bytes, strnlen(bytes, length));
  for (char& c : folder)
    if (c == '\\') c = '/';
  return folder;
}
