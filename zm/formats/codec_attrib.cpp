/*
 * Turns stored attribute data of any supported type into a double or a text pointer, so a caller
 * need not match the type the value was stored with. Both table readers fetch the raw data, its
 * type and its count with zmAttribTableGet and check the count before touching the data;
 * zmClampToInteger then brings such a double into an integer field's range.
 */
#include "zm/formats/codec_attrib.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "zm/zm.h"

double zmAttribValue(const void* data, int dataType, int index)
{
    switch (dataType) {
    case ZM_BYTE:
        return static_cast<const unsigned char*>(data)[index];
    case ZM_USHORT:
        return static_cast<const uint16_t*>(data)[index];
    case ZM_INT:
        return static_cast<const int32_t*>(data)[index];
    case ZM_FLOAT:
        return static_cast<const float*>(data)[index];
    case ZM_CFLOAT:
        // Complex floats sit as pairs, so value 1 starts at float 2.
        return static_cast<const float*>(data)[2 * index];
    default:
        return 0;
    }
}

int zmAttribNumber(const zmAttribTable* table, const char* name, int index, double* out)
{
    int dataType = 0;
    int count = 0;
    const void* data = zmAttribTableGet(table, name, &dataType, &count);
    if (!data || index < 0 || index >= count)
        return 0;
    *out = zmAttribValue(data, dataType, index);
    return 1;
}

const char* zmAttribText(const zmAttribTable* table, const char* name, int* length)
{
    int dataType = 0;
    int count = 0;
    const void* data = zmAttribTableGet(table, name, &dataType, &count);
    if (!data || dataType != ZM_BYTE || count < 1)
        return nullptr;
    const char* text = static_cast<const char*>(data);
    // The zero must lie within the count: a count of 6 holding LEAVE and its zero gives length 5,
    // while bytes with no zero are refused.
    const void* zero = std::memchr(text, 0, static_cast<size_t>(count));
    if (!zero)
        return nullptr;
    if (length)
        *length = static_cast<int>(static_cast<const char*>(zero) - text);
    return text;
}

long long zmClampToInteger(double value, long long low, long long high)
{
    // NaN fails every comparison, so it is tested on its own; a value inside the bounds is
    // truncated toward zero, 2.9 giving 2.
    if (std::isnan(value) || value <= static_cast<double>(low))
        return low;
    if (value >= static_cast<double>(high))
        return high;
    return static_cast<long long>(value);
}
