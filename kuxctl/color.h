// Colour arithmetic of the colour controls: HLS conversions, the fixed
// palette (a colour cube plus reserved colours) for displays of fewer than
// 16 bits per pixel, error-diffusion dithering to it, and the dialog
// background with its light and dark shades. The state is process-wide and
// set once by the colour browser's class registration.
#pragma once

#include "vek/vek.h"

// Floats 0..1 except the hue, in degrees (any value; reduced modulo 360).
void kuxHlsToRgb(float hue, float lightness, float saturation, float* red, float* green,
                 float* blue);
void kuxRgbToHls(float red, float green, float blue, float* hue, float* lightness,
                 float* saturation);
void kuxHuePureColor(float hue, float* red, float* green, float* blue);
void kuxHlsFromPureColor(float lightness, float saturation, float pureRed, float pureGreen,
                         float pureBlue, float* red, float* green, float* blue);

// 125 selects the 125-colour cube, anything else the 216-colour one.
void kuxColorBrowserSelectPalette(int n);
// The selected palette as sent to the drawing library (cube size + 4 entries).
void kuxPaletteGet(VekColor** colours, int* count);
void kuxPaletteSetReserved(const VekColor* colours, int n);  // n above 3 taken as 3
void kuxPaletteGetReserved(VekColor** colours, int* count);
int kuxPaletteCubeSize();
// Channel value to the level value of its band in the selected cube.
int kuxPaletteLevel(int channel);

// Planes and the index image: width x height bytes, row 0 at the bottom.
void kuxColorBrowserDither(int width, int height, const unsigned char* red,
                           const unsigned char* green, const unsigned char* blue,
                           unsigned char* index);
void kuxQuantizeRgb(int width, int height, unsigned char* red, unsigned char* green,
                    unsigned char* blue);

// Background probe: reads the dialogs' background, sets the shades and the
// reserved colours, and the dithering flag from the display's depth.
void kuxColorBrowserClassInit();
void kuxColorBrowserSetShades(int backRed, int backGreen, int backBlue, int lightRed,
                              int lightGreen, int lightBlue, int darkRed, int darkGreen,
                              int darkBlue);

struct KuxShade {
  unsigned char red, green, blue;
};
struct KuxShades {
  KuxShade background, light, dark;
};
const KuxShades& kuxColorShades();
// Whether the display needs palette images (fewer than 16 bits per pixel).
bool kuxColorDithering();
void kuxColorSetDithering(bool on);

void kuxRenderSaturationBar(int width, int height, float hue, float lightness,
                            unsigned char* red, unsigned char* green, unsigned char* blue);
void kuxRenderLightnessBar(int width, int height, float hue, float saturation,
                           unsigned char* red, unsigned char* green, unsigned char* blue);
