// The binary row of the writer's output operations (ISO 8632-3) and its
// element framing: header words, long-form partitions patched by seeking
// back, pad bytes.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>

#include "vek/cgm/cgm_writer_private.h"

// Only the first failure is kept, so cgmw_endmf reports the earliest failed write or seek; EIO
// stands in when errno is zero, so error is never left 0 after a failure.
void cgmwFail(CgmWriter* w)
{
    if (!w->error)
        w->error = errno ? errno : EIO;
}

namespace {

// Writes one byte without counting it in any partition; partition length words go out this way, as
// they are not data of the partition they head.
void putByteRaw(CgmWriter* w, uint8_t byte)
{
    if (!w->error && std::putc(byte, w->file) == EOF)
        cgmwFail(w);
}

void putWordRaw(CgmWriter* w, unsigned word)
{
    putByteRaw(w, static_cast<uint8_t>(word >> 8));
    putByteRaw(w, static_cast<uint8_t>(word));
}

// Writes a length word at an earlier position and returns to the end.
void patchWord(CgmWriter* w, long position, unsigned word)
{
    // The end position is taken first so writing resumes there after the patch; a failed tell or
    // seek sets error, and every later write is then skipped.
    const long here = std::ftell(w->file);
    if (here < 0 || std::fseek(w->file, position, SEEK_SET) != 0) {
        cgmwFail(w);
        return;
    }
    putWordRaw(w, word);
    if (!w->error && std::fseek(w->file, here, SEEK_SET) != 0)
        cgmwFail(w);
}

// A placeholder length word for a new partition of element k, counted in
// the elements that contain it.
void beginPartition(CgmWriter* w, int k)
{
    w->partitionCount[k] = 0;
    if (w->error)
        return;
    const long position = std::ftell(w->file);
    if (position < 0) {
        cgmwFail(w);
        return;
    }
    w->headerPos[k] = position;
    // The placeholder word lies inside the data of each enclosing element, so their counts grow by
    // its 2 bytes, while element k's own count leaves it out; it is written raw so putByte neither
    // counts it again nor closes a partition over it.
    for (int j = 0; j < k; ++j)
        w->partitionCount[j] += 2;
    putWordRaw(w, 0);
}

// Element k's partition is full: its word gets the continuation flag.
void closePartition(CgmWriter* w, int k)
{
    // The count is the data bytes of the partition just filled, and the continuation flag tells a
    // reader that another partition word follows them.
    patchWord(w, w->headerPos[k], kCgmContinuation | static_cast<unsigned>(w->partitionCount[k]));
    beginPartition(w, k);
}

void putByte(CgmWriter* w, uint8_t byte)
{
    if (w->error)
        return;
    // Innermost first: closing an inner partition adds 2 bytes to every outer count, so the outer
    // limits must be checked after that; headerPos 0 marks a short-form element, which is never
    // split.
    for (int k = w->level; k >= 0; --k)
        // Inside k enclosing elements a partition holds 2k bytes less, room
        // for the partition words the inner element adds to the outer ones.
        if (w->headerPos[k] != 0 && w->partitionCount[k] >= kCgmMaxPartition - 2 * k)
            closePartition(w, k);
    // Short-form elements count the byte too, which the stated-length check and the padding in
    // binEndElement rely on.
    for (int k = 0; k <= w->level; ++k)
        ++w->partitionCount[k];
    putByteRaw(w, byte);
}

void binBeginElement(CgmWriter* w, int elementClass, int id, int length)
{
    // Opened even after an error, so that its endElement closes it.
    assert(w->level + 1 < kCgmMaxOpenElements);
    // With a length below kCgmLongForm, class 4, id 1 and length 8 give 0x4000 | 0x20 | 8 =
    // 0x4028; a larger length is capped to kCgmLongForm, and the partition words carry the real
    // length.
    const unsigned header = static_cast<unsigned>(elementClass) << 12 | static_cast<unsigned>(id) << 5 |
                            static_cast<unsigned>(std::min(length, kCgmLongForm));
    // Written before level is raised, so the header counts in the enclosing elements but not in
    // its own.
    cgmwPutUnsignedBytes(w, header, 2);
    const int k = ++w->level;
    w->statedLength[k] = length;
    if (length >= kCgmLongForm) {
        beginPartition(w, k);
    } else {
        w->headerPos[k] = 0;
        w->partitionCount[k] = 0;
    }
}

int binEndElement(CgmWriter* w)
{
    // An end with no open element is ignored; the result is always 0, and failures show only in
    // error.
    if (w->level < 0)
        return 0;
    const int k = w->level;
    // A short-form element is never patched: its function must state the
    // bytes it writes.
    assert(w->error || w->headerPos[k] != 0 || w->partitionCount[k] == w->statedLength[k]);
    // An odd length gets a pad byte, written and counted in the enclosing elements but taken off
    // this element's count, so the length patched below leaves it out.
    if (w->partitionCount[k] % 2 != 0) {
        putByte(w, 0);
        --w->partitionCount[k];
    }
    // The last partition's word is patched without the continuation flag, which ends the long-form
    // element.
    if (w->headerPos[k] != 0 && !w->error)
        patchWord(w, w->headerPos[k], static_cast<unsigned>(w->partitionCount[k]));
    --w->level;
    return 0;
}

void binPutColorIndex(CgmWriter* w, uint32_t index)
{
    cgmwPutUnsignedBytes(w, index, cgmBytesOfPrecision(w->colourIndexPrecision));
}

void binPutColorComponent(CgmWriter* w, double component)
{
    const int bytes = cgmBytesOfPrecision(w->colourPrecision);
    cgmwPutUnsignedBytes(w, cgmComponentValue(component, 8 * bytes), bytes);
}

void binPutDirectColor(CgmWriter* w, double red, double green, double blue)
{
    binPutColorComponent(w, red);
    binPutColorComponent(w, green);
    binPutColorComponent(w, blue);
}

void binPutInteger(CgmWriter* w, long value)
{
    // The long's two's complement bits are cut to the precision's byte count: -1 at 2 bytes goes
    // out as 0xFF 0xFF.
    cgmwPutUnsignedBytes(w, static_cast<uint64_t>(value), cgmBytesOfPrecision(w->integerPrecision));
}

void binPutUnsigned(CgmWriter* w, unsigned long value)
{
    cgmwPutUnsignedBytes(w, value, cgmBytesOfPrecision(w->integerPrecision));
}

void binPutIndex(CgmWriter* w, long index)
{
    cgmwPutUnsignedBytes(w, static_cast<uint64_t>(index), cgmBytesOfPrecision(w->indexPrecision));
}

void binPutEnum(CgmWriter* w, int value, const CgmWordList&)
{
    // Always 2 bytes whatever the precisions; the word list matters only to the clear-text rows.
    cgmwPutUnsignedBytes(w, static_cast<uint16_t>(value), 2);
}

void putRealAt(CgmWriter* w, int code, double value)
{
    switch (code) {
    case kCgmFloat32:
        // The float's bit pattern, most significant byte first, as cgmwPutUnsignedBytes writes
        // every value.
        cgmwPutUnsignedBytes(w, std::bit_cast<uint32_t>(static_cast<float>(value)), 4);
        break;
    case kCgmFloat64: {
        const uint64_t bits = std::bit_cast<uint64_t>(value);
        cgmwPutUnsignedBytes(w, bits >> 32, 4);
        cgmwPutUnsignedBytes(w, bits & 0xffffffffu, 4);
        break;
    }
    default: {
        // Fixed point: whole part then fraction, 2 bytes each for kCgmFixed32 and 4 each for any
        // other code that reaches here.
        const int half = code == kCgmFixed32 ? 2 : 4;
        int64_t whole;
        uint64_t fraction;
        cgmFixedFromReal(value, 8 * half, &whole, &fraction);
        cgmwPutUnsignedBytes(w, static_cast<uint64_t>(whole), half);
        cgmwPutUnsignedBytes(w, fraction, half);
        break;
    }
    }
}

void binPutReal(CgmWriter* w, double value) { putRealAt(w, w->realPrecision, value); }

void binPutString(CgmWriter* w, std::string_view text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    if (text.size() < kCgmLongStringMark) {
        cgmwPutUnsignedBytes(w, text.size(), 1);
        cgmwPutBytes(w, bytes, text.size());
        return;
    }
    // Long strings: 16-bit counts; beyond one piece, continued pieces.
    cgmwPutUnsignedBytes(w, kCgmLongStringMark, 1);
    size_t done = 0;
    do {
        // A text of two full pieces plus one byte goes out as two words of kCgmMaxStringPiece with
        // the continuation flag, then a word of 1 without it.
        const size_t piece = std::min<size_t>(text.size() - done, kCgmMaxStringPiece);
        const bool more = done + piece < text.size();
        cgmwPutUnsignedBytes(w, (more ? kCgmContinuation : 0) | piece, 2);
        cgmwPutBytes(w, bytes + done, piece);
        done += piece;
    } while (done < text.size());
}

void binPutVdc(CgmWriter* w, double value)
{
    if (w->vdcType != 0) {
        putRealAt(w, w->vdcRealPrecision, value);
        return;
    }
    const int bytes = cgmBytesOfPrecision(w->vdcIntegerPrecision);
    cgmwPutUnsignedBytes(w, static_cast<uint64_t>(cgmIntegerVdc(value, bytes)), bytes);
}

void binPutPoint(CgmWriter* w, double x, double y)
{
    binPutVdc(w, x);
    binPutVdc(w, y);
}

void binPutColor(CgmWriter* w, const CgmColourValue& colour)
{
    if (w->colourSelectionMode == 1)
        binPutDirectColor(w, colour.red, colour.green, colour.blue);
    else
        binPutColorIndex(w, colour.index);
}

// Binary output has no layout; these keep the table complete so the element functions can call
// them in any mode.
void binPutSeparator(CgmWriter*, const char*) {}
int binGetColumn(const CgmWriter*) { return 0; }
void binPadToColumn(CgmWriter*, int) {}
void binNewLine(CgmWriter*) {}

}  // namespace

// Each byte goes through putByte, so it is counted in every open element and may close partitions.
void cgmwPutBytes(CgmWriter* w, const uint8_t* bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        putByte(w, bytes[i]);
}

void cgmwPutUnsignedBytes(CgmWriter* w, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        putByte(w, static_cast<uint8_t>(value >> (8 * i)));
}

// C++ requires designated initialisers in declaration order, so this table follows the order of
// CgmWriterOps.
const CgmWriterOps cgmWriterOpsBinary = {
    .beginElement = binBeginElement,
    .putColorIndex = binPutColorIndex,
    .putColorComponent = binPutColorComponent,
    .putDirectColor = binPutDirectColor,
    .putIndex = binPutIndex,
    .putEnum = binPutEnum,
    .putInteger = binPutInteger,
    .putUnsigned = binPutUnsigned,
    .putReal = binPutReal,
    .putString = binPutString,
    .putVdc = binPutVdc,
    .putPoint = binPutPoint,
    .putColor = binPutColor,
    .putSeparator = binPutSeparator,
    .getColumn = binGetColumn,
    .padToColumn = binPadToColumn,
    .newLine = binNewLine,
    .endElement = binEndElement,
};
