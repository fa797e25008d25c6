/*
 * Runs a modal colour dialog whose model is one colour held both as RGB bytes and as hue,
 * lightness and saturation. KuxControlsOpen registers the callbacks by name and takes the palette
 * and two reserved shades; KuxGetColor builds the dialog on first use, hangs the context on its
 * top element and seeds it with the caller's colour before the popup. Each callback finds the
 * context by walking up from its element. Whichever source changes (the RGB fields, the HLS fields
 * or the browser), the callback updates the model and then rewrites the other views. closeControls
 * frees everything when the toolkit closes.
 */
#include "kuxctl/getcolor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>

#include "kuxctl/active_canvas.h"
#include "kuxctl/color.h"
#include "kuxctl/colorbrowser.h"
#include "kuxctl/control_record.h"
#include "kuxctl/pattern_mask.h"

namespace {

// The swatch is 80 x 50 = 4000 pixels, one byte per pixel in each plane.
constexpr int kPreviewWidth = 80, kPreviewHeight = 50;
constexpr std::size_t kPreviewPixels = static_cast<std::size_t>(kPreviewWidth) * kPreviewHeight;
constexpr char kRecord[] = "_kux_getcolor_context_";

// A single context is built per toolkit session and reused by every popup; status is 1 only after
// OK.
struct KuxColorDlgContext {
  float hue, lightness, saturation;
  unsigned char red, green, blue;
  // previewIndex holds palette indices and is filled only while dithering is on.
  std::array<unsigned char, kPreviewPixels> previewRed, previewGreen, previewBlue, previewIndex;
  KuxElement *redField, *greenField, *blueField, *hueField, *lumField, *satField;
  KuxElement* preview;
  KuxElement* browser;
  VekCanvas previewCanvas;
  // Shared scratch buffer: each writer formats into it and stores it at once, so writes must not
  // overlap.
  char text[100];
  int status;
};

struct Label {
  const char* key;
  const char* portuguese;
  const char* english;
};
// Looked up by key; any language other than ENGLISH gets the Portuguese text.
constexpr Label kLabels[] = {
    {"red", "Verm", "Red"},       {"green", "Verde", "Green"},
    {"blue", "Azul", "Blue"},     {"hue", "Matiz", "Hue"},
    {"lum", "Lum", "Lum"},        {"ok", "Ok", "Ok"},
    {"sat", "Sat", "Sat"},        {"cancel", "Cancelar", "Cancel"},
    {"colorsel", "Sele\xE7\xE3o de cor", "Color selection"},  // Windows ANSI code page
};

struct Shade {
  unsigned char red, green, blue;
};

// Process-wide state of the dialog, for one toolkit session.
struct DialogState {
  bool open = false;
  KuxElement* dialog = nullptr;
  KuxColorDlgContext* context = nullptr;
  VekColor* palette = nullptr;
  int paletteCount = 0;
  // Bevel shades of the swatch, taken from reserved colours 1 and 2; they stay black when fewer
  // than three colours are reserved.
  Shade light{}, dark{};
  // Switched on by a repaint on a canvas with fewer than 16 colour planes.
  bool dithering = false;
};
DialogState dialogState;

// One or two digits, 1 and two digits, 2 then 0-4 and a digit, or 25 then 0-5: so "249" and "255"
// pass and "256" does not.
constexpr char kRgbMask[] = "/d|/d/d|1/d/d|2(0|1|2|3|4)/d|25(0|1|2|3|4|5)";
// Same scheme for hue, topping out at 3, 0-5, digit, i.e. 359.
constexpr char kHueMask[] = "/d|/d/d|(1|2)/d/d|3(0|1|2|3|4|5)/d";
constexpr char kUnitMask[] = "0|(0./d)|(0./d/d)|1";

KuxColorDlgContext* contextOf(KuxElement* e) {
  return kuxControlRecord<KuxColorDlgContext>(e, kRecord);
}

// Scales and clamps, then truncates: 0.5 gives 127.5 and so 127; -0.1 gives 0.
unsigned char toByte(float v) { return static_cast<unsigned char>(std::clamp(v * 255.0f, 0.0f, 255.0f)); }

// Each field is written only when its value differs, as a copy.
void writeInt(KuxColorDlgContext* c, KuxElement* field, int value) {
  if (KuxGetInt(field, "VALUE") == value) return;
  std::snprintf(c->text, sizeof c->text, "%d", value);
  KuxStoreAttribute(field, "VALUE", c->text);
}

void writeFloat(KuxColorDlgContext* c, KuxElement* field, float value) {
  if (KuxGetFloat(field, "VALUE") == value) return;
  std::snprintf(c->text, sizeof c->text, "%3.2f", value);
  KuxStoreAttribute(field, "VALUE", c->text);
}

void writeHlsFields(KuxColorDlgContext* c) {
  // Hue is truncated for its field, e.g. 359.7 shows as 359.
  writeInt(c, c->hueField, static_cast<int>(c->hue));
  writeFloat(c, c->lumField, c->lightness);
  writeFloat(c, c->satField, c->saturation);
}

void writeRgbFields(KuxColorDlgContext* c) {
  writeInt(c, c->redField, c->red);
  writeInt(c, c->greenField, c->green);
  writeInt(c, c->blueField, c->blue);
}

void setBrowserColour(KuxColorDlgContext* c) {
  // "%3d" pads, so red 5 gives "  5"; the spaces are harmless to the browser's "%d %d %d" reading.
  std::snprintf(c->text, sizeof c->text, "%3d %3d %3d", c->red, c->green, c->blue);
  KuxStoreAttribute(c->browser, "RGB", c->text);
}

void hlsFromRgb(KuxColorDlgContext* c) {
  kuxRgbToHls(c->red / 255.0f, c->green / 255.0f, c->blue / 255.0f, &c->hue, &c->lightness,
              &c->saturation);
}

// Fills the swatch with the colour, then draws a bevel: row h-1 and column 0 dark, the last column
// and row 0 light. Later writes win, so both ends of row 0 and the last pixel of row h-1 end up
// light.
void fillPreview(KuxColorDlgContext* c) {
  auto set = [c](std::size_t i, unsigned char r, unsigned char g, unsigned char b) {
    c->previewRed[i] = r, c->previewGreen[i] = g, c->previewBlue[i] = b;
  };
  auto setShade = [&](std::size_t i, const Shade& s) { set(i, s.red, s.green, s.blue); };
  for (std::size_t i = 0; i < kPreviewPixels; ++i) set(i, c->red, c->green, c->blue);
  const std::size_t top = static_cast<std::size_t>(kPreviewHeight - 1) * kPreviewWidth;
  for (int x = 0; x < kPreviewWidth; ++x) setShade(top + x, dialogState.dark);
  for (int y = 0; y < kPreviewHeight; ++y) {
    std::size_t row = static_cast<std::size_t>(y) * kPreviewWidth;
    setShade(row, dialogState.dark);
    setShade(row + kPreviewWidth - 1, dialogState.light);
  }
  for (int x = 0; x < kPreviewWidth; ++x) setShade(x, dialogState.light);
  // With dithering the three planes are also mapped to palette indices in previewIndex.
  if (dialogState.dithering)
    kuxColorBrowserDither(kPreviewWidth, kPreviewHeight, c->previewRed.data(),
                          c->previewGreen.data(), c->previewBlue.data(), c->previewIndex.data());
}

// Does nothing until the canvas exists. Below 16 planes it loads the palette and turns dithering
// on, refilling the swatch the first time so previewIndex is valid; otherwise dithering is turned
// off and RGB is drawn.
int repaintPreviewCb(KuxElement* e, double, double) {
  KuxColorDlgContext* c = contextOf(e);
  if (!c || !c->previewCanvas) return KUX_DEFAULT;
  KeepActiveCanvas keep;
  vekActivate(c->previewCanvas);
  if (vekGetColorPlanes() < 16) {
    vekPalette(dialogState.paletteCount, dialogState.palette, 1);
    if (!dialogState.dithering) {
      dialogState.dithering = true;
      fillPreview(c);
    }
  } else {
    dialogState.dithering = false;
  }
  if (dialogState.dithering)
    vekPutImageRectMap(kPreviewWidth, kPreviewHeight, c->previewIndex.data(), dialogState.palette,
                       0, 0, kPreviewWidth, kPreviewHeight, 0, 0, 0, 0);
  else
    vekPutImageRectRgb(kPreviewWidth, kPreviewHeight, c->previewRed.data(),
                       c->previewGreen.data(), c->previewBlue.data(), 0, 0, kPreviewWidth,
                       kPreviewHeight, 0, 0, 0, 0);
  return KUX_DEFAULT;
}

// Repaints at once instead of waiting for the toolkit's redraw.
void refreshPreview(KuxColorDlgContext* c) {
  fillPreview(c);
  repaintPreviewCb(c->preview, 0, 0);
}

int mapPreviewCb(KuxElement* e) {
  KuxColorDlgContext* c = contextOf(e);
  // The canvas is created on the first map only; repaints before that return early.
  if (c && !c->previewCanvas) c->previewCanvas = vekCreateCanvas(vekContextKuxCanvas(), e);
  return KUX_DEFAULT;
}

// Bound to Enter and to focus loss of the three RGB fields; each value is clamped to 0..255 on
// read.
int rgbEnteredCb(KuxElement* e) {
  KuxColorDlgContext* c = contextOf(e);
  if (!c) return KUX_DEFAULT;
  auto read = [](KuxElement* field) {
    return static_cast<unsigned char>(std::clamp(KuxGetInt(field, "VALUE"), 0, 255));
  };
  c->red = read(c->redField), c->green = read(c->greenField), c->blue = read(c->blueField);
  hlsFromRgb(c);
  refreshPreview(c);
  writeHlsFields(c);
  setBrowserColour(c);
  return KUX_DEFAULT;
}

// The HLS field values are taken as typed; only the converted RGB is clamped, by toByte.
int hlsEnteredCb(KuxElement* e) {
  KuxColorDlgContext* c = contextOf(e);
  if (!c) return KUX_DEFAULT;
  c->hue = KuxGetFloat(c->hueField, "VALUE");
  c->lightness = KuxGetFloat(c->lumField, "VALUE");
  c->saturation = KuxGetFloat(c->satField, "VALUE");
  float r, g, b;
  kuxHlsToRgb(c->hue, c->lightness, c->saturation, &r, &g, &b);
  c->red = toByte(r), c->green = toByte(g), c->blue = toByte(b);
  refreshPreview(c);
  writeRgbFields(c);
  setBrowserColour(c);
  return KUX_DEFAULT;
}

// Serves both CHANGE_CB and DRAG_CB. The browser is the source here, so its RGB is not written
// back.
int browserChangeCb(KuxElement* e, unsigned char red, unsigned char green, unsigned char blue) {
  KuxColorDlgContext* c = contextOf(e);
  if (!c) return KUX_DEFAULT;
  c->red = red, c->green = green, c->blue = blue;
  hlsFromRgb(c);
  writeRgbFields(c);
  writeHlsFields(c);
  refreshPreview(c);
  return KUX_DEFAULT;
}

// KUX_CLOSE ends the popup; KuxGetColor then reads status.
int okCb(KuxElement* e) {
  if (KuxColorDlgContext* c = contextOf(e)) c->status = 1;
  return KUX_CLOSE;
}

int cancelCb(KuxElement* e) {
  if (KuxColorDlgContext* c = contextOf(e)) c->status = 0;
  return KUX_CLOSE;
}

// Each field is reset to zero first so that writeInt, which skips equal values, compares against a
// known value. The swatch is only refilled, as the popup repaints it. Status 0 makes the close box
// count as Cancel.
void setColour(KuxColorDlgContext* c, unsigned char red, unsigned char green, unsigned char blue) {
  c->red = red, c->green = green, c->blue = blue;
  setBrowserColour(c);
  struct Reset {
    KuxElement* field;
    const char* value;
  } resets[] = {{c->hueField, "0"}, {c->lumField, "0.0"}, {c->satField, "0.0"},
                {c->redField, "0"}, {c->greenField, "0"}, {c->blueField, "0"}};
  for (const Reset& r : resets) KuxSetAttribute(r.field, "VALUE", r.value);
  hlsFromRgb(c);
  writeHlsFields(c);
  writeRgbFields(c);
  fillPreview(c);
  c->status = 0;
}

KuxElement* sized(KuxElement* e, const char* size) {
  if (size) KuxSetAttribute(e, "SIZE", size);
  return e;
}
// A spacer; size, when given, fixes its extent.
KuxElement* fill(const char* size = nullptr) { return sized(KuxFill(), size); }

// Creates a text field, stores it into the context slot and constrains its input by the mask.
KuxElement* field(KuxElement** slot, const char* attributes, const char* mask) {
  *slot = KuxText("do_nothing");
  KuxSetAttributes(*slot, attributes);
  KuxPatternMaskSet(*slot, mask, 0, 0);
  return *slot;
}

// Fixes the label width at 28 so the fields line up.
KuxElement* labelled(const char* key, KuxElement* text) {
  KuxElement* box = KuxHbox(sized(KuxLabel(kuxColorDlgLabel(key)), "28"), text, nullptr);
  KuxSetAttribute(box, "ALIGNMENT", "ACENTER");
  return box;
}

// The browser goes left, with fields, swatch and buttons in a column on the right. Callback names
// here must match the ones registered in KuxControlsOpen.
KuxElement* buildTree(KuxColorDlgContext* c) {
  // Enter and focus loss both commit a value; K_ANY goes to do_nothing.
  constexpr char kRgb[] = "SIZE = 34x12,K_CR = kux_rgb_k_cr,KILLFOCUS_CB = kux_rgb_k_cr,K_ANY = do_nothing";
  constexpr char kHls[] = "SIZE = 34x12,K_CR = kux_hls_k_cr,KILLFOCUS_CB = kux_hls_k_cr,K_ANY = do_nothing";
  KuxElement* fields = KuxHbox(
      KuxVbox(labelled("red", field(&c->redField, kRgb, kRgbMask)), fill("2"),
              labelled("green", field(&c->greenField, kRgb, kRgbMask)), fill("2"),
              labelled("blue", field(&c->blueField, kRgb, kRgbMask)), nullptr),
      fill("8"),
      KuxVbox(labelled("hue", field(&c->hueField, kHls, kHueMask)), fill("2"),
              labelled("lum", field(&c->lumField, kHls, kUnitMask)), fill("2"),
              labelled("sat", field(&c->satField, kHls, kUnitMask)), nullptr),
      fill("5"), nullptr);
  c->preview = KuxCanvas("kux_c_repaint_cb");
  char attributes[128];
  std::snprintf(attributes, sizeof attributes,
                "RASTERSIZE=%dx%d,BORDER = NO,EXPAND = NO,MAP_CB = kux_c_map_cb", kPreviewWidth,
                kPreviewHeight);
  KuxSetAttributes(c->preview, attributes);
  KuxElement* buttons =
      KuxHbox(fill(), sized(KuxButton(kuxColorDlgLabel("ok"), "kux_hls_ok_cb"), "45"), fill("5"),
              sized(KuxButton(kuxColorDlgLabel("cancel"), "kux_hls_cancel_cb"), "45"), fill(),
              nullptr);
  KuxElement* column = KuxVbox(fields, fill(), KuxHbox(fill(), c->preview, fill(), nullptr), fill(),
                               buttons, nullptr);
  c->browser = KuxColorBrowser();
  KuxSetAttributes(c->browser, "CHANGE_CB = kux_hls_change_cb,DRAG_CB = kux_hls_drag_cb");
  KuxElement* row = KuxHbox(fill("5"), c->browser, fill("10"), column, nullptr);
  return KuxVbox(fill("5"), row, fill("5"), nullptr);
}

// The dialog, its context and its swatch canvas go with the toolkit.
void closeControls() {
  DialogState& s = dialogState;
  // The canvas is deactivated before it is killed if it is the active one.
  if (s.context && s.context->previewCanvas) {
    if (vekActiveCanvas() == s.context->previewCanvas) vekActivate(nullptr);
    vekKillCanvas(s.context->previewCanvas);
  }
  if (s.dialog) KuxDestroy(s.dialog);
  delete s.context;
  // Resetting the state clears open, so a later KuxControlsOpen registers again.
  s = DialogState{};
}

}  // namespace

