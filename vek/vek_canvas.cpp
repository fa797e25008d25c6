// Canvas objects: creation and destruction, the active canvas, routing to the
// software renderer, saved states, driver attributes and the calls that
// reach a driver through its context.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "vek/vek_driver.h"
#include "vek/vek_sim.h"
#include "vek/vek_text.h"

namespace {

// The active handle and its record are kept together: the record is the handle's target, and both
// are null when no canvas is active.
VekCanvas activeCanvas = nullptr;
VekCanvasRecord* activeRecord = nullptr;

// printf-formatted data texts are cut to this many characters.
constexpr int kFormatBufferSize = 1024;

// These no-op and pass-through defaults make every non-null slot callable before a driver fills
// the table. The keep routines return their argument, so setters store the requested value.
void nothing() {}
void nothingPixel(int, int, VekColor) {}
void nothingLine(int, int, int, int) {}
void nothingPoly(int, int*, int) {}
void nothingArc(int, int, int, int, double, double) {}
void nothingText(int, int, const char*) {}
void nothingPutRgb(int, int, const unsigned char*, const unsigned char*, const unsigned char*,
                   int, int, int, int, int, int, int, int) {}
void nothingPutMap(int, int, const unsigned char*, const VekColor*, int, int, int, int, int, int,
                   int, int) {}
void nothingScroll(int, int, int, int, int, int) {}
int keepInt(int value) { return value; }
void nothingClipArea(int*, int*, int*, int*) {}
void nothingStipple(int, int, const unsigned char*) {}
void nothingPattern(int, int, const VekColor*) {}
void nothingFont(int*, int*, int*) {}
void nothingNativeFont(const char*) {}
double keepDouble(double value) { return value; }
void nothingPalette(int, const VekColor*, int) {}
VekColor keepColor(VekColor value) { return value; }
void* noServerImage(int, int) { return nullptr; }
void nothingGetServer(void*, int, int) {}
void nothingPutServer(void*, int, int, int, int, int, int) {}
void nothingKillServer(void*) {}
int reactivateOk() { return 0; }
void nothingMode(int) {}

// Tells the world-coordinate, vector-font and renderer layers which record is current, or that
// none is when the record is null.
void tellLayers(VekCanvasRecord* record) {
  vekWorldActivate(record);
  vekVectorFontActivate(record);
  vekSimActivate(record);
}

void noActiveCanvas() {
  activeCanvas = nullptr;
  activeRecord = nullptr;
  tellLayers(nullptr);
}

// The record's layer objects are released before the record, and the handle itself is deleted
// last.
void freeCanvas(VekCanvas canvas) {
  VekCanvasRecord* record = *canvas;
  vekVectorFontKill(record->vectorFont);
  vekSimKill(record->simulation);
  delete record;
  delete canvas;
}

// vekSimulate leaves canvases of this context unchanged.
bool isImageRgb(const VekCanvasRecord* record) { return record->context == vekContextImageRgb(); }

// Replaces the slot table by the driver's own and the routed renderer
// routines of vekSimulate (bits as in simulateMode).
void routeSlots(VekCanvasRecord* record, int bits) {
  // The table is rebuilt each time in three steps: defaults, then the driver's table, then the
  // renderer overrides. Bits cleared since the last call therefore hand their slots back to the
  // driver. Each simulated primitive also loses its world-coordinate slot.
  VekCanvasOps& ops = record->ops;
  vekInitDefaultOps(record);
  (*record->context)->initTable(record);
  if (bits & VEK_SIM_LINE) ops.line = vekSimLine, ops.worldLine = nullptr;
  if (bits & VEK_SIM_MARK) ops.mark = vekSimMark, ops.worldMark = nullptr;
  if (bits & VEK_SIM_RECT) ops.rect = vekSimRect, ops.worldRect = nullptr;
  if (bits & VEK_SIM_BOX) ops.box = vekSimBox, ops.worldBox = nullptr;
  if (bits & VEK_SIM_ARC) ops.arc = vekSimArc, ops.worldArc = nullptr;
  if (bits & VEK_SIM_SECTOR) ops.sector = vekSimSector, ops.worldSector = nullptr;
  if (bits & VEK_SIM_TEXT) {
    ops.text = vekSimText;
    ops.worldText = nullptr;
    ops.nativeFont = vekSimNativeFont;
    ops.font = vekSimFont;
    ops.fontMetrics = vekSimTrueTypeMetrics;
    ops.textSize = vekSimTrueTypeTextSize;
    ops.textOrientation = keepDouble;
    vekSimGlyphCache(record->simulation);
  }
  // After the rebuild, the current font goes through whichever font slot is now in place, and that
  // slot may rewrite the stored values.
  ops.font(&record->fontTypeface, &record->fontStyle, &record->fontSize);
  if (bits & (VEK_SIM_POLYLINE | VEK_SIM_POLYGON | VEK_SIM_CLIP_POLYGON)) ops.worldPoly = nullptr;
  if (bits & (VEK_SIM_CLIP_AREA | VEK_SIM_CLIP_POLYGON)) {
    // Driver clipping is switched off through the driver's own slot before that slot is replaced
    // by keepInt.
    ops.clip(VEK_CLIP_OFF);
    ops.clip = keepInt;
    ops.clipArea = nothingClipArea;
    ops.worldClipArea = nullptr;
    if (record->clipPolyCount > 0) {
      std::vector<int> copy = record->clipPoly;  // the renderer appends the closing point
      vekSimPoly(VEK_POLY_CLIP, copy.data(), record->clipPolyCount);
    }
  } else {
    // The clip polygon and mode are sent to the driver again so the rebuilt table matches the
    // record.
    if (record->clipPolyCount > 0)
      ops.poly(VEK_POLY_CLIP, record->clipPoly.data(), record->clipPolyCount);
    ops.clip(record->clipMode);
  }
  if (bits & VEK_SIM_WORLD) {
    ops.worldMark = nullptr, ops.worldLine = nullptr, ops.worldPoly = nullptr;
    ops.worldRect = nullptr, ops.worldBox = nullptr, ops.worldArc = nullptr;
    ops.worldSector = nullptr, ops.worldText = nullptr, ops.worldVectorText = nullptr;
    ops.worldMultiLineVectorText = nullptr, ops.worldWindow = nullptr;
    ops.worldViewport = nullptr, ops.worldClipArea = nullptr;
    ops.worldVectorTextDirection = nullptr, ops.worldVectorTextSize = nullptr;
    ops.worldVectorCharSize = nullptr;
  }
  if (bits & VEK_SIM_VECTOR_TEXT) {
    ops.vectorText = nullptr, ops.multiLineVectorText = nullptr;
    ops.worldVectorText = nullptr, ops.worldMultiLineVectorText = nullptr;
    ops.vectorFont = nullptr, ops.vectorTextDirection = nullptr;
    ops.vectorTextTransform = nullptr, ops.vectorTextSize = nullptr;
    ops.vectorCharSize = nullptr, ops.worldVectorTextDirection = nullptr;
    ops.worldVectorTextSize = nullptr, ops.worldVectorCharSize = nullptr;
  }
  vekSimUseLineForSpans();
}

}  // namespace

