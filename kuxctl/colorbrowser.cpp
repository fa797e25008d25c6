/*
 * An HLS colour-picking control: a 181-pixel square canvas with a hue ring around a
 * lightness/saturation triangle, each with a cursor. Registration builds the class, probes the
 * dialog background and display depth, and builds the ring image once for all elements. Each
 * element's context appears at its first MAP and holds RGB, HLS, cursor positions and its own
 * triangle image; before that, the colour is kept as text. Mouse and arrow-key input move a
 * cursor, recompute the colour and call the application's CHANGE_CB or DRAG_CB. Cursors are
 * inversions, so every redraw removes them, changes the image and draws them back.
 */
#include "kuxctl/colorbrowser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kuxctl/active_canvas.h"
#include "kuxctl/color.h"
#include "kuxctl/control_record.h"

namespace {

constexpr int kSize = 181;        // the canvas, and the ring image
constexpr int kCentre = 90;
constexpr int kTriangle = 108;    // the triangle image, placed at (50, 36)
constexpr int kTriangleX = 50, kTriangleY = 36;
// Radius of the ring cursor's path, which lies inside the painted band from 72 to 90.
constexpr int kRingRadius = 81;   // of the ring cursor's path
constexpr int kCursor = 6;
// Degrees per radian.
constexpr double kDegrees = 57.295784;
constexpr char kRecord[] = "_kux_colorbrowser_context_";

// Three colour planes plus the palette-index plane. The index plane holds meaningful values only
// after dither.
template <int W, int H>
struct RgbImage {
  static constexpr std::size_t kPixels = static_cast<std::size_t>(W) * H;
  std::array<unsigned char, kPixels> red, green, blue, index;
  void set(std::size_t i, unsigned char r, unsigned char g, unsigned char b) {
    red[i] = r, green[i] = g, blue[i] = b;
  }
  void set(std::size_t i, const KuxShade& s) { set(i, s.red, s.green, s.blue); }
  void dither() { kuxColorBrowserDither(W, H, red.data(), green.data(), blue.data(), index.data()); }
  // Puts the image at (x, y): the palette image when dithering, else the planes.
  void put(int x, int y) const {
    if (kuxColorDithering()) {
      VekColor* colours;
      int count;
      kuxPaletteGet(&colours, &count);
      vekPutImageRectMap(W, H, index.data(), colours, x, y, W, H, 0, 0, 0, 0);
    } else {
      vekPutImageRectRgb(W, H, red.data(), green.data(), blue.data(), x, y, W, H, 0, 0, 0, 0);
    }
  }
};

struct KuxColorBrowserContext {
  // Set by a press inside the ring band or the triangle and cleared on release; motion follows
  // whichever one is set.
  int ringDrag, triangleDrag;
  float hue, lightness, saturation;
  unsigned char red, green, blue;
  // Cursor centres in canvas coordinates, kept in step with hue, lightness and saturation.
  int ringCursorX, ringCursorY;
  int triangleCursorX, triangleCursorY;
  // Kept per element because its contents depend on the hue.
  RgbImage<kTriangle, kTriangle> triangle;
  KuxElement* element;
  VekCanvas canvas;
  // Used only by onCanvas, to restore the caller's canvas.
  VekCanvas savedCanvas;
};

// Class state, made once by the registration.
struct ClassState {
  bool open = false;
  VekColor background = 0;
  // Shared by every element and copied behind each triangle.
  RgbImage<kSize, kSize> ring;
};
// Non-null between kuxColorBrowserOpen and kuxColorBrowserClose.
ClassState* state = nullptr;

unsigned char toByte(float v) { return static_cast<unsigned char>(std::clamp(v * 255.0f, 0.0f, 255.0f)); }

void buildRing() {
  const KuxShades& shades = kuxColorShades();
  auto& ring = state->ring;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      int dx = kCentre - x, dy = kCentre - y, d = dx * dx + dy * dy;
      std::size_t i = static_cast<std::size_t>(y) * kSize + x;
      // The ring band is squared distance strictly between 72² and 90². Each band pixel's hue is
      // its angle from the centre, at full saturation and lightness 0.5.
      if (72 * 72 < d && d < 90 * 90) {
        float r, g, b;
        kuxHlsToRgb(static_cast<float>(std::atan2(y - kCentre, x - kCentre) * kDegrees), 0.5f, 1.0f,
                    &r, &g, &b);
        ring.set(i, toByte(r), toByte(g), toByte(b));
      } else {
        ring.set(i, shades.background);
      }
    }
  KeepActiveCanvas keep;
  // Draws onto the ring's own planes through an RGB image canvas, so the ticks and arcs become
  // part of the image.
  VekCanvas c = vekCreateCanvasf(vekContextImageRgb(), "%dx%d %p %p %p", kSize, kSize,
                                 static_cast<void*>(ring.red.data()),
                                 static_cast<void*>(ring.green.data()),
                                 static_cast<void*>(ring.blue.data()));
  if (c) {
    vekActivate(c);
    auto colour = [](const KuxShade& s) { return vekEncodeColor(s.red, s.green, s.blue); };
    VekColor dark = colour(shades.dark), light = colour(shades.light);
    const VekColor tickColours[6] = {dark, light, dark, light, dark, dark};  // hues 180, 240, ..., 120
    // The first tick runs in from the left edge at mid-height. Each turn rotates both ends 60
    // degrees about the centre (cos 60 = 0.5, sin 60 ≈ 0.866), which gives six ticks.
    double x1 = 0, y1 = 90.5, x2 = 6, y2 = 90.5;
    for (VekColor tick : tickColours) {
      vekForeground(tick);
      vekLine(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2));
      auto turn = [](double* x, double* y) {
        double dx = *x - 90.5, dy = *y - 90.5;
        *x = 90.5 + dx * 0.5 - dy * 0.8660254;
        *y = 90.5 + dx * 0.8660254 + dy * 0.5;
      };
      turn(&x1, &y1);
      turn(&x2, &y2);
    }
    // The inner circle's diameter is 145. Each circle is dark on one half and light on the other,
    // with the halves swapped between the outer and inner edge.
    const int inner = kSize - 2 * 18;
    vekForeground(dark);
    vekArc(kCentre, kCentre, kSize, kSize, 45, 225);
    vekForeground(light);
    vekArc(kCentre, kCentre, kSize, kSize, 225, 45);
    vekArc(kCentre, kCentre, inner, inner, 45, 225);
    vekForeground(dark);
    vekArc(kCentre, kCentre, inner, inner, 225, 45);
    // c is killed before keep's destructor reactivates the canvas that was active before it.
    keep.forget(c);
    vekKillCanvas(c);
  }
  // The index plane is built even when not dithering, so a repaint that turns dithering on can use
  // it at once.
  ring.dither();
}

