// Fuzzes binary element framing and every reader primitive. The first two
// bytes choose the precisions, the rest is read as a metafile; each element
// read is decoded with a sequence of primitives until it runs out.
#include <cstdint>
#include <cstdio>
#include <string>

#include "vek/cgm/cgm_reader.h"

namespace {

// Local colour precisions of cell arrays, the invalid 3 among them.
const int kLocalPrecisions[] = {0, 1, 2, 3, 4, 8, 16, 24, 32};

// Reads one value with primitive p; nonzero when the element ran out.
int readWith(CgmReader& r, int p)
{
    uint8_t byte;
    uint32_t u;
    int32_t i;
    int16_t e;
    double x, y;
    CgmColour c;
    std::string s;
    switch (p) {
    case 0: return cgmReadByte(r, &byte);
    case 1: return cgmReadInt8(r, &u);
    case 2: return cgmReadInt16(r, &u);
    case 3: return cgmReadInt24(r, &u);
    case 4: return cgmReadInt32(r, &u);
    case 5: return cgmReadUInt8(r, &u);
    case 6: return cgmReadUInt16(r, &u);
    case 7: return cgmReadUInt24(r, &u);
    case 8: return cgmReadUInt32(r, &u);
    case 9: return cgmReadFloat32(r, &x);
    case 10: return cgmReadFloat64(r, &x);
    case 11: return cgmReadFixed32(r, &x);
    case 12: return cgmReadFixed64(r, &x);
    case 13: return cgmReadInteger(r, &i);
    case 14: return cgmReadUnsigned(r, &u);
    case 15: return cgmReadIndex(r, &i);
    case 16: return cgmReadEnum(r, &e);
    case 17: return cgmReadReal(r, &x);
    case 18: return cgmReadVdc(r, &x);
    case 19: return cgmReadPoint(r, &x, &y);
    case 20: return cgmReadColourIndex(r, &u);
    case 21: return cgmReadColourComponent(r, &u);
    case 22: return cgmReadDirectColour(r, &c);
    case 23: return cgmReadColour(r, &c);
    case 24: return cgmReadString(r, &s);
    case 25: return cgmReadBit1(r, &u);
    case 26: return cgmReadBits2(r, &u);
    case 27: return cgmReadBits4(r, &u);
    default: {
        const int local = kLocalPrecisions[(p - 28) % 9];
        switch ((p - 28) / 9) {
        case 0: return cgmReadCellIndex(r, local, &u);
        case 1: return cgmReadCellComponent(r, local, &u);
        case 2: return cgmReadCellDirect(r, local, &c);
        default: return cgmReadCellColour(r, local, &c);
        }
    }
    }
}

constexpr int kPrimitives = 28 + 4 * 9;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data + 2), size - 2, "rb");
    if (!file)
        return 0;
    CgmReader r;
    r.file = file;
    r.integerPrecision = data[0] & 3;
    r.indexPrecision = data[0] >> 2 & 3;
    r.colourPrecision = data[0] >> 4 & 3;
    r.colourIndexPrecision = data[0] >> 6 & 3;
    r.vdcIntegerPrecision = data[1] & 3;
    r.realPrecision = data[1] >> 2 & 3;
    r.vdcRealPrecision = data[1] >> 4 & 3;
    r.vdcType = data[1] >> 6 & 1;
    r.colourSelectionMode = data[1] >> 7;
    while (cgmReadElementData(r) == 0) {
        // The element's header chooses the first primitive; the rest follow
        // in a fixed shuffle. A primitive that fails passes one byte over.
        int p = (r.elementClass * 128 + r.elementId) % kPrimitives;
        while (r.elementPos < r.elementLength) {
            if (readWith(r, p) != 0) {
                ++r.elementPos;
                r.bitPos = 0;
            }
            p = (p * 7 + 3) % kPrimitives;
        }
    }
    std::fclose(file);
    return 0;
}
