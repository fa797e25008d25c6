/*
 * Connects libtiff to the library's zmBinFile I/O and attribute tables. zmTiffOpen registers the
 * extra tag definitions once per process, opens or creates a zmBinFile, and passes libtiff client
 * procedures that wrap it, together with silent message handlers and a per-allocation cap.
 * zmTiffReadAttributes copies resolution, transfer curves, ink names, the ICC profile and every
 * kTiffTags row from an open TIFF into a table. zmTiffWriteAttributes does the same in reverse,
 * and kTiffTags drives both directions. The transfer-curve helpers size their data from
 * BitsPerSample, SamplesPerPixel and ExtraSamples, so on write those fields must be set before
 * zmTiffWriteAttributes runs.
 */
#include "zm/formats/tiff_attrib.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "zm/formats/codec_attrib.h"
#include "zm/zm.h"

namespace {

// ---- Platform layer: libtiff's client procedures over a zmBinFile ----

zmBinFile* fileOf(thandle_t handle) { return static_cast<zmBinFile*>(handle); }

// Passes libtiff's request to zmBinFileRead as one item of size bytes and returns whatever that
// call reports.
tmsize_t zmTiffReadProc(thandle_t handle, void* buffer, tmsize_t size)
{
    // tmsize_t is signed, so a negative size cast to size_t would become a huge request;
    // non-positive sizes return 0 without touching the file.
    if (size <= 0)
        return 0;
    return static_cast<tmsize_t>(zmBinFileRead(fileOf(handle), buffer, static_cast<size_t>(size), 1));
}

tmsize_t zmTiffWriteProc(thandle_t handle, void* buffer, tmsize_t size)
{
    if (size <= 0)
        return 0;
    return static_cast<tmsize_t>(zmBinFileWrite(fileOf(handle), buffer, static_cast<size_t>(size), 1));
}

// Maps libtiff's whence onto the three zmBinFile seeks. An unknown whence leaves the position
// unchanged, and the result is always the position reported by zmBinFileTell afterwards.
toff_t zmTiffSeekProc(thandle_t handle, toff_t offset, int whence)
{
    zmBinFile* file = fileOf(handle);
    // toff_t is unsigned, so a backward move arrives wrapped, for example -8 as 2^64-8. Casting it
    // back to int64_t restores -8 for SEEK_CUR and SEEK_END.
    const int64_t signedOffset = static_cast<int64_t>(offset);
    switch (whence) {
    case SEEK_SET:
        zmBinFileSeekTo(file, signedOffset);
        break;
    case SEEK_CUR:
        zmBinFileSeekOffset(file, signedOffset);
        break;
    case SEEK_END:
        zmBinFileSeekFrom(file, signedOffset);
        break;
    default:
        break;
    }
    return static_cast<toff_t>(zmBinFileTell(file));
}

// libtiff calls this from TIFFClose, so once an open succeeds the TIFF owns the zmBinFile and
// closes it.
int zmTiffCloseProc(thandle_t handle)
{
    zmBinFileClose(fileOf(handle));
    return 0;
}

toff_t zmTiffSizeProc(thandle_t handle) { return static_cast<toff_t>(zmBinFileSize(fileOf(handle))); }

// Returning 0 reports that no mapping exists, so libtiff reads every byte through zmTiffReadProc.
int zmTiffMapProc(thandle_t, void**, toff_t*) { return 0; }

void zmTiffUnmapProc(thandle_t, void*, toff_t) {}

// ---- Tags libtiff does not know ----

// Written with their own value count (libtiff passes it as a 16-bit number).
const TIFFFieldInfo kTiffExtraFields[] = {
    {33922, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoTiePoints")},
    {34264, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoTransMatrix")},
    {33920, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("IntergraphMatrix")},
    {33550, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoPixelScale")},
    {34736, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoDoubleParams")},
    // libtiff passes the count of texts as a 32-bit number.
    {34737, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_ASCII, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoASCIIParams")},
};

// Holds the extender that was registered before this one, so that extenders installed elsewhere
// still run.
TIFFExtendProc parentExtender = nullptr;

// libtiff runs this for each TIFF it opens. It merges all six definitions so that these tags are
// kept as custom fields with the counts declared above.
void zmTiffTagExtender(TIFF* tif)
{
    TIFFMergeFieldInfo(tif, kTiffExtraFields, sizeof kTiffExtraFields / sizeof kTiffExtraFields[0]);
    if (parentExtender)
        parentExtender(tif);
}

void registerExtender()
{
    static std::once_flag once;
    // Registering twice would store zmTiffTagExtender as its own parent and make it recurse
    // without end. call_once prevents this, including when several opens race.
    std::call_once(once, [] { parentExtender = TIFFSetTagExtender(zmTiffTagExtender); });
}

// libtiff allocates no single block larger than this for one file: a damaged
// header cannot make it reserve gigabytes.
constexpr tmsize_t kTiffMaxSingleAlloc = tmsize_t(256) << 20;

// ---- Tag table ----

enum zmTiffKind { kInt32, kText, kUshort, kTwoUshorts, kFloat, kDouble };

// One row links an attribute name to a TIFF tag and states how libtiff passes its values in
// TIFFGetField and TIFFSetField.
struct zmTiffTag {
    const char* name;
    ttag_t tag;
    zmTiffKind kind;
    int count;  // 0: one value; n: an array of n; -1: the tag carries its count
};

// Rows are read and written in this order. Every row with count -1 also has an entry in
// kTiffExtraFields, which supplies its variable-count definition.
const zmTiffTag kTiffTags[] = {
    {"ReferenceBlackWhite", 532, kFloat, 6},
    {"WhitePoint", 318, kFloat, 2},
    {"PrimaryChromaticities", 319, kFloat, 6},
    {"YCbCrCoefficients", 529, kFloat, 3},
    {"YCbCrSubSampling", 530, kTwoUshorts, 0},
    {"YCbCrPositioning", 531, kUshort, 0},
    {"DocumentName", 269, kText, 0},
    {"PageNumber", 297, kTwoUshorts, 0},
    {"PageName", 285, kText, 0},
    {"XPosition", 286, kFloat, 0},
    {"YPosition", 287, kFloat, 0},
    {"InkSet", 332, kUshort, 0},
    {"NumberOfInks", 334, kUshort, 0},
    {"TargetPrinter", 337, kText, 0},
    {"DotRange", 336, kTwoUshorts, 0},
    {"StoNits", 37439, kDouble, 0},
    {"SMinSampleValue", 340, kDouble, 0},
    {"SMaxSampleValue", 341, kDouble, 0},
    {"HalftoneHints", 321, kTwoUshorts, 0},
    {"SubfileType", 254, kInt32, 0},
    {"Description", 270, kText, 0},
    {"Author", 315, kText, 0},
    {"Copyright", 33432, kText, 0},
    {"DateTime", 306, kText, 0},
    {"Make", 271, kText, 0},
    {"Model", 272, kText, 0},
    {"Software", 305, kText, 0},
    {"HostComputer", 316, kText, 0},
    {"GeoTiePoints", 33922, kDouble, -1},
    {"GeoTransMatrix", 34264, kDouble, -1},
    {"IntergraphMatrix", 33920, kDouble, -1},
    {"GeoPixelScale", 33550, kDouble, -1},
    {"GeoDoubleParams", 34736, kDouble, -1},
    {"GeoASCIIParams", 34737, kText, -1},
};
static_assert(std::size(kTiffTags) == 34);

// Largest bits per sample of a TransferFunction curve: it holds 2^bits entries.
constexpr int kTiffTransferBitsMax = 16;

// Each kind passes the argument pointers libtiff expects for that tag. When a tag is absent,
// TIFFGetField fails and the table is left unchanged.
void readTag(TIFF* tif, const zmTiffTag& row, zmAttribTable* table)
{
    switch (row.kind) {
    case kInt32: {
        uint32_t v = 0;
        if (TIFFGetField(tif, row.tag, &v))
            zmAttribTableSet(table, row.name, ZM_INT, 1, &v);
        break;
    }
    case kText:
        if (row.count < 0) {
            uint32_t count = 0;
            const char* text = nullptr;
            // The counted form can report up to 2^32-1 bytes; the cap keeps the count within the
            // int the table takes.
            if (TIFFGetField(tif, row.tag, &count, &text) && text && count > 0 && count <= INT32_MAX)
                zmAttribTableSet(table, row.name, ZM_BYTE, static_cast<int>(count), text);
        } else {
            const char* text = nullptr;
            if (TIFFGetField(tif, row.tag, &text) && text)
                zmAttribTableSet(table, row.name, ZM_BYTE, static_cast<int>(std::strlen(text)) + 1, text);
        }
        break;
    case kUshort: {
        uint16_t v = 0;
        if (TIFFGetField(tif, row.tag, &v))
            zmAttribTableSet(table, row.name, ZM_USHORT, 1, &v);
        break;
    }
    case kTwoUshorts: {
        uint16_t v[2] = {0, 0};
        if (TIFFGetField(tif, row.tag, &v[0], &v[1]))
            zmAttribTableSet(table, row.name, ZM_USHORT, 2, v);
        break;
    }
    case kFloat:
        if (row.count == 0) {
            float v = 0;
            if (TIFFGetField(tif, row.tag, &v))
                zmAttribTableSet(table, row.name, ZM_FLOAT, 1, &v);
        } else {
            const float* v = nullptr;
            if (TIFFGetField(tif, row.tag, &v) && v)
                zmAttribTableSet(table, row.name, ZM_FLOAT, row.count, v);
        }
        break;
    case kDouble:
        if (row.count == 0) {
            double v = 0;
            if (TIFFGetField(tif, row.tag, &v)) {
                // The table holds doubles as ZM_FLOAT, so scalar double tags lose precision here.
                const float f = static_cast<float>(v);
                zmAttribTableSet(table, row.name, ZM_FLOAT, 1, &f);
            }
        } else {
            // TIFF_VARIABLE fields are returned as a 16-bit count followed by a pointer.
            uint16_t count = 0;
            const double* v = nullptr;
            if (TIFFGetField(tif, row.tag, &count, &v) && v && count > 0) {
                // The doubles are narrowed into a float copy because the table entry is typed
                // ZM_FLOAT.
                std::vector<float> values(v, v + count);
                zmAttribTableSet(table, row.name, ZM_FLOAT, count, values.data());
            }
        }
        break;
    }
}

// Counts colour samples as SamplesPerPixel minus ExtraSamples. RGBA (4 minus 1) gives 3 curves,
// and grey plus alpha (2 minus 1) gives 1. The uint16 values are promoted to int, so a larger
// ExtraSamples gives a negative result, which also selects 1.
int curveCount(TIFF* tif)
{
    uint16_t samples = 1;
    uint16_t extraCount = 0;
    const uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    return samples - extraCount < 2 ? 1 : 3;
}

void readTransferFunction(TIFF* tif, zmAttribTable* table)
{
    uint16_t bits = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    // The cap keeps 1 << bits within int and each curve at most 65536 entries.
    if (bits < 1 || bits > kTiffTransferBitsMax)
        return;
    const uint16_t* curves[3] = {nullptr, nullptr, nullptr};
    if (!TIFFGetField(tif, TIFFTAG_TRANSFERFUNCTION, &curves[0], &curves[1], &curves[2]))
        return;
    // libtiff keeps 2^bits entries per curve.
    const int entries = 1 << bits;
    const int n = curveCount(tif);
    static const char* const names[3] = {"TransferFunction0", "TransferFunction1", "TransferFunction2"};
    // Only the first n curves are stored, and a null curve pointer is skipped.
    for (int i = 0; i < n; ++i) {
        if (curves[i])
            zmAttribTableSet(table, names[i], ZM_USHORT, entries, curves[i]);
    }
}

void readInkNames(TIFF* tif, zmAttribTable* table)
{
    const char* names = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_INKNAMES, &names) || !names)
        return;
    // libtiff accepts InkNames only when its names end inside the tag and
    // makes NumberOfInks agree with their count, so the walk stays inside.
    uint16_t inks = 0;
    // NumberOfInks tells how many NUL-terminated names to walk.
    if (!TIFFGetField(tif, TIFFTAG_NUMBEROFINKS, &inks) || inks == 0)
        return;
    size_t length = 0;
    // The length counts each terminator: two inks "C" and "M" give 2 + 2 = 4 bytes.
    for (uint16_t i = 0; i < inks; ++i)
        length += std::strlen(names + length) + 1;
    // All names are stored as one ZM_BYTE block, embedded terminators included.
    zmAttribTableSet(table, "InkNames", ZM_BYTE, static_cast<int>(length), names);
}

// Values of an attribute as n floats or doubles (any stored type), or false
// when it has fewer than n values.
template <typename T>
bool attribValues(const zmAttribTable* table, const char* name, int n, std::vector<T>& out)
{
    int dataType = 0;
    int count = 0;
    // Each value is converted through zmAttribValue whatever its stored type. Values beyond n are
    // ignored, and a shorter attribute fails without touching out.
    const void* data = zmAttribTableGet(table, name, &dataType, &count);
    if (!data || count < n)
        return false;
    out.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] = static_cast<T>(zmAttribValue(data, dataType, i));
    return true;
}

void writeTag(TIFF* tif, const zmTiffTag& row, const zmAttribTable* table)
{
    int dataType = 0;
    int count = 0;
    // A missing or empty attribute writes nothing for this row.
    const void* data = zmAttribTableGet(table, row.name, &dataType, &count);
    if (!data || count < 1)
        return;
    double a = 0;
    double b = 0;
    switch (row.kind) {
    case kInt32:
        zmAttribNumber(table, row.name, 0, &a);
        // Clamping keeps negative or oversized numbers from wrapping when they are cast to
        // uint32_t.
        TIFFSetField(tif, row.tag, static_cast<uint32_t>(zmClampToInteger(a, 0, UINT32_MAX)));
        break;
    case kText:
        if (row.count < 0) {
            // Only raw byte attributes use the counted form, and every stored byte, terminators
            // included, is written.
            if (dataType == ZM_BYTE)
                TIFFSetField(tif, row.tag, static_cast<uint32_t>(count), data);
        } else if (const char* text = zmAttribText(table, row.name, nullptr)) {
            TIFFSetField(tif, row.tag, text);
        }
        break;
    case kUshort:
        zmAttribNumber(table, row.name, 0, &a);
        // 16-bit tag values travel through varargs as int because of default argument promotion.
        TIFFSetField(tif, row.tag, static_cast<int>(zmClampToInteger(a, 0, UINT16_MAX)));
        break;
    case kTwoUshorts:
        // Both numbers are required; if either is missing, the tag is skipped entirely.
        if (!zmAttribNumber(table, row.name, 0, &a) || !zmAttribNumber(table, row.name, 1, &b))
            break;
        TIFFSetField(tif, row.tag, static_cast<int>(zmClampToInteger(a, 0, UINT16_MAX)),
                     static_cast<int>(zmClampToInteger(b, 0, UINT16_MAX)));
        break;
    case kFloat:
        if (row.count == 0) {
            zmAttribNumber(table, row.name, 0, &a);
            // Scalar float tags are passed as double because varargs promote float to double.
            TIFFSetField(tif, row.tag, a);
        } else {
            // libtiff takes exactly the tag's count of values.
            std::vector<float> values;
            // An attribute with fewer values than the tag needs is skipped rather than padded.
            if (attribValues(table, row.name, row.count, values))
                TIFFSetField(tif, row.tag, values.data());
        }
        break;
    case kDouble:
        if (row.count == 0) {
            zmAttribNumber(table, row.name, 0, &a);
            TIFFSetField(tif, row.tag, a);
        } else {
            std::vector<double> values;
            // Every stored value is written. The count must fit the 16-bit count that
            // TIFF_VARIABLE fields take.
            if (count <= UINT16_MAX && attribValues(table, row.name, count, values))
                TIFFSetField(tif, row.tag, count, values.data());
        }
        break;
    }
}

void writeTransferFunction(TIFF* tif, const zmAttribTable* table)
{
    uint16_t bits = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    // If BitsPerSample has not been set yet, the default of 1 applies and 2 entries would be
    // expected.
    if (bits < 1 || bits > kTiffTransferBitsMax)
        return;
    // libtiff reads 2^bits entries of every curve.
    const int entries = 1 << bits;
    std::vector<uint16_t> curves[3];
    static const char* const names[3] = {"TransferFunction0", "TransferFunction1", "TransferFunction2"};
    const int n = curveCount(tif);
    for (int i = 0; i < n; ++i) {
        // A missing or short curve abandons the whole tag, so a partial TransferFunction is never
        // written.
        if (!attribValues(table, names[i], entries, curves[i]))
            return;
    }
    // The number of pointers passed matches the n that curveCount derives from the same sample
    // fields.
    if (n == 1)
        TIFFSetField(tif, TIFFTAG_TRANSFERFUNCTION, curves[0].data());
    else
        TIFFSetField(tif, TIFFTAG_TRANSFERFUNCTION, curves[0].data(), curves[1].data(), curves[2].data());
}

}  // namespace

// The library keeps no log: libtiff's messages for a handle are dropped (the
// driver reports failures through its error codes). Returning 1 keeps them
// from reaching libtiff's process-wide handlers.
static int zmTiffQuietHandler(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

TIFF* zmTiffOpen(const char* fileName, const char* mode)
{
    registerExtender();
    // Any mode that does not start with 'r' creates a new file.
    const bool reading = mode[0] == 'r';
    zmBinFile* file = reading ? zmBinFileOpen(fileName) : zmBinFileNew(fileName);
    if (!file)
        return nullptr;
    // If allocating the options fails, options stays null and the open goes ahead without the cap
    // or the quiet handlers.
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options) {
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, kTiffMaxSingleAlloc);
        TIFFOpenOptionsSetErrorHandlerExtR(options, zmTiffQuietHandler, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, zmTiffQuietHandler, nullptr);
    }
    // The name only labels libtiff's messages.
    const char* label = zmBinFileNameIsText() ? fileName : "memory";
    TIFF* tif = TIFFClientOpenExt(label, mode, file, zmTiffReadProc, zmTiffWriteProc,
                                  zmTiffSeekProc, zmTiffCloseProc, zmTiffSizeProc, zmTiffMapProc,
                                  zmTiffUnmapProc, options);
    TIFFOpenOptionsFree(options);
    // A failed client open does not call the close procedure.
    if (!tif)
        zmBinFileClose(file);
    return tif;
}

void zmTiffReadAttributes(TIFF* tif, zmAttribTable* table)
{
    uint16_t unit = RESUNIT_INCH;
    // ResolutionUnit defaults to inch when the tag is absent.
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    float x = 0;
    float y = 0;
    // Resolution is copied only when a unit applies and both values are nonzero, so a zero never
    // reaches the table.
    if (unit != RESUNIT_NONE && TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) &&
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) && x != 0 && y != 0) {
        // Four bytes hold three letters and the terminator. Every unit other than inch is stored
        // as "DPC".
        zmAttribTableSet(table, "ResolutionUnit", ZM_BYTE, 4, unit == RESUNIT_INCH ? "DPI" : "DPC");
        zmAttribTableSet(table, "XResolution", ZM_FLOAT, 1, &x);
        zmAttribTableSet(table, "YResolution", ZM_FLOAT, 1, &y);
    }
    readTransferFunction(tif, table);
    readInkNames(tif, table);
    uint32_t length = 0;
    const void* profile = nullptr;
    // The upper bound keeps the profile length within the int the table takes.
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &length, &profile) && profile && length > 0 &&
        length <= 0x7FFFFFFF)
        zmAttribTableSet(table, "ICCProfile", ZM_BYTE, static_cast<int>(length), profile);
    for (const zmTiffTag& row : kTiffTags)
        readTag(tif, row, table);
}

