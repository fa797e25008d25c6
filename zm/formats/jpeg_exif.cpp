/*
 * Converts between JPEG EXIF blocks and attribute tables using libexif. Reading loads the block
 * without libexif's specification fix-ups, then walks IFD 0 and the EXIF IFD. Each entry libexif
 * can name there becomes an attribute of byte, unsigned short, int or float type, and
 * ResolutionUnit becomes the text DPI or DPC. Building goes the other way: for each name in
 * libexif's tag table that the table holds, an entry is created in the IFD chosen by tag number,
 * initialised by libexif to the tag's standard format, and filled from the attribute's values,
 * with rationals from zmJpegFloatToRational. The byte order comes from the loaded data when
 * reading and is the host's order when building, and every multibyte value passes through it.
 */
#include "zm/formats/jpeg_exif.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include "zm/formats/codec_attrib.h"
#include "zm/zm.h"

namespace {

// ResolutionUnit is handled apart from all other tags in both directions: its numeric code is
// exchanged for the text DPI or DPC.
constexpr ExifTag kExifResolutionUnit = EXIF_TAG_RESOLUTION_UNIT;  // 296
// Tags up to Copyright belong to IFD 0, the rest to the EXIF IFD.
constexpr int kExifLastIfd0Tag = 33432;
// The denominator grows by 8 while below this, and the value below 2^28.
constexpr double kRationalValueLimit = 268435456.0;
// Together with kRationalValueLimit this stops the scaling loop. For 2.5 the loop runs nine times
// and ends at 335544320/134217728, because that is where the value first reaches 2^28.
constexpr int64_t kRationalDenominatorLimit = 0x10000000;

// Tests the host byte order by reading the lowest-addressed byte of the 16-bit value 1, which is 1
// only on a little-endian machine.
bool machineIsLittle()
{
    const uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

uint32_t readUint32(const unsigned char* p, ExifByteOrder order)
{
    return static_cast<uint32_t>(exif_get_long(p, order));
}

// The two 32-bit halves are read in file order and joined: in Motorola (big-endian) order the
// first word is the high half, in Intel order the second.
uint64_t readUint64(const unsigned char* p, ExifByteOrder order)
{
    uint64_t a = readUint32(p, order);
    uint64_t b = readUint32(p + 4, order);
    return order == EXIF_BYTE_ORDER_MOTOROLA ? (a << 32) | b : (b << 32) | a;
}

// One entry's values in the attribute's data type; false when the format has
// no attribute form.
bool convertEntry(const ExifEntry* entry, ExifByteOrder order, std::vector<unsigned char>& buffer,
                  int* dataType)
{
    const unsigned long n = entry->components;
    const unsigned char* p = entry->data;
    const size_t size = exif_format_get_size(entry->format);
    // Rejects formats libexif gives no size for, entries without data, and entries holding fewer
    // bytes than components times component size, so the loops below never read past entry->data.
    if (size == 0 || !p || entry->size < n * size)
        return false;
    switch (entry->format) {
    case EXIF_FORMAT_BYTE:
    case EXIF_FORMAT_ASCII:
    case EXIF_FORMAT_SBYTE:
    case EXIF_FORMAT_UNDEFINED:
        *dataType = ZM_BYTE;
        // Byte-wide formats are copied unchanged, including an ASCII terminator if the file stores
        // one.
        buffer.assign(p, p + n);
        return true;
    // Signed and unsigned shorts both become ZM_USHORT, and both longs become ZM_INT. The bits are
    // kept and the attribute type depends only on the width.
    case EXIF_FORMAT_SHORT:
    case EXIF_FORMAT_SSHORT: {
        *dataType = ZM_USHORT;
        // buffer is shared between calls and resized for each entry; values are stored in host
        // order so the attribute holds native numbers.
        buffer.resize(n * 2);
        auto* out = reinterpret_cast<uint16_t*>(buffer.data());
        for (unsigned long i = 0; i < n; ++i)
            out[i] = exif_get_short(p + 2 * i, order);
        return true;
    }
    case EXIF_FORMAT_LONG:
    case EXIF_FORMAT_SLONG: {
        *dataType = ZM_INT;
        buffer.resize(n * 4);
        auto* out = reinterpret_cast<int32_t*>(buffer.data());
        for (unsigned long i = 0; i < n; ++i)
            out[i] = static_cast<int32_t>(readUint32(p + 4 * i, order));
        return true;
    }
    default:
        break;
    }
    // The rest become floats.
    *dataType = ZM_FLOAT;
    buffer.resize(n * 4);
    auto* out = reinterpret_cast<float*>(buffer.data());
    for (unsigned long i = 0; i < n; ++i) {
        const unsigned char* q = p + size * i;
        double v = 0;
        if (entry->format == EXIF_FORMAT_RATIONAL) {
            ExifRational r = exif_get_rational(q, order);
            // A zero denominator gives 0 instead of a division; 72/1 gives 72.0 and 1/3 about
            // 0.333.
            v = r.denominator ? static_cast<double>(r.numerator) / r.denominator : 0;
        } else if (entry->format == EXIF_FORMAT_SRATIONAL) {
            ExifSRational r = exif_get_srational(q, order);
            v = r.denominator ? static_cast<double>(r.numerator) / r.denominator : 0;
        } else if (entry->format == EXIF_FORMAT_FLOAT) {
            // FLOAT and DOUBLE are raw bit patterns in file order. They are read as integers of
            // the same width and copied bit for bit into the floating-point variable.
            uint32_t bits = readUint32(q, order);
            float f;
            std::memcpy(&f, &bits, 4);
            v = f;
        } else if (entry->format == EXIF_FORMAT_DOUBLE) {
            uint64_t bits = readUint64(q, order);
            std::memcpy(&v, &bits, 8);
        }
        // Every remaining format ends as a 32-bit float, so doubles are narrowed here; a sized
        // format not matched above yields 0.
        out[i] = static_cast<float>(v);
    }
    return true;
}

// Sets one attribute per entry of one IFD. Names are looked up for this IFD, so entries libexif
// does not know there are skipped.
void readIfd(ExifContent* content, ExifIfd ifd, ExifByteOrder order, zmAttribTable* table,
             std::vector<unsigned char>& buffer)
{
    if (!content)
        return;
    for (unsigned int i = 0; i < content->count; ++i) {
        const ExifEntry* entry = content->entries[i];
        const char* name = exif_tag_get_name_in_ifd(entry->tag, ifd);
        if (!name)
            continue;
        if (entry->tag == kExifResolutionUnit) {
            // Only a SHORT value is read as a unit code. Code 2 becomes DPI and 3 becomes DPC;
            // other codes set nothing, and the count 4 includes the text's terminator.
            if (entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->size < 2)
                continue;
            const int unit = exif_get_short(entry->data, order);
            if (unit == 2)
                zmAttribTableSet(table, "ResolutionUnit", ZM_BYTE, 4, "DPI");
            else if (unit == 3)
                zmAttribTableSet(table, "ResolutionUnit", ZM_BYTE, 4, "DPC");
            continue;
        }
        int dataType = ZM_BYTE;
        // The attribute count is an int, so a component count above 0x7FFFFFFF is skipped, as is
        // any entry convertEntry rejects.
        if (entry->components > 0x7FFFFFFF || !convertEntry(entry, order, buffer, &dataType))
            continue;
        zmAttribTableSet(table, name, dataType, static_cast<int>(entry->components), buffer.data());
    }
}

// Writes a float (size 4) or double (size 8) in the file's byte order: the host bytes are copied
// as they are when host and file agree, and reversed otherwise.
void writeFloatBits(unsigned char* p, ExifByteOrder order, double v, int size)
{
    unsigned char bytes[8];
    if (size == 4) {
        float f = static_cast<float>(v);
        std::memcpy(bytes, &f, 4);
    } else {
        std::memcpy(bytes, &v, 8);
    }
    const bool littleFile = order == EXIF_BYTE_ORDER_INTEL;
    for (int i = 0; i < size; ++i)
        p[i] = machineIsLittle() == littleFile ? bytes[i] : bytes[size - 1 - i];
}

// Fills an initialised entry from the attribute's values; false when the
// entry cannot take them (it is then removed).
bool fillEntry(ExifEntry* entry, ExifByteOrder order, int dataType, int count, const void* data)
{
    const size_t size = exif_format_get_size(entry->format);
    if (size == 0 || count < 1)
        return false;
    // Byte formats accept only byte attributes; numeric formats accept any attribute type, read
    // through zmAttribValue.
    const bool bytes = entry->format == EXIF_FORMAT_BYTE || entry->format == EXIF_FORMAT_ASCII ||
                       entry->format == EXIF_FORMAT_UNDEFINED || entry->format == EXIF_FORMAT_SBYTE;
    if (bytes && dataType != ZM_BYTE)
        return false;
    // Texts and byte strings take the attribute's length; fixed-size numeric
    // tags never take more values than they have, nor more than the attribute.
    unsigned long n = static_cast<unsigned long>(count);
    // For a tag initialised with 3 components, an attribute of 5 values writes 3, and one of 2
    // values shrinks the entry to 2. A tag with 0 components takes all of them.
    if (!bytes && entry->components > 0 && entry->components < n)
        n = entry->components;
    // The storage is resized whenever the count changes or initialisation left no data. If realloc
    // fails it keeps the old block, so entry->data stays valid for the caller's removal.
    if (n != entry->components || !entry->data) {
        unsigned char* storage = static_cast<unsigned char*>(std::realloc(entry->data, n * size));
        if (!storage)
            return false;
        entry->data = storage;
        entry->components = n;
        entry->size = static_cast<unsigned int>(n * size);
    }
    unsigned char* p = entry->data;
    if (bytes) {
        // n equals count here, so a text's terminator is stored only if the attribute's count
        // includes it.
        std::memcpy(p, data, n);
        return true;
    }
    for (unsigned long i = 0; i < n; ++i) {
        const double v = zmAttribValue(data, dataType, static_cast<int>(i));
        unsigned char* q = p + i * size;
        int64_t num = 0;
        int64_t den = 1;
        switch (entry->format) {
        case EXIF_FORMAT_SHORT:
            // Integer formats are clamped to their range: -5 written to a SHORT becomes 0 and
            // 70000 becomes 65535.
            exif_set_short(q, order, static_cast<ExifShort>(zmClampToInteger(v, 0, 65535)));
            break;
        case EXIF_FORMAT_SSHORT:
            exif_set_sshort(q, order, static_cast<ExifSShort>(zmClampToInteger(v, -32768, 32767)));
            break;
        case EXIF_FORMAT_LONG:
            exif_set_long(q, order, static_cast<ExifLong>(zmClampToInteger(v, 0, 4294967295LL)));
            break;
        case EXIF_FORMAT_SLONG:
            exif_set_slong(q, order,
                           static_cast<ExifSLong>(zmClampToInteger(v, INT32_MIN, INT32_MAX)));
            break;
        case EXIF_FORMAT_RATIONAL: {
            // zmJpegFloatToRational chooses the fraction, and its limits keep the numerator and
            // denominator within the 32-bit fields.
            zmJpegFloatToRational(v, 0, &num, &den);
            ExifRational r = {static_cast<ExifLong>(num), static_cast<ExifLong>(den)};
            exif_set_rational(q, order, r);
            break;
        }
        case EXIF_FORMAT_SRATIONAL: {
            zmJpegFloatToRational(v, 1, &num, &den);
            ExifSRational r = {static_cast<ExifSLong>(num), static_cast<ExifSLong>(den)};
            exif_set_srational(q, order, r);
            break;
        }
        case EXIF_FORMAT_FLOAT:
            writeFloatBits(q, order, v, 4);
            break;
        case EXIF_FORMAT_DOUBLE:
            writeFloatBits(q, order, v, 8);
            break;
        default:
            // Any other format fails, and addEntry then removes the entry.
            return false;
        }
    }
    return true;
}

void addEntry(ExifData* exif, ExifTag tag, int dataType, int count, const void* data)
{
    ExifContent* content = exif->ifd[tag <= kExifLastIfd0Tag ? EXIF_IFD_0 : EXIF_IFD_EXIF];
    // An entry already present for the tag is left as it is, so only the first attribute mapped to
    // a tag is written.
    if (exif_content_get_entry(content, tag))
        return;
    ExifEntry* entry = exif_entry_new();
    if (!entry)
        return;
    // The entry is added before initialisation because exif_entry_initialize takes the byte order
    // and IFD from the content the entry belongs to.
    exif_content_add_entry(content, entry);
    exif_entry_initialize(entry, tag);
    const ExifByteOrder order = exif_data_get_byte_order(exif);
    bool kept = false;
    // A format of 0 means libexif set no default for this tag, so the entry is removed below.
    if (entry->format != 0) {
        if (tag == kExifResolutionUnit) {
            // Any attribute other than the 4-byte text DPI, terminator included, writes unit 3
            // (centimetres).
            const bool dpi = dataType == ZM_BYTE && count >= 4 &&
                             std::memcmp(data, "DPI", 4) == 0;
            if (entry->data && entry->size >= 2) {
                exif_set_short(entry->data, order, dpi ? 2 : 3);
                kept = true;
            }
        } else {
            kept = fillEntry(entry, order, dataType, count, data);
        }
    }
    // An entry without a format or value would be written as damage.
    if (!kept)
        exif_content_remove_entry(content, entry);
    // Drops this function's reference; the content holds its own reference while the entry stays
    // in it.
    exif_entry_unref(entry);
}

}  // namespace

void zmJpegReadExif(const unsigned char* data, size_t length, zmAttribTable* table)
{
    ExifData* exif = exif_data_new();
    if (!exif)
        return;
    // Read only what the file holds: libexif's default fix-up would invent
    // the mandatory entries the file lacks and hand them on as attributes.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    // The length is narrowed to unsigned int for libexif. A block that fails to load leaves the
    // IFD contents empty, so readIfd sets nothing.
    exif_data_load_data(exif, data, static_cast<unsigned int>(length));
    const ExifByteOrder order = exif_data_get_byte_order(exif);
    std::vector<unsigned char> buffer;
    // One buffer serves every entry of both IFDs, IFD 0 first.
    readIfd(exif->ifd[EXIF_IFD_0], EXIF_IFD_0, order, table, buffer);
    readIfd(exif->ifd[EXIF_IFD_EXIF], EXIF_IFD_EXIF, order, table, buffer);
    exif_data_unref(exif);
}

unsigned char* zmJpegBuildExif(const zmAttribTable* table, size_t* length)
{
    *length = 0;
    ExifData* exif = exif_data_new();
    if (!exif)
        return nullptr;
    // The block is written in the host's byte order, which writeFloatBits and the exif_set_* calls
    // then follow.
    exif_data_set_byte_order(exif, machineIsLittle() ? EXIF_BYTE_ORDER_INTEL : EXIF_BYTE_ORDER_MOTOROLA);
    int entries = 0;
    // Walks libexif's whole tag table until the name lookup returns null; names the table holds no
    // attribute for are passed over.
    for (unsigned int i = 0;; ++i) {
        const char* name = exif_tag_table_get_name(i);
        if (!name)
            break;
        int dataType = 0;
        int count = 0;
        const void* data = zmAttribTableGet(table, name, &dataType, &count);
        if (!data)
            continue;
        addEntry(exif, exif_tag_table_get_tag(i), dataType, count, data);
        // entries counts attributes found, whether or not addEntry keeps an entry for them. With
        // none found nothing is saved and null is returned.
        ++entries;
    }
    unsigned char* block = nullptr;
    unsigned int size = 0;
    if (entries > 0)
        exif_data_save_data(exif, &block, &size);
    exif_data_unref(exif);
    // length stays 0 unless libexif allocated a block.
    if (block)
        *length = size;
    return block;
}

void zmJpegFloatToRational(double f, int signedValue, int64_t* numerator, int64_t* denominator)
{
    *numerator = 0;
    *denominator = 1;
    // Non-finite values, and negative values for an unsigned field, give 0/1.
    if (!std::isfinite(f))
        return;
    // A signed fraction keeps its sign; an unsigned one cannot be negative.
    const bool negative = f < 0;
    if (negative && !signedValue)
        return;
    const int64_t limit = signedValue ? INT32_MAX : UINT32_MAX;
    double a = std::fabs(f);
    const int sign = negative ? -1 : 1;
    // Whole numbers go over 1, clamped to the field's range: 72.0 gives 72/1.
    if (std::floor(a) == a) {
        *numerator = sign * static_cast<int64_t>(zmClampToInteger(a, 0, limit));
        return;
    }
    // The reciprocal is taken in float precision: 0.25 gives r = 4 and the fraction 1/4, while 0.3
    // gives about 3.333 and falls through.
    const float r = 1.0f / static_cast<float>(a);
    if (std::floor(r) == r) {
        *numerator = sign;
        *denominator = zmClampToInteger(r, 1, limit);
        return;
    }
    int64_t den = 1;
    // 0.3 is scaled ten times, giving about 322122547 over 1073741824 (2^30), because 0.3 times
    // 2^27 is still below 2^28.
    while (a > 0 && a < kRationalValueLimit && den < kRationalDenominatorLimit) {
        a *= 8;
        den *= 8;
    }
    *numerator = sign * zmClampToInteger(a + 0.5, 0, limit);
    *denominator = den;
}