// Holds a full copy of a canvas record, including its vectors.
struct VekSavedState {
  VekCanvasRecord record;
};

// Slots left null here have no default. The driver's initTable must set killCanvas, activate and
// deactivate, or vekCreateCanvas rejects the canvas.
void vekInitDefaultOps(VekCanvasRecord* record) {
  record->ops = VekCanvasOps{
      .flush = nothing,
      .clear = nothing,
      .pixel = nothingPixel,
      .mark = vekSimMark,
      .line = nothingLine,
      .poly = nothingPoly,
      .rect = vekSimRect,
      .box = nothingLine,
      .arc = nothingArc,
      .sector = nothingArc,
      .text = nothingText,
      .fontMetrics = vekSimFontMetrics,
      .textSize = vekSimTextSize,
      .putImageRectRgb = nothingPutRgb,
      .putImageRectMap = nothingPutMap,
      .scrollArea = nothingScroll,
      .vectorText = nullptr,
      .multiLineVectorText = nullptr,
      .worldMark = nullptr,
      .worldLine = nullptr,
      .worldPoly = nullptr,
      .worldRect = nullptr,
      .worldBox = nullptr,
      .worldArc = nullptr,
      .worldSector = nullptr,
      .worldText = nullptr,
      .worldVectorText = nullptr,
      .worldMultiLineVectorText = nullptr,
      .clip = keepInt,
      .clipArea = nothingClipArea,
      .backOpacity = keepInt,
      .writeMode = keepInt,
      .markType = keepInt,
      .markSize = keepInt,
      .lineStyle = keepInt,
      .lineWidth = keepInt,
      .interiorStyle = keepInt,
      .hatch = keepInt,
      .stipple = nothingStipple,
      .pattern = nothingPattern,
      .font = nothingFont,
      .nativeFont = nothingNativeFont,
      .textAlignment = keepInt,
      .textOrientation = keepDouble,
      .palette = nothingPalette,
      .background = keepColor,
      .foreground = keepColor,
      .putImageRectRgba = nullptr,
      .getImageRgb = nullptr,
      .createServerImage = noServerImage,
      .getServerImage = nothingGetServer,
      .putServerImageRect = nothingPutServer,
      .killServerImage = nothingKillServer,
      .worldWindow = nullptr,
      .worldViewport = nullptr,
      .worldClipArea = nullptr,
      .vectorFont = nullptr,
      .vectorTextDirection = nullptr,
      .vectorTextTransform = nullptr,
      .vectorTextSize = nullptr,
      .vectorCharSize = nullptr,
      .worldVectorTextDirection = nullptr,
      .worldVectorTextSize = nullptr,
      .worldVectorCharSize = nullptr,
      .killCanvas = nullptr,
      .activate = nullptr,
      .reactivate = reactivateOk,
      .deactivate = nullptr,
      .coordinateModeChanged = nothingMode,
  };
}

