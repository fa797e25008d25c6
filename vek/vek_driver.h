// The driver interface of Vek: what a driver writes to put a device behind
// a canvas.
//
// A driver publishes a VekContext through a getter that returns the address
// of a cell holding the context's address. vekCreateCanvas then:
//   1. allocates the canvas record with the default attributes;
//   2. calls createCanvas(record, data): the driver fills width, height,
//      widthMm, heightMm, xRes, yRes, bpp, invertY (when its rows run down)
//      and driverCanvas, and may register driver attributes. A null
//      driverCanvas fails the creation and the library frees everything;
//   3. fills the default slots, then calls initTable(record), which
//      overwrites the slots the driver implements;
//   4. activates the canvas once and pushes the attributes through the
//      setter slots.
// Slots take no canvas: activate(driverCanvas) tells the driver which one the
// following calls draw on, deactivate() ends it. Coordinates reach a slot as
// device pixels (origin added, y inverted for invertY drivers); world slots
// get world units unchanged.
//
// Every slot has a default except killCanvas, activate and deactivate, which
// every driver MUST fill (a table without them fails the creation). Slots
// whose default is null (vector text, world, putImageRectRgba, getImageRgb,
// the world and stroke-font notifications) are tested before use; null means
// the library falls back to pixels or its own renderer.
//
// Arrays handed to poly and worldPoly have room for one point more than the
// count, so a driver may append the closing point in place.
#pragma once

#include <cstdint>
#include <vector>

#include "vek/vek.h"

struct VekCanvasOps {
  void (*flush)();                                                   // 0
  void (*clear)();                                                   // 1
  void (*pixel)(int x, int y, VekColor colour);                      // 2
  void (*mark)(int x, int y);                                        // 3
  void (*line)(int x1, int y1, int x2, int y2);                      // 4
  void (*poly)(int mode, int* points, int count);                    // 5
  void (*rect)(int xmin, int xmax, int ymin, int ymax);              // 6
  void (*box)(int xmin, int xmax, int ymin, int ymax);               // 7
  void (*arc)(int xc, int yc, int w, int h, double a1, double a2);   // 8
  void (*sector)(int xc, int yc, int w, int h, double a1, double a2);// 9
  void (*text)(int x, int y, const char* text);                      // 10
  void (*fontMetrics)(int* maxWidth, int* height, int* ascent, int* descent);  // 11
  void (*textSize)(const char* text, int* width, int* height);       // 12
  void (*putImageRectRgb)(int iw, int ih, const unsigned char* r, const unsigned char* g,
                          const unsigned char* b, int x, int y, int w, int h, int xmin,
                          int xmax, int ymin, int ymax);              // 13
  void (*putImageRectMap)(int iw, int ih, const unsigned char* index, const VekColor* colours,
                          int x, int y, int w, int h, int xmin, int xmax, int ymin,
                          int ymax);                                  // 14
  void (*scrollArea)(int xmin, int xmax, int ymin, int ymax, int dx, int dy);  // 15
  void (*vectorText)(int x, int y, const char* text);                 // 16
  void (*multiLineVectorText)(int x, int y, const char* text);        // 17
  void (*worldMark)(double x, double y);                              // 18
  void (*worldLine)(double x1, double y1, double x2, double y2);      // 19
  void (*worldPoly)(int mode, double* points, int count);             // 20
  void (*worldRect)(double xmin, double xmax, double ymin, double ymax);  // 21
  void (*worldBox)(double xmin, double xmax, double ymin, double ymax);   // 22
  void (*worldArc)(double xc, double yc, double w, double h, double a1, double a2);     // 23
  void (*worldSector)(double xc, double yc, double w, double h, double a1, double a2);  // 24
  void (*worldText)(double x, double y, const char* text);            // 25
  void (*worldVectorText)(double x, double y, const char* text);      // 26
  void (*worldMultiLineVectorText)(double x, double y, const char* text);  // 27
  int (*clip)(int mode);                                              // 28
  void (*clipArea)(int* xmin, int* xmax, int* ymin, int* ymax);       // 29
  int (*backOpacity)(int value);                                      // 30
  int (*writeMode)(int mode);                                         // 31
  int (*markType)(int type);                                          // 32
  int (*markSize)(int size);                                          // 33
  int (*lineStyle)(int style);                                        // 34
  int (*lineWidth)(int width);                                        // 35
  int (*interiorStyle)(int style);                                    // 36
  int (*hatch)(int style);                                            // 37
  void (*stipple)(int w, int h, const unsigned char* mask);           // 38
  void (*pattern)(int w, int h, const VekColor* colours);             // 39
  void (*font)(int* typeface, int* style, int* size);                 // 40
  void (*nativeFont)(const char* text);                               // 41
  int (*textAlignment)(int alignment);                                // 42
  double (*textOrientation)(double angle);                            // 43
  void (*palette)(int n, const VekColor* colours, int mode);          // 44
  VekColor (*background)(VekColor colour);                            // 45
  VekColor (*foreground)(VekColor colour);                            // 46
  void (*putImageRectRgba)(int iw, int ih, const unsigned char* r, const unsigned char* g,
                           const unsigned char* b, const unsigned char* a, int x, int y, int w,
                           int h, int xmin, int xmax, int ymin, int ymax);  // 47
  void (*getImageRgb)(unsigned char* r, unsigned char* g, unsigned char* b, int x, int y, int w,
                      int h);                                         // 48
  void* (*createServerImage)(int w, int h);                           // 49
  void (*getServerImage)(void* image, int x, int y);                  // 50
  void (*putServerImageRect)(void* image, int x, int y, int xmin, int xmax, int ymin,
                             int ymax);                               // 51
  void (*killServerImage)(void* image);                               // 52
  void (*worldWindow)(double xmin, double xmax, double ymin, double ymax);  // 53
  void (*worldViewport)(int xmin, int xmax, int ymin, int ymax);      // 54
  void (*worldClipArea)(double* xmin, double* xmax, double* ymin, double* ymax);  // 55
  const char* (*vectorFont)(const char* fileName);                    // 56
  void (*vectorTextDirection)(int x1, int y1, int x2, int y2);        // 57
  void (*vectorTextTransform)(const double* matrix);                  // 58
  void (*vectorTextSize)(int w, int h, const char* text);             // 59
  void (*vectorCharSize)(int size);                                   // 60
  void (*worldVectorTextDirection)(double x1, double y1, double x2, double y2);  // 61
  void (*worldVectorTextSize)(double w, double h, const char* text);  // 62
  void (*worldVectorCharSize)(double size);                           // 63
  void (*killCanvas)(void* driverCanvas);                             // 64, required
  int (*activate)(void* driverCanvas);                                // 65, required
  int (*reactivate)();                                                // 66
  void (*deactivate)();                                               // 67, required
  void (*coordinateModeChanged)(int mode);                            // 68
};
constexpr int kVekSlotCount = 69;
static_assert(sizeof(VekCanvasOps) == kVekSlotCount * sizeof(void (*)()));

