// EXIF data of JPEG files, exchanged with a file's attribute table through
// libexif. Only IFD 0 and the EXIF IFD are read; attributes named after
// libexif's tags are written to IFD 0 (tags up to 33432) or the EXIF IFD.
#ifndef ZM_FORMATS_JPEG_EXIF_H
#define ZM_FORMATS_JPEG_EXIF_H

#include <cstddef>
#include <cstdint>

#include "zm/zm_attrib.h"

// Sets an attribute per known entry of an APP1 marker's EXIF data. Data that
// libexif cannot parse sets nothing.
void zmJpegReadExif(const unsigned char* data, size_t length, zmAttribTable* table);

// Builds the EXIF block (with its "Exif" header, ready for an APP1 marker) of
// the attributes named after EXIF tags. Null when there is none or it cannot
// be built; the caller frees the block with free().
unsigned char* zmJpegBuildExif(const zmAttribTable* table, size_t* length);

// Nearest fraction of f as written to a RATIONAL (signedValue 0) or
// SRATIONAL entry: whole numbers over 1, reciprocals of whole numbers as
// 1/n, anything else over a power of 8 up to 2^30.
void zmJpegFloatToRational(double f, int signedValue, int64_t* numerator, int64_t* denominator);

#endif
