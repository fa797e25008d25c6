// Binary element reading: the parameter source over the element's data, the
// element loop body and the handlers whose binary form is their own.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vek/cgm/cgm_handlers.h"

namespace {

CgmPlayState& st() { return cgmState(); }
CgmReader& rd() { return cgmState().reader; }

int remaining() { return rd().elementLength - rd().elementPos; }

int pointBin(CgmPoint* p) { return cgmReadPoint(rd(), &p->x, &p->y); }

int colourIndexBin(uint32_t* v) { return cgmReadColourIndex(rd(), v); }

// Point lists are most of a plotted file: integer VDC are decoded in one
// loop over the element's data rather than a reader call per value.
int pointsBin(int* n)
{
    CgmReader& r = rd();
    if (r.vdcType != 0)
        return cgmReadPointList(n);
    const int bytes = cgmBytesOfPrecision(r.vdcIntegerPrecision);
    const int count = remaining() / (2 * bytes);
    CgmPoint* p = cgmPointsFor(std::size_t(count));
    const uint8_t* d = r.elementData.data() + r.elementPos;
    const int shift = 32 - 8 * bytes;
    auto value = [&] {
        uint32_t v = 0;
        for (int k = 0; k < bytes; ++k)
            v = v << 8 | *d++;
        return static_cast<double>(static_cast<int32_t>(v << shift) >> shift);
    };
    for (int i = 0; i < count; ++i) {
        p[i].x = value();
        p[i].y = value();
    }
    r.elementPos += count * 2 * bytes;
    *n = count;
    // A part of a point left over is a point that cannot be read.
    return remaining() > 0 ? 1 : 0;
}

}  // namespace

const CgmSource cgmSourceBin = {
    .index = [](int32_t* v) { return cgmReadIndex(rd(), v); },
    .real = [](double* v) { return cgmReadReal(rd(), v); },
    .vdc = [](double* v) { return cgmReadVdc(rd(), v); },
    .point = pointBin,
    .colour = [](CgmColour* c) { return cgmReadColour(rd(), c); },
    .directColour = [](CgmColour* c) { return cgmReadDirectColour(rd(), c); },
    .colourIndex = colourIndexBin,
    .enumeration = [](const CgmWordList&, int16_t* v) { return cgmReadEnum(rd(), v); },
    .string = [](std::string* s) { return cgmReadString(rd(), s); },
    .more = [](int bytes) { return remaining() >= bytes; },
    .end = [] { return 0; },
    .points = pointsBin,
};

namespace {

// Runs the handler of (class, id): 0 go on, 1 the play is to stop. An
// element without a handler is skipped; one that cannot be read is noted.
int dispatch(int elementClass, int id)
{
    CgmReader& r = rd();
    r.elementClass = elementClass;
    r.elementId = id;
    const CgmHandler h = cgmHandlerBin(elementClass, id);
    const int result = h ? h() : kCgmDone;
    r.elementPos = r.elementLength;
    if (result == kCgmStop)
        return 1;
    if (result != kCgmDone)
        st().failed = true;
    return 0;
}

}  // namespace

int cgmReadElementBin()
{
    CgmReader& r = rd();
    // A clean end of file between elements ends the play; anything else that
    // stops the framing is a damaged file.
    const int c = std::getc(r.file);
    if (c == EOF)
        return 1;
    std::ungetc(c, r.file);
    if (cgmReadElementData(r)) {
        st().failed = true;
        return 1;
    }
    cgmReportProgress();
    return dispatch(r.elementClass, r.elementId);
}

