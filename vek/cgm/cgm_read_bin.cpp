// Binary element framing and the typed reader primitives.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "vek/cgm/cgm_reader.h"

// Returns the position, bit offset, element id and precision codes to their starting values. The
// file pointer and the elementData buffer are left as they are, so the buffer keeps its capacity.
void cgmResetReader(CgmReader& r)
{
    r.elementLength = 0;
    r.elementPos = 0;
    r.bitPos = 0;
    r.elementClass = 0;
    r.elementId = 0;
    r.vdcType = 0;
    r.colourSelectionMode = 0;
    r.integerPrecision = 1;
    r.realPrecision = kCgmFixed32;
    r.indexPrecision = 1;
    r.colourPrecision = 0;
    r.colourIndexPrecision = 0;
    r.vdcIntegerPrecision = 1;
    r.vdcRealPrecision = kCgmFixed32;
}

namespace {

// Combines two bytes as a big-endian word. If only one byte remains, that byte is consumed and the
// read fails.
int readWord(FILE* file, unsigned* word)
{
    const int high = std::getc(file);
    const int low = std::getc(file);
    if (high == EOF || low == EOF)
        return 1;
    *word = static_cast<unsigned>(high) << 8 | static_cast<unsigned>(low);
    return 0;
}

// Appends one partition's data to the element and passes its pad byte.
int readPartition(CgmReader& r, int length)
{
    // The end is computed in size_t so that adding the partition length cannot overflow int before
    // the limit check.
    const size_t end = static_cast<size_t>(r.elementLength) + length;
    // Only a file of gigabytes holds a longer element; its length would not fit.
    if (end > static_cast<size_t>(std::numeric_limits<int>::max()))
        return 1;
    // The buffer at least doubles as it grows, so a long element made of many partitions is copied
    // a bounded number of times. It never shrinks here, so bytes beyond elementLength are stale.
    if (end > r.elementData.size())
        r.elementData.resize(std::max(end, 2 * r.elementData.size()));
    if (std::fread(r.elementData.data() + r.elementLength, 1, length, r.file) != static_cast<size_t>(length))
        return 1;
    r.elementLength = static_cast<int>(end);
    // A partition of odd length is followed by one pad byte, so the next word starts on an even
    // offset. For example, a length of 3 reads 3 data bytes and then skips 1.
    if (length % 2 != 0 && std::getc(r.file) == EOF)
        return 1;
    return 0;
}

// Splits the header into a class (bits 12 to 15), an id (bits 5 to 11) and a length (bits 0 to 4).
// A length equal to kCgmLongForm switches to partitions: each one has its own length word with a
// continuation flag, and they are appended until a word arrives with the flag clear.
int readElement(CgmReader& r)
{
    unsigned header;
    if (readWord(r.file, &header))
        return 1;
    r.elementClass = static_cast<int>(header >> 12);
    r.elementId = static_cast<int>(header >> 5 & 0x7f);
    int length = static_cast<int>(header & 0x1f);
    if (length != kCgmLongForm)
        return readPartition(r, length);
    bool more = true;
    while (more) {
        unsigned word;
        if (readWord(r.file, &word))
            return 1;
        more = (word & kCgmContinuation) != 0;
        if (readPartition(r, static_cast<int>(word & kCgmPartitionLengthMask)))
            return 1;
    }
    return 0;
}

// The next n bytes of the element, or null when fewer remain.
const uint8_t* take(CgmReader& r, int n)
{
    // A failed take leaves elementPos unchanged. The returned pointer stays valid only until the
    // next element read resizes the buffer.
    if (r.elementLength - r.elementPos < n)
        return nullptr;
    const uint8_t* p = r.elementData.data() + r.elementPos;
    r.elementPos += n;
    return p;
}

// An unsigned big-endian value of n bytes (1 to 4).
int readUnsigned(CgmReader& r, int n, uint32_t* value)
{
    const uint8_t* p = take(r, n);
    if (!p)
        return 1;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    *value = v;
    return 0;
}

// Sign-extends a value of 1 to 4 bytes by shifting its top byte to the top of the word and then
// shifting back arithmetically. For 0xFFFE with 2 bytes the shift is 16, 0xFFFE0000 read as int32
// shifted right by 16 gives -2.
int32_t widen(uint32_t bits, int bytes)
{
    const int shift = 32 - 8 * bytes;
    return static_cast<int32_t>(bits << shift) >> shift;
}

int readSigned(CgmReader& r, int code, int32_t* value)
{
    uint32_t bits;
    if (readUnsigned(r, cgmBytesOfPrecision(code), &bits))
        return 1;
    *value = widen(bits, cgmBytesOfPrecision(code));
    return 0;
}

int readRealAt(CgmReader& r, int code, double* value)
{
    // Any code other than the three named ones is read as fixed 64.
    switch (code) {
    case kCgmFloat32: return cgmReadFloat32(r, value);
    case kCgmFloat64: return cgmReadFloat64(r, value);
    case kCgmFixed32: return cgmReadFixed32(r, value);
    default: return cgmReadFixed64(r, value);
    }
}

int readBits(CgmReader& r, int width, uint32_t* value)
{
    // Fields are packed most significant bit first, and none spans two bytes. A new byte is
    // started when none is open or the field would not fit. Two 2-bit reads return bits 7-6 and
    // then 5-4 of one byte.
    if (r.bitPos == 0 || r.bitPos + width > 8) {
        if (r.elementPos >= r.elementLength)
            return 1;
        ++r.elementPos;
        r.bitPos = 0;
    }
    // elementPos already points past the byte being split, hence the -1. A later whole-byte read
    // starts after that byte.
    const uint8_t byte = r.elementData[r.elementPos - 1];
    *value = byte >> (8 - r.bitPos - width) & ((1u << width) - 1);
    r.bitPos += width;
    return 0;
}

// A cell value of a local precision; `code` is the precision in force.
int readCellValue(CgmReader& r, int localPrecision, int code, uint32_t* value)
{
    // A local precision of 0 means the precision in force. Values 1, 2 and 4 are bit fields and 8
    // to 32 are whole bytes; anything else fails.
    switch (localPrecision) {
    case 0: return readUnsigned(r, cgmBytesOfPrecision(code), value);
    case 1: return cgmReadBit1(r, value);
    case 2: return cgmReadBits2(r, value);
    case 4: return cgmReadBits4(r, value);
    case 8: case 16: case 24: case 32: return readUnsigned(r, localPrecision / 8, value);
    default: return 1;
    }
}

}  // namespace