// Foreground 0 and background 0xffffff are black and white in vekEncodeColor's packing. The clip
// rectangle is left to vekCreateCanvas, which needs the size the driver sets.
void vekSetDefaultAttributes(VekCanvasRecord* record) {
  record->clipMode = VEK_CLIP_OFF;
  record->foreground = 0;
  record->background = 0xffffff;
  record->backOpacity = VEK_TRANSPARENT;
  record->writeMode = VEK_WRITE_REPLACE;
  record->markType = VEK_MARK_STAR;
  record->markSize = 10;
  record->lineStyle = VEK_LINE_CONTINUOUS;
  record->lineWidth = 1;
  record->interiorStyle = VEK_INTERIOR_SOLID;
  record->hatchStyle = VEK_HATCH_HORIZONTAL;
  record->fontTypeface = VEK_FACE_SYSTEM;
  record->fontStyle = VEK_STYLE_PLAIN;
  record->fontSize = 12;
  record->textAlignment = VEK_ALIGN_BASE_LEFT;
  record->textOrientation = 0.0;
}

// The canvas is activated so each slot reaches its driver, then the previously active canvas, or
// none, is active again. Slot results are ignored, except for the font, whose values may be
// rewritten through the pointers.
void vekPushAttributes(VekCanvas canvas, VekCanvasRecord* record) {
  VekCanvas previous = activeCanvas;
  vekActivate(canvas);
  VekCanvasOps& ops = record->ops;
  ops.background(record->background);
  ops.foreground(record->foreground);
  ops.backOpacity(record->backOpacity);
  ops.writeMode(record->writeMode);
  ops.lineStyle(record->lineStyle);
  ops.lineWidth(record->lineWidth);
  ops.hatch(record->hatchStyle);
  // Sent after the hatch, so the stored interior style is the last one the driver sees.
  ops.interiorStyle(record->interiorStyle);
  ops.font(&record->fontTypeface, &record->fontStyle, &record->fontSize);
  ops.textAlignment(record->textAlignment);
  ops.textOrientation(record->textOrientation);
  ops.markType(record->markType);
  ops.markSize(record->markSize);
  if (previous)
    vekActivate(previous);
  else
    vekActivate(nullptr);
}

