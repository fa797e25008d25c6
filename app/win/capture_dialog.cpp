/*
 * Runs the Image Capture dialog around a capture window that capture_img_cb creates inside it. The
 * menu opens the driver's dialogs, switches drivers, or arms a one-shot frame handler; Exit and
 * the close box both disconnect and destroy the window. All the callbacks share the global
 * capture_box, which is null again after exit. Each connection follows the same order: window at
 * the origin, preview off, connect, fit the dialog to the video, preview on.
 */
#include "app/win/capture_dialog.h"

#include <cstdlib>

#include "app/app_state.h"
#include "app/capture/capture_box.h"
#include "app/capture/captured_frame.h"
#include "kux/kux.h"

namespace {

// Which driver dialog show_capture_driver_dialog shows.
enum DriverDialog { kFormatDialog = 0, kSourceDialog = 1, kDisplayDialog = 2, kCompressionDialog = 3 };

// The canvas takes the video's size and the dialog fits round it.
void fitDialogToVideo() {
  int width = 0, height = 0;
  capture_size(capture_box, &width, &height);
  KuxStoreAttributeF(capture_canvas, "RASTERSIZE", "%dx%d", width, height);
  KuxSetAttribute(capture_dialog, "RASTERSIZE", nullptr);
}

KuxElement* captureMenuBar() {
  KuxElement* devices = KuxMenu(KuxItem("Video Format...", "videoformat_cb"),
                                KuxItem("Video Source...", "videosource_cb"),
                                KuxItem("Video Display...", "videodisplay_cb"), KuxSeparator(),
                                KuxItem("Compression", "compression_cb"), KuxSeparator(), nullptr);
  // Stops at the first index without a name. Each device item stores its index as text in NAME,
  // which device_cb reads back.
  for (int i = 0; const char* name = capture_driver_name(i); ++i) {
    KuxElement* item = KuxItem(name, "device_cb");
    KuxStoreAttributeF(item, "NAME", "%d", i);
    KuxAppend(devices, item);
  }
  return KuxMenu(KuxSubmenu("Exit", KuxMenu(KuxItem("Exit", "exitcapture_cb"), nullptr)),
                 KuxSubmenu("Capture", KuxMenu(KuxItem("Capture", "capture_cb"), nullptr)),
                 KuxSubmenu("Device", devices), nullptr);
}

}  // namespace

void create_capture_dialog() {
  KuxSetHandle("maincaptureMenu", captureMenuBar());
  capture_canvas = KuxCanvas("redrawcapture_cb");
  // Initial size until a driver reports its video size.
  KuxSetAttribute(capture_canvas, "RASTERSIZE", "320x240");
  capture_dialog = KuxDialog(
      KuxVbox(KuxFill(), KuxHbox(KuxFill(), capture_canvas, KuxFill(), nullptr), KuxFill(), nullptr));
  KuxSetAttributes(capture_dialog,
                   "RESIZE=NO, MAXBOX=NO, MENU=maincaptureMenu, CLOSE_CB=closecapture_cb, "
                   "TITLE=\"Image Capture\"");
  KuxMap(capture_dialog);
}

int capture_img_cb(KuxElement*) {
  // The dialog's WID attribute is taken as the native parent window handle.
  auto* parent = reinterpret_cast<HWND>(const_cast<char*>(KuxGetAttribute(capture_dialog, "WID")));
  capture_box = create_capture_window(parent);
  // When the window cannot be made, the dialog is not shown and capture_box stays null.
  if (!capture_box) return KUX_DEFAULT;
  connect_capture_driver(capture_box, -1);
  move_capture_window(capture_box, 0, 0);
  set_capture_preview(capture_box, 0);
  connect_capture_driver(capture_box, 0);
  fitDialogToVideo();
  set_capture_preview(capture_box, 1);
  KuxPopup(capture_dialog, KUX_CENTER, KUX_CENTER);
  return KUX_DEFAULT;
}

int capture_cb(KuxElement*) {
  // The handler removes itself on its first frame, so each Capture takes one frame.
  set_frame_callback(capture_box, on_frame_captured, nullptr, 1);
  return KUX_DEFAULT;
}

int videoformat_cb(KuxElement*) {
  show_capture_driver_dialog(capture_box, kFormatDialog);
  // A new format can change the frame size, so the dialog is refitted and the window moved back to
  // the origin.
  fitDialogToVideo();
  move_capture_window(capture_box, 0, 0);
  return KUX_DEFAULT;
}

int videosource_cb(KuxElement*) {
  show_capture_driver_dialog(capture_box, kSourceDialog);
  return KUX_DEFAULT;
}

int videodisplay_cb(KuxElement*) {
  show_capture_driver_dialog(capture_box, kDisplayDialog);
  return KUX_DEFAULT;
}

int compression_cb(KuxElement*) {
  show_capture_driver_dialog(capture_box, kCompressionDialog);
  return KUX_DEFAULT;
}

int device_cb(KuxElement* self) {
  const char* name = KuxGetAttribute(self, "NAME");
  // A missing NAME gives driver 0, and strtol turns non-numeric text into 0 as well.
  const int i = name ? int(std::strtol(name, nullptr, 10)) : 0;
  disconnect_capture_driver(capture_box);
  move_capture_window(capture_box, 0, 0);
  set_capture_preview(capture_box, 0);
  connect_capture_driver(capture_box, i);
  fitDialogToVideo();
  set_capture_preview(capture_box, 1);
  return KUX_DEFAULT;
}

int exitcapture_cb(KuxElement*) {
  disconnect_capture_driver(capture_box);
  destroy_capture_window(capture_box);
  // capture_img_cb makes a new window the next time.
  capture_box = nullptr;
  return KUX_CLOSE;
}

void on_frame_captured(CaptureBox*, DibRecord* record, void*) {
  // Unregistering first keeps the handler from running for later frames.
  set_frame_callback(capture_box, nullptr, nullptr, 0);
  // A null record is reported as a bad size; otherwise make_frame_current returns problem text, or
  // null on success.
  const char* problem = record ? make_frame_current(*record) : dib_problem_text(DibProblem::kBadSize);
  if (problem) capture_error_box(problem);
}

// closecapture_cb maps to exitcapture_cb, so the close box runs the same teardown as Exit. The
// static array keeps the span valid.
std::span<const CallbackRow> capture_callbacks() {
  static const CallbackRow kRows[] = {
      {"capture_img_cb", KuxCallbackOf(capture_img_cb)},
      {"exitcapture_cb", KuxCallbackOf(exitcapture_cb)},
      {"capture_cb", KuxCallbackOf(capture_cb)},
      {"videoformat_cb", KuxCallbackOf(videoformat_cb)},
      {"videosource_cb", KuxCallbackOf(videosource_cb)},
      {"videodisplay_cb", KuxCallbackOf(videodisplay_cb)},
      {"compression_cb", KuxCallbackOf(compression_cb)},
      {"device_cb", KuxCallbackOf(device_cb)},
      {"closecapture_cb", KuxCallbackOf(exitcapture_cb)},
  };
  return kRows;
}
