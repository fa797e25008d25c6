/*
 * Implements a recording driver for tests: each slot appends a text line, naming the call and its
 * arguments, to one module-level log that is shared by all canvases, and query slots return fixed
 * values. createCanvas takes a VekTestDriverConfig as its creation data, fills the canvas record
 * and registers named attributes. initTable then installs the slot table, dropping the world and
 * stroke-font slots if the config asks for that. activate and deactivate track the current canvas,
 * and its copied config supplies what activate and reactivate return. Two contexts are exposed as
 * handles, and tests read the log through the three accessor functions at the end.
 */
#include "vek_test_driver.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Nothing here clears this log. Tests clear it through vekTestLog() or pass an offset to
// vekTestLogText, and lines from every canvas and both contexts interleave in call order.
std::vector<std::string> lines;

// The printf format attribute lets GCC and Clang check each call's arguments against its format
// string at compile time.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Text past 511 characters is cut off, because vsnprintf stops at the buffer size and still ends
  // the string with a null.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  lines.emplace_back(text);
}

// Per-canvas state, owned through the record's driverCanvas and deleted by killCanvas. The config
// is copied, so the caller's struct may go out of scope after vekCreateCanvas.
struct TestCanvas {
  VekTestDriverConfig config;
  std::vector<std::string> attributeNames;
  std::vector<VekAttribute> attributes;
};

// The canvas last passed to activate, or null after deactivate or after killCanvas deletes it.
// reactivate reads through it, so a reactivate needs an activate before it with no deactivate in
// between.
TestCanvas* current = nullptr;

// p holds n points interleaved as x0,y0,x1,y1,... For example, mode 1 with (0,0) and (5,3) logs
// "poly 1 2: 0,0 5,3". The line is built as a std::string, so a long point list is not cut at
// log's 512 characters.
void points(const char* name, int mode, const int* p, int n) {
  std::string s = std::string(name) + " " + std::to_string(mode) + " " + std::to_string(n) + ":";
  for (int i = 0; i < n; ++i) s += " " + std::to_string(p[2 * i]) + "," + std::to_string(p[2 * i + 1]);
  lines.push_back(s);
}

