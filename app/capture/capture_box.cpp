/*
 * Drives the application's capture windows through the WM_CAP_* messages. Each CaptureBox is a
 * heap word pointing to a CaptureState, and the state points back through owner_box. The state is
 * also stored as a property of its window, so capture_frame_callback, which only receives the
 * HWND, can find it. The expected order is create_capture_window, connect_capture_driver (which
 * reads the video format), then set_frame_callback. After that, frames arrive in
 * capture_frame_callback, are decompressed when asked for, wrapped as a DibRecord, handed to the
 * handler and freed. destroy_capture_window undoes it all.
 */
#include "app/capture/capture_box.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "app/capture/capture_layer.h"

CaptureBox* capture_box = nullptr;
char capture_drivers[kCaptureDriverSlots][kCaptureDriverTextSize];
// 0 means either not listed yet or no driver found; the callers list again whenever it is 0.
int capture_driver_count = 0;
// Child-window id of the next capture window; it advances only when a window was actually created.
int next_capture_window_id = 0;

namespace {

constexpr const char* kStateProperty = "mmVideoCaptureDriver";
// Milliseconds between preview frames, about 30 frames a second.
constexpr WPARAM kPreviewRateMs = 33;
// A decompressed frame larger than this is not attempted.
constexpr uint64_t kMaxDecompressedBytes = uint64_t(1) << 30;

// Sends a capture message while the window exists; 0 otherwise.
LRESULT send(const CaptureState* state, UINT message, WPARAM wp = 0, LPARAM lp = 0) {
  if (!state || !IsWindow(state->capture_window)) return 0;
  return SendMessageA(state->capture_window, message, wp, lp);
}

// When the window is gone or the driver does not answer, the zeroed struct comes back, so every
// capability reads as absent.
CAPDRIVERCAPS driverCaps(const CaptureState* state) {
  CAPDRIVERCAPS caps{};
  send(state, WM_CAP_DRIVER_GET_CAPS, sizeof caps, reinterpret_cast<LPARAM>(&caps));
  return caps;
}

// Nulling the handle makes a second call a no-op, which read_video_format and
// destroy_capture_window rely on.
void endDecompression(CaptureState* state) {
  if (!state->decompressor) return;
  ICDecompressEnd(state->decompressor);
  ICClose(state->decompressor);
  state->decompressor = nullptr;
}

// The three buffers come from realloc and may still be null; the state and then the box itself are
// deleted last.
void releaseState(CaptureBox* box) {
  CaptureState* state = *box;
  std::free(state->input_format);
  std::free(state->output_format);
  std::free(state->output_buffer);
  delete state;
  delete box;
}

// The decompressed layout of a compressed input: uncompressed, 8 bits when
// the input has 8 or fewer, else 24.
void prepareDecompression(CaptureState* state) {
  const BITMAPINFOHEADER& in = state->input_format->bmiHeader;
  // The output format starts as a full copy of the input, colour table included, sized by
  // input_format_size; on failure the previous output format and decompressor are kept.
  void* format = std::realloc(state->output_format, state->input_format_size);
  if (!format) return;
  state->output_format = static_cast<BITMAPINFO*>(format);
  std::memcpy(state->output_format, state->input_format, state->input_format_size);
  BITMAPINFOHEADER& out = state->output_format->bmiHeader;
  out.biCompression = BI_RGB;
  out.biBitCount = in.biBitCount <= 8 ? 8 : 24;
  const uint64_t rows = uint64_t(std::abs(int64_t(in.biHeight)));
  // Rows are padded to 4 bytes: for a width of 640 at 24 bits, (24 × 640 + 31) / 32 × 4 = 1920
  // bytes, and 480 rows make 921600. A negative width counts as 0; a negative (top-down) height
  // counts by its size.
  const uint64_t bytes = (uint64_t(out.biBitCount) * uint64_t(std::max<LONG>(in.biWidth, 0)) + 31) / 32 * 4 * rows;
  // The old decompressor is ended before the size check, so any early return below leaves none,
  // and frames then pass through undecoded.
  endDecompression(state);
  if (bytes == 0 || bytes > kMaxDecompressedBytes) return;
  void* buffer = std::realloc(state->output_buffer, bytes);
  if (!buffer) return;
  state->output_buffer = static_cast<unsigned char*>(buffer);
  state->output_buffer_size = size_t(bytes);
  // A run-length frame sets only the pixels it names (an end of line or a
  // jump leaves the rest): the first one starts from a cleared picture, and
  // later ones keep the pixels before them.
  std::memset(state->output_buffer, 0, state->output_buffer_size);
  out.biSizeImage = DWORD(bytes);
  // When no installed codec decodes this input into this output, decompressor stays null and
  // capture_frame_callback delivers raw frames.
  state->decompressor = ICLocate(ICTYPE_VIDEO, 0, &state->input_format->bmiHeader, &out, ICMODE_DECOMPRESS);
  if (state->decompressor) ICDecompressBegin(state->decompressor, state->input_format, state->output_format);
}

}  // namespace