KuxColorBrowserContext* contextOf(KuxElement* e) {
  return kuxControlRecord<KuxColorBrowserContext>(e, kRecord);
}

void renderTriangle(KuxColorBrowserContext* c) {
  const KuxShades& shades = kuxColorShades();
  auto& t = c->triangle;
  float pr, pg, pb;
  kuxHuePureColor(c->hue, &pr, &pg, &pb);
  // Row y has lightness y / 107 and width 108 - |2y - 108|: 0 at row 0, 108 at row 54 and 2 at row
  // 107. Row 27 has width 54 and lightness about 0.25. Columns past the width keep the ring copy
  // made in makeContext.
  float lightness = 0, lightStep = 1.0f / 107.0f;
  for (int y = 0; y < kTriangle; ++y, lightness += lightStep) {
    int width = kTriangle - std::abs(2 * y - kTriangle);
    // A zero-width row gets a zero step, and its loop does not run.
    float saturation = 0, satStep = width > 0 ? 1.0f / static_cast<float>(width) : 0;
    for (int x = 0; x < width; ++x, saturation += satStep) {
      float r, g, b;
      kuxHlsFromPureColor(lightness, saturation, pr, pg, pb, &r, &g, &b);
      t.set(static_cast<std::size_t>(y) * kTriangle + x, toByte(r), toByte(g), toByte(b));
    }
  }
  for (int y = 0; y < kTriangle; ++y) {
    std::size_t row = static_cast<std::size_t>(y) * kTriangle;
    // Two light pixels starting at 2y trace one slanted edge, and two dark pixels ending at 2(108
    // - y) trace the other. Row 54, the widest, gets neither; column 0 is dark in every row.
    if (y <= 53) {
      t.set(row + 2 * y, shades.light);
      t.set(row + 2 * y + 1, shades.light);
    } else if (y >= 55) {
      t.set(row + 2 * (kTriangle - y), shades.dark);
      t.set(row + 2 * (kTriangle - y) - 1, shades.dark);
    }
    t.set(row, shades.dark);
  }
  // The index plane is refreshed only when dithering; repaintCb rebuilds it once when dithering
  // turns on.
  if (kuxColorDithering()) t.dither();
}

