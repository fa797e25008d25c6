/*
 * Encodes and decodes, one line at a time, the run-length schemes of the TGA, PCX, RAS and SGI
 * drivers. The TGA, PCX and RAS decoders pull bytes from a zmByteSource, while the SGI decoder
 * works on a coded line already in memory. Only the RAS decoder carries a zmRasRleState from one
 * call to the next, so a run can span lines. Encoders write into a caller buffer that must hold
 * the matching EncodedMax and return the amount written; the SGI pair shares one template each for
 * 8 and 16-bit values.
 */
#include "zm/formats/raster_rle.h"

#include <algorithm>
#include <cstring>

namespace {

// Longest packets of each coding.
constexpr int tgaPacketMax = 128;
// The low 6 bits of a PCX count byte cap runs at 63.
constexpr int pcxRunMax = 63;
// A RAS count byte c means c + 1 copies, so 255 gives the longest run, 256.
constexpr int rasRunMax = 256;
// One below the 127 that the 7-bit count could hold.
constexpr int sgiPacketMax = 126;

constexpr unsigned char rasEscape = 0x80;
// Single PCX bytes from this value up are written as a run of one (only
// 192 and up need it; readers accept both).
constexpr unsigned char pcxEscapedSingle = 64;

}  // namespace

// TGA ------------------------------------------------------------------------

bool zmTgaRleDecodeLine(zmByteSource* source, unsigned char* destination, int pixelCount, int pixelSize)
{
    // Each header gives count = low 7 bits + 1, and only the part that fits the line is kept. With
    // 10 pixels and 8 done, header 0x84 means 5 pixels, of which 2 are stored. A repeat packet
    // reads only one pixel; a raw packet skips its unkept pixels so the source stays at the next
    // header.
    const size_t size = size_t(pixelSize);
    int done = 0;
    while (done < pixelCount) {
        int header = zmByteSourceGet(source);
        if (header < 0)
            return false;
        int count = (header & 127) + 1;
        int kept = std::min(count, pixelCount - done);
        unsigned char* out = destination + size_t(done) * size;
        if (header & 128) {
            // This buffer limits pixelSize to at most 4 bytes.
            unsigned char pixel[4];
            if (!zmByteSourceRead(source, pixel, size))
                return false;
            if (size == 1) {
                std::memset(out, pixel[0], size_t(kept));
            } else {
                for (int i = 0; i < kept; ++i)
                    std::memcpy(out + size_t(i) * size, pixel, size);
            }
        } else {
            if (!zmByteSourceRead(source, out, size_t(kept) * size) ||
                !zmByteSourceSkip(source, size_t(count - kept) * size))
                return false;
        }
        done += kept;
    }
    return true;
}

// Greedy: two or more equal pixels form a repeat packet of one header and one pixel, and otherwise
// a raw packet collects pixels up to the next two equal ones. Pixels A B C C give 01 A B and then
// 81 C. The return value is the bytes written.
int64_t zmTgaRleEncodeLine(unsigned char* destination, const unsigned char* line, int pixelCount, int pixelSize)
{
    const size_t size = size_t(pixelSize);
    auto same = [&](int a, int b) { return std::memcmp(line + size_t(a) * size, line + size_t(b) * size, size) == 0; };
    unsigned char* out = destination;
    int i = 0;
    while (i < pixelCount) {
        int run = 1;
        while (i + run < pixelCount && run < tgaPacketMax && same(i, i + run))
            ++run;
        if (run >= 2) {
            *out++ = (unsigned char)((run - 1) | 128);
            std::memcpy(out, line + size_t(i) * size, size);
            out += size;
            i += run;
            continue;
        }
        // A raw packet ends where a run of two begins.
        int length = 1;
        // The last pixel cannot start a run, so it always joins the raw packet.
        while (i + length < pixelCount && length < tgaPacketMax &&
               (i + length + 1 >= pixelCount || !same(i + length, i + length + 1)))
            ++length;
        *out++ = (unsigned char)(length - 1);
        std::memcpy(out, line + size_t(i) * size, size_t(length) * size);
        out += size_t(length) * size;
        i += length;
    }
    return out - destination;
}

// PCX ------------------------------------------------------------------------

bool zmPcxRleDecodeLine(zmByteSource* source, unsigned char* destination, int64_t count)
{
    // A count byte of 0xC0 reads a value but writes nothing. A run longer than the rest of the
    // line is cut, and its rest is lost, not carried into the next line.
    int64_t done = 0;
    while (done < count) {
        int b = zmByteSourceGet(source);
        if (b < 0)
            return false;
        if ((b & 0xC0) != 0xC0) {
            destination[done++] = (unsigned char)b;
            continue;
        }
        int value = zmByteSourceGet(source);
        if (value < 0)
            return false;
        int64_t run = std::min<int64_t>(b & 63, count - done);
        std::memset(destination + done, value, size_t(run));
        done += run;
    }
    return true;
}

// Runs are capped at 63. A run of two or more, or any single byte of 64 or above, takes two bytes:
// 0xC5 alone becomes C1 C5, and three 7s become C3 07. The worst case is two bytes per input byte,
// the zmPcxRleEncodedMax bound.
int64_t zmPcxRleEncodeLine(unsigned char* destination, const unsigned char* line, int64_t count)
{
    unsigned char* out = destination;
    int64_t i = 0;
    while (i < count) {
        unsigned char value = line[i];
        int run = 1;
        while (i + run < count && run < pcxRunMax && line[i + run] == value)
            ++run;
        if (run >= 2 || value >= pcxEscapedSingle) {
            *out++ = (unsigned char)(0xC0 | run);
            *out++ = value;
        } else {
            *out++ = value;
        }
        i += run;
    }
    return out - destination;
}

