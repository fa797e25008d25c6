// The pixel format a glcanvas asks for.
#include "kux/win/kuxw_pixelformat.h"

#include <cstdlib>
#include <cstring>

namespace {

// NULL counts as no match, so an unset attribute never turns a flag on.
bool is(const char* value, const char* expected) { return value && strcmp(value, expected) == 0; }

// The attribute's integer value when above 0, else the fallback. Sizes are
// bit counts: the descriptor keeps a byte of each.
unsigned char size(const KuxwAttributeReader& attribute, const char* name, unsigned char fallback = 0) {
  const char* text = attribute(name);
  // atoi reads 0 for text that is not a number, so "abc", "0" and "-4" all give the fallback,
  // while "300" is held to 255.
  int n = text ? atoi(text) : 0;
  if (n <= 0) return fallback;
  return static_cast<unsigned char>(n > 255 ? 255 : n);
}

}  // namespace

KuxwPixelFormat kuxwPixelFormat(const KuxwAttributeReader& attribute) {
  KuxwPixelFormat f{};
  f.flags = KUXW_PFD_DRAW_TO_WINDOW | KUXW_PFD_SUPPORT_OPENGL;
  if (is(attribute("BUFFER"), "DOUBLE")) f.flags |= KUXW_PFD_DOUBLEBUFFER;
  if (is(attribute("STEREO"), "YES")) f.flags |= KUXW_PFD_STEREO;
  if (is(attribute("COLOR"), "INDEX")) {
    f.pixelType = KUXW_PFD_TYPE_COLORINDEX;
    f.colorBits = size(attribute, "BUFFER_SIZE", 8);
  } else {
    f.pixelType = KUXW_PFD_TYPE_RGBA;
    // In RGBA mode colorBits stays 24 whatever the channel sizes are.
    f.colorBits = 24;
  }
  f.redBits = size(attribute, "RED_SIZE");
  f.greenBits = size(attribute, "GREEN_SIZE");
  f.blueBits = size(attribute, "BLUE_SIZE");
  f.alphaBits = size(attribute, "ALPHA_SIZE");
  // Channels are packed red first. With 8 bits each, green shifts by 8, blue by 16 and alpha by
  // 24, and red's shift stays 0.
  f.greenShift = f.redBits;
  f.blueShift = static_cast<unsigned char>(f.redBits + f.greenBits);
  f.alphaShift = static_cast<unsigned char>(f.redBits + f.greenBits + f.blueBits);
  f.depthBits = size(attribute, "DEPTH_SIZE", 16);
  f.stencilBits = size(attribute, "STENCIL_SIZE");
  f.accumRedBits = size(attribute, "ACCUM_RED_SIZE");
  f.accumGreenBits = size(attribute, "ACCUM_GREEN_SIZE");
  f.accumBlueBits = size(attribute, "ACCUM_BLUE_SIZE");
  f.accumAlphaBits = size(attribute, "ACCUM_ALPHA_SIZE");
  // The accumulation total is the sum of its four parts; 16 bits each gives 64.
  f.accumBits = static_cast<unsigned char>(f.accumRedBits + f.accumGreenBits + f.accumBlueBits + f.accumAlphaBits);
  return f;
}

int kuxwPaletteSize(int colorBits) {
  // Zero or negative bits give one entry. 4 bits give 1 << 4 = 16, and 8 or more give 256.
  if (colorBits <= 0) return 1;
  return colorBits >= 8 ? 256 : 1 << colorBits;
}