// A filled circle inverting what lies below: drawn twice, it is gone.
void toggleCursor(int x, int y) {
  // Leaves the write mode at NOT_XOR; callers that put images set REPLACE themselves.
  vekWriteMode(VEK_WRITE_NOT_XOR);
  vekSector(x, y, kCursor, kCursor, 0, 360);
}
void toggleRing(KuxColorBrowserContext* c) { toggleCursor(c->ringCursorX, c->ringCursorY); }
void toggleTriangle(KuxColorBrowserContext* c) { toggleCursor(c->triangleCursorX, c->triangleCursorY); }

void redrawTriangle(KuxColorBrowserContext* c) {
  // Both cursors come off before the image is replaced and go back afterwards in reverse order, so
  // overlapping inversions cancel correctly.
  toggleTriangle(c);
  toggleRing(c);
  vekWriteMode(VEK_WRITE_REPLACE);
  c->triangle.put(kTriangleX, kTriangleY);
  toggleRing(c);
  toggleTriangle(c);
}

void cursorsFromHls(KuxColorBrowserContext* c) {
  double hue = c->hue / kDegrees;
  // The ring cursor sits 81 pixels from the centre at the hue angle; hue 0 gives (171, 90).
  c->ringCursorX = static_cast<int>(std::cos(hue) * kRingRadius + kCentre);
  c->ringCursorY = static_cast<int>(std::sin(hue) * kRingRadius + kCentre);
  // y is lightness across 108 rows from 36; x is saturation across that row's width. Lightness 0.5
  // with saturation 1 gives (158, 90), the tip.
  c->triangleCursorY = static_cast<int>(c->lightness * kTriangle + kTriangleY);
  c->triangleCursorX = static_cast<int>((kTriangle - std::abs(2 * c->triangleCursorY - 180)) *
                                            c->saturation + kTriangleX);
}

void colourFromHls(KuxColorBrowserContext* c) {
  float r, g, b;
  kuxHlsToRgb(c->hue, c->lightness, c->saturation, &r, &g, &b);
  c->red = toByte(r), c->green = toByte(g), c->blue = toByte(b);
}

void setColour(KuxColorBrowserContext* c, int red, int green, int blue) {
  // The clamped bytes are the source, and HLS is derived from them: (255, 0, 0) gives hue 0,
  // lightness 0.5, saturation 1.
  c->red = static_cast<unsigned char>(std::clamp(red, 0, 255));
  c->green = static_cast<unsigned char>(std::clamp(green, 0, 255));
  c->blue = static_cast<unsigned char>(std::clamp(blue, 0, 255));
  kuxRgbToHls(c->red / 255.0f, c->green / 255.0f, c->blue / 255.0f, &c->hue, &c->lightness,
              &c->saturation);
  // The triangle is rendered even before a canvas exists, so the first repaint already has it.
  renderTriangle(c);
  KeepActiveCanvas keep;
  // With a canvas, the new triangle is drawn, the old cursors are toggled off, the positions are
  // recomputed and the cursors are toggled on. Without a canvas, only the positions are computed.
  if (c->canvas) {
    vekActivate(c->canvas);
    redrawTriangle(c);
    toggleRing(c);
    toggleTriangle(c);
  }
  cursorsFromHls(c);
  if (c->canvas) {
    toggleRing(c);
    toggleTriangle(c);
  }
}

