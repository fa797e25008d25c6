// The capture services the application's capture code calls, in place of
// Video for Windows capture, which Wine lacks: the driver list and a capture
// window (a child window answering the WM_CAP_* messages of <vfw.h>, with
// frames and errors delivered through its callbacks on the message loop at
// the preview rate). Winelib code.
#pragma once

#include <windows.h>
#include <vfw.h>

// Name and version of capture driver `index`; FALSE past the last driver.
// The list is read again at index 0: test-pattern drivers first (when the
// environment asks for them), then the V4L2 cameras; at most 10.
BOOL capture_driver_description(WORD index, LPSTR name, INT name_length, LPSTR version,
                                INT version_length);
// A capture window, as capCreateCaptureWindowA makes one.
HWND capture_create_window(LPCSTR title, DWORD style, INT x, INT y, INT width, INT height,
                           HWND parent, INT id);