struct VekContext {
  std::uint32_t caps;
  void (*createCanvas)(VekCanvasRecord* record, void* data);
  void (*initTable)(VekCanvasRecord* record);
  int (*play)(int xmin, int xmax, int ymin, int ymax, void* data);  // null: cannot play
  int (*registerCallback)(int id, VekCallback function);           // null: no callbacks
};

struct VekAttribute {
  const char* name;
  void (*set)(void* data);
  void* (*get)();
};

// Window, viewport and the transformation pixel = world * s + t.
struct VekWorld {
  double sx, tx, sy, ty;
  double windowXmin, windowXmax, windowYmin, windowYmax;
  int viewportXmin, viewportXmax, viewportYmin, viewportYmax;
};

struct VekSimulation;
struct VekVectorFont;

// A canvas holds at most this many driver attributes; drivers register a
// handful, and a further one is refused.
constexpr int kVekMaxAttributes = 100;
// Vertex buffers grow by this many points when full.
constexpr int kVekPolyStep = 100;
constexpr int kVekNativeFontMax = 511;

struct VekCanvasRecord {
  VekCanvasOps ops{};
  int width = 0, height = 0;
  double widthMm = 0, heightMm = 0;
  double xRes = 0, yRes = 0;
  int bpp = 0;
  int invertY = 0;
  int clipMode = VEK_CLIP_OFF;
  int clipXmin = 0, clipXmax = 0, clipYmin = 0, clipYmax = 0;
  int clipPolyCount = 0, clipPolyCountW = 0;
  std::vector<int> clipPoly;      // pairs, room for clipPolyCount + 1 points
  std::vector<double> clipPolyW;  // pairs, room for clipPolyCountW + 1 points
  VekColor foreground = 0, background = 0xffffff;
  int backOpacity = VEK_TRANSPARENT;
  int writeMode = VEK_WRITE_REPLACE;
  int markType = VEK_MARK_STAR, markSize = 10;
  int lineStyle = VEK_LINE_CONTINUOUS, lineWidth = 1;
  int interiorStyle = VEK_INTERIOR_SOLID, hatchStyle = VEK_HATCH_HORIZONTAL;
  int fontTypeface = VEK_FACE_SYSTEM, fontStyle = VEK_STYLE_PLAIN, fontSize = 12;
  int textAlignment = VEK_ALIGN_BASE_LEFT;
  double textOrientation = 0.0;
  char nativeFont[kVekNativeFontMax + 1] = {};
  int patternWidth = 0, patternHeight = 0, patternCapacity = 0;
  std::vector<VekColor> pattern;
  int stippleWidth = 0, stippleHeight = 0, stippleCapacity = 0;
  std::vector<unsigned char> stipple;
  int useOrigin = 0, originX = 0, originY = 0;
  int polyMode = 0, polyCount = 0;
  int polyCapacity = 0, polyCapacityW = 0;
  std::vector<int> polyPoints;      // pairs, room for polyCapacity + 1 points
  std::vector<double> polyPointsW;  // pairs, room for polyCapacityW + 1 points
  int polyIsWorld = 0;
  int simulateMode = 0;
  int polySimulated = 0;
  VekSimulation* simulation = nullptr;  // owned
  int worldMode = 0;
  VekWorld world{};
  VekVectorFont* vectorFont = nullptr;  // owned
  const VekAttribute* attributes[kVekMaxAttributes] = {};
  int attributeCount = 0;
  void* driverCanvas = nullptr;
  VekContextHandle context = nullptr;
  VekCanvas canvas = nullptr;
};