void callApplication(KuxColorBrowserContext* c, const char* attribute) {
  const char* name = KuxGetAttribute(c->element, attribute);
  // A missing attribute or an unknown function name calls nothing; the callback's return value is
  // ignored.
  KuxCallback f = name ? KuxGetFunction(name) : nullptr;
  if (f)
    KuxCallbackAs<int (*)(KuxElement*, unsigned char, unsigned char, unsigned char)>(f)(
        c->element, c->red, c->green, c->blue);
}

// Puts the point on the cursor's circle; the centre has no direction and
// keeps the last hue.
void ringStep(KuxColorBrowserContext* c, int x, int y) {
  double dx = x - kCentre, dy = y - kCentre;
  if (dx == 0 && dy == 0) return;
  // Scales the offset to length 81 and rounds it. A click at (100, 90) gives factor 8.1, cursor
  // (171, 90) and hue 0. The hue comes from the rounded offset, so it matches the cursor.
  double factor = std::sqrt(double{kRingRadius} * kRingRadius / (dx * dx + dy * dy));
  dx = std::round(dx * factor);
  dy = std::round(dy * factor);
  c->ringCursorX = kCentre + static_cast<int>(dx);
  c->ringCursorY = kCentre + static_cast<int>(dy);
  double hue = std::fmod(std::atan2(dy, dx) * kDegrees, 360.0);
  if (hue < 0) hue += 360.0;
  c->hue = static_cast<float>(hue);
}

void triangleStep(KuxColorBrowserContext* c, int x, int y) {
  // These are the triangle's bounds in canvas coordinates: at x 50, y may run 36..144; at x 158
  // only 90, the tip.
  x = std::clamp(x, kTriangleX, 158);
  y = std::max(y, x / 2 + 11);
  y = std::min(y, 169 - x / 2);
  c->triangleCursorX = x, c->triangleCursorY = y;
  int w = kTriangle - std::abs(2 * y - 180);
  auto limit = [](float v) {
    if (!(v < 1)) v = 1;  // 0 / 0 at the tips gives 1
    if (!(v > 0)) v = 0;
    return v;
  };
  // Saturation is the cursor's share of its row's width; lightness is its share of the 108 rows
  // from 36.
  c->saturation = limit(static_cast<float>(x - kTriangleX) / static_cast<float>(w));
  c->lightness = limit(static_cast<float>(y - kTriangleY) / static_cast<float>(kTriangle));
}

void ringMove(KuxColorBrowserContext* c, int x, int y, const char* callback) {
  // The cursor goes off, moves and comes back on. The application is called before the triangle is
  // re-rendered for the new hue.
  toggleRing(c);
  ringStep(c, x, y);
  toggleRing(c);
  colourFromHls(c);
  callApplication(c, callback);
  vekActivate(c->canvas);  // the application may have drawn elsewhere
  renderTriangle(c);
  redrawTriangle(c);
}

// The hue is unchanged, so the triangle image stays as it is and only its cursor moves.
void triangleMove(KuxColorBrowserContext* c, int x, int y, const char* callback) {
  toggleTriangle(c);
  triangleStep(c, x, y);
  toggleTriangle(c);
  colourFromHls(c);
  callApplication(c, callback);
}

// Runs `body` with the browser's canvas active and the caller's restored after.
template <typename Body>
void onCanvas(KuxColorBrowserContext* c, Body body) {
  // Does nothing without a context, or before MAP_CB has made the canvas.
  if (!c || !c->canvas) return;
  c->savedCanvas = vekActiveCanvas();
  vekActivate(c->canvas);
  body();
  vekActivate(c->savedCanvas);
}