const char* vekVersion() { return "4.3.2"; }

// A handle is a heap pointer to the record pointer. Defaults are set before the driver's
// createCanvas so the driver can read them. The driver must set driverCanvas; if any piece is
// missing, everything is freed and null is returned.
VekCanvas vekCreateCanvas(VekContextHandle context, void* data) {
  if (!context || !*context) return nullptr;
  auto* canvas = new (std::nothrow) VekCanvasRecord*(nullptr);
  auto* record = new (std::nothrow) VekCanvasRecord;
  if (!canvas || !record) {
    delete canvas;
    delete record;
    return nullptr;
  }
  *canvas = record;
  record->vectorFont = vekVectorFontCreate();
  record->simulation = vekSimCreate(record);
  record->canvas = canvas;
  record->context = context;
  vekSetDefaultAttributes(record);
  (*context)->createCanvas(record, data);
  if (!record->driverCanvas || !record->simulation || !record->vectorFont) {
    freeCanvas(canvas);
    return nullptr;
  }
  vekInitDefaultOps(record);
  (*context)->initTable(record);
  // vekKillCanvas and vekActivate call these three slots directly. If only killCanvas exists, it
  // still releases the driver's canvas.
  if (!record->ops.killCanvas || !record->ops.activate || !record->ops.deactivate) {
    if (record->ops.killCanvas) record->ops.killCanvas(record->driverCanvas);
    freeCanvas(canvas);
    return nullptr;
  }
  // Pushing the attributes briefly activates the new canvas, so an active canvas is deactivated
  // and then activated again.
  vekPushAttributes(canvas, record);
  // The clip rectangle starts as the whole canvas, using the size the driver reported.
  record->clipXmax = record->width - 1;
  record->clipYmax = record->height - 1;
  vekWorldInit(record);
  return canvas;
}

VekCanvas vekCreateCanvasf(VekContextHandle context, const char* format, ...) {
  char data[kFormatBufferSize];
  va_list args;
  va_start(args, format);
  // Formatted text is cut to kFormatBufferSize - 1 characters.
  std::vsnprintf(data, sizeof data, format, args);
  va_end(args);
  return vekCreateCanvas(context, data);
}

void vekKillCanvas(VekCanvas canvas) {
  if (!canvas) return;
  // The active pointers are cleared first so nothing reaches the freed record. The driver's
  // deactivate slot is not called on this path.
  if (canvas == activeCanvas) noActiveCanvas();
  VekCanvasRecord* record = *canvas;
  record->ops.killCanvas(record->driverCanvas);
  freeCanvas(canvas);
}

// Activating the active canvas again calls only reactivate. Otherwise the old canvas is
// deactivated, and the layers learn of the new record before the driver's activate runs. A -1 from
// either driver slot, or a null handle, leaves no canvas active and returns VEK_ERROR.
int vekActivate(VekCanvas canvas) {
  if (activeCanvas && canvas == activeCanvas) {
    if (activeRecord->ops.reactivate() == -1) {
      noActiveCanvas();
      return VEK_ERROR;
    }
    return VEK_OK;
  }
  if (activeCanvas) activeRecord->ops.deactivate();
  if (!canvas) {
    noActiveCanvas();
    return VEK_ERROR;
  }
  activeCanvas = canvas;
  activeRecord = *canvas;
  tellLayers(activeRecord);
  if (activeRecord->ops.activate(activeRecord->driverCanvas) == -1) {
    noActiveCanvas();
    return VEK_ERROR;
  }
  return VEK_OK;
}

