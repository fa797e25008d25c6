// Playing CGM metafiles onto the active Vek canvas: the interpreter state,
// the callbacks a caller registers to follow and steer a play, the element
// actions shared by the binary and clear-text handlers, and the CGM driver's
// context.
//
// One play runs at a time: the state is process-wide, and a callback must not
// start another play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vek/cgm/cgm_reader.h"
#include "vek/vek.h"

// Callback kinds. Every callback gets vekContextCgm() first; a result of 1
// stops the play (the progress callback's result is not looked at).
enum : int {
    VEK_CGM_CB_SIZE = 0,               // (ctx, int w, int h, double wMm, double hMm)
    VEK_CGM_CB_PROGRESS = 1,           // (ctx, double percent)
    VEK_CGM_CB_SCALE_MODE = 2,         // (ctx, int mode, int16_t* useMetric, double* metricScale)
    VEK_CGM_CB_VDC_EXTENT = 3,         // (ctx, int vdcType, double* x1, double* y1, double* x2, double* y2)
    VEK_CGM_CB_BEGIN_PICTURE = 4,      // (ctx, const char* name)
    VEK_CGM_CB_BEGIN_PICTURE_BODY = 5, // (ctx, 1.0, 1.0, sx, sy, mmx, mmy, int useMetric, 4 x double extent)
    VEK_CGM_CB_BEGIN_METAFILE = 6,     // (ctx, int* xmin, int* ymin, int* xmax, int* ymax)
};
constexpr int kCgmCallbackCount = 7;

using CgmSizeCallback = int (*)(VekContextHandle, int, int, double, double);
using CgmProgressCallback = int (*)(VekContextHandle, double);
using CgmScaleModeCallback = int (*)(VekContextHandle, int, int16_t*, double*);
using CgmVdcExtentCallback = int (*)(VekContextHandle, int, double*, double*, double*, double*);
using CgmBeginPictureCallback = int (*)(VekContextHandle, const char*);
using CgmBeginPictureBodyCallback = int (*)(VekContextHandle, double, double, double, double, double,
                                            double, int, double, double, double, double);
using CgmBeginMetafileCallback = int (*)(VekContextHandle, int*, int*, int*, int*);

// Limits on sizes read from a file, so that a crafted file cannot make a play
// allocate without bound. The colour table: 16-bit colour indexes are the
// widest any writer we know uses. Cells of one cell array or pattern: 16 Mi
// cells of 12 bytes keep one element under 200 MB. GDP samples per trace:
// a million samples is far beyond a screen's worth of heights.
constexpr int kCgmMaxColourIndex = 65535;
constexpr long long kCgmMaxCells = 1LL << 24;
constexpr int kCgmMaxGdpSamples = 1 << 20;
// Canvas coordinates of played points are clamped to this, so that the
// library's sums and differences of coordinates stay inside int.
constexpr int kCgmPixelLimit = 1 << 28;

struct CgmPoint {
    double x = 0, y = 0;
};
struct CgmIntRect {
    int xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};
struct CgmRect {
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

struct CgmPattern {
    int index = 0, nx = 0, ny = 0;
    std::vector<CgmColour> cells;  // row by row
};

// The current primitive attributes; reset at the start of every play.
struct CgmAttributes {
    int lineIndex = 1, lineType = 1;
    double lineWidth = 1.0;
    CgmColour lineColour{1, 0, 0};
    int markerIndex = 1, markerType = 1;
    double markerSize = 1.0;
    CgmColour markerColour{1, 0, 0};
    int textIndex = 1, textFontIndex = 1;
    std::vector<std::string> fontList;
    int fontFace = VEK_FACE_SYSTEM, fontStyle = VEK_STYLE_PLAIN;
    int textPrecision = 0;
    double charExpansion = 1.0, charSpacing = 0.0;
    CgmColour textColour{1, 0, 0};
    double charHeight = 1.0;
    CgmPoint charUp{0.0, 1.0}, charBase{1.0, 0.0};
    int textPath = 0, textAlignH = 0, textAlignV = 0;
    CgmPoint continuousAlignment;
    int fillIndex = 1, interiorStyle = 0;
    CgmColour fillColour{1, 0, 0};
    int hatchIndex = 1, patternIndex = 1;
    CgmPoint fillRefPoint;
    std::vector<CgmPattern> patternTable;
    double patternSize[4] = {};
    int edgeIndex = 1, edgeType = 1;
    double edgeWidth = 1.0;
    CgmColour edgeColour{1, 0, 0};
    int edgeVisibility = 0;
};

// The mapping from VDC to canvas pixels. The fitted extent, resolution and
// visible limits outlive a play (a file without VDC EXTENT uses the last).
struct CgmMapping {
    CgmIntRect targetRect, windowRect;
    CgmRect fittedExtent;
    double scaleX = 1.0, scaleY = 1.0;
    double pixelsPerMmX = 0, pixelsPerMmY = 0;
    CgmRect visibleLimits;
    int16_t useMetric = 0;
    double metricScale = 1.0;
};

struct CgmPlayState {
    CgmReader reader;
    int encoding = 1;  // 1 binary, 2 clear text
    long fileSize = 0;
    int firstPicture = 1;
    bool failed = false;     // an element could not be read
    bool endSeen = false;    // clear text: ENDMF was read
    std::vector<CgmPoint> points = std::vector<CgmPoint>(kInitialPoints);

    CgmMapping map;

    uint32_t colourValueExtent[6] = {0, 0, 0, 255, 255, 255};  // minimum rgb, maximum rgb
    int maxColourIndex = 63;
    std::vector<CgmColour> colourTable;