// The embedded elements of a defaults replacement: each is framed from the
// copied data (header, long-form partitions, pad bytes), loaded as the
// current element and dispatched. Lengths are checked against the data; a
// nested defaults replacement is skipped, so the nesting cannot recurse.
int begmfdefaults_bin()
{
    CgmReader& r = rd();
    const std::vector<uint8_t> data(r.elementData.begin(), r.elementData.begin() + r.elementLength);
    std::size_t pos = 0;
    auto word = [&](unsigned* w) {
        if (data.size() - pos < 2)
            return false;
        *w = unsigned(data[pos]) << 8 | data[pos + 1];
        pos += 2;
        return true;
    };
    while (pos < data.size()) {
        unsigned header;
        if (!word(&header))
            return kCgmUnreadable;
        const int elementClass = int(header >> 12), id = int(header >> 5 & 0x7f);
        std::vector<uint8_t> params;
        unsigned length = header & 0x1f;
        bool more = length == unsigned(kCgmLongForm);
        if (more) {
            if (!word(&length))
                return kCgmUnreadable;
            more = (length & kCgmContinuation) != 0;
            length &= kCgmPartitionLengthMask;
        }
        for (;;) {
            if (data.size() - pos < length)
                return kCgmUnreadable;
            params.insert(params.end(), data.begin() + pos, data.begin() + pos + length);
            pos += length + (length % 2);
            if (!more)
                break;
            if (!word(&length))
                return kCgmUnreadable;
            more = (length & kCgmContinuation) != 0;
            length &= kCgmPartitionLengthMask;
        }
        pos = std::min(pos, data.size());
        if (elementClass == 1 && id == 12)
            continue;
        if (r.elementData.size() < params.size())
            r.elementData.resize(params.size());
        std::copy(params.begin(), params.end(), r.elementData.begin());
        r.elementLength = static_cast<int>(params.size());
        r.elementPos = 0;
        r.bitPos = 0;
        // A callback's stop inside the replacement ends only the replacement.
        if (dispatch(elementClass, id))
            break;
    }
    r.elementClass = 1;
    r.elementId = 12;
    r.elementLength = r.elementPos = 0;
    return kCgmDone;
}

// INTEGER, INDEX, COLOUR and COLOUR INDEX PRECISION: a width in bits.
int precision_bin()
{
    CgmReader& r = rd();
    int32_t bits;
    if (cgmReadInteger(r, &bits))
        return kCgmUnreadable;
    const int code = cgmPrecisionCodeOfBits(bits);
    if (code < 0)
        return kCgmDone;
    switch (r.elementId) {
    case 4: r.integerPrecision = code; break;
    case 6: r.indexPrecision = code; break;
    case 7: r.colourPrecision = code; break;
    default: r.colourIndexPrecision = code; break;
    }
    return kCgmDone;
}

int vdcintegerprec_bin()
{
    int32_t bits;
    if (cgmReadInteger(rd(), &bits))
        return kCgmUnreadable;
    const int code = cgmPrecisionCodeOfBits(bits);
    if (code >= 0)
        rd().vdcIntegerPrecision = code;
    return kCgmDone;
}

namespace {

int realCode(int* code)
{
    int16_t form;
    int32_t whole, fraction;
    if (cgmReadEnum(rd(), &form) || cgmReadInteger(rd(), &whole) || cgmReadInteger(rd(), &fraction))
        return kCgmUnreadable;
    *code = cgmRealCodeOfTriple(form, whole, fraction);
    return kCgmDone;
}

}  // namespace

int realprec_bin()
{
    int code;
    if (realCode(&code))
        return kCgmUnreadable;
    if (code >= 0)
        rd().realPrecision = code;
    return kCgmDone;
}

int vdcrealprec_bin()
{
    int code;
    if (realCode(&code))
        return kCgmUnreadable;
    if (code >= 0)
        rd().vdcRealPrecision = code;
    return kCgmDone;
}

int scalemode_bin()
{
    int16_t mode;
    double factor;
    if (cgmReadEnum(rd(), &mode))
        return kCgmUnreadable;
    if (rd().realPrecision == kCgmFloat64 ? cgmReadFloat64(rd(), &factor) : cgmReadFloat32(rd(), &factor))
        return kCgmUnreadable;
    return cgmScaleModeTail(mode, factor);
}