VekCanvas vekActiveCanvas() { return activeCanvas; }
VekCanvasRecord* vekActiveRecord() { return activeRecord; }
VekContextHandle vekGetContext(VekCanvas canvas) { return canvas ? (*canvas)->context : nullptr; }

std::uint32_t vekContextCaps(VekContextHandle context) {
  return context && *context ? (*context)->caps : 0;
}

// Needs an active canvas. A query, or a canvas of the RGB image context, only returns the previous
// bits. Otherwise the whole slot table is rebuilt, even when the bits are unchanged.
int vekSimulate(int bits) {
  VekCanvasRecord* record = activeRecord;
  int previous = record->simulateMode;
  if (bits == VEK_QUERY || isImageRgb(record)) return previous;
  record->simulateMode = bits;
  routeSlots(record, bits);
  return previous;
}

// Returns null when allocation fails. The caller owns the state until vekRestoreState deletes it.
VekSavedState* vekSaveState() {
  auto* state = new (std::nothrow) VekSavedState{*activeRecord};
  if (state) {
    // The vertex buffers belong to the canvas's polygon in progress.
    state->record.polyPoints.clear();
    state->record.polyPointsW.clear();
  }
  return state;
}

void vekRestoreState(VekSavedState* state) {
  if (!state) return;
  VekCanvasRecord* record = activeRecord;
  const VekCanvasRecord& saved = state->record;
  // The polygons are restored and clipping is turned off, so polygons and rectangle are sent
  // before the saved mode comes back on.
  record->clipPoly = saved.clipPoly;
  record->clipPolyCount = saved.clipPolyCount;
  record->clipPolyW = saved.clipPolyW;
  record->clipPolyCountW = saved.clipPolyCountW;
  vekClip(VEK_CLIP_OFF);
  vekSendClipPolygons(record);
  // The stored rectangle is in device pixels: back to the saved canvas
  // coordinates (undo inversion, then origin) before vekClipArea redoes them.
  long long ymin = saved.clipYmin, ymax = saved.clipYmax;
  // Example: height 100, clipYmin 10 and clipYmax 29 give ymin 70 and ymax 89.
  if (saved.invertY) {
    ymin = saved.height - 1LL - saved.clipYmax;
    ymax = saved.height - 1LL - saved.clipYmin;
  }
  long long ox = saved.useOrigin ? saved.originX : 0, oy = saved.useOrigin ? saved.originY : 0;
  // The saved origin is in place only while vekClipArea runs, so it adds back the same origin that
  // was subtracted. vekOrigin restores it for good further down.
  int useOrigin = record->useOrigin, originX = record->originX, originY = record->originY;
  record->useOrigin = saved.useOrigin, record->originX = saved.originX;
  record->originY = saved.originY;
  vekClipArea(vekSaturate(saved.clipXmin - ox), vekSaturate(saved.clipXmax - ox),
              vekSaturate(ymin - oy), vekSaturate(ymax - oy));
  record->useOrigin = useOrigin, record->originX = originX, record->originY = originY;
  vekClip(saved.clipMode);
  vekBackground(saved.background);
  vekForeground(saved.foreground);
  vekBackOpacity(saved.backOpacity);
  vekWriteMode(saved.writeMode);
  vekLineStyle(saved.lineStyle);
  vekLineWidth(saved.lineWidth);
  vekHatch(saved.hatchStyle);
  // These come before the interior style because vekInteriorStyle refuses pattern and stipple
  // styles until an array is stored. vekStipple and vekPattern also switch the style themselves.
  if (saved.stippleCapacity) vekStipple(saved.stippleWidth, saved.stippleHeight, saved.stipple.data());
  if (saved.patternCapacity) vekPattern(saved.patternWidth, saved.patternHeight, saved.pattern.data());
  vekInteriorStyle(saved.interiorStyle);
  vekFont(saved.fontTypeface, saved.fontStyle, saved.fontSize);
  // This follows vekFont, which clears the name. An empty saved name only queries, so the name
  // stays clear.
  vekNativeFont(saved.nativeFont);
  vekTextAlignment(saved.textAlignment);
  vekTextOrientation(saved.textOrientation);
  vekMarkType(saved.markType);
  vekMarkSize(saved.markSize);
  vekOrigin(saved.originX, saved.originY);
  const VekWorld& w = saved.world;
  vekWindow(w.windowXmin, w.windowXmax, w.windowYmin, w.windowYmax);
  vekViewport(w.viewportXmin, w.viewportXmax, w.viewportYmin, w.viewportYmax);
  // This comes last so that the table rebuild resends the restored clip polygon and mode.
  vekSimulate(saved.simulateMode);
  // The state is freed here and must not be used again.
  delete state;
}