int buttonCb(KuxElement* e, int button, int pressed, int x, int y, char*) {
  KuxColorBrowserContext* c = contextOf(e);
  // Handles only button '1'; other buttons fall through to the default.
  if (button != '1') return KUX_DEFAULT;
  onCanvas(c, [&] {
    vekInvertY(&y);
    int dx = x - kCentre, dy = y - kCentre, d = dx * dx + dy * dy;
    // 5185..8099 is the same band the ring image paints. A press only arms the drag; the release
    // applies the final position with CHANGE_CB.
    if (pressed && !c->ringDrag && 5185 <= d && d < 8100) {
      vekWriteMode(VEK_WRITE_NOT_XOR);
      c->ringDrag = 1;
    } else if (!pressed && c->ringDrag) {
      ringMove(c, x, y, "CHANGE_CB");
      c->ringDrag = 0;
    }
    // A rough hit region around the triangle; at y 90 it admits x from 47 to 161.
    if (pressed && !c->triangleDrag && x >= 47 && x < (180 - y) * 2 - 18 && x < 2 * y - 14) {
      vekWriteMode(VEK_WRITE_NOT_XOR);
      c->triangleDrag = 1;
    } else if (!pressed && c->triangleDrag) {
      triangleMove(c, x, y, "CHANGE_CB");
      c->triangleDrag = 0;
    }
  });
  return KUX_DEFAULT;
}

int motionCb(KuxElement* e, int x, int y, char*) {
  KuxColorBrowserContext* c = contextOf(e);
  onCanvas(c, [&] {
    vekInvertY(&y);
    // During a drag, each motion event reports through DRAG_CB.
    if (c->ringDrag)
      ringMove(c, x, y, "DRAG_CB");
    else if (c->triangleDrag)
      triangleMove(c, x, y, "DRAG_CB");
  });
  return KUX_DEFAULT;
}

int keyCb(KuxElement* e, int key) {
  KuxColorBrowserContext* c = contextOf(e);
  // Arrow keys step the triangle cursor by one pixel, and up raises y and so the lightness.
  // triangleStep clamps the step into the triangle.
  int dx = key == K_LEFT ? -1 : key == K_RIGHT ? 1 : 0;
  int dy = key == K_UP ? 1 : key == K_DOWN ? -1 : 0;
  if (dx == 0 && dy == 0) return KUX_DEFAULT;
  onCanvas(c, [&] { triangleMove(c, c->triangleCursorX + dx, c->triangleCursorY + dy, "CHANGE_CB"); });
  return KUX_DEFAULT;
}

int repaintCb(KuxElement* e, double, double) {
  KuxColorBrowserContext* c = contextOf(e);
  onCanvas(c, [&] {
    // The depth is checked on every repaint. Below 16 planes the palette is installed and the
    // paletted images are used.
    if (vekGetColorPlanes() < 16) {
      VekColor* colours;
      int count;
      kuxPaletteGet(&colours, &count);
      vekPalette(count, colours, 1);
      // The triangle's index plane is stale while dithering was off, so it is rebuilt at the
      // switch.
      if (!kuxColorDithering()) c->triangle.dither();
      kuxColorSetDithering(true);
    } else {
      kuxColorSetDithering(false);
    }
    vekBackground(state->background);
    vekClear();
    vekWriteMode(VEK_WRITE_REPLACE);
    state->ring.put(0, 0);
    // No cursor shows after the clear; turning both on first lets redrawTriangle take them off and
    // put them back consistently.
    toggleRing(c);
    toggleTriangle(c);
    redrawTriangle(c);
  });
  return KUX_DEFAULT;
}

int mapCb(KuxElement* e) {
  KuxColorBrowserContext* c = contextOf(e);
  // Makes the canvas once per context. map() creates the context, so an element without one gets
  // no canvas here.
  if (c && !c->canvas) c->canvas = vekCreateCanvas(vekContextKuxCanvas(), e);
  return KUX_DEFAULT;
}

constexpr char kColour[] = "_kux_colorbrowser_rgb_";

