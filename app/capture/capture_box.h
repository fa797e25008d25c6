// The application's capture windows: one record per window, the driver
// list, and the operations the "Image Capture" dialog uses. Winelib code.
#pragma once

#include <windows.h>
#include <vfw.h>

#include "app/capture/dib_record.h"

struct CaptureState;
// A heap word holding a capture window's record; the record points back.
using CaptureBox = CaptureState*;
typedef void (*CaptureFrameHandler)(CaptureBox* box, DibRecord* record, void* data);

struct CaptureState {
  CaptureBox* owner_box;
  HWND capture_window;
  int video_width;
  int video_height;  // rows, whatever the frames' row order
  BITMAPINFO* input_format;
  CaptureFrameHandler frame_handler;
  void* handler_data;
  int connected;
  int decompress;
  HIC decompressor;
  BITMAPINFO* output_format;
  unsigned char* output_buffer;
  size_t input_format_size;
  size_t output_buffer_size;
};

// The driver list: 10 slots of 160 characters, "<name>, <version>".
constexpr int kCaptureDriverSlots = 10;
constexpr int kCaptureDriverTextSize = 160;
// Each of a driver's two texts is read into this many characters.
constexpr int kCaptureDescriptionSize = 80;

extern CaptureBox* capture_box;
extern char capture_drivers[kCaptureDriverSlots][kCaptureDriverTextSize];
extern int capture_driver_count;
extern int next_capture_window_id;

void list_capture_drivers();
// The text of slot i, or null (past the list; no driver: the message too).
const char* capture_driver_name(int i);
// "Error" box with the error icon and no owner; null text: the system's
// text for the last error.
void capture_error_box(const char* text);

CaptureBox* create_capture_window(HWND parent);
void connect_capture_driver(CaptureBox* box, int i);  // -1: the first that accepts
void disconnect_capture_driver(CaptureBox* box);
void destroy_capture_window(CaptureBox* box);
void move_capture_window(CaptureBox* box, int x, int y);
void capture_size(CaptureBox* box, int* width, int* height);
void set_capture_preview(CaptureBox* box, int on);
// 0 format, 1 source, 2 display, 3 compression.
void show_capture_driver_dialog(CaptureBox* box, int which);
void set_frame_callback(CaptureBox* box, CaptureFrameHandler handler, void* data, int decompress);
void read_video_format(CaptureState* state);

LRESULT CALLBACK capture_error_callback(HWND window, int error_id, LPCSTR text);
LRESULT CALLBACK capture_frame_callback(HWND window, LPVIDEOHDR header);