void flush() { log("flush"); }
void clear() { log("clear"); }
// The colour is logged as six hex digits, so 0xff0000 becomes "pixel 1 2 ff0000".
void pixel(int x, int y, VekColor c) { log("pixel %d %d %06x", x, y, c); }
void mark(int x, int y) { log("mark %d %d", x, y); }
void line(int x1, int y1, int x2, int y2) { log("line %d %d %d %d", x1, y1, x2, y2); }
void poly(int mode, int* p, int n) { points("poly", mode, p, n); }
void rect(int a, int b, int c, int d) { log("rect %d %d %d %d", a, b, c, d); }
void box(int a, int b, int c, int d) { log("box %d %d %d %d", a, b, c, d); }
void arc(int x, int y, int w, int h, double a1, double a2) { log("arc %d %d %d %d %g %g", x, y, w, h, a1, a2); }
void sector(int x, int y, int w, int h, double a1, double a2) { log("sector %d %d %d %d %g %g", x, y, w, h, a1, a2); }
void text(int x, int y, const char* t) { log("text %d %d %s", x, y, t); }
// Fixed metrics, where ascent 9 plus descent 3 gives the height of 12. Each out pointer may be
// null.
void fontMetrics(int* mw, int* h, int* a, int* d) {
  log("fontMetrics");
  if (mw) *mw = 10;
  if (h) *h = 12;
  if (a) *a = 9;
  if (d) *d = 3;
}
// The width is 6 pixels per byte of t, so "Hello" measures 30 by 12.
void textSize(const char* t, int* w, int* h) {
  log("textSize %s", t);
  if (w) *w = 6 * static_cast<int>(std::strlen(t));
  if (h) *h = 12;
}
// Only the sizes and rectangles are logged, never the pixel planes.
void putRgb(int iw, int ih, const unsigned char*, const unsigned char*, const unsigned char*, int x,
            int y, int w, int h, int x0, int x1, int y0, int y1) {
  log("putImageRectRgb %d %d %d %d %d %d %d %d %d %d", iw, ih, x, y, w, h, x0, x1, y0, y1);
}
void putMap(int iw, int ih, const unsigned char*, const VekColor* colours, int x, int y, int w,
            int h, int x0, int x1, int y0, int y1) {
  // This reads colours[1], so a caller must pass a map with at least two entries.
  log("putImageRectMap %d %d %d %d %d %d %d %d %d %d %06x", iw, ih, x, y, w, h, x0, x1, y0, y1, colours[1]);
}
void scroll(int a, int b, int c, int d, int dx, int dy) { log("scrollArea %d %d %d %d %d %d", a, b, c, d, dx, dy); }
void vectorText(int x, int y, const char* t) { log("vectorText %d %d %s", x, y, t); }
void multiLineVectorText(int x, int y, const char* t) { log("multiLineVectorText %d %d %s", x, y, t); }
void worldMark(double x, double y) { log("worldMark %g %g", x, y); }
void worldLine(double a, double b, double c, double d) { log("worldLine %g %g %g %g", a, b, c, d); }
// Only the mode and the point count are logged. The world coordinates in p are ignored.
void worldPoly(int mode, double* p, int n) {
  std::string s = "worldPoly " + std::to_string(mode) + " " + std::to_string(n);
  lines.push_back(s);
  (void)p;
}
void worldRect(double a, double b, double c, double d) { log("worldRect %g %g %g %g", a, b, c, d); }
void worldBox(double a, double b, double c, double d) { log("worldBox %g %g %g %g", a, b, c, d); }
void worldArc(double a, double b, double c, double d, double e, double f) { log("worldArc %g %g %g %g %g %g", a, b, c, d, e, f); }
void worldSector(double a, double b, double c, double d, double e, double f) { log("worldSector %g %g %g %g %g %g", a, b, c, d, e, f); }
void worldText(double x, double y, const char* t) { log("worldText %g %g %s", x, y, t); }
void worldVectorText(double x, double y, const char* t) { log("worldVectorText %g %g %s", x, y, t); }
void worldMultiLineVectorText(double x, double y, const char* t) { log("worldMultiLineVectorText %g %g %s", x, y, t); }
// This and the other state setters below return the value they were asked for, as the value taken.
int clip(int mode) { log("clip %d", mode); return mode; }
// The four values are dereferenced for the log, so none of the pointers may be null. font and
// worldClipArea need the same.
void clipArea(int* a, int* b, int* c, int* d) { log("clipArea %d %d %d %d", *a, *b, *c, *d); }
int backOpacity(int v) { log("backOpacity %d", v); return v; }
int writeMode(int v) { log("writeMode %d", v); return v; }
int markType(int v) { log("markType %d", v); return v; }
// Sizes above 50 are beyond this device: it keeps 50.
int markSize(int v) { log("markSize %d", v); return v > 50 ? 50 : v; }
int lineStyle(int v) { log("lineStyle %d", v); return v; }
int lineWidth(int v) { log("lineWidth %d", v); return v; }
int interiorStyle(int v) { log("interiorStyle %d", v); return v; }
int hatch(int v) { log("hatch %d", v); return v; }
void stipple(int w, int h, const unsigned char*) { log("stipple %d %d", w, h); }
void pattern(int w, int h, const VekColor*) { log("pattern %d %d", w, h); }
void font(int* t, int* s, int* z) { log("font %d %d %d", *t, *s, *z); }
void nativeFont(const char* t) { log("nativeFont %s", t); }
int textAlignment(int v) { log("textAlignment %d", v); return v; }
double textOrientation(double v) { log("textOrientation %g", v); return v; }
void palette(int n, const VekColor*, int mode) { log("palette %d %d", n, mode); }
VekColor background(VekColor c) { log("background %06x", c); return c; }
VekColor foreground(VekColor c) { log("foreground %06x", c); return c; }
void putRgba(int iw, int ih, const unsigned char*, const unsigned char*, const unsigned char*,
             const unsigned char*, int x, int y, int w, int h, int x0, int x1, int y0, int y1) {
  log("putImageRectRgba %d %d %d %d %d %d %d %d %d %d", iw, ih, x, y, w, h, x0, x1, y0, y1);
}
void getRgb(unsigned char*, unsigned char*, unsigned char*, int x, int y, int w, int h) { log("getImageRgb %d %d %d %d", x, y, w, h); }
// Its address is the one handle createServerImage gives out, for every image. It is non-null, and
// the other server-image slots never look at it.
int serverImageToken;
void* createServerImage(int w, int h) { log("createServerImage %d %d", w, h); return &serverImageToken; }
void getServerImage(void*, int x, int y) { log("getServerImage %d %d", x, y); }
void putServerImageRect(void*, int x, int y, int a, int b, int c, int d) { log("putServerImageRect %d %d %d %d %d %d", x, y, a, b, c, d); }
void killServerImage(void*) { log("killServerImage"); }
void worldWindow(double a, double b, double c, double d) { log("worldWindow %g %g %g %g", a, b, c, d); }
void worldViewport(int a, int b, int c, int d) { log("worldViewport %d %d %d %d", a, b, c, d); }
void worldClipArea(double* a, double* b, double* c, double* d) { log("worldClipArea %g %g %g %g", *a, *b, *c, *d); }
// A null font name is logged as "(null)" and returned as is.
const char* vectorFont(const char* f) { log("vectorFont %s", f ? f : "(null)"); return f; }
void vectorTextDirection(int a, int b, int c, int d) { log("vectorTextDirection %d %d %d %d", a, b, c, d); }
void vectorTextTransform(const double*) { log("vectorTextTransform"); }
void vectorTextSize(int w, int h, const char* t) { log("vectorTextSize %d %d %s", w, h, t); }
void vectorCharSize(int s) { log("vectorCharSize %d", s); }
void worldVectorTextDirection(double a, double b, double c, double d) { log("worldVectorTextDirection %g %g %g %g", a, b, c, d); }
void worldVectorTextSize(double w, double h, const char* t) { log("worldVectorTextSize %g %g %s", w, h, t); }
void worldVectorCharSize(double s) { log("worldVectorCharSize %g", s); }
// Clearing current first keeps current from pointing at a deleted canvas.
void killCanvas(void* p) {
  log("killCanvas");
  auto* c = static_cast<TestCanvas*>(p);
  if (current == c) current = nullptr;
  delete c;
}
// The returned value comes from the config, so a test can choose what activation reports.
int activate(void* p) {
  log("activate");
  current = static_cast<TestCanvas*>(p);
  return current->config.activateResult;
}
int reactivate() { log("reactivate"); return current->config.reactivateResult; }
void deactivate() { log("deactivate"); current = nullptr; }
void coordinateModeChanged(int mode) { log("coordinateModeChanged %d", mode); }