// The colour as set, clamped, kept as text while the browser has no context.
void keepColour(KuxElement* e, int red, int green, int blue) {
  KuxStoreAttributeF(e, kColour, "%d %d %d", std::clamp(red, 0, 255), std::clamp(green, 0, 255),
                     std::clamp(blue, 0, 255));
}

// The context lives from MAP to the DESTROY of unmapping, the only one the
// toolkit runs: a browser freed before it was mapped owns nothing.
KuxColorBrowserContext* makeContext(KuxElement* e) {
  auto* c = new (std::nothrow) KuxColorBrowserContext{};
  if (!c) return nullptr;
  c->element = e;
  // Outside the triangle its image shows the ring image behind it.
  for (int y = 0; y < kTriangle; ++y) {
    std::size_t from = static_cast<std::size_t>(y + kTriangleY) * kSize + kTriangleX;
    std::size_t to = static_cast<std::size_t>(y) * kTriangle;
    std::copy_n(&state->ring.red[from], kTriangle, &c->triangle.red[to]);
    std::copy_n(&state->ring.green[from], kTriangle, &c->triangle.green[to]);
    std::copy_n(&state->ring.blue[from], kTriangle, &c->triangle.blue[to]);
  }
  int r = 255, g = 0, b = 0;
  // Red is the default unless a kept colour exists; any value sscanf cannot read keeps its
  // default.
  if (const char* kept = kuxEnvGetAttribute(e, kColour)) std::sscanf(kept, "%d %d %d", &r, &g, &b);
  // There is no canvas yet, so this only computes HLS, the cursors and the triangle image.
  setColour(c, r, g, b);
  kuxSetControlRecord(e, kRecord, c);
  return c;
}

KuxElement* create(KuxClass*, void**) {
  // kuxColorBrowserOpen registers the callback names used here.
  KuxElement* e = KuxCanvas("kux_hls_repaint_cb");
  if (!e) return nullptr;
  char attributes[256];
  std::snprintf(attributes, sizeof attributes,
                "RASTERSIZE=%dx%d,\nBORDER = NO,\nEXPAND = NO,\nBUTTON_CB = kux_hls_button_cb,\n"
                "MOTION_CB = kux_hls_motion_cb,\nMAP_CB = kux_hls_map_cb,\nK_ANY = kux_hls_k_any",
                kSize, kSize);
  KuxSetAttributes(e, attributes);
  const KuxShade& bg = kuxColorShades().background;
  KuxStoreAttributeF(e, "BGCOLOR", "%d %d %d", bg.red, bg.green, bg.blue);
  // Until the element is mapped, its colour lives in this text attribute.
  keepColour(e, 255, 0, 0);
  return e;
}

int map(KuxElement* e, KuxElement* parent) {
  // A failed allocation returns 1 and skips the default map.
  if (!contextOf(e) && !makeContext(e)) return 1;
  return kuxDefaultMap(e, parent);
}

const char* getAttr(KuxElement* e, const char* name) {
  // The returned text stays in this buffer only until the next RGB read of any browser.
  static char buffer[32];
  if (std::strcmp(name, "RGB") != 0) return kuxDefaultGetAttr(e, name);
  KuxColorBrowserContext* c = contextOf(e);
  if (!c) return kuxEnvGetAttribute(e, kColour);
  std::snprintf(buffer, sizeof buffer, "%d %d %d", c->red, c->green, c->blue);
  return buffer;
}

void setAttr(KuxElement* e, const char* name, const char* value) {
  if (std::strcmp(name, "RGB") != 0) {
    kuxDefaultSetAttr(e, name, value);
    return;
  }
  int r, g, b;
  // Needs three integers; anything else leaves the colour as it was. The text is kept even when a
  // context exists, so the two stay in step.
  if (!value || std::sscanf(value, "%d %d %d", &r, &g, &b) != 3) return;
  keepColour(e, r, g, b);
  if (KuxColorBrowserContext* c = contextOf(e)) setColour(c, r, g, b);
}

