/*
 * Implements the "val" class, a slider drawn on a toolkit canvas with the vek drawing library.
 * Creation makes a canvas element and names its callbacks; mapping allocates a KuxValuatorData
 * record, kept as a pointer in the VALUATOR_DATA attribute, and reads MIN, MAX and VALUE; the
 * first resize creates the screen canvas and every resize rebuilds an off-screen server image and
 * its canvas. Redraws paint that image and copy it to the screen; button and motion callbacks turn
 * pointer positions into a value, redraw, then call the application callbacks named in attributes.
 * Each callback restores the previously active canvas around its drawing.
 */
#include "kuxctl/valuator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kux/kux_private.h"
#include "kuxctl/active_canvas.h"
#include "vek/vek.h"

namespace {

struct KuxValuatorData;
using DrawFunction = void (*)(KuxValuatorData* v);
using PointerFunction = void (*)(KuxElement* e, KuxValuatorData* v, int x, int y);

// State of one valuator from mapping to destroy. The track fields are the handle's travel in
// pixels along each axis, draw and pointerToValue follow TYPE, and the three callback slots hold
// the application functions last looked up.
struct KuxValuatorData {
  int width, height;
  VekServerImage* serverImage;
  VekCanvas imageCanvas;
  VekCanvas screenCanvas;
  VekColor grey40, grey80, grey120, grey160, grey200;
  int verticalTrack, horizontalTrack;
  double value, min, max;
  int lastX, lastY;
  // Set by a left press and cleared on release; motions are ignored while it is zero.
  int dragging;
  DrawFunction draw;
  PointerFunction pointerToValue;
  KuxCallback buttonPressCb, mouseMoveCb, buttonReleaseCb;
  KuxElement* element;
};

constexpr char kData[] = "VALUATOR_DATA";

// The record pointer is stored as an attribute value, so reading it back is a cast.
KuxValuatorData* dataOf(KuxElement* e) {
  return e ? reinterpret_cast<KuxValuatorData*>(const_cast<char*>(kuxEnvGetAttribute(e, kData)))
           : nullptr;
}

// Toward zero, as the primitives take their coordinates.
int whole(double v) { return static_cast<int>(v); }

// Offset of the handle along its travel; at the start when the range is empty.
double handleOffset(const KuxValuatorData* v, int track) {
  // Value 0.5 in 0..1 with a track of 52 gives offset 26.
  if (v->max <= v->min) return 0;
  return (v->value - v->min) * track / (v->max - v->min);
}

// The value under a pointer offset along the travel, limited to the range.
double valueAt(const KuxValuatorData* v, double offset, int track) {
  // An empty or reversed range, or no travel, pins the value at MIN.
  if (v->max <= v->min || track <= 0) return v->min;
  // Offset 26 of 52 in 0..10 gives 5; offsets past the travel clamp to MAX, negative ones to MIN.
  double value = offset * (v->max - v->min) / track + v->min;
  if (value > v->max) value = v->max;
  if (value < v->min) value = v->min;
  return value;
}

void line(VekColor colour, double x1, double y1, double x2, double y2) {
  vekForeground(colour);
  vekLine(whole(x1), whole(y1), whole(x2), whole(y2));
}

void box(VekColor colour, double xmin, double xmax, double ymin, double ymax) {
  vekForeground(colour);
  vekBox(whole(xmin), whole(xmax), whole(ymin), whole(ymax));
}

const char* backgroundText(KuxElement* e) {
  // Walks up through ancestors only while BGCOLOR is inheritable; otherwise only the element
  // itself is looked at.
  for (KuxElement* a = e; a; a = a->parent) {
    const char* text = kuxEnvGetAttribute(a, "BGCOLOR");
    if (text) return text;
    if (!kuxIsInheritable("BGCOLOR")) break;
  }
  // Then the parent's and the dialog's BGCOLOR, and finally a light grey default.
  const char* text = e->parent ? KuxGetAttribute(e->parent, "BGCOLOR") : nullptr;
  if (!text) text = KuxGetAttribute(KuxGetDialog(e), "BGCOLOR");
  return text ? text : "192 192 192";
}

VekColor backgroundColour(KuxElement* e) {
  const char* text = backgroundText(e);
  int r, g, b;
  // Text that is not three numbers is taken as a handle name; an unknown name gives mid grey.
  if (std::sscanf(text, "%d %d %d", &r, &g, &b) != 3) {
    KuxElement* colour = KuxGetHandle(text);
    if (colour) {
      r = KuxGetInt(colour, "255 0 0");
      g = KuxGetInt(colour, "0 255 0");
      b = KuxGetInt(colour, "0 0 255");
    } else {
      r = g = b = 128;
    }
  }
  // Components outside 0..255 are reduced modulo 256 by the cast.
  return vekEncodeColor(static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                        static_cast<unsigned char>(b));
}

void drawVertical(KuxValuatorData* v) {
  double w = v->width, h = v->height;
  // The handle starts 5% along plus 2 and the offset, is 20% of the height long, and has grip
  // lines around its middle m; for h = 80 at half value p = 4 + 2 + 26 = 32, e = 48, m = 40.
  double p = 0.05 * h + 2 + handleOffset(v, v->verticalTrack), e = p + 0.2 * h, m = p + 0.1 * h;
  vekBackground(backgroundColour(v->element));
  vekLineWidth(2);
  // The groove spans 20% to 80% across and 5% to 95% along, with dark edges on two sides and light
  // on the others, drawn 2 pixels wide.
  box(v->grey120, 0.2 * w, 0.8 * w, 0.05 * h, 0.95 * h);
  line(v->grey40, 0.2 * w, 0.05 * h, 0.2 * w, 0.95 * h);
  line(v->grey40, 0.2 * w, 0.95 * h, 0.8 * w, 0.95 * h);
  line(v->grey200, 0.8 * w, 0.05 * h, 0.8 * w, 0.95 * h);
  line(v->grey200, 0.2 * w, 0.05 * h, 0.8 * w, 0.05 * h);
  // The handle sits 2 pixels inside the groove's edges.
  double a = 0.2 * w + 2, b = 0.8 * w - 2;
  box(v->grey160, a, b, p, e);
  line(v->grey40, b, p, b, e);
  line(v->grey40, a, p, b, p);
  line(v->grey40, a, m + 1, b, m + 1);
  line(v->grey200, a, p, a, e);
  line(v->grey200, a, e, b, e);
  line(v->grey200, a, m - 1, b, m - 1);
  vekLineWidth(1);
}

void drawHorizontal(KuxValuatorData* v) {
  double w = v->width, h = v->height;
  // The same layout along x: for w = 80 at half value p = 32, e = 48, and the grips at m - 1 = 39
  // and m + 1 = 41.
  double p = 0.05 * w + 2 + handleOffset(v, v->horizontalTrack), e = p + 0.2 * w, m = p + 0.1 * w;
  vekBackground(backgroundColour(v->element));
  vekLineWidth(2);
  box(v->grey120, 0.05 * w, 0.95 * w, 0.2 * h, 0.8 * h);
  line(v->grey40, 0.05 * w, 0.8 * h, 0.95 * w, 0.8 * h);
  line(v->grey40, 0.05 * w, 0.2 * h, 0.05 * w, 0.8 * h);
  line(v->grey200, 0.95 * w, 0.2 * h, 0.95 * w, 0.8 * h);
  line(v->grey200, 0.05 * w, 0.2 * h, 0.95 * w, 0.2 * h);
  // With h = 18 these are 5.6 and 12.4, drawn truncated as rows 5 and 12.
  double a = 0.2 * h + 2, b = 0.8 * h - 2;
  box(v->grey160, p, e, a, b);
  line(v->grey40, e, a, e, b);
  line(v->grey40, p, a, e, a);
  line(v->grey40, m - 1, a, m - 1, b);
  line(v->grey200, p, a, p, b);
  line(v->grey200, p, b, e, b);
  line(v->grey200, m + 1, a, m + 1, b);
  vekLineWidth(1);
}

// Draws off screen, then puts the picture on the window in one copy.
void redraw(KuxValuatorData* v) {
  // Nothing is drawn until a resize has made both canvases.
  if (!v->screenCanvas || !v->imageCanvas) return;
  vekActivate(v->imageCanvas);
  vekBackground(backgroundColour(v->element));
  // Clearing to the background first removes the handle's previous position.
  vekClear();
  v->draw(v);
  vekActivate(v->screenCanvas);
  vekPutServerImageRect(v->serverImage, 0, 0, 0, 0, 0, 0);
  vekLineWidth(1);
}

void pointerVertical(KuxElement*, KuxValuatorData* v, int, int y) {
  // Takes y in library coordinates, up from the bottom: with h = 80 and y = 39 the offset is 39 -
  // 4 + 2 - 12 = 25, so the value is 25 / 52 of the range.
  v->value = valueAt(v, y - 0.05 * v->height + 2 - 12, v->verticalTrack);
  redraw(v);
}

void pointerHorizontal(KuxElement*, KuxValuatorData* v, int x, int) {
  // With w = 80 the offset is x - 14, so x = 40 gives 26 of 52.
  v->value = valueAt(v, x - 0.05 * v->width + 2 - 12, v->horizontalTrack);
  redraw(v);
}

bool isVertical(KuxElement* e) {
  const char* type = kuxEnvGetAttribute(e, "TYPE");
  return type && std::strcmp(type, "VERTICAL") == 0;
}

// The record's functions follow the element's TYPE.
void selectFunctions(KuxElement* e, KuxValuatorData* v) {
  // An absent TYPE or any text but VERTICAL means horizontal.
  bool vertical = isVertical(e);
  v->draw = vertical ? drawVertical : drawHorizontal;
  v->pointerToValue = vertical ? pointerVertical : pointerHorizontal;
}

void selectType(KuxElement* e, const char* type) {
  bool vertical = type && std::strcmp(type, "VERTICAL") == 0;
  // TYPE is stored normalised, and the motion callback name and default size change with it.
  kuxEnvSetAttribute(e, "TYPE", vertical ? "VERTICAL" : "HORIZONTAL");
  kuxEnvSetAttribute(e, "MOTION_CB", vertical ? "kuxvaluatormotionv" : "kuxvaluatormotionh");
  kuxEnvSetAttribute(e, "SIZE", vertical ? "15x80" : "80x18");
  // Before mapping there is no record; kuxValMap picks the functions then.
  if (KuxValuatorData* v = dataOf(e)) selectFunctions(e, v);
}

// Application callbacks are looked up by name at every call.
void callApplication(KuxElement* e, const char* attribute, KuxCallback* slot, double value) {
  // The name is read at each call, so a changed callback attribute takes effect at the next event,
  // and an unset one clears the slot.
  const char* name = KuxGetAttribute(e, attribute);
  *slot = name ? KuxGetFunction(name) : nullptr;
  if (*slot) KuxCallbackAs<int (*)(KuxElement*, double)>(*slot)(e, value);
}

// A removed attribute resets to the given default: 0 for VALUE and MIN, 1 for MAX.
double readNumber(const char* text, double removed) { return text ? std::atof(text) : removed; }

// Server image and its canvas die canvas first: its kill still reaches the image.
void killImage(KuxValuatorData* v, KeepActiveCanvas& keep) {
  if (v->imageCanvas) {
    keep.forget(v->imageCanvas);
    vekKillCanvas(v->imageCanvas);
    // The pointers are nulled so redraw skips drawing and a later kill does not repeat.
    v->imageCanvas = nullptr;
  }
  if (v->serverImage) {
    vekKillServerImage(v->serverImage);
    v->serverImage = nullptr;
  }
}

int resizeCb(KuxElement* e, int, int) {
  KuxValuatorData* v = dataOf(e);
  if (!v) return KUX_DEFAULT;
  KeepActiveCanvas keep;
  // The screen canvas and the greys are made once, at the first resize after mapping; if creation
  // fails the valuator stays undrawn until a later resize succeeds.
  if (!v->screenCanvas) {
    v->screenCanvas = vekCreateCanvas(vekContextKuxCanvas(), e);
    if (!v->screenCanvas) return KUX_DEFAULT;
    v->grey40 = vekEncodeColor(40, 40, 40);
    v->grey80 = vekEncodeColor(80, 80, 80);
    v->grey120 = vekEncodeColor(120, 120, 120);
    v->grey160 = vekEncodeColor(160, 160, 160);
    v->grey200 = vekEncodeColor(200, 200, 200);
  }
  vekActivate(v->screenCanvas);
  vekGetCanvasSize(&v->width, &v->height, nullptr, nullptr);
  // The travel is 70% of the length less 4: 52 pixels for 80, 66 for 100.
  v->verticalTrack = whole(0.7 * v->height - 4);
  v->horizontalTrack = whole(0.7 * v->width - 4);
  // The image is rebuilt at the new size on every resize; if its creation fails imageCanvas stays
  // null and redraw does nothing.
  killImage(v, keep);
  v->serverImage = vekCreateServerImage(v->width, v->height);
  if (v->serverImage) v->imageCanvas = vekCreateCanvas(vekContextServerImage(), v->serverImage);
  return KUX_DEFAULT;
}

int redrawCb(KuxElement* e, double, double) {
  KuxValuatorData* v = dataOf(e);
  if (v && v->screenCanvas) {
    KeepActiveCanvas keep;
    redraw(v);
  }
  return KUX_DEFAULT;
}

int buttonCb(KuxElement* e, int button, int pressed, int x, int y, char*) {
  KuxValuatorData* v = dataOf(e);
  // Only the left button acts, and only once the screen canvas exists.
  if (!v || !v->screenCanvas || button != '1') return KUX_DEFAULT;
  if (pressed) {
    {
      KeepActiveCanvas keep;
      vekActivate(v->screenCanvas);
      // Window y runs downward; inverting gives the library y the pointer functions expect.
      vekInvertY(&y);
      v->pointerToValue(e, v, x, y);
      v->dragging = 1;
      v->lastX = x, v->lastY = y;
    }
    // The application is called after the guard's scope ends, so the previous canvas is active
    // again when it runs.
    callApplication(e, "BUTTON_PRESS_CB", &v->buttonPressCb, v->value);
  } else if (v->dragging) {
    {
      KeepActiveCanvas keep;
      // A release reaches here only after a press on this valuator; the value is kept from the
      // last press or motion.
      redraw(v);
      v->dragging = 0;
    }
    callApplication(e, "BUTTON_RELEASE_CB", &v->buttonReleaseCb, v->value);
  }
  return KUX_DEFAULT;
}

// status[2] is the left button's place: "  1  " holds it, "     " does not.
bool leftHeld(const char* status) { return status && std::strlen(status) > 2 && status[2] == '1'; }

int motionVerticalCb(KuxElement* e, int x, int y, char* status) {
  KuxValuatorData* v = dataOf(e);
  // Motions count only while the left button is held and a press on this valuator began the drag.
  if (!v || !v->screenCanvas || !leftHeld(status) || !v->dragging) return KUX_DEFAULT;
  {
    KeepActiveCanvas keep;
    vekActivate(v->screenCanvas);
    double bottom = v->height - 21.6;
    // With width 18 and height 80, y from 19 to 58 goes through the pointer function; y up to 18
    // gives MAX and y from 59 on gives MIN, and an empty range always gives MIN.
    if (v->width < y && y < bottom) {
      int libraryY = y;
      vekInvertY(&libraryY);
      v->pointerToValue(e, v, x, libraryY);
    } else {
      v->value = v->max > v->min && y <= v->width ? v->max : v->min;
    }
    v->lastY = y;
    redraw(v);
  }
  callApplication(e, "MOUSEMOVE_CB", &v->mouseMoveCb, v->value);
  return KUX_DEFAULT;
}

int motionHorizontalCb(KuxElement* e, int x, int, char* status) {
  KuxValuatorData* v = dataOf(e);
  if (!v || !v->screenCanvas || !leftHeld(status) || !v->dragging) return KUX_DEFAULT;
  {
    KeepActiveCanvas keep;
    vekActivate(v->screenCanvas);
    // Window x above the vertical track and below horizontal track + 20.4 is mapped; for 80 by 18
    // that is 9 to 72, where clamping already yields 0 up to 14 and 1 from 66.
    double end = v->horizontalTrack + 20.4;
    if (v->verticalTrack < x && x < end)
      v->pointerToValue(e, v, x, 0);
    else
      v->value = v->max > v->min && x >= end ? v->max : v->min;
    v->lastX = x;
    redraw(v);
  }
  callApplication(e, "MOUSEMOVE_CB", &v->mouseMoveCb, v->value);
  return KUX_DEFAULT;
}

void kuxValSetAttr(KuxElement* e, const char* name, const char* value);

// The record lives from MAP to the DESTROY of unmapping, the only one the
// toolkit runs: a valuator freed before it was mapped owns nothing.
KuxElement* kuxValCreate(KuxClass*, void** parameters) {
  // The valuator is a canvas element with its own callbacks; the functions are registered under
  // fixed names at each creation.
  KuxElement* e = KuxCanvas("");
  if (!e) return nullptr;
  kuxEnvSetAttribute(e, "RESIZE_CB", "kuxvaluatorresize");
  kuxEnvSetAttribute(e, "ACTION", "kuxvaluatorredraw");
  kuxEnvSetAttribute(e, "BUTTON_CB", "kuxvaluatorbutton");
  kuxEnvSetAttribute(e, "EXPAND", "NO");
  kuxEnvSetAttribute(e, "BORDER", "NO");
  KuxSetFunction("kuxvaluatorresize", KuxCallbackOf(resizeCb));
  KuxSetFunction("kuxvaluatorredraw", KuxCallbackOf(redrawCb));
  KuxSetFunction("kuxvaluatorbutton", KuxCallbackOf(buttonCb));
  KuxSetFunction("kuxvaluatormotionv", KuxCallbackOf(motionVerticalCb));
  KuxSetFunction("kuxvaluatormotionh", KuxCallbackOf(motionHorizontalCb));
  // Without a type the valuator is horizontal, as any type but "VERTICAL".
  const char* type = parameters && parameters[0] ? static_cast<const char*>(parameters[0]) : nullptr;
  // A given type goes through kuxValSetAttr, so the default handler also sees it.
  if (type)
    kuxValSetAttr(e, "TYPE", type);
  else
    selectType(e, nullptr);
  return e;
}

void kuxValSetAttr(KuxElement* e, const char* name, const char* value) {
  // TYPE switches the draw and pointer functions at once when a record exists.
  if (std::strcmp(name, "TYPE") == 0) selectType(e, value);
  KuxValuatorData* v = dataOf(e);
  if (v) {
    // VALUE, MIN and MAX update the record only once mapped, and are not clamped against each
    // other; before mapping they are read at map time.
    if (std::strcmp(name, "VALUE") == 0) v->value = readNumber(value, 0);
    else if (std::strcmp(name, "MIN") == 0) v->min = readNumber(value, 0);
    else if (std::strcmp(name, "MAX") == 0) v->max = readNumber(value, 1);
    // Redraws only when the window exists and a resize has made the screen canvas.
    if (e->nativeHandle && v->screenCanvas) {
      KeepActiveCanvas keep;
      redraw(v);
    }
  }
  kuxDefaultSetAttr(e, name, value);
}

const char* kuxValGetAttr(KuxElement* e, const char* name) {
  // The returned text lives in this buffer and is overwritten by the next VALUE read.
  static char buffer[64];
  KuxValuatorData* v = dataOf(e);
  if (v && std::strcmp(name, "VALUE") == 0) {
    std::snprintf(buffer, sizeof buffer, "%f", v->value);
    return buffer;
  }
  return kuxDefaultGetAttr(e, name);
}

// The whole-number reading of an attribute, from the element or its ancestors.
double mappedNumber(KuxElement* e, const char* name, bool inherited, double absent) {
  for (KuxElement* a = e; a; a = inherited ? a->parent : nullptr) {
    const char* text = kuxEnvGetAttribute(a, name);
    // atoi truncates, so "10.9" reads as 10 and "0.5" as 0.
    if (text) return std::atoi(text);
  }
  return absent;
}

int kuxValMap(KuxElement* e, KuxElement* parent) {
  KuxValuatorData* v = dataOf(e);
  if (!v) {
    // The record is made only at the first mapping; a later mapping rereads the numbers into the
    // same record.
    v = new (std::nothrow) KuxValuatorData{};
    // Returns 1 without mapping when the record cannot be allocated.
    if (!v) return 1;
    v->element = e;
    selectFunctions(e, v);
    kuxEnvSetAttribute(e, kData, reinterpret_cast<const char*>(v));
  }
  v->min = mappedNumber(e, "MIN", true, 0);
  v->max = mappedNumber(e, "MAX", true, 1.0);
  // VALUE is read from the element only, while MIN and MAX may come from ancestors.
  v->value = mappedNumber(e, "VALUE", false, 0);
  return kuxDefaultMap(e, parent);
}

void kuxValDestroy(KuxElement* e) {
  if (KuxValuatorData* v = dataOf(e)) {
    if (v->screenCanvas) {
      KeepActiveCanvas keep;
      // The screen canvas is active while the image and its canvas are killed.
      vekActivate(v->screenCanvas);
      killImage(v, keep);
      keep.forget(v->screenCanvas);
      // Nothing is left active, and the guard has been told to forget the screen canvas, before
      // that canvas is killed.
      vekActivate(nullptr);
      vekKillCanvas(v->screenCanvas);
    }
    // The attribute is cleared before the delete so no later lookup returns the freed record.
    kuxEnvSetAttribute(e, kData, nullptr);
    delete v;
  }
  kuxDefaultDestroy(e);
}

template <typename F>
void setMethod(KuxClass* c, const char* method, F function) {
  KuxSetClassMethod(c, method, reinterpret_cast<KuxMethod>(function));
}

}  // namespace

void KuxValOpen() {
  KuxClass* c = KuxCreateClass("val", "s");
  setMethod(c, "CREATE", kuxValCreate);
  setMethod(c, "DESTROY", kuxValDestroy);
  setMethod(c, "SETATTR", kuxValSetAttr);
  setMethod(c, "GETATTR", kuxValGetAttr);
  setMethod(c, "MAP", kuxValMap);
}

KuxElement* KuxVal(const char* type) {
  // The type text travels as the first creation parameter, which kuxValCreate reads back as a
  // string.
  return KuxCreatep("val", reinterpret_cast<KuxElement*>(const_cast<char*>(type)), nullptr);
}