void capture_error_box(const char* text) {
  char system[512] = "";
  // With no text, the message comes from GetLastError, so it must be called straight after the
  // failing call.
  if (!text) {
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0,
                   system, sizeof system, nullptr);
    text = system;
  }
  MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONERROR);
}

void list_capture_drivers() {
  capture_driver_count = 0;
  for (int i = 0; i < kCaptureDriverSlots; ++i) {
    char name[kCaptureDescriptionSize] = "", version[kCaptureDescriptionSize] = "";
    // Listing stops at the first index without a description, so the count covers only a gapless
    // run of drivers from 0.
    if (!capture_driver_description(WORD(i), name, sizeof name, version, sizeof version)) break;
    // Two full texts do not fit a slot: the end is cut.
    std::snprintf(capture_drivers[i], kCaptureDriverTextSize, "%s, %s", name, version);
    capture_driver_count = i + 1;
  }
}

// Lists lazily; the error box appears only when no driver exists at all, while an index past the
// list just yields null.
const char* capture_driver_name(int i) {
  if (capture_driver_count == 0) {
    list_capture_drivers();
    if (capture_driver_count == 0) {
      capture_error_box("No Capture Driver Found.");
      return nullptr;
    }
  }
  return i >= 0 && i < capture_driver_count ? capture_drivers[i] : nullptr;
}

CaptureBox* create_capture_window(HWND parent) {
  // The box is allocated before the driver check so that every failure path can free both box and
  // state with releaseState.
  auto* box = new CaptureBox(new CaptureState{});
  (*box)->owner_box = box;
  if (capture_driver_count == 0) list_capture_drivers();
  if (capture_driver_count == 0) {
    capture_error_box("No Capture Driver Found.");
    releaseState(box);
    return nullptr;
  }
  HWND window = capture_create_window("Video Capture Window", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                                      next_capture_window_id);
  if (!window) {
    capture_error_box(nullptr);
    releaseState(box);
    return nullptr;
  }
  CaptureState* state = *box;
  state->capture_window = window;
  ++next_capture_window_id;
  send(state, WM_CAP_SET_CALLBACK_ERRORA, 0, reinterpret_cast<LPARAM>(capture_error_callback));
  // Attaching the state here lets capture_frame_callback find it; the window starts at zero size
  // until move_capture_window sizes it.
  SetPropA(window, kStateProperty, state);
  send(state, WM_CAP_SET_PREVIEWRATE, kPreviewRateMs);
  return box;
}

void connect_capture_driver(CaptureBox* box, int i) {
  CaptureState* state = *box;
  bool connected = false;
  // -1 tries each listed driver in order and stops at the first that accepts; with an empty list
  // nothing is tried and the connect fails.
  if (i == -1) {
    for (int d = 0; d < capture_driver_count && !connected; ++d)
      connected = send(state, WM_CAP_DRIVER_CONNECT, WPARAM(d));
  } else {
    connected = send(state, WM_CAP_DRIVER_CONNECT, WPARAM(i));
  }
  if (!connected) {
    capture_error_box("Capture Driver Connect Failed.");
    state->connected = 0;
    return;
  }
  state->connected = 1;
  read_video_format(state);
}

void read_video_format(CaptureState* state) {
  // A first call with no buffer returns the format's size; the buffer grows only when that size is
  // larger and never shrinks, and input_format_size records the current format's length. A size
  // smaller than a header leaves the old format in place.
  const size_t size = size_t(send(state, WM_CAP_GET_VIDEOFORMAT));
  if (size < sizeof(BITMAPINFOHEADER)) return;
  if (size > state->input_format_size) {
    void* grown = std::realloc(state->input_format, size);
    if (!grown) return;
    state->input_format = static_cast<BITMAPINFO*>(grown);
  }
  state->input_format_size = size;
  send(state, WM_CAP_GET_VIDEOFORMAT, size, reinterpret_cast<LPARAM>(state->input_format));
  const BITMAPINFOHEADER& in = state->input_format->bmiHeader;
  state->video_width = int(in.biWidth);
  // The height is taken as a size and clamped: the magnitude of the most negative 32-bit height
  // does not fit an int.
  state->video_height = int(std::min<int64_t>(std::abs(int64_t(in.biHeight)), INT32_MAX));
  // Bit-field pixels are not compressed: only a real compression is decoded.
  if (state->decompress && in.biCompression != BI_RGB && in.biCompression != BI_BITFIELDS)
    prepareDecompression(state);
  else
    endDecompression(state);
}

// A null handler removes the callback and clears the handler fields.
void set_frame_callback(CaptureBox* box, CaptureFrameHandler handler, void* data, int decompress) {
  CaptureState* state = *box;
  if (!handler) {
    send(state, WM_CAP_SET_CALLBACK_FRAME, 0, 0);
    state->frame_handler = nullptr;
    state->handler_data = nullptr;
    state->decompress = 0;
    return;
  }
  send(state, WM_CAP_SET_CALLBACK_FRAME, 0, reinterpret_cast<LPARAM>(capture_frame_callback));
  state->frame_handler = handler;
  state->handler_data = data;
  // decompress is stored before read_video_format runs, because that function decides from it
  // whether to set up decompression; an existing decompressor is kept as it is.
  state->decompress = decompress;
  if (decompress && !state->decompressor) read_video_format(state);
}