namespace {

// Bits of one cell at a local colour precision; 0 for one that is not valid.
int cellBits(int localPrecision)
{
    const CgmReader& r = rd();
    switch (localPrecision) {
    case 0: {
        const int code = r.colourSelectionMode == 0 ? r.colourIndexPrecision : r.colourPrecision;
        return 8 * cgmBytesOfPrecision(code) * (r.colourSelectionMode == 0 ? 1 : 3);
    }
    case 1: case 2: case 4: case 8: case 16: case 24: case 32:
        return localPrecision * (r.colourSelectionMode == 0 ? 1 : 3);
    default:
        return 0;
    }
}

// Whether n packed cells of `bits` bits fit in the rest of the element.
bool packedFits(int64_t n, int bits) { return bits > 0 && (n * bits + 7) / 8 <= remaining(); }

int readCells(int localPrecision, int64_t n, std::vector<CgmColour>* cells)
{
    cells->resize(n);
    for (CgmColour& c : *cells)
        if (cgmReadCellColour(rd(), localPrecision, &c))
            return kCgmUnreadable;
    return kCgmDone;
}

// One row of a cell array: run-length (count, colour) pairs until the row is
// full, a run longer than the rest of the row being cut at its end. Without
// a row the pairs are only read.
int readRunLengthRow(int localPrecision, CgmColour* row, int nx)
{
    int filled = 0;
    while (filled < nx) {
        int32_t count;
        CgmColour c;
        rd().bitPos = 0;
        if (cgmReadInteger(rd(), &count) || cgmReadCellColour(rd(), localPrecision, &c))
            return kCgmUnreadable;
        const int run = std::clamp(count, 0, nx - filled);
        if (row)
            std::fill_n(row + filled, run, c);
        filled += run;
    }
    return kCgmDone;
}

// The rows of a cell array into `cells`, or, without cells, only read: so a
// run-length list is walked to see that its data fills the array before
// the cells are allocated.
int readCellRows(int localPrecision, bool packed, int nx, int ny, CgmColour* cells)
{
    CgmReader& rr = rd();
    for (int j = 0; j < ny; ++j) {
        rr.bitPos = 0;
        const int start = rr.elementPos;
        CgmColour* row = cells ? cells + std::size_t(j) * nx : nullptr;
        if (packed) {
            CgmColour c;
            for (int i = 0; i < nx; ++i)
                if (cgmReadCellColour(rr, localPrecision, row ? &row[i] : &c))
                    return kCgmUnreadable;
        } else if (readRunLengthRow(localPrecision, row, nx)) {
            return kCgmUnreadable;
        }
        // Rows begin on a word boundary.
        if (j + 1 < ny && (rr.elementPos - start) % 2 != 0 && rr.elementPos < rr.elementLength)
            ++rr.elementPos;
        if (cells)
            cgmReportProgress();
    }
    return kCgmDone;
}

}  // namespace

int cellarray_bin()
{
    CgmPoint p, q, r;
    int32_t nx, ny, precision;
    int16_t packed;
    CgmReader& rr = rd();
    if (cgmReadPoint(rr, &p.x, &p.y) || cgmReadPoint(rr, &q.x, &q.y) || cgmReadPoint(rr, &r.x, &r.y) ||
        cgmReadInteger(rr, &nx) || cgmReadInteger(rr, &ny) || cgmReadInteger(rr, &precision) ||
        cgmReadEnum(rr, &packed))
        return kCgmUnreadable;
    const int bits = cellBits(precision);
    if (!cgmCellCountOk(nx, ny) || bits == 0 || (packed == 1 && !packedFits(int64_t(nx) * ny, bits)))
        return kCgmUnreadable;
    if (packed != 1) {
        const int data = rr.elementPos;
        if (readCellRows(precision, false, nx, ny, nullptr))
            return kCgmUnreadable;
        rr.elementPos = data;
    }
    std::vector<CgmColour> cells(std::size_t(nx) * ny);
    if (readCellRows(precision, packed == 1, nx, ny, cells.data()))
        return kCgmUnreadable;
    cgmResolveCells(cells);
    cellarray_act(p, q, r, nx, ny, precision, cells.data());
    return kCgmDone;
}

int pattable_bin()
{
    int32_t index, nx, ny, precision;
    CgmReader& r = rd();
    if (cgmReadIndex(r, &index) || cgmReadInteger(r, &nx) || cgmReadInteger(r, &ny) || cgmReadInteger(r, &precision))
        return kCgmUnreadable;
    if (!cgmCellCountOk(nx, ny) || !packedFits(int64_t(nx) * ny, cellBits(precision)))
        return kCgmUnreadable;
    CgmPattern pattern{index, nx, ny, {}};
    r.bitPos = 0;
    if (readCells(precision, int64_t(nx) * ny, &pattern.cells))
        return kCgmUnreadable;
    cgmStorePattern(std::move(pattern), false);
    return kCgmDone;
}