int cgmReadElementData(CgmReader& r)
{
    // Refuses to start a new element until the previous one has been consumed exactly, so a
    // handler that leaves bytes unread ends the play.
    if (r.elementPos != r.elementLength)
        return 1;
    r.elementPos = 0;
    r.elementLength = 0;
    r.bitPos = 0;
    if (readElement(r)) {
        // Zeroing the length on failure keeps elementPos equal to elementLength.
        r.elementLength = 0;
        return 1;
    }
    return 0;
}

int cgmReadByte(CgmReader& r, uint8_t* value)
{
    const uint8_t* p = take(r, 1);
    if (!p)
        return 1;
    *value = *p;
    return 0;
}

// The Int and UInt readers return the same raw bits; a caller that needs a sign uses widen.
int cgmReadInt8(CgmReader& r, uint32_t* bits) { return readUnsigned(r, 1, bits); }
int cgmReadInt16(CgmReader& r, uint32_t* bits) { return readUnsigned(r, 2, bits); }
int cgmReadInt24(CgmReader& r, uint32_t* bits) { return readUnsigned(r, 3, bits); }
int cgmReadInt32(CgmReader& r, uint32_t* bits) { return readUnsigned(r, 4, bits); }
int cgmReadUInt8(CgmReader& r, uint32_t* value) { return readUnsigned(r, 1, value); }
int cgmReadUInt16(CgmReader& r, uint32_t* value) { return readUnsigned(r, 2, value); }
int cgmReadUInt24(CgmReader& r, uint32_t* value) { return readUnsigned(r, 3, value); }
int cgmReadUInt32(CgmReader& r, uint32_t* value) { return readUnsigned(r, 4, value); }

int cgmReadFloat32(CgmReader& r, double* value)
{
    uint32_t bits;
    if (readUnsigned(r, 4, &bits))
        return 1;
    *value = std::bit_cast<float>(bits);
    return 0;
}

int cgmReadFloat64(CgmReader& r, double* value)
{
    uint32_t high = 0, low = 0;
    // The length is checked up front, so either both halves are read or nothing is, and the two
    // reads below cannot fail. The high word comes first.
    if (r.elementLength - r.elementPos < 8)
        return 1;
    readUnsigned(r, 4, &high);
    readUnsigned(r, 4, &low);
    *value = std::bit_cast<double>(uint64_t{high} << 32 | low);
    return 0;
}

int cgmReadFixed32(CgmReader& r, double* value)
{
    uint32_t whole = 0, fraction = 0;
    // The whole part is a signed 16-bit value and the fraction an unsigned 16-bit value. Both
    // reads are covered by the length check.
    if (r.elementLength - r.elementPos < 4)
        return 1;
    readUnsigned(r, 2, &whole);
    readUnsigned(r, 2, &fraction);
    *value = cgmRealFromFixed(widen(whole, 2), fraction, 16);
    return 0;
}

int cgmReadFixed64(CgmReader& r, double* value)
{
    uint32_t whole = 0, fraction = 0;
    // In the 64-bit form the whole part is a signed 32-bit value and the fraction 32 bits.
    if (r.elementLength - r.elementPos < 8)
        return 1;
    readUnsigned(r, 4, &whole);
    readUnsigned(r, 4, &fraction);
    *value = cgmRealFromFixed(static_cast<int32_t>(whole), fraction, 32);
    return 0;
}

int cgmReadInteger(CgmReader& r, int32_t* value) { return readSigned(r, r.integerPrecision, value); }

