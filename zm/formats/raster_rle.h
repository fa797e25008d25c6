// Run-length coding of the TGA, PCX, SGI and RAS drivers; the decoders read
// from a buffered byte source.
//
// Decoders never write past the count they are given and report a read
// error or damaged coding by returning false. Encoders return the bytes (or
// values) they wrote; each gives the room its output can need.
#ifndef ZM_FORMATS_RASTER_RLE_H
#define ZM_FORMATS_RASTER_RLE_H

#include <cstddef>
#include <cstdint>

#include "zm/formats/binfile_driver.h"

// TGA: packets of up to 128 pixels of pixelSize bytes; a header with bit 7
// set repeats one pixel, else (header + 1) pixels follow. A packet that runs
// past the end of the line is cut there; the rest of it is read and dropped.
bool zmTgaRleDecodeLine(zmByteSource* source, unsigned char* destination, int pixelCount, int pixelSize);
constexpr int64_t zmTgaRleEncodedMax(int64_t pixelCount, int pixelSize)
{
    return pixelCount * pixelSize + (pixelCount + 127) / 128 + pixelCount;
}
int64_t zmTgaRleEncodeLine(unsigned char* destination, const unsigned char* line, int pixelCount, int pixelSize);

// PCX: a byte with its two top bits set is a count (low 6 bits) for the
// next byte; any other byte is itself. A run is cut at the end of the line.
bool zmPcxRleDecodeLine(zmByteSource* source, unsigned char* destination, int64_t count);
constexpr int64_t zmPcxRleEncodedMax(int64_t count) { return 2 * count; }
int64_t zmPcxRleEncodeLine(unsigned char* destination, const unsigned char* line, int64_t count);

// RAS: 0x80 escapes: 0x80 0 is one 0x80, 0x80 c v is c + 1 copies of v. A
// run longer than the rest of the line continues on the next line (writers
// code the image as one stream), so the decoder keeps the rest.
struct zmRasRleState {
    int64_t remaining = 0;
    unsigned char value = 0;
};
bool zmRasRleDecodeLine(zmByteSource* source, unsigned char* destination, int64_t count, zmRasRleState* state);
constexpr int64_t zmRasRleEncodedMax(int64_t count) { return 2 * count; }
int64_t zmRasRleEncodeLine(unsigned char* destination, const unsigned char* line, int64_t count);

// SGI: lines coded on their own in values of 8 or 16 bits. A header value's
// low 7 bits count pixels: with bit 7 that many values follow, else one value
// repeats; a count of 0 ends the line. Decoding reads at most codedCount
// values and fails unless exactly width pixels come out.
bool zmSgiRleDecodeLine(unsigned char* destination, const unsigned char* coded, size_t codedCount, int width);
bool zmSgiRleDecodeLine16(uint16_t* destination, const uint16_t* coded, size_t codedCount, int width);
// Values written, the final 0 included; at most zmSgiRleEncodedMax.
constexpr int64_t zmSgiRleEncodedMax(int64_t count) { return count + (count + 125) / 126 + 2; }
int64_t zmSgiRleEncodeLine(unsigned char* destination, const unsigned char* line, int64_t count);
int64_t zmSgiRleEncodeLine16(uint16_t* destination, const uint16_t* line, int64_t count);

#endif
