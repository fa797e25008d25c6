// Vek, the drawing library: canvases bound to drivers, primitives and
// attributes acting on the active canvas, images, world coordinates and the
// RGB-to-palette conversion.
//
// Units: canvas coordinates are whole pixels, origin at the lower-left pixel,
// y up. World coordinates are doubles mapped onto a viewport (vek_world.cpp);
// at creation the world unit is the millimetre. Images are byte planes, one
// byte a pixel, row 0 at the bottom.
//
// Contract: no drawing or attribute call names a canvas; each acts on the
// canvas made active with vekActivate and needs one. Setters take a value or
// VEK_QUERY, return the previous value and keep what the driver put in force.
// Nothing here reports errors beyond VEK_OK / VEK_ERROR and null handles: a
// call whose arguments describe nothing draws nothing.
#pragma once

#include <cstdint>

using VekColor = std::uint32_t;  // red << 16 | green << 8 | blue; top byte 255 - alpha

struct VekCanvasRecord;
struct VekContext;
using VekCanvas = VekCanvasRecord**;  // cell holding the record's address
using VekContextHandle = VekContext**;
using VekCallback = void (*)();  // a driver callback, cast by the driver to its kind

enum : int { VEK_OK = 0, VEK_ERROR = -1, VEK_QUERY = -1 };
enum : int { VEK_WRITE_REPLACE = 0, VEK_WRITE_XOR = 1, VEK_WRITE_NOT_XOR = 2 };
enum : int { VEK_OPAQUE = 0, VEK_TRANSPARENT = 1 };
enum : int { VEK_CLIP_OFF = 0, VEK_CLIP_AREA = 1, VEK_CLIP_POLYGON = 2 };
enum : int { VEK_POLY_FILL = 0, VEK_POLY_OPEN_LINES = 1, VEK_POLY_CLOSED_LINES = 2, VEK_POLY_CLIP = 3 };
enum : int {
  VEK_INTERIOR_SOLID = 0,
  VEK_INTERIOR_HATCH = 1,
  VEK_INTERIOR_STIPPLE = 2,
  VEK_INTERIOR_PATTERN = 3,
  VEK_INTERIOR_HOLLOW = 4,
};
enum : int {
  VEK_LINE_CONTINUOUS = 0,
  VEK_LINE_DASHED = 1,
  VEK_LINE_DOTTED = 2,
  VEK_LINE_DASH_DOT = 3,
  VEK_LINE_DASH_DOT_DOT = 4,
};
enum : int {
  VEK_HATCH_HORIZONTAL = 0,
  VEK_HATCH_VERTICAL = 1,
  VEK_HATCH_FDIAGONAL = 2,
  VEK_HATCH_BDIAGONAL = 3,
  VEK_HATCH_CROSS = 4,
  VEK_HATCH_DIAGCROSS = 5,
};
enum : int {
  VEK_MARK_PLUS = 0,
  VEK_MARK_STAR = 1,
  VEK_MARK_CIRCLE = 2,
  VEK_MARK_X = 3,
  VEK_MARK_BOX = 4,
  VEK_MARK_DIAMOND = 5,
  VEK_MARK_HOLLOW_CIRCLE = 6,
  VEK_MARK_HOLLOW_BOX = 7,
  VEK_MARK_HOLLOW_DIAMOND = 8,
};
enum : int {
  VEK_ALIGN_NORTH = 0,
  VEK_ALIGN_SOUTH = 1,
  VEK_ALIGN_EAST = 2,
  VEK_ALIGN_WEST = 3,
  VEK_ALIGN_NORTH_EAST = 4,
  VEK_ALIGN_NORTH_WEST = 5,
  VEK_ALIGN_SOUTH_EAST = 6,
  VEK_ALIGN_SOUTH_WEST = 7,
  VEK_ALIGN_CENTER = 8,
  VEK_ALIGN_BASE_LEFT = 9,
  VEK_ALIGN_BASE_CENTER = 10,
  VEK_ALIGN_BASE_RIGHT = 11,
};
enum : int { VEK_FACE_SYSTEM = 0, VEK_FACE_COURIER = 1, VEK_FACE_TIMES = 2, VEK_FACE_HELVETICA = 3 };
enum : int { VEK_STYLE_PLAIN = 0, VEK_STYLE_BOLD = 1, VEK_STYLE_ITALIC = 2, VEK_STYLE_BOLD_ITALIC = 3 };

