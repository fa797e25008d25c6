// The "Image Capture" dialog and its callbacks.
#pragma once

#include <span>

#include "app/callbacks.h"

struct CaptureState;
struct DibRecord;

// Builds the capture menu bar (one item per capture driver) and the
// "Image Capture" dialog, and maps it (hidden).
void create_capture_dialog();
// Callback rows of the capture dialog, in the order of the callback table.
std::span<const CallbackRow> capture_callbacks();

int capture_img_cb(KuxElement* self);
int capture_cb(KuxElement* self);
int videoformat_cb(KuxElement* self);
int videosource_cb(KuxElement* self);
int videodisplay_cb(KuxElement* self);
int compression_cb(KuxElement* self);
int device_cb(KuxElement* self);
int exitcapture_cb(KuxElement* self);  // also the dialog's close box

// The one-shot frame handler "Capture" installs: the frame becomes the picture.
void on_frame_captured(CaptureState** box, DibRecord* record, void* data);