// RAS ------------------------------------------------------------------------

bool zmRasRleDecodeLine(zmByteSource* source, unsigned char* destination, int64_t count, zmRasRleState* state)
{
    // This first finishes a run carried from the previous call. If that run covers the whole line,
    // the loop is skipped and the state keeps the rest.
    int64_t done = std::min(state->remaining, count);
    std::memset(destination, state->value, size_t(done));
    state->remaining -= done;
    while (done < count) {
        int b = zmByteSourceGet(source);
        if (b < 0)
            return false;
        if (b != rasEscape) {
            destination[done++] = (unsigned char)b;
            continue;
        }
        int c = zmByteSourceGet(source);
        if (c < 0)
            return false;
        if (c == 0) {
            destination[done++] = rasEscape;
            continue;
        }
        int value = zmByteSourceGet(source);
        if (value < 0)
            return false;
        // Gives c + 1 copies. With count 10 and 7 done, 80 05 22 gives 6 copies of 0x22: 3 here
        // and 3 kept in state for the next line. state->remaining is always 0 when this point is
        // reached, so overwriting it loses nothing.
        int64_t run = c + 1;
        int64_t kept = std::min(run, count - done);
        std::memset(destination + done, value, size_t(kept));
        done += kept;
        state->remaining = run - kept;
        state->value = (unsigned char)value;
    }
    return true;
}

// Three or more equal bytes become 80, run - 1, value, while one or two other bytes stay literal
// because that is never longer. A lone 0x80 becomes 80 00, and a pair becomes 80 01 80, three
// bytes instead of four. Runs stop at 256 so that run - 1 fits in a byte. The worst case, all lone
// 0x80, doubles the size, as zmRasRleEncodedMax allows.
int64_t zmRasRleEncodeLine(unsigned char* destination, const unsigned char* line, int64_t count)
{
    unsigned char* out = destination;
    int64_t i = 0;
    while (i < count) {
        unsigned char value = line[i];
        int run = 1;
        while (i + run < count && run < rasRunMax && line[i + run] == value)
            ++run;
        if (run >= 3 || (run == 2 && value == rasEscape)) {
            *out++ = rasEscape;
            *out++ = (unsigned char)(run - 1);
            *out++ = value;
        } else if (value == rasEscape) {
            *out++ = rasEscape;
            *out++ = 0;
        } else {
            for (int k = 0; k < run; ++k)
                *out++ = value;
        }
        i += run;
    }
    return out - destination;
}

// SGI ------------------------------------------------------------------------

namespace {

template <typename T>
bool sgiDecode(T* destination, const T* coded, size_t codedCount, int width)
{
    // Only the low byte of a header value counts, so 16-bit headers ignore their high byte. A
    // count of 0, the end value included, fails, as does a count that passes width. The function
    // returns true as soon as width pixels are out, without reading the end value, and every read
    // is checked against codedCount first.
    size_t at = 0;
    int done = 0;
    while (done < width) {
        if (at >= codedCount)
            return false;
        int header = coded[at++] & 0xFF;
        int count = header & 127;
        if (count == 0 || count > width - done)
            return false;
        if (header & 128) {
            if (codedCount - at < size_t(count))
                return false;
            std::memcpy(destination + done, coded + at, sizeof(T) * size_t(count));
            at += size_t(count);
        } else {
            if (at >= codedCount)
                return false;
            std::fill(destination + done, destination + done + count, coded[at++]);
        }
        done += count;
    }
    return true;
}

template <typename T>
int64_t sgiEncode(T* destination, const T* line, int64_t count)
{
    // Alternates literal spans and runs. A literal span stops where three equal values begin, a
    // run takes every following equal value, and each is split into packets of at most 126. For
    // example, 1 2 2 2 2 3 gives 81 1, 04 2, 81 3 and the end 0, seven values in all.
    T* out = destination;
    int64_t at = 0;
    while (at < count) {
        // Literal values up to the first three equal ones in a row.
        int64_t literalEnd = at;
        while (literalEnd < count &&
               !(literalEnd + 2 < count && line[literalEnd] == line[literalEnd + 1] &&
                 line[literalEnd] == line[literalEnd + 2]))
            ++literalEnd;
        while (at < literalEnd) {
            int64_t n = std::min<int64_t>(literalEnd - at, sgiPacketMax);
            *out++ = T(0x80 | n);
            std::memcpy(out, line + at, sizeof(T) * size_t(n));
            out += n;
            at += n;
        }
        if (at == count)
            break;
        T value = line[at];
        int64_t runEnd = at;
        while (runEnd < count && line[runEnd] == value)
            ++runEnd;
        while (at < runEnd) {
            int64_t n = std::min<int64_t>(runEnd - at, sgiPacketMax);
            *out++ = T(n);
            *out++ = value;
            at += n;
        }
    }
    *out++ = 0;
    return out - destination;
}

}  // namespace

// The four entry points only pick the value width of the shared templates.
bool zmSgiRleDecodeLine(unsigned char* destination, const unsigned char* coded, size_t codedCount, int width)
{
    return sgiDecode(destination, coded, codedCount, width);
}

bool zmSgiRleDecodeLine16(uint16_t* destination, const uint16_t* coded, size_t codedCount, int width)
{
    return sgiDecode(destination, coded, codedCount, width);
}

int64_t zmSgiRleEncodeLine(unsigned char* destination, const unsigned char* line, int64_t count)
{
    return sgiEncode(destination, line, count);
}

int64_t zmSgiRleEncodeLine16(uint16_t* destination, const uint16_t* line, int64_t count)
{
    return sgiEncode(destination, line, count);
}