int cgmReadUnsigned(CgmReader& r, uint32_t* value)
{
    return readUnsigned(r, cgmBytesOfPrecision(r.integerPrecision), value);
}

int cgmReadIndex(CgmReader& r, int32_t* value) { return readSigned(r, r.indexPrecision, value); }

// Enumerations are always 2 bytes and signed, whatever precision is in force; 0xFFFF reads as -1.
int cgmReadEnum(CgmReader& r, int16_t* value)
{
    uint32_t bits;
    if (readUnsigned(r, 2, &bits))
        return 1;
    *value = static_cast<int16_t>(widen(bits, 2));
    return 0;
}

int cgmReadReal(CgmReader& r, double* value) { return readRealAt(r, r.realPrecision, value); }

int cgmReadVdc(CgmReader& r, double* value)
{
    // A vdcType of 0 means integer VDC at its own precision; any other value means reals.
    if (r.vdcType != 0)
        return readRealAt(r, r.vdcRealPrecision, value);
    int32_t v;
    if (readSigned(r, r.vdcIntegerPrecision, &v))
        return 1;
    *value = v;
    return 0;
}

// If either coordinate fails, the position goes back to where the point began, so a half-read
// point consumes nothing.
int cgmReadPoint(CgmReader& r, double* x, double* y)
{
    double px, py;
    const int start = r.elementPos;
    if (cgmReadVdc(r, &px) || cgmReadVdc(r, &py)) {
        r.elementPos = start;
        return 1;
    }
    *x = px;
    *y = py;
    return 0;
}

int cgmReadColourIndex(CgmReader& r, uint32_t* value)
{
    return readUnsigned(r, cgmBytesOfPrecision(r.colourIndexPrecision), value);
}

int cgmReadColourComponent(CgmReader& r, uint32_t* value)
{
    return readUnsigned(r, cgmBytesOfPrecision(r.colourPrecision), value);
}

int cgmReadDirectColour(CgmReader& r, CgmColour* colour)
{
    return cgmReadCellDirect(r, 0, colour);
}

int cgmReadColour(CgmReader& r, CgmColour* colour)
{
    return cgmReadCellColour(r, 0, colour);
}

// The count byte gives the length directly when it is below kCgmLongStringMark. Otherwise the
// string continues in partitions, each a 2-byte word holding a continuation flag and a length. On
// any failure the position returns to the count byte and *text is untouched.
int cgmReadString(CgmReader& r, std::string* text)
{
    const int start = r.elementPos;
    uint8_t count;
    if (cgmReadByte(r, &count))
        return 1;
    std::string out;
    const auto fail = [&] { r.elementPos = start; return 1; };
    const auto readChars = [&](int n) {
        const uint8_t* p = take(r, n);
        if (p)
            out.append(reinterpret_cast<const char*>(p), n);
        return p != nullptr;
    };
    if (count < kCgmLongStringMark) {
        if (!readChars(count))
            return fail();
    } else {
        bool more = true;
        while (more) {
            uint32_t word;
            if (readUnsigned(r, 2, &word))
                return fail();
            more = (word & kCgmContinuation) != 0;
            if (!readChars(static_cast<int>(word & kCgmPartitionLengthMask)))
                return fail();
        }
    }
    *text = std::move(out);
    return 0;
}

int cgmReadBit1(CgmReader& r, uint32_t* value) { return readBits(r, 1, value); }
int cgmReadBits2(CgmReader& r, uint32_t* value) { return readBits(r, 2, value); }
int cgmReadBits4(CgmReader& r, uint32_t* value) { return readBits(r, 4, value); }

int cgmReadCellIndex(CgmReader& r, int localPrecision, uint32_t* value)
{
    return readCellValue(r, localPrecision, r.colourIndexPrecision, value);
}

int cgmReadCellComponent(CgmReader& r, int localPrecision, uint32_t* value)
{
    return readCellValue(r, localPrecision, r.colourPrecision, value);
}

// Both the byte and bit positions are restored on failure, because packed components may have
// advanced only the bit offset.
int cgmReadCellDirect(CgmReader& r, int localPrecision, CgmColour* colour)
{
    CgmColour c;
    const int startPos = r.elementPos, startBit = r.bitPos;
    if (cgmReadCellComponent(r, localPrecision, &c.red) || cgmReadCellComponent(r, localPrecision, &c.green) ||
        cgmReadCellComponent(r, localPrecision, &c.blue)) {
        r.elementPos = startPos;
        r.bitPos = startBit;
        return 1;
    }
    *colour = c;
    return 0;
}

// In indexed mode (any colourSelectionMode other than 1) the index is returned in the red field,
// and green and blue keep their defaults.
int cgmReadCellColour(CgmReader& r, int localPrecision, CgmColour* colour)
{
    if (r.colourSelectionMode == 1)
        return cgmReadCellDirect(r, localPrecision, colour);
    CgmColour c;
    if (cgmReadCellIndex(r, localPrecision, &c.red))
        return 1;
    *colour = c;
    return 0;
}