void destroy(KuxElement* e) {
  KuxColorBrowserContext* c = contextOf(e);
  // A never-mapped browser has nothing to free.
  if (!c) return;
  if (c->canvas) vekKillCanvas(c->canvas);
  kuxSetControlRecord(e, kRecord, nullptr);
  delete c;
}

template <typename F>
void setMethod(KuxClass* c, const char* method, F function) {
  // Functions with different signatures are all cast to the common method type.
  KuxSetClassMethod(c, method, reinterpret_cast<KuxMethod>(function));
}

}  // namespace

void kuxColorBrowserClassInit() {
  // Runs first, since selecting a palette clears any reserved colours set earlier.
  kuxColorBrowserSelectPalette(125);
  // A throwaway dialog is mapped only to read its background colour and, through a probe canvas,
  // the display's colour planes.
  KuxElement* canvas = KuxCanvas("do_nothing");
  KuxElement* dialog = KuxDialog(canvas);
  KuxMap(dialog);
  int r, g, b;
  // A background that does not read as a colour is the controls' usual grey.
  if (!KuxGetRGB(dialog, "BGCOLOR", &r, &g, &b)) r = g = b = 192;
  {
    KeepActiveCanvas keep;
    VekCanvas probe = vekCreateCanvas(vekContextKuxCanvas(), canvas);
    if (probe) {
      vekActivate(probe);
      kuxColorSetDithering(vekGetColorPlanes() < 16);
      vekKillCanvas(probe);
    }
  }
  KuxHide(dialog);
  KuxDestroy(dialog);
  r = std::clamp(r, 0, 255), g = std::clamp(g, 0, 255), b = std::clamp(b, 0, 255);
  // Light is halfway to white and dark is two-thirds of the background, in integer arithmetic: 192
  // grey gives 223 and 128.
  kuxColorBrowserSetShades(r, g, b, (r + 255) / 2, (g + 255) / 2, (b + 255) / 2, r / 3 * 2,
                           g / 3 * 2, b / 3 * 2);
  const KuxShades& s = kuxColorShades();
  VekColor reserved[3] = {vekEncodeColor(s.background.red, s.background.green, s.background.blue),
                          vekEncodeColor(s.light.red, s.light.green, s.light.blue),
                          vekEncodeColor(s.dark.red, s.dark.green, s.dark.blue)};
  // Background, light and dark become the palette entries from the cube size to the cube size + 2,
  // so dithered images draw them exactly.
  kuxPaletteSetReserved(reserved, 3);
}

void kuxColorBrowserOpen() {
  // Later calls do nothing while the state exists.
  if (state) return;
  state = new ClassState;
  KuxAtClose(kuxColorBrowserClose);
  KuxClass* c = KuxCreateClass("colorbrowser", "");
  setMethod(c, "CREATE", create);
  setMethod(c, "GETATTR", getAttr);
  setMethod(c, "SETATTR", setAttr);
  setMethod(c, "DESTROY", destroy);
  setMethod(c, "MAP", map);
  // The shades have to be set before the background colour and the ring are built from them.
  kuxColorBrowserClassInit();
  const KuxShade& bg = kuxColorShades().background;
  state->background = vekEncodeColor(bg.red, bg.green, bg.blue);
  buildRing();
  KuxSetFunction("kux_hls_repaint_cb", KuxCallbackOf(repaintCb));
  KuxSetFunction("kux_hls_map_cb", KuxCallbackOf(mapCb));
  KuxSetFunction("kux_hls_button_cb", KuxCallbackOf(buttonCb));
  KuxSetFunction("kux_hls_motion_cb", KuxCallbackOf(motionCb));
  KuxSetFunction("kux_hls_k_any", KuxCallbackOf(keyCb));
}

void kuxColorBrowserClose() {
  // Deleting the shared state lets a later open rebuild it; dithering is reset to off.
  delete state;
  state = nullptr;
  kuxColorSetDithering(false);
}

KuxElement* KuxColorBrowser() { return KuxCreate("colorbrowser"); }