// data must point to a VekTestDriverConfig. If it is null, or its fail flag is set, only
// "createCanvas" is logged and the record is left unfilled.
void createCanvas(VekCanvasRecord* record, void* data) {
  auto* config = static_cast<VekTestDriverConfig*>(data);
  log("createCanvas");
  if (!config || config->fail) return;
  auto* c = new TestCanvas{*config, {}, {}};
  record->width = config->width;
  record->height = config->height;
  // This fixes 3.78 pixels per mm on both axes. The millimetre sizes come from it, so a width of
  // 100 gives about 26.46 mm.
  record->xRes = record->yRes = 3.78;
  record->widthMm = config->width / 3.78;
  record->heightMm = config->height / 3.78;
  record->bpp = config->bpp;
  record->invertY = config->invertY;
  record->driverCanvas = c;
  // Both vectors are reserved up front so that neither reallocates while filling. A reallocation
  // would move the strings that the c_str() pointers point into, and the elements whose addresses
  // were handed to vekRegisterAttribute.
  c->attributeNames.reserve(config->attributeCount);
  c->attributes.reserve(config->attributeCount);
  for (int i = 0; i < config->attributeCount; ++i) {
    // Names follow the index, so "A0" is registered first, then "A1", and so on.
    c->attributeNames.push_back("A" + std::to_string(i));
    c->attributes.push_back({c->attributeNames.back().c_str(), nullptr, nullptr});
    vekRegisterAttribute(record, &c->attributes.back());
  }
}

