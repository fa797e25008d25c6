// The "Laplacian of Gaussian" dialog: the edge threshold set on a valuator
// spanning the picture's Laplacian, typed, or found by the automatic search,
// with a preview of the processing picture whose edge pixels are white. The
// preview is one DrawDibDraw of a 24-bit bottom-up bitmap onto the canvas's
// window.
#include <windows.h>
#include <vfw.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "app/app_state.h"
#include "app/threshold_text.h"
#include "app/win/dialogs.h"
#include "field/edge_stage.h"
#include "field/line_finder.h"
#include "kuxctl/valuator.h"

namespace {

static_assert(kPictureWidth == kProcessingWidth && kPictureHeight == kProcessingHeight);

BITMAPINFOHEADER preview_header;
HDRAWDIB drawdib_handle;
// The canvas's device context, taken at the first repaint after the dialog
// opened and kept until "Ok" or "Cancela".
HDC log_dc;
int log_dc_held;
uint32_t log_image[kPixelCount];
// Blue, green, red per pixel, as 24-bit device-independent bitmaps hold them,
// so that the preview shows the picture's own colours.
uint8_t log_preview[kPictureBytes];

// Null while the canvas is not mapped.
HWND canvas_window() {
  return reinterpret_cast<HWND>(const_cast<char*>(KuxGetAttribute(log_canvas, "WID")));
}

void draw_preview() {
  make_log_preview(processing_image, log_image, log_preview, working_threshold);
  for (int i = 0; i < kPictureBytes; i += 3) std::swap(log_preview[i], log_preview[i + 2]);
  // Without a context (closed dialog, failed DrawDibOpen) nothing is drawn.
  if (!log_dc_held || !drawdib_handle) return;
  DrawDibDraw(drawdib_handle, log_dc, 0, 0, kPictureWidth, kPictureHeight, &preview_header,
              log_preview, 0, 0, kPictureWidth, kPictureHeight, 0);
}

void release_log_dc() {
  if (log_dc_held) ReleaseDC(canvas_window(), log_dc);
  log_dc = nullptr;
  log_dc_held = 0;
}

KuxElement* sized(KuxElement* e, const char* size) {
  KuxStoreAttribute(e, "SIZE", size);
  return e;
}

KuxElement* centred_vertically(KuxElement* e) { return KuxVbox(KuxFill(), e, KuxFill(), nullptr); }

}  // namespace

void create_log_dialog() {
  preview_header = BITMAPINFOHEADER{};
  preview_header.biSize = sizeof preview_header;
  preview_header.biWidth = kPictureWidth;
  preview_header.biHeight = kPictureHeight;  // positive: bottom row first
  preview_header.biPlanes = 1;
  preview_header.biBitCount = 24;
  preview_header.biCompression = BI_RGB;
  if (!drawdib_handle) drawdib_handle = DrawDibOpen();

  log_canvas = KuxCanvas("redrawlaplac_cb");
  KuxStoreAttribute(log_canvas, "RASTERSIZE", "320x240");
  KuxStoreAttribute(log_canvas, "BGCOLOR", "0 0 255");
  KuxStoreAttribute(log_canvas, "BORDER", "NO");
  log_valuator = KuxVal("HORIZONTAL");
  KuxStoreAttribute(log_valuator, "EXPAND", "YES");
  KuxStoreAttribute(log_valuator, "MOUSEMOVE_CB", "laplacmove_cb");
  log_min_label = KuxLabel("MIN");
  log_max_label = KuxLabel("MAX");
  log_value_text = sized(KuxText("VALOR"), "25");
  KuxElement* find = KuxButton("Find", "find_valor_cb");
  KuxElement* ok_value = KuxButton("Ok", "ok_valor_cb");
  KuxElement* ok = sized(KuxButton("Ok", "ok_laplac_param_cb"), "40");
  KuxElement* cancel = sized(KuxButton("Cancela", "cancela_laplac_param_cb"), "40");

  KuxElement* frame = KuxFrame(KuxVbox(
      KuxHbox(KuxFill(), KuxLabel("Threshold"), KuxFill(), nullptr), log_canvas,
      KuxHbox(KuxFill(), centred_vertically(log_min_label), log_valuator,
              centred_vertically(log_max_label), KuxFill(), nullptr),
      KuxHbox(KuxFill(), find, centred_vertically(log_value_text), ok_value, KuxFill(), nullptr),
      nullptr));
  log_dialog = KuxDialog(KuxVbox(KuxHbox(frame, nullptr),
                                 KuxHbox(KuxFill(), ok, cancel, KuxFill(), nullptr), nullptr));
  KuxSetAttributes(log_dialog, "MAXBOX=NO, RESIZE=NO, BUTTON_CB=buttonlaplac_cb, CLOSE_CB=closelaplac_cb, "
                               "TITLE=\"Laplacian of Gaussian\"");
  KuxMap(log_dialog);
}