const char* kuxColorDlgLabel(const char* key) {
  if (!key) return nullptr;
  const char* language = KuxGetLanguage();
  bool english = language && std::strcmp(language, "ENGLISH") == 0;
  for (const Label& l : kLabels)
    if (std::strcmp(l.key, key) == 0) return english ? l.english : l.portuguese;
  return nullptr;
}

void KuxControlsOpen() {
  DialogState& s = dialogState;
  // Only the first call per session does anything.
  if (s.open) return;
  s.open = true;
  // The browser chooses the palette and its reserved colours: it comes first.
  kuxColorBrowserOpen();
  kuxPatternMaskOpen();
  kuxPaletteGet(&s.palette, &s.paletteCount);
  VekColor* reserved;
  int count;
  kuxPaletteGetReserved(&reserved, &count);
  auto shade = [](VekColor colour) {
    Shade out;
    vekDecodeColor(colour, &out.red, &out.green, &out.blue);
    return out;
  };
  // Fewer than three reserved colours leaves both shades black.
  if (count >= 3) s.light = shade(reserved[1]), s.dark = shade(reserved[2]);
  // Cleanup runs when the toolkit closes.
  KuxAtClose(closeControls);
  KuxSetFunction("kux_hls_k_cr", KuxCallbackOf(hlsEnteredCb));
  KuxSetFunction("kux_rgb_k_cr", KuxCallbackOf(rgbEnteredCb));
  KuxSetFunction("kux_hls_drag_cb", KuxCallbackOf(browserChangeCb));
  KuxSetFunction("kux_hls_change_cb", KuxCallbackOf(browserChangeCb));
  KuxSetFunction("kux_c_repaint_cb", KuxCallbackOf(repaintPreviewCb));
  KuxSetFunction("kux_c_map_cb", KuxCallbackOf(mapPreviewCb));
  KuxSetFunction("kux_hls_ok_cb", KuxCallbackOf(okCb));
  KuxSetFunction("kux_hls_cancel_cb", KuxCallbackOf(cancelCb));
}

int KuxGetColor(int x, int y, unsigned char* red, unsigned char* green, unsigned char* blue) {
  DialogState& s = dialogState;
  // Returns 0 before KuxControlsOpen, for a null pointer, or when the context cannot be allocated.
  if (!s.open || !red || !green || !blue) return 0;
  // The dialog is built and mapped once and reused by every later call.
  if (!s.dialog) {
    s.context = new (std::nothrow) KuxColorDlgContext{};
    if (!s.context) return 0;
    KuxElement* top = buildTree(s.context);
    kuxSetControlRecord(top, kRecord, s.context);
    s.dialog = KuxDialog(top);
    KuxSetAttribute(s.dialog, "TITLE", kuxColorDlgLabel("colorsel"));
    KuxSetAttribute(s.dialog, "RESIZE", "NO");
    KuxSetAttribute(s.dialog, "MAXBOX", "NO");
    KuxMap(s.dialog);
  }
  KuxColorDlgContext* c = s.context;
  setColour(c, *red, *green, *blue);
  KuxPopup(s.dialog, x, y);
  // Only OK writes the colour back; otherwise the caller's bytes are left as they were.
  if (c->status == 1) *red = c->red, *green = c->green, *blue = c->blue;
  return c->status;
}