    int scaleMode = 0;
    int lineWidthMode = 1, markerSizeMode = 1, edgeWidthMode = 1;
    double vdcExtent[4] = {0, 0, 32767, 32767};  // x1, y1, x2, y2
    CgmColour backgroundColour, auxColour;
    int transparency = 1;
    double clipRect[4] = {0, 0, 32767, 32767};
    int clipIndicator = 1;

    CgmAttributes attributes;

    static constexpr int kInitialPoints = 500;
};

CgmPlayState& cgmState();
// Aspect source flags as read: (type, value) pairs. They outlive a play.
std::vector<std::pair<int16_t, int16_t>>& cgmAspectSourceFlags();
VekCallback cgmCallback(int kind);
// Stores the callback of a kind (null removes it); -1 for an unknown kind.
int cgmRegisterCallback(int kind, VekCallback function);

// Plays the file onto the active canvas into the pixel rectangle. -1 when the
// file cannot be opened, the rectangle has no width or height or no canvas
// is active (nothing is drawn); 1 when the play met data it could not read (what was drawn before
// stays); 0 otherwise, also when a callback stopped the play.
int cgmPlay(const char* fileName, int xmin, int xmax, int ymin, int ymax);
// 1 when the file begins with a binary BEGIN METAFILE; 0 otherwise.
int cgmDetectEncoding(const char* fileName);
int cgmReportProgress();

// The element loop bodies: 0 to go on, anything else ends the play.
int cgmReadElementBin();
int cgmReadElementTxt();
// Picture structure shared by both encodings; 0, or -1 when a callback stops.
int cgmBeginMetafile();
int cgmBeginPicture(const std::string& name);
int cgmBeginPictureBody();

// --- Element actions ----------------------------------------------------
int cgmVdcToCanvasX(double x);
int cgmVdcToCanvasY(double y);
double cgmCanvasToVdcX(int x);
double cgmCanvasToVdcY(int y);
int cgmVdcToPixels(double d);
// The colour-table entry of an index; entry 1 for an index beyond the table.
CgmColour cgmTableColour(uint32_t index);
// A component scaled from the colour value extent to 0..255.
unsigned char cgmScaleComponent(uint32_t value, int channel);
VekColor cgmColourToVek(const CgmColour& colour);
void cgmSetLineType(int type);
void cgmSetLineWidth(double width, int mode);
void cgmSetMarkerType(int type);
void cgmSetMarkerSize(double size);
int cgmApplyInteriorStyle(int style);
void cgmApplyFont(int face, int style, double height);
// The face and style named by a font name.
void cgmFontOfName(const std::string& name, int* face, int* style);
// Whether the box meets the visible limits.
bool cgmVisible(double xmin, double ymin, double xmax, double ymax);
// The visible limits for the mapping in force (after VDC EXTENT or SCALE MODE).
void cgmUpdateVisibleLimits();

int vdcext_act(double x1, double y1, double x2, double y2);
int backcolr_act(const CgmColour& colour);
int transparency_act(int flag);
int cliprect_act(double x1, double y1, double x2, double y2);
int clip_act(int flag);
int line_act(int n, CgmPoint* points);
int incrline_act(int n, CgmPoint* points);
int disjtline_act(int n, CgmPoint* points);
int incrdisjt_line_act(int n, CgmPoint* points);
int marker_act(int n, CgmPoint* points);
int incrmarker_act(int n, CgmPoint* points);
int text_act(int restricted, const std::string& text, double x, double y);
int textalign_act(int horizontal, int vertical);
int charheight_act(double height);
int polygon_act(int n, CgmPoint* points);
int incrpolygon_act(int n, CgmPoint* points);
int polygonset_act(int absolute, int n, CgmPoint* points, const int16_t* flags);
int cellarray_act(CgmPoint p, CgmPoint q, CgmPoint r, int nx, int ny, int localPrecision,
                  const CgmColour* cells);
int rect_act(double x1, double y1, double x2, double y2);
int gdp_act(int id, const CgmPoint* points, int n, const std::string& data);

// Circles, arcs and ellipses (cgm_arcs.cpp). Close type 0 pie, 1 chord.
enum CgmArcMode { kCgmArcOpen = 0, kCgmArcPie = 1, kCgmArcChord = 2 };
constexpr double kCgmFullTurn = 6.2831862;
double cgmPointAngle(double cx, double cy, double px, double py);
// False when the points are collinear (no circle passes through them).
bool cgmCircleFrom3Points(CgmPoint p1, CgmPoint p2, CgmPoint p3, double* cx, double* cy);
double cgmEllipseParamAngle(double t, double a, double b);
int circle_act(double cx, double cy, double r);
int arc3pt_act(CgmPoint p1, CgmPoint p2, CgmPoint p3);
int arc3ptclose_act(CgmPoint p1, CgmPoint p2, CgmPoint p3, int closeType);
int arcctr_act(CgmPoint c, CgmPoint s, CgmPoint e, double r);
int arcctr_close_act(CgmPoint c, CgmPoint s, CgmPoint e, double r, int closeType);
int ellipse_act(CgmPoint c, CgmPoint cdp1, CgmPoint cdp2);
int elliparc_act(CgmPoint c, CgmPoint cdp1, CgmPoint cdp2, CgmPoint s, CgmPoint e);
int elliparcclose_act(CgmPoint c, CgmPoint cdp1, CgmPoint cdp2, CgmPoint s, CgmPoint e, int closeType);

// Generalised drawing primitives (cgm_gdp.cpp).
void cgmGdpParams(const CgmPoint* points, int n, const std::string& data);
void cgmGdpData(const std::string& data);

// --- The CGM driver (cgm_driver.cpp) -------------------------------------
// Data text: "<file> [<w>x<h> mm] [<pixels per mm>] [-t] [-p<8|16|24|32>]".
VekContextHandle vekContextCgm();
