// The PNG driver object and the exchange of ancillary chunks with its
// attribute table.
#ifndef ZM_FORMATS_PNG_ATTRIB_H
#define ZM_FORMATS_PNG_ATTRIB_H

#include <string>
#include <vector>

#include <png.h>

#include "zm/zm_format.h"

struct zmFormatPNG : zmFormat {
    png_structp png = nullptr;  // read or write structure
    png_infop info = nullptr;
    zmBinFile* handle = nullptr;
    int passes = 1;          // 7 for an interlaced image
    int grayScaleDepth = 0;  // 2 or 4: grey of that many bits, scaled on reading
    int bitDepth = 0;
    int colorType = 0;       // of the image being written
    size_t rowBytes = 0;     // of a row of the interlaced image being read
    int infoRead = 0;        // ReadImageInfo ran once already
    // Whole image of an interlaced read (the passes merge into it).
    unsigned char* interlaceBuffer = nullptr;
    // Chunk data handed to libpng while writing the header: it copies them,
    // but they must outlive a jump out of the write.
    std::vector<std::string> pcalParams;
    std::vector<char*> pcalPointers;
    std::vector<png_text> texts;

    using zmFormat::zmFormat;
};

// Sets the attributes of the chunks read with the header.
void zmPngReadAttributes(zmFormatPNG* p);

// Hands libpng the chunks of the attributes, before png_write_info. Runs
// under the write's jump buffer.
void zmPngWriteAttributes(zmFormatPNG* p);

// 1 when text is a floating-point number as PNG writes them in pCAL and
// sCAL: sign, digits with at most one point, an optional exponent.
int zmPngIsFloatText(const char* text);

#endif