namespace {

// The GDP data type and sample count carry from a -4 record to the -5
// records after it, across plays.
int gdpDataType = 0;
int gdpSampleCount = 0;

void append(std::string* record, const char* format, auto value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    *record += text;
    *record += ' ';
}

int gdpParamsRecord(std::string* record, CgmPoint points[4])
{
    CgmReader& r = rd();
    if (cgmReadPoint(r, &points[0].x, &points[0].y) || cgmReadPoint(r, &points[1].x, &points[1].y) ||
        cgmReadPoint(r, &points[2].x, &points[2].y) || cgmReadPoint(r, &points[3].x, &points[3].y))
        return kCgmUnreadable;
    uint8_t skipped;
    if (cgmReadByte(r, &skipped) || cgmReadByte(r, &skipped))
        return kCgmUnreadable;
    double real;
    int32_t integer;
    for (int k = 0; k < 6; ++k) {
        if (cgmReadReal(r, &real))
            return kCgmUnreadable;
        append(record, "%g", real);
    }
    for (int k = 0; k < 3; ++k) {
        if (cgmReadInteger(r, &integer))
            return kCgmUnreadable;
        append(record, "%ld", long(integer));
        if (k == 1)
            gdpDataType = integer;
        if (k == 2)
            gdpSampleCount = integer;
    }
    for (int k = 0; k < 2; ++k) {
        if (cgmReadReal(r, &real))
            return kCgmUnreadable;
        append(record, "%g", real);
    }
    for (int k = 0; k < 4; ++k) {
        if (cgmReadInteger(r, &integer))
            return kCgmUnreadable;
        append(record, "%ld", long(integer));
    }
    return kCgmDone;
}

// Bytes of one sample of a data type, 0 for an unknown type.
int sampleBytes(int type)
{
    const int indexBytes = cgmBytesOfPrecision(rd().colourIndexPrecision);
    switch (type) {
    case 0: return 2;
    case 1: return 4;
    case 2: return 4;
    case 3: return 1;
    case 4: return 2 + indexBytes;
    case 5: return 1 + indexBytes;
    default: return 0;
    }
}

int gdpDataRecord(std::string* record)
{
    const int bytes = sampleBytes(gdpDataType);
    if (gdpSampleCount < 1 || gdpSampleCount > kCgmMaxGdpSamples || bytes == 0 ||
        int64_t(gdpSampleCount) * bytes > remaining())
        return kCgmUnreadable;
    CgmReader& r = rd();
    for (int i = 0; i < gdpSampleCount; ++i) {
        uint32_t bits, index;
        double f;
        switch (gdpDataType) {
        case 2:
            cgmReadFloat32(r, &f);
            append(record, "%g", f);
            continue;
        case 1:
            cgmReadInt32(r, &bits);
            append(record, "%d", int32_t(bits));
            continue;
        case 0:
        case 4:
            cgmReadInt16(r, &bits);
            append(record, "%d", int(int16_t(bits)));
            break;
        default:
            cgmReadInt8(r, &bits);
            append(record, "%d", int(int8_t(bits)));
            break;
        }
        if (gdpDataType >= 4) {
            cgmReadColourIndex(r, &index);
            append(record, "%ld", long(index));
        }
    }
    return kCgmDone;
}

}  // namespace

int gdp_bin()
{
    int32_t id;
    if (cgmReadInteger(rd(), &id))
        return kCgmUnreadable;
    std::string record;
    record.reserve(500);
    if (id == -4) {
        CgmPoint points[4];
        if (gdpParamsRecord(&record, points))
            return kCgmUnreadable;
        gdp_act(-4, points, 4, record);
    } else if (id == -5) {
        if (gdpDataRecord(&record))
            return kCgmUnreadable;
        gdp_act(-5, nullptr, 0, record);
    }
    return kCgmDone;
}