// Always answers TRUE. A frame is dropped when the window has no state, no handler, no format or
// no header.
LRESULT CALLBACK capture_frame_callback(HWND window, LPVIDEOHDR header) {
  auto* state = static_cast<CaptureState*>(GetPropA(window, kStateProperty));
  if (!state || !state->frame_handler || !state->input_format || !header) return TRUE;
  const auto* info = reinterpret_cast<const uint8_t*>(state->input_format);
  size_t infoBytes = state->input_format_size;
  const uint8_t* bits = header->lpData;
  size_t bitsBytes = header->dwBytesUsed;
  bool undecodable = false;
  if (state->decompress && state->decompressor) {
    // The decoder reads no more than the frame holds.
    BITMAPINFOHEADER in = state->input_format->bmiHeader;
    // A copy of the header carries the frame's used bytes, so the real input format stays
    // untouched.
    in.biSizeImage = header->dwBytesUsed;
    if (ICDecompress(state->decompressor, 0, &in, header->lpData, &state->output_format->bmiHeader,
                     state->output_buffer) == ICERR_OK) {
      // infoBytes stays input_format_size, which is also the output format's length, because
      // prepareDecompression copied it at that size.
      info = reinterpret_cast<const uint8_t*>(state->output_format);
      bits = state->output_buffer;
      bitsBytes = state->output_buffer_size;
    } else {
      // A failed decode still reaches the handler, with the raw bytes and the record marked
      // undecodable.
      undecodable = true;
    }
  }
  // The handler may receive a null record when the conversion fails. The record is freed as soon
  // as the handler returns, so a handler must copy anything it keeps.
  DibRecord* record = dib_from_bitmapinfo(info, infoBytes, bits, bitsBytes);
  if (record) record->undecodable = undecodable;
  state->frame_handler(state->owner_box, record, state->handler_data);
  dib_free(record);
  return TRUE;
}

LRESULT CALLBACK capture_error_callback(HWND, int error_id, LPCSTR text) {
  // An error id of 0 with no text is not shown.
  if (error_id != 0 && text) capture_error_box(text);
  return TRUE;
}

void set_capture_preview(CaptureBox* box, int on) {
  CaptureState* state = *box;
  // Overlay is used when the driver offers it, otherwise preview; any non-zero on becomes 1.
  send(state, driverCaps(state).fHasOverlay ? WM_CAP_SET_OVERLAY : WM_CAP_SET_PREVIEW, on != 0);
}

void show_capture_driver_dialog(CaptureBox* box, int which) {
  CaptureState* state = *box;
  const CAPDRIVERCAPS caps = driverCaps(state);
  struct Dialog {
    UINT message;
    BOOL CAPDRIVERCAPS::*available;  // null: always
    bool rereads;
  };
  // Indexed by which. The compression dialog has no capability flag and is always offered. Only
  // the format and source dialogs re-read the format when confirmed, because they can change the
  // frame size.
  static const Dialog kDialogs[] = {
      {WM_CAP_DLG_VIDEOFORMAT, &CAPDRIVERCAPS::fHasDlgVideoFormat, true},
      {WM_CAP_DLG_VIDEOSOURCE, &CAPDRIVERCAPS::fHasDlgVideoSource, true},
      {WM_CAP_DLG_VIDEODISPLAY, &CAPDRIVERCAPS::fHasDlgVideoDisplay, false},
      {WM_CAP_DLG_VIDEOCOMPRESSION, nullptr, false},
  };
  if (which < 0 || which >= int(std::size(kDialogs))) return;
  const Dialog& d = kDialogs[which];
  if (d.available && !(caps.*d.available)) return;
  if (send(state, d.message) && d.rereads) read_video_format(state);
}

void move_capture_window(CaptureBox* box, int x, int y) {
  CaptureState* state = *box;
  if (IsWindow(state->capture_window))
    MoveWindow(state->capture_window, x, y, state->video_width, state->video_height, FALSE);
}

// Both sizes are 0 until a format has been read, since the state starts zeroed.
void capture_size(CaptureBox* box, int* width, int* height) {
  *width = (*box)->video_width;
  *height = (*box)->video_height;
}

void disconnect_capture_driver(CaptureBox* box) {
  send(*box, WM_CAP_DRIVER_DISCONNECT);
  (*box)->connected = 0;
}

// Both callbacks are removed first so that no frame or error reaches the state during teardown;
// the box is freed at the end and must not be used afterwards.
void destroy_capture_window(CaptureBox* box) {
  CaptureState* state = *box;
  send(state, WM_CAP_SET_CALLBACK_FRAME, 0, 0);
  send(state, WM_CAP_SET_CALLBACK_ERRORA, 0, 0);
  disconnect_capture_driver(box);
  endDecompression(state);
  if (IsWindow(state->capture_window)) RemovePropA(state->capture_window, kStateProperty);
  releaseState(box);
}
