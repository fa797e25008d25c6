// A captured frame made the application's picture, as Load Image makes a
// file's: display and processing pictures, sizes, default file names
// ("ImageCaptured.cen", ...), title, points emptied, the view redrawn.
#pragma once

#include "app/capture/dib_record.h"

// The name a captured picture goes by.
constexpr const char* kCapturedImageName = "ImageCaptured";

// Makes the frame the current picture at the frame's own size. On failure
// nothing changes and the reason is returned (a text for the "Error" box);
// null on success.
const char* make_frame_current(const DibRecord& record);