void vekFlush() { activeRecord->ops.flush(); }
void vekClear() { activeRecord->ops.clear(); }

// The pointer itself is stored, so the attribute must outlive its use. An existing name is
// replaced in place. A new name fails with -1 once kVekMaxAttributes entries exist.
int vekRegisterAttribute(VekCanvasRecord* record, const VekAttribute* attribute) {
  int index;
  if (vekFindAttribute(record, attribute->name, &index)) {
    record->attributes[index] = attribute;
    return 0;
  }
  if (record->attributeCount >= kVekMaxAttributes) return -1;
  record->attributes[record->attributeCount++] = attribute;
  return 0;
}

// A linear search by exact name that returns the first match. index is written only on a match.
const VekAttribute* vekFindAttribute(VekCanvasRecord* record, const char* name, int* index) {
  if (!name) return nullptr;
  for (int i = 0; i < record->attributeCount; ++i) {
    if (std::strcmp(record->attributes[i]->name, name) == 0) {
      if (index) *index = i;
      return record->attributes[i];
    }
  }
  return nullptr;
}

// Unknown names and attributes without a setter are ignored.
void vekSetAttribute(const char* name, void* data) {
  const VekAttribute* attribute = vekFindAttribute(activeRecord, name, nullptr);
  if (attribute && attribute->set) attribute->set(data);
}

void vekSetAttributef(const char* name, const char* format, ...) {
  char data[kFormatBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(data, sizeof data, format, args);
  va_end(args);
  vekSetAttribute(name, data);
}

void* vekGetAttribute(const char* name) {
  const VekAttribute* attribute = vekFindAttribute(activeRecord, name, nullptr);
  return attribute && attribute->get ? attribute->get() : nullptr;
}

// Returns -1 without calling the driver when the context lacks a play routine or vekCheckBox
// rejects the box.
int vekPlay(VekContextHandle context, int xmin, int xmax, int ymin, int ymax, void* data) {
  if (!context || !*context || !(*context)->play || !vekCheckBox(xmin, xmax, ymin, ymax))
    return -1;
  return (*context)->play(xmin, xmax, ymin, ymax, data);
}

int vekRegisterCallback(VekContextHandle context, int id, VekCallback function) {
  if (!context || !*context || !(*context)->registerCallback) return -1;
  return (*context)->registerCallback(id, function);
}

int vekCheckBox(int xmin, int xmax, int ymin, int ymax) {
  // 64-bit: the extent of a box spanning the whole int range is still positive.
  long long x0 = xmin < xmax ? xmin : xmax, x1 = xmin < xmax ? xmax : xmin;
  long long y0 = ymin < ymax ? ymin : ymax, y1 = ymin < ymax ? ymax : ymin;
  // Each pair is ordered first, so corners may be given either way round. For example, xmin 5 and
  // xmax 2 give x0 2, x1 5 and an extent of 4.
  return x1 - x0 + 1 > 0 && y1 - y0 + 1 > 0;
}