// ---- For drivers ----
// Registers a driver attribute (replacing one of the same name); 0, or -1
// when the canvas already holds kVekMaxAttributes.
int vekRegisterAttribute(VekCanvasRecord* record, const VekAttribute* attribute);
const VekAttribute* vekFindAttribute(VekCanvasRecord* record, const char* name, int* index);
// The active canvas's record, null while none is active.
VekCanvasRecord* vekActiveRecord();

// The Windows drivers (vek/win/) define these two; vekContextServerImage and
// vekContextKuxCanvas return them when the replacement table does not apply,
// and null in programs without the Windows drivers (the symbols are weak).
VekContextHandle vekwinContextServerImage();
VekContextHandle vekwinContextKuxCanvas();

// ---- Inside the library ----
// The largest byte plane the library allocates for itself (1 GiB).
constexpr long long kVekMaxPlaneBytes = 1LL << 30;
// vekRgbToMap with its outcome: false (nothing written) when its working
// memory cannot be had.
bool vekRgbToMapTry(int width, int height, const unsigned char* red, const unsigned char* green,
                    const unsigned char* blue, unsigned char* index, int wanted, VekColor* palette);
void vekInitDefaultOps(VekCanvasRecord* record);
void vekSetDefaultAttributes(VekCanvasRecord* record);
void vekPushAttributes(VekCanvas canvas, VekCanvasRecord* record);
// Canvas coordinates to device pixels (origin, y inversion), saturating.
int vekDeviceX(const VekCanvasRecord* record, long long x);
int vekDeviceY(const VekCanvasRecord* record, long long y);
// The nearest int, saturating; NaN gives 0 (callers test isnan first).
int vekSaturate(double v);
int vekSaturate(long long v);
// Whether clipping is routed to the software renderer for the clip mode in force.
bool vekAreaTest(const VekCanvasRecord* record);
bool vekPolygonTest(const VekCanvasRecord* record);
// Sends the stored clip polygons to the driver (poly / worldPoly).
void vekSendClipPolygons(VekCanvasRecord* record);
void vekWorldInit(VekCanvasRecord* record);
void vekWorldUpdate(VekCanvasRecord* record);
void vekWorldActivate(VekCanvasRecord* record);
void vekWorldModeSwitch(int mode);
// Grows a vertex buffer of pairs so that it holds `count` + 1 points.
template <typename T>
void vekGrowVertices(std::vector<T>* buffer, int* capacity, int count) {
  if (count < *capacity) return;
  *capacity = (count / kVekPolyStep + 1) * kVekPolyStep;
  buffer->resize(2 * (static_cast<std::size_t>(*capacity) + 1));
}