// Simulation bits: what vekSimulate routes to the software renderer.
enum : int {
  VEK_SIM_CLIP_AREA = 0x1,
  VEK_SIM_CLIP_POLYGON = 0x2,
  VEK_SIM_TEXT = 0x4,
  VEK_SIM_MARK = 0x8,
  VEK_SIM_LINE = 0x10,
  VEK_SIM_RECT = 0x20,
  VEK_SIM_ARC = 0x40,
  VEK_SIM_POLYLINE = 0x80,
  VEK_SIM_BOX = 0x100,
  VEK_SIM_SECTOR = 0x200,
  VEK_SIM_POLYGON = 0x400,
  VEK_SIM_WORLD = 0x800,
  VEK_SIM_VECTOR_TEXT = 0x1000,
};

// ---- Canvases (vek_canvas.cpp) ----
const char* vekVersion();
// Null for a null context or when the driver cannot make the canvas; the
// active canvas is the same before and after.
VekCanvas vekCreateCanvas(VekContextHandle context, void* data);
// The data text is cut at 1023 characters.
VekCanvas vekCreateCanvasf(VekContextHandle context, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void vekKillCanvas(VekCanvas canvas);
int vekActivate(VekCanvas canvas);  // null deactivates and gives VEK_ERROR
VekCanvas vekActiveCanvas();
VekContextHandle vekGetContext(VekCanvas canvas);
std::uint32_t vekContextCaps(VekContextHandle context);  // 0 for null
int vekSimulate(int bits);                               // previous bits
struct VekSavedState;
VekSavedState* vekSaveState();
void vekRestoreState(VekSavedState* state);  // applies and releases it
void vekFlush();
void vekClear();
void vekSetAttribute(const char* name, void* data);
void vekSetAttributef(const char* name, const char* format, ...)  // cut at 1023 characters
    __attribute__((format(printf, 2, 3)));
void* vekGetAttribute(const char* name);
int vekPlay(VekContextHandle context, int xmin, int xmax, int ymin, int ymax, void* data);
int vekRegisterCallback(VekContextHandle context, int id, VekCallback function);
int vekCheckBox(int xmin, int xmax, int ymin, int ymax);

// ---- Clipping, sizes, primitives (vek_primitives.cpp) ----
int vekClip(int mode);
void vekClipArea(int xmin, int xmax, int ymin, int ymax);
int vekGetClipArea(int* xmin, int* xmax, int* ymin, int* ymax);
// A library buffer overwritten by the next call; null from 200 points on.
const int* vekGetClipPoly(int* n);
void vekGetCanvasSize(int* width, int* height, double* widthMm, double* heightMm);
void vekMmToPixel(double mmX, double mmY, int* px, int* py);
void vekPixelToMm(int px, int py, double* mmX, double* mmY);
void vekOrigin(int x, int y);
void vekInvertY(int* y);
void vekInvertYPoint(int x, int* y);
void vekPixel(int x, int y, VekColor colour);
void vekMark(int x, int y);
void vekLine(int x1, int y1, int x2, int y2);
void vekBegin(int mode);
void vekVertex(int x, int y);
void vekEnd();
void vekRect(int xmin, int xmax, int ymin, int ymax);
void vekBox(int xmin, int xmax, int ymin, int ymax);
void vekArc(int xc, int yc, int w, int h, double angle1, double angle2);
void vekSector(int xc, int yc, int w, int h, double angle1, double angle2);
void vekText(int x, int y, const char* text);

// ---- Attributes, fonts, colours (vek_attributes.cpp) ----
int vekBackOpacity(int opacity);
int vekWriteMode(int mode);
int vekLineStyle(int style);
int vekLineWidth(int width);
int vekInteriorStyle(int style);
int vekHatch(int style);
int vekTextAlignment(int alignment);
int vekMarkType(int type);
int vekMarkSize(int size);
VekColor vekBackground(VekColor colour);
VekColor vekForeground(VekColor colour);
double vekTextOrientation(double degrees);  // -1.0 asks
void vekStipple(int w, int h, const unsigned char* mask);
unsigned char* vekGetStipple(int* w, int* h);
void vekPattern(int w, int h, const VekColor* colours);
VekColor* vekGetPattern(int* w, int* h);
void vekFont(int typeface, int style, int size);
void vekGetFont(int* typeface, int* style, int* size);
// The previous text, in a library buffer; longer texts are cut at 511 characters.
const char* vekNativeFont(const char* text);
void vekFontMetrics(int* maxWidth, int* height, int* ascent, int* descent);
void vekTextSize(const char* text, int* width, int* height);
void vekTextBox(int x, int y, const char* text, int* xmin, int* xmax, int* ymin, int* ymax);
VekColor vekEncodeColor(unsigned char red, unsigned char green, unsigned char blue);
void vekDecodeColor(VekColor colour, unsigned char* red, unsigned char* green, unsigned char* blue);
unsigned char vekDecodeAlpha(VekColor colour);
VekColor vekEncodeAlpha(VekColor colour, unsigned char alpha);
int vekGetColorPlanes();
void vekPalette(int n, const VekColor* colours, int mode);

// ---- Images and server images (vek_image.cpp) ----
struct VekServerImage;
using VekGetServerImageOp = void (*)(void* image, int x, int y);
using VekPutServerImageOp = void (*)(void* image, int x, int y, int xmin, int xmax, int ymin, int ymax);
using VekKillServerImageOp = void (*)(void* image);
struct VekServerImage {
  int width, height;
  void* image;  // the driver's own
  VekGetServerImageOp get;
  VekPutServerImageOp put;
  VekKillServerImageOp kill;
};

enum : int { VEK_IMAGE_RGB = 0, VEK_IMAGE_RGBA = -1, VEK_IMAGE_SERVER = -2, VEK_IMAGE_MAP = 256 };
struct VekImageBuffers {
  unsigned char* index;
  VekColor* colors;  // 256 entries
  unsigned char *red, *green, *blue, *alpha;
  VekServerImage* serverImage;
  int ownsData;
  int xmin, xmax, ymin, ymax;  // source rectangle
};
struct VekImage {
  int width, height, type;
  VekImageBuffers* data;
};

void vekPutImageRectRgb(int iw, int ih, const unsigned char* r, const unsigned char* g,
                        const unsigned char* b, int x, int y, int w, int h, int xmin, int xmax,
                        int ymin, int ymax);
void vekPutImageRectRgba(int iw, int ih, const unsigned char* r, const unsigned char* g,
                         const unsigned char* b, const unsigned char* a, int x, int y, int w,
                         int h, int xmin, int xmax, int ymin, int ymax);
void vekPutImageRectMap(int iw, int ih, const unsigned char* index, const VekColor* colours, int x,
                        int y, int w, int h, int xmin, int xmax, int ymin, int ymax);
void vekPutImageRgb(int iw, int ih, const unsigned char* r, const unsigned char* g,
                    const unsigned char* b, int x, int y, int w, int h);
void vekPutImageRgba(int iw, int ih, const unsigned char* r, const unsigned char* g,
                     const unsigned char* b, const unsigned char* a, int x, int y, int w, int h);
void vekPutImageMap(int iw, int ih, const unsigned char* index, const VekColor* colours, int x,
                    int y, int w, int h);
void vekGetImageRgb(unsigned char* r, unsigned char* g, unsigned char* b, int x, int y, int w,
                    int h);
VekServerImage* vekCreateServerImage(int w, int h);
void vekGetServerImage(VekServerImage* image, int x, int y);
void vekPutServerImageRect(VekServerImage* image, int x, int y, int xmin, int xmax, int ymin,
                           int ymax);
void vekPutServerImage(VekServerImage* image, int x, int y);
void vekKillServerImage(VekServerImage* image);
void vekScrollArea(int xmin, int xmax, int ymin, int ymax, int dx, int dy);
void vekScrollRect(int xmin, int xmax, int ymin, int ymax, int dx, int dy);
VekImage* vekAllocImage(int w, int h, int type);  // null on a bad size or no memory
// Buffers by type: map (index, colours), RGB (r, g, b), RGBA (r, g, b, a),
// server image (VekServerImage*). The caller keeps them.
VekImage* vekCreateImage(int w, int h, int type, ...);
void vekKillImage(VekImage* image);
void vekPutImage(VekImage* image, int x, int y, int w, int h);
void vekGetImage(VekImage* image, int x, int y);
void vekImageRgbToMap(VekImage* rgb, VekImage* map);
void* vekImageData(VekImage* image, int code);
int vekImageRect(VekImage* image, int xmin, int xmax, int ymin, int ymax);
void vekClampImageRect(int iw, int ih, int* xmin, int* xmax, int* ymin, int* ymax);
const VekColor* vekDefaultColorTable();
void vekStretchTable(int n, int m, int* table);
int vekZoomIndexTable(int size, int pos, int n, int* pos2, int* n2, int src, int m, int* src2,
                      int* m2, int fromStart);

// ---- RGB to palette (vek_rgb_to_map.cpp) ----
// Writes the index plane and `wanted` palette entries (256 when wanted is
// outside 1..256); writes nothing when its working memory cannot be had.
void vekRgbToMap(int width, int height, const unsigned char* red, const unsigned char* green,
                 const unsigned char* blue, unsigned char* index, int wanted, VekColor* palette);

// ---- World coordinates (vek_world.cpp) ----
void vekWindow(double xmin, double xmax, double ymin, double ymax);
void vekGetWindow(double* xmin, double* xmax, double* ymin, double* ymax);
void vekViewport(int xmin, int xmax, int ymin, int ymax);
void vekGetViewport(int* xmin, int* xmax, int* ymin, int* ymax);
void vekWorldToCanvas(double wx, double wy, int* x, int* y);  // saturating
void vekCanvasToWorld(int x, int y, double* wx, double* wy);
void vekWorldClipArea(double xmin, double xmax, double ymin, double ymax);
int vekWorldGetClipArea(double* xmin, double* xmax, double* ymin, double* ymax);
const double* vekWorldGetClipPoly(int* n);
void vekWorldPixel(double x, double y, VekColor colour);
void vekWorldMark(double x, double y);
void vekWorldLine(double x1, double y1, double x2, double y2);
void vekWorldVertex(double x, double y);
void vekWorldRect(double xmin, double xmax, double ymin, double ymax);
void vekWorldBox(double xmin, double xmax, double ymin, double ymax);
void vekWorldArc(double xc, double yc, double w, double h, double angle1, double angle2);
void vekWorldSector(double xc, double yc, double w, double h, double angle1, double angle2);
void vekWorldText(double x, double y, const char* text);
void vekWorldTextBox(double x, double y, const char* text, double* xmin, double* xmax,
                     double* ymin, double* ymax);
void vekWorldFontMetrics(double* maxWidth, double* height, double* ascent, double* descent);
void vekWorldTextSize(const char* text, double* width, double* height);
void vekWorldPutImageRectRgb(int iw, int ih, const unsigned char* r, const unsigned char* g,
                             const unsigned char* b, double x, double y, double w, double h,
                             int xmin, int xmax, int ymin, int ymax);
void vekWorldPutImageRectRgba(int iw, int ih, const unsigned char* r, const unsigned char* g,
                              const unsigned char* b, const unsigned char* a, double x, double y,
                              double w, double h, int xmin, int xmax, int ymin, int ymax);
void vekWorldPutImageRectMap(int iw, int ih, const unsigned char* index, const VekColor* colours,
                             double x, double y, double w, double h, int xmin, int xmax, int ymin,
                             int ymax);
void vekWorldPutServerImageRect(VekServerImage* image, double x, double y, int xmin, int xmax,
                                int ymin, int ymax);
void vekWorldPutImage(VekImage* image, double x, double y, double w, double h);
double vekWorldLineWidth(double mm);  // -1.0 asks
double vekWorldMarkSize(double mm);   // -1.0 asks
void vekWorldFont(int typeface, int style, double size);
void vekWorldGetFont(int* typeface, int* style, double* size);
void vekWorldPattern(int w, int h, const VekColor* colours, double widthMm, double heightMm);
void vekWorldStipple(int w, int h, const unsigned char* mask, double widthMm, double heightMm);
int vekWorldActivateCanvas(VekCanvas canvas);

// ---- Image RGB driver (vek_image_rgb.cpp) ----
// Data text: "%dx%d %p %p %p" (size, then optional caller planes) with an
// optional "-r<pixels per mm>" anywhere (3.78 when absent or not positive).
VekContextHandle vekContextImageRgb();
unsigned char* vekRedImage(VekCanvas canvas);
unsigned char* vekGreenImage(VekCanvas canvas);
unsigned char* vekBlueImage(VekCanvas canvas);

// ---- Replacement contexts (vek_context_plus.cpp) ----
// Entry 1 replaces the server-image context, entry 7 the toolkit-canvas one.
// Switched off, or with the entry null, the Windows contexts when the
// Windows drivers are linked in, else null.
VekContextHandle vekContextServerImage();
VekContextHandle vekContextKuxCanvas();
int vekUseContextPlus(int use);  // 1, 0, or -1 to ask; the previous switch
void vekInitContextPlus(VekContextHandle contexts[8]);
VekContextHandle vekGetContextPlus(int index);