int laplacparam_cb(KuxElement*) {
  if (!image_loaded) return KUX_DEFAULT;
  working_threshold = detection_parameters.log_threshold;
  smooth_binomial_3x3(green_channel(processing_image), log_image);
  float least = 0, greatest = 0;
  log_response_range(log_image, &least, &greatest);
  const int low = shown_range_low(least);
  const int high = shown_range_high(greatest);
  KuxStoreAttributeF(log_valuator, "MIN", "%d", low);
  KuxStoreAttributeF(log_min_label, "TITLE", "%d", low);
  KuxStoreAttributeF(log_valuator, "MAX", "%d", high);
  KuxStoreAttributeF(log_max_label, "TITLE", "%d", high);
  const int shown = detection_parameters.log_threshold / kThresholdScale;
  KuxStoreAttributeF(log_valuator, "VALUE", "%d", shown);
  KuxStoreAttributeF(log_value_text, "VALUE", "%d", shown);
  KuxPopup(log_dialog, KUX_CENTER, KUX_CENTER);
  return KUX_DEFAULT;
}

int redrawlaplac_cb(KuxElement*, double, double) {
  // GetDC of no window would give the whole screen's context.
  if (!log_dc_held && canvas_window()) {
    log_dc = GetDC(canvas_window());
    log_dc_held = log_dc != nullptr;
  }
  draw_preview();
  return KUX_DEFAULT;
}

int laplacmove_cb(KuxElement*, double value) {
  // The valuator stays within the picture's range; the clamp only keeps a
  // stray value from overflowing the conversions.
  const double bounded = std::isnan(value) ? 0.0
                         : std::clamp(value, double(kShownThresholdMin), double(kShownThresholdMax));
  const int shown = static_cast<int>(bounded);
  KuxStoreAttributeF(log_value_text, "VALUE", "%d", shown);
  working_threshold = scaled_threshold(shown);
  draw_preview();
  return KUX_DEFAULT;
}

int ok_valor_cb(KuxElement*) {
  const int shown = shown_threshold_from_text(KuxGetAttribute(log_value_text, "VALUE"));
  // The valuator shows the number the threshold is made from.
  KuxStoreAttributeF(log_valuator, "VALUE", "%d", shown);
  working_threshold = scaled_threshold(shown);
  draw_preview();
  return KUX_DEFAULT;
}

int find_valor_cb(KuxElement*) {
  const int found = auto_log_threshold(green_channel(processing_image), detection_parameters.dx,
                                       detection_parameters.dy, detection_parameters.factor);
  working_threshold = scaled_threshold(found);
  KuxStoreAttributeF(log_value_text, "VALUE", "%i", found);
  KuxStoreAttributeF(log_valuator, "VALUE", "%i", found);
  draw_preview();
  return KUX_DEFAULT;
}

int ok_laplac_param_cb(KuxElement*) {
  detection_parameters.log_threshold = working_threshold;
  release_log_dc();
  return KUX_CLOSE;
}

int cancela_laplac_param_cb(KuxElement*) {
  release_log_dc();
  return KUX_CLOSE;
}
