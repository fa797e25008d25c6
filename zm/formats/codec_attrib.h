// Reading attribute values whatever data type the caller stored them in, for
// the drivers that exchange attributes with outside libraries (JPEG with
// EXIF, PNG, TIFF): an attribute set by the application or copied from a
// file of another format need not have the type the driver would choose.
#ifndef ZM_FORMATS_CODEC_ATTRIB_H
#define ZM_FORMATS_CODEC_ATTRIB_H

#include "zm/zm_attrib.h"

// Value `index` of an attribute as a double: 1 when present and index is
// below its count, else 0 (out untouched). Complex values give the real part.
int zmAttribNumber(const zmAttribTable* table, const char* name, int index, double* out);

// Value `index` of raw attribute data of one type, as a double.
double zmAttribValue(const void* data, int dataType, int index);

// The attribute as a text: a byte attribute whose count includes a zero
// byte. Null when absent or not such a text. length (optional) gets the
// bytes before the first zero.
const char* zmAttribText(const zmAttribTable* table, const char* name, int* length);

// Converts a double to an integer of [low, high], NaN giving low: a value
// out of range is clamped instead of overflowing the conversion.
long long zmClampToInteger(double value, long long low, long long high);

#endif