void zmTiffWriteAttributes(TIFF* tif, const zmAttribTable* table)
{
    const char* unit = zmAttribText(table, "ResolutionUnit", nullptr);
    double x = 0;
    double y = 0;
    if (unit && zmAttribNumber(table, "XResolution", 0, &x) &&
        zmAttribNumber(table, "YResolution", 0, &y)) {
        // Any unit text other than "DPI" writes centimetres.
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, zmStrEqual(unit, "DPI") ? RESUNIT_INCH : RESUNIT_CENTIMETER);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, x);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, y);
    }
    writeTransferFunction(tif, table);
    int dataType = 0;
    int count = 0;
    const void* inks = zmAttribTableGet(table, "InkNames", &dataType, &count);
    // libtiff takes the InkNames count as a 16-bit number, so larger blocks are not written.
    if (inks && dataType == ZM_BYTE && count > 0 && count <= UINT16_MAX)
        TIFFSetField(tif, TIFFTAG_INKNAMES, count, inks);
    const void* profile = zmAttribTableGet(table, "ICCProfile", &dataType, &count);
    // Only byte attributes are written as the profile, with their stored size as the length.
    if (profile && dataType == ZM_BYTE && count > 0)
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(count), profile);
    for (const zmTiffTag& row : kTiffTags)
        writeTag(tif, row, table);
}