void initTable(VekCanvasRecord* record) {
  // This reads the config through driverCanvas, so it needs a createCanvas that did not fail.
  bool world = static_cast<TestCanvas*>(record->driverCanvas)->config.worldSlots;
  const VekCanvasOps all{
      .flush = flush,
      .clear = clear,
      .pixel = pixel,
      .mark = mark,
      .line = line,
      .poly = poly,
      .rect = rect,
      .box = box,
      .arc = arc,
      .sector = sector,
      .text = text,
      .fontMetrics = fontMetrics,
      .textSize = textSize,
      .putImageRectRgb = putRgb,
      .putImageRectMap = putMap,
      .scrollArea = scroll,
      .vectorText = vectorText,
      .multiLineVectorText = multiLineVectorText,
      .worldMark = worldMark,
      .worldLine = worldLine,
      .worldPoly = worldPoly,
      .worldRect = worldRect,
      .worldBox = worldBox,
      .worldArc = worldArc,
      .worldSector = worldSector,
      .worldText = worldText,
      .worldVectorText = worldVectorText,
      .worldMultiLineVectorText = worldMultiLineVectorText,
      .clip = clip,
      .clipArea = clipArea,
      .backOpacity = backOpacity,
      .writeMode = writeMode,
      .markType = markType,
      .markSize = markSize,
      .lineStyle = lineStyle,
      .lineWidth = lineWidth,
      .interiorStyle = interiorStyle,
      .hatch = hatch,
      .stipple = stipple,
      .pattern = pattern,
      .font = font,
      .nativeFont = nativeFont,
      .textAlignment = textAlignment,
      .textOrientation = textOrientation,
      .palette = palette,
      .background = background,
      .foreground = foreground,
      .putImageRectRgba = putRgba,
      .getImageRgb = getRgb,
      .createServerImage = createServerImage,
      .getServerImage = getServerImage,
      .putServerImageRect = putServerImageRect,
      .killServerImage = killServerImage,
      .worldWindow = worldWindow,
      .worldViewport = worldViewport,
      .worldClipArea = worldClipArea,
      .vectorFont = vectorFont,
      .vectorTextDirection = vectorTextDirection,
      .vectorTextTransform = vectorTextTransform,
      .vectorTextSize = vectorTextSize,
      .vectorCharSize = vectorCharSize,
      .worldVectorTextDirection = worldVectorTextDirection,
      .worldVectorTextSize = worldVectorTextSize,
      .worldVectorCharSize = worldVectorCharSize,
      .killCanvas = killCanvas,
      .activate = activate,
      .reactivate = reactivate,
      .deactivate = deactivate,
      .coordinateModeChanged = coordinateModeChanged,
  };
  VekCanvasOps& o = record->ops;
  // The full table is copied first, and then the world and stroke-font slots are cleared if
  // worldSlots is false. The pixel-coordinate vectorText and multiLineVectorText are cleared along
  // with them.
  o = all;
  if (world) return;
  o.vectorText = nullptr, o.multiLineVectorText = nullptr, o.worldMark = nullptr;
  o.worldLine = nullptr, o.worldPoly = nullptr, o.worldRect = nullptr, o.worldBox = nullptr;
  o.worldArc = nullptr, o.worldSector = nullptr, o.worldText = nullptr;
  o.worldVectorText = nullptr, o.worldMultiLineVectorText = nullptr, o.worldWindow = nullptr;
  o.worldViewport = nullptr, o.worldClipArea = nullptr, o.vectorFont = nullptr;
  o.vectorTextDirection = nullptr, o.vectorTextTransform = nullptr, o.vectorTextSize = nullptr;
  o.vectorCharSize = nullptr, o.worldVectorTextDirection = nullptr;
  o.worldVectorTextSize = nullptr, o.worldVectorCharSize = nullptr;
}

// data is logged with %s, so it must be a null-terminated string. The fixed result of 7 lets a
// test see the return value come through.
int play(int xmin, int xmax, int ymin, int ymax, void* data) {
  log("play %d %d %d %d %s", xmin, xmax, ymin, ymax, static_cast<const char*>(data));
  return 7;
}

// The callback is neither stored nor called, and 3 is returned whatever the id.
int registerCallback(int id, VekCallback) {
  log("registerCallback %d", id);
  return 3;
}

// This context has no play or registerCallback.
VekContext context{.caps = 0x12345678, .createCanvas = createCanvas, .initTable = initTable,
                   .play = nullptr, .registerCallback = nullptr};
// A handle is the address of this pointer cell, not of the context itself.
VekContext* contextCell = &context;
VekContext playContext{.caps = 1, .createCanvas = createCanvas, .initTable = initTable,
                       .play = play, .registerCallback = registerCallback};
VekContext* playContextCell = &playContext;

}  // namespace

VekContextHandle vekTestContext() { return &contextCell; }
VekContextHandle vekTestPlayContext() { return &playContextCell; }
std::vector<std::string>& vekTestLog() { return lines; }

// From index from on, lines are joined with "; ", so {"clear", "flush"} gives "clear; flush". If
// from is at or past the end, the result is an empty string.
std::string vekTestLogText(std::size_t from) {
  std::string s;
  for (std::size_t i = from; i < lines.size(); ++i) s += (s.empty() ? "" : "; ") + lines[i];
  return s;
}

std::vector<std::string> vekTestLogOf(std::initializer_list<const char*> names) {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    for (const char* n : names) {
      std::size_t len = std::strlen(n);
      if (l.compare(0, len, n) == 0 && (l.size() == len || l[len] == ' ')) {
        out.push_back(l);
        break;
      }
    }
  }
  return out;
}
