// The CGM driver's canvas, private to the driver: one open metafile per
// canvas, written through the writer's element functions.
#pragma once

#include <string>

#include "vek/cgm/cgm_play.h"
#include "vek/cgm/cgm_writer.h"
#include "vek/vek_driver.h"

struct VekCgmCanvas {
    VekCanvasRecord* canvas = nullptr;
    std::string fileName;
    int writerMode = kCgmBinary;
    CgmWriter* writer = nullptr;  // owned
    int vdcIntegerPrecision = 16;
    int drawnBoxEmpty = 1;
    long extentPosition = 0;
    int sizeGiven = 0;
    int nextPatternIndex = 1;
    float clipBox[4] = {};  // xmin, xmax, ymin, ymax
    int clipBoxEmpty = 1;
    float drawnBox[4] = {};
};

// The canvas the library activated last, or null.
VekCgmCanvas* vekCgmActive();
void vekCgmInitTable(VekCanvasRecord* record);
void vekCgmFlush();
void vekCgmUpdateBox(float x, float y);
void vekCgmUpdateClipBox(float xmin, float ymin, float xmax, float ymax);
// The metafile codes of Vek values, as the setter slots write them.
int vekCgmMarkerType(int vekType);
int vekCgmInteriorStyle(int vekStyle);
int cgmRegisterCallback(int kind, VekCallback function);
void vekCgmKillCanvas(void* driverCanvas);
int vekCgmActivate(void* driverCanvas);
void vekCgmDeactivate();
