// JPEG driver: JFIF and EXIF files through libjpeg (interface 62), one image
// per file, with libjpeg's data source and destination over a zmBinFile.
//
// libjpeg reports errors by a long jump back to the operation under way.
// The functions that set the jump point, and every libjpeg callback of this
// file, keep no objects with destructors, so the jump skips nothing that
// needs cleaning up; memory that must outlive a possible jump comes from
// libjpeg's own pools.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

#include "zm/formats/codec_attrib.h"
#include "zm/formats/jpeg_exif.h"
#include "zm/zm_format.h"

namespace {

// Interface version passed to jpeg_CreateDecompress and jpeg_CreateCompress; libjpeg raises an
// error through error_exit when it does not match its own.
constexpr int kJpegInterface = 62;
// Bytes moved per call of the data source and destination.
constexpr size_t kJpegBufferSize = 4096;
// Largest marker libjpeg saves or writes (its length field counts itself).
constexpr unsigned int kJpegMarkerMax = 65533;
// Limit given to jpeg_save_markers; at or above the largest marker body, so COM and APP1 markers
// are saved whole.
constexpr int kJpegMarkerSaveLimit = 0xFFFF;
// libjpeg message codes raised by the data source and destination.
constexpr int kJpegErrInputEmpty = JERR_INPUT_EMPTY;
constexpr int kJpegWarnPrematureEnd = JWRN_JPEG_EOF;
constexpr int kJpegErrFileWrite = JERR_FILE_WRITE;

const char* const kJpegCompressions[] = {"JPEG"};

// The jump point sits right after the error manager so that the error exit
// finds it from the manager's address alone.
struct zmJpegErrorManager {
    jpeg_error_mgr pub;
    // Set by each driver slot before it calls libjpeg; each later setjmp replaces it, so a jump
    // always returns to the slot under way.
    jmp_buf jump;
};

struct zmFormatJPEG : zmFormat {
    // Only one of the two is live: the reading one after Open, the writing one after New, chosen
    // later by newFile.
    jpeg_decompress_struct decompress;
    jpeg_compress_struct compress;
    zmJpegErrorManager error;
    zmBinFile* handle = nullptr;
    int invertedCmyk = 0;  // 1: every decoded sample is inverted (Adobe YCCK)
    // Set only once jpeg_Create* has returned, so Close never destroys an object that was never
    // made.
    int objectCreated = 0;
    // Lets a second ReadImageInfo call rewind the file and the decompression object before reading
    // the header again.
    int headerRead = 0;    // the decompression has read a header (or more)

    zmFormatJPEG(const zmFormatOps* ops, const zmFormatDescription& desc) : zmFormat(ops, desc)
    {
        // Zeroing leaves info->src and info->dest null, which makes the install functions allocate
        // their managers on first use.
        std::memset(&decompress, 0, sizeof decompress);
        std::memset(&compress, 0, sizeof compress);
        std::memset(&error, 0, sizeof error);
    }
};

zmFormatJPEG* jpegOf(zmFormat* format) { return static_cast<zmFormatJPEG*>(format); }

// ---- Errors ----

[[noreturn]] void zmJpegErrorExit(j_common_ptr info)
{
    auto* manager = reinterpret_cast<zmJpegErrorManager*>(info->err);
    // Makes the active setjmp return 1, so the slot takes its error branch; libjpeg's own object
    // state stays as the error left it.
    std::longjmp(manager->jump, 1);
}

// Warnings and trace messages are dropped: nothing is ever printed.
void zmJpegEmitMessage(j_common_ptr, int) {}
void zmJpegOutputMessage(j_common_ptr) {}

// jpeg_std_error fills every field with libjpeg's defaults, whose error_exit would end the
// process; the three replacements jump back instead and stay silent.
void zmJpegSetupErrors(zmFormatJPEG* jpeg)
{
    jpeg_std_error(&jpeg->error.pub);
    jpeg->error.pub.error_exit = zmJpegErrorExit;
    jpeg->error.pub.emit_message = zmJpegEmitMessage;
    jpeg->error.pub.output_message = zmJpegOutputMessage;
}

// ---- Data source over a zmBinFile ----

struct zmJpegSourceOnBinFile {
    // First member, so the jpeg_source_mgr pointer libjpeg keeps in info->src can be cast back to
    // this record.
    jpeg_source_mgr pub;
    zmBinFile* handle;
    JOCTET* buffer;
    // TRUE until the first successful fill, so an empty file and one cut short raise different
    // messages.
    boolean startOfFile;
};

void zmJpegSourceInit(j_decompress_ptr info)
{
    // libjpeg calls this as a header read begins, after any rewind, so the empty-file check starts
    // afresh.
    reinterpret_cast<zmJpegSourceOnBinFile*>(info->src)->startOfFile = TRUE;
}

boolean zmJpegSourceFill(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<zmJpegSourceOnBinFile*>(info->src);
    // A short read is fine: libjpeg consumes whatever count says and asks again.
    size_t count = zmBinFileRead(source->handle, source->buffer, kJpegBufferSize, 1);
    if (count == 0) {
        // libjpeg would finish a file that ends early in grey after a fake
        // end-of-image marker (with only a warning): a damaged picture the
        // caller could not tell from a whole one. Its data ending before
        // the end-of-image marker is an error.
        info->err->msg_code = source->startOfFile ? kJpegErrInputEmpty : kJpegWarnPrematureEnd;
        // error_exit jumps away, so the lines below run only when at least one byte was read.
        info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = count;
    source->startOfFile = FALSE;
    return TRUE;
}

// Skips count bytes, refilling as needed. The loop ends because a fill either adds bytes or jumps
// out; e.g. 10000 with 1000 buffered: 9000, 4904 and 808 left after two fills, then 808 are
// skipped in the buffer.
void zmJpegSourceSkip(j_decompress_ptr info, long count)
{
    if (count < 1)
        return;
    jpeg_source_mgr* source = info->src;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        zmJpegSourceFill(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

void zmJpegSourceTerm(j_decompress_ptr) {}

// The managers come from the permanent pool, which jpeg_abort_decompress keeps, so a rewind reuses
// them and only jpeg_destroy_decompress frees them.
void zmJpegSourceInstall(j_decompress_ptr info, zmBinFile* handle)
{
    if (!info->src) {
        auto* source = static_cast<zmJpegSourceOnBinFile*>(info->mem->alloc_small(
            reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(zmJpegSourceOnBinFile)));
        source->buffer = static_cast<JOCTET*>(info->mem->alloc_small(
            reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, kJpegBufferSize));
        info->src = &source->pub;
    }
    auto* source = reinterpret_cast<zmJpegSourceOnBinFile*>(info->src);
    source->pub.init_source = zmJpegSourceInit;
    source->pub.fill_input_buffer = zmJpegSourceFill;
    source->pub.skip_input_data = zmJpegSourceSkip;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = zmJpegSourceTerm;
    source->handle = handle;
    // An empty buffer makes libjpeg call fill first, reading from the file's current position,
    // e.g. 0 after a rewind.
    source->pub.bytes_in_buffer = 0;
    source->pub.next_input_byte = nullptr;
}

// ---- Data destination over a zmBinFile ----

struct zmJpegDestOnBinFile {
    // First member for the same cast as the source manager.
    jpeg_destination_mgr pub;
    zmBinFile* handle;
    JOCTET* buffer;
};

void zmJpegDestInit(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<zmJpegDestOnBinFile*>(info->dest);
    // Image pool: freed when the compression finishes or aborts, and allocated anew by each
    // jpeg_start_compress.
    dest->buffer = static_cast<JOCTET*>(info->mem->alloc_small(
        reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, kJpegBufferSize));
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegBufferSize;
}

[[noreturn]] void zmJpegWriteFailed(j_compress_ptr info)
{
    info->err->msg_code = kJpegErrFileWrite;
    info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    std::abort();  // error_exit does not return
}

// libjpeg calls this only when the buffer is full, so all 4096 bytes are written; returning TRUE
// tells it to carry on without suspending.
boolean zmJpegDestEmpty(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<zmJpegDestOnBinFile*>(info->dest);
    if (zmBinFileWrite(dest->handle, dest->buffer, kJpegBufferSize, 1) != kJpegBufferSize)
        zmJpegWriteFailed(info);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegBufferSize;
    return TRUE;
}

void zmJpegDestTerm(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<zmJpegDestOnBinFile*>(info->dest);
    // Bytes libjpeg put in the buffer since the last flush.
    const size_t count = kJpegBufferSize - dest->pub.free_in_buffer;
    if (count > 0 && zmBinFileWrite(dest->handle, dest->buffer, count, 1) != count)
        zmJpegWriteFailed(info);
    // Also reports a file error that a write's own count did not show.
    if (zmBinFileError(dest->handle))
        zmJpegWriteFailed(info);
}

void zmJpegDestInstall(j_compress_ptr info, zmBinFile* handle)
{
    if (!info->dest) {
        info->dest = static_cast<jpeg_destination_mgr*>(info->mem->alloc_small(
            reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(zmJpegDestOnBinFile)));
    }
    auto* dest = reinterpret_cast<zmJpegDestOnBinFile*>(info->dest);
    dest->pub.init_destination = zmJpegDestInit;
    dest->pub.empty_output_buffer = zmJpegDestEmpty;
    dest->pub.term_destination = zmJpegDestTerm;
    dest->handle = handle;
}

// ---- Driver slots ----

int jpegOpen(zmFormat* format, const char* fileName)
{
    zmFormatJPEG* jpeg = jpegOf(format);
    // The signature is checked here; libjpeg reads nothing until ReadImageInfo.
    jpeg->handle = zmBinFileOpen(fileName);
    if (!jpeg->handle)
        return ZM_ERR_OPEN;
    unsigned char signature[2] = {0, 0};
    const size_t count = zmBinFileRead(jpeg->handle, signature, 2, 1);
    if (count == 0 || count < 2 || signature[0] != 0xFF || signature[1] != 0xD8) {
        zmBinFileClose(jpeg->handle);
        jpeg->handle = nullptr;
        // Nothing read is an access failure; one byte, or two that are not 0xFF 0xD8, mark a
        // non-JPEG file.
        return count == 0 ? ZM_ERR_ACCESS : ZM_ERR_FORMAT;
    }
    // Rewound so that libjpeg sees the start-of-image marker itself.
    zmBinFileSeekTo(jpeg->handle, 0);
    std::strcpy(jpeg->compression, "JPEG");
    jpeg->imageCount = 1;
    zmJpegSetupErrors(jpeg);
    jpeg->decompress.err = &jpeg->error.pub;
    // Catches errors raised while the object is created, e.g. an interface mismatch; the file is
    // closed and the format left without a handle.
    if (setjmp(jpeg->error.jump)) {
        jpeg_destroy_decompress(&jpeg->decompress);
        zmBinFileClose(jpeg->handle);
        jpeg->handle = nullptr;
        return ZM_ERR_FORMAT;
    }
    jpeg_CreateDecompress(&jpeg->decompress, kJpegInterface, sizeof(jpeg_decompress_struct));
    zmJpegSourceInstall(&jpeg->decompress, jpeg->handle);
    jpeg->objectCreated = 1;
    return ZM_ERR_NONE;
}

int jpegNew(zmFormat* format, const char* fileName)
{
    zmFormatJPEG* jpeg = jpegOf(format);
    jpeg->handle = zmBinFileNew(fileName);
    if (!jpeg->handle)
        return ZM_ERR_OPEN;
    zmJpegSetupErrors(jpeg);
    jpeg->compress.err = &jpeg->error.pub;
    // Errors in creating the compression object close the new file and report an access failure.
    if (setjmp(jpeg->error.jump)) {
        jpeg_destroy_compress(&jpeg->compress);
        zmBinFileClose(jpeg->handle);
        jpeg->handle = nullptr;
        return ZM_ERR_ACCESS;
    }
    jpeg_CreateCompress(&jpeg->compress, kJpegInterface, sizeof(jpeg_compress_struct));
    zmJpegDestInstall(&jpeg->compress, jpeg->handle);
    jpeg->objectCreated = 1;
    std::strcpy(jpeg->compression, "JPEG");
    jpeg->imageCount = 1;
    return ZM_ERR_NONE;
}

void jpegClose(zmFormat* format)
{
    zmFormatJPEG* jpeg = jpegOf(format);
    // The matching destroy frees every libjpeg pool, the source or destination manager included.
    if (jpeg->objectCreated) {
        if (jpeg->newFile)
            jpeg_destroy_compress(&jpeg->compress);
        else
            jpeg_destroy_decompress(&jpeg->decompress);
        jpeg->objectCreated = 0;
    }
    if (jpeg->handle)
        zmBinFileClose(jpeg->handle);
    jpeg->handle = nullptr;
}

void* jpegHandle(zmFormat* format)
{
    zmFormatJPEG* jpeg = jpegOf(format);
    if (jpeg->newFile)
        return &jpeg->compress;
    return &jpeg->decompress;
}

// unit 1 is stored as "DPI", any other as "DPC"; the count 4 covers the three letters and the
// terminating zero.
void jpegSetResolution(zmAttribTable* table, int unit, double x, double y)
{
    zmAttribTableSet(table, "ResolutionUnit", ZM_BYTE, 4, unit == 1 ? "DPI" : "DPC");
    const float xf = static_cast<float>(x);
    const float yf = static_cast<float>(y);
    zmAttribTableSet(table, "XResolution", ZM_FLOAT, 1, &xf);
    zmAttribTableSet(table, "YResolution", ZM_FLOAT, 1, &yf);
}

// Attributes from the header and the saved markers, in file order. No
// libjpeg call here, so the EXIF reader may keep its own buffers.
void jpegReadAttributes(zmFormatJPEG* jpeg)
{
    jpeg_decompress_struct* d = &jpeg->decompress;
    zmAttribTable* table = jpeg->attribTable;
    if (d->progressive_mode) {
        const int one = 1;
        zmAttribTableSet(table, "Interlaced", ZM_INT, 1, &one);
    }
    // A density unit of 0 gives only an aspect ratio, so no resolution is recorded.
    if (d->saw_JFIF_marker && d->density_unit != 0)
        jpegSetResolution(table, d->density_unit, d->X_density, d->Y_density);
    // Filled by jpeg_read_header because of the jpeg_save_markers calls made before it.
    for (jpeg_saved_marker_ptr marker = d->marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_COM) {
            // Copied to add a terminating zero; the attribute count includes it.
            char* text = static_cast<char*>(std::malloc(marker->data_length + 1));
            if (!text)
                continue;
            std::memcpy(text, marker->data, marker->data_length);
            text[marker->data_length] = 0;
            zmAttribTableSet(table, "Description", ZM_BYTE,
                             static_cast<int>(marker->data_length + 1), text);
            std::free(text);
        } else if (marker->marker == JPEG_APP0 + 1) {
            // Every saved APP1 marker goes to the EXIF reader, which adds what it finds to the
            // same table.
            zmJpegReadExif(marker->data, marker->data_length, table);
        }
    }
}

int jpegReadImageInfo(zmFormat* format, int)
{
    zmFormatJPEG* jpeg = jpegOf(format);
    jpeg_decompress_struct* d = &jpeg->decompress;
    jpeg->invertedCmyk = 0;
    // The index is ignored: a file holds one image.
    if (setjmp(jpeg->error.jump))
        return ZM_ERR_ACCESS;
    if (jpeg->headerRead) {
        // Asked again: start over from the first byte.
        jpeg_abort_decompress(d);
        zmBinFileSeekTo(jpeg->handle, 0);
        // Reinstalling drops any bytes still buffered from before the seek.
        zmJpegSourceInstall(d, jpeg->handle);
    }
    jpeg->headerRead = 1;
    // Marker saving must be requested before the header is read, or libjpeg skips the markers.
    jpeg_save_markers(d, JPEG_COM, kJpegMarkerSaveLimit);
    jpeg_save_markers(d, JPEG_APP0 + 1, kJpegMarkerSaveLimit);
    // With TRUE, a stream holding only tables is not accepted as a header.
    if (jpeg_read_header(d, TRUE) != JPEG_HEADER_OK)
        return ZM_ERR_ACCESS;
    jpeg->width = static_cast<int>(d->image_width);
    jpeg->height = static_cast<int>(d->image_height);
    jpeg->fileDataType = ZM_BYTE;
    int colorSpace;
    switch (d->jpeg_color_space) {
    case JCS_GRAYSCALE:
        colorSpace = ZM_GRAY;
        break;
    case JCS_RGB:
        colorSpace = ZM_RGB;
        break;
    case JCS_YCbCr:
        // Left to the framework unless the caller reads RGB (see ReadImageData).
        colorSpace = ZM_YCBCR;
        // libjpeg's default output for Y'CbCr input is RGB; asking for JCS_YCbCr hands the raw
        // samples on.
        d->out_color_space = JCS_YCbCr;
        break;
    case JCS_CMYK:
        colorSpace = ZM_CMYK;
        break;
    case JCS_YCCK:
        colorSpace = ZM_CMYK;
        // libjpeg turns YCCK into CMYK; those samples are inverted later while reading, since
        // invertedCmyk is set.
        d->out_color_space = JCS_CMYK;
        jpeg->invertedCmyk = 1;
        break;
    default:
        return ZM_ERR_DATA;
    }
    // libjpeg delivers scanlines top first, with components interleaved when there are more than
    // one.
    int mode = colorSpace | ZM_TOPDOWN;
    if (zmColorModeDepth(colorSpace) > 1)
        mode |= ZM_PACKED;
    jpeg->fileColorMode = mode;
    jpegReadAttributes(jpeg);
    return ZM_ERR_NONE;
}

int jpegReadImageData(zmFormat* format, void* data)
{
    zmFormatJPEG* jpeg = jpegOf(format);
    jpeg_decompress_struct* d = &jpeg->decompress;
    const int fileMode = jpeg->fileColorMode;
    // fileMode is restored on every exit, so fileColorMode keeps naming the file's own space after
    // a temporary switch to RGB.
    if (setjmp(jpeg->error.jump)) {
        jpeg->fileColorMode = fileMode;
        return ZM_ERR_ACCESS;
    }
    // A Y'CbCr file read as RGB is converted by libjpeg itself, exactly and
    // much faster than pixel by pixel afterwards.
    if ((fileMode & 0xFF) == ZM_YCBCR && (jpeg->userColorMode & 0xFF) == ZM_RGB) {
        d->out_color_space = JCS_RGB;
        jpeg->fileColorMode = (fileMode & ~0xFF) | ZM_RGB;
    }
    if (!jpeg_start_decompress(d)) {
        jpeg->fileColorMode = fileMode;
        return ZM_ERR_ACCESS;
    }
    zmCounterTotal(jpeg->counter, static_cast<int>(d->output_height), "Reading JPEG...");
    int line = 0;
    int plane = 0;
    // Samples in one output line, e.g. 100 CMYK pixels give 400.
    const size_t samples = static_cast<size_t>(d->output_width) * d->output_components;
    while (d->output_scanline < d->output_height) {
        JSAMPROW row = jpeg->lineBuffer;
        if (jpeg_read_scanlines(d, &row, 1) != 1) {
            jpeg->fileColorMode = fileMode;
            return ZM_ERR_ACCESS;
        }
        if (jpeg->invertedCmyk) {
            for (size_t i = 0; i < samples; ++i)
                row[i] = static_cast<JSAMPLE>(255 - row[i]);
        }
        zmFileLineBufferRead(jpeg, data, line, plane);
        if (!zmCounterInc(jpeg->counter)) {
            // Leaves the object idle, so a later ReadImageInfo can start over.
            jpeg_abort_decompress(d);
            jpeg->fileColorMode = fileMode;
            return ZM_ERR_COUNTER;
        }
        zmFileNextLine(jpeg, &line, &plane);
    }
    // Reads on to the end-of-image marker; since a fill at end of file raises an error, a file
    // that stops short lands in the jump branch and returns ZM_ERR_ACCESS.
    jpeg_finish_decompress(d);
    jpeg->fileColorMode = fileMode;
    return ZM_ERR_NONE;
}

// Writes the COM and APP1 markers; the EXIF block is copied into libjpeg's
// image pool first, so a jump out of the marker writing leaks nothing.
void jpegWriteMarkers(zmFormatJPEG* jpeg, const unsigned char* exif, size_t exifLength)
{
    // libjpeg accepts markers only between jpeg_start_compress and the first scanline, so this
    // runs right after the start.
    jpeg_compress_struct* c = &jpeg->compress;
    int count = 0;
    int dataType = 0;
    const void* description = zmAttribTableGet(jpeg->attribTable, "Description", &dataType, &count);
    if (description && dataType == ZM_BYTE && count > 1) {
        // The stored count includes a terminating zero, which is not written; longer texts are cut
        // to 65533 bytes.
        unsigned int length = static_cast<unsigned int>(count - 1);
        if (length > kJpegMarkerMax)
            length = kJpegMarkerMax;
        jpeg_write_marker(c, JPEG_COM, static_cast<const JOCTET*>(description), length);
    }
    // An EXIF block too long for one marker is left out.
    if (exif && exifLength <= kJpegMarkerMax)
        jpeg_write_marker(c, JPEG_APP0 + 1, exif, static_cast<unsigned int>(exifLength));
}

int jpegWriteImageInfo(zmFormat* format)
{
    zmFormatJPEG* jpeg = jpegOf(format);
    jpeg_compress_struct* c = &jpeg->compress;
    const zmAttribTable* table = jpeg->attribTable;
    const int colorSpace = jpeg->userColorMode & 0xFF;
    const int depth = zmColorModeDepth(colorSpace);
    jpeg->fileColorMode = colorSpace | ZM_TOPDOWN | (depth > 1 ? ZM_PACKED : 0);
    jpeg->fileDataType = ZM_BYTE;
    c->image_width = static_cast<JDIMENSION>(jpeg->width);
    c->image_height = static_cast<JDIMENSION>(jpeg->height);
    c->input_components = depth;
    switch (colorSpace) {
    case ZM_RGB:
        c->in_color_space = JCS_RGB;
        break;
    case ZM_GRAY:
        c->in_color_space = JCS_GRAYSCALE;
        break;
    case ZM_BINARY:
        c->in_color_space = JCS_GRAYSCALE;
        // The grey output thus spans the full range.
        jpeg->bitConversion = -1;  // 0 and 1 written as 0 and 255
        break;
    case ZM_CMYK:
        c->in_color_space = JCS_CMYK;
        break;
    case ZM_YCBCR:
        c->in_color_space = JCS_YCbCr;
        break;
    default:
        c->in_color_space = JCS_UNKNOWN;
        break;
    }
    // Built before the jump point: it owns a heap block until copied.
    size_t exifLength = 0;
    // volatile because it changes after setjmp and the jump branch reads it; a non-volatile local
    // would have an indeterminate value there.
    unsigned char* volatile exifBlock = zmJpegBuildExif(table, &exifLength);
    JOCTET* exif = nullptr;
    if (setjmp(jpeg->error.jump)) {
        std::free(exifBlock);
        return ZM_ERR_ACCESS;
    }
    // jpeg_set_defaults reads in_color_space, so that field is set before this call.
    jpeg_set_defaults(c);
    double value = 0;
    if (zmAttribNumber(table, "Interlaced", 0, &value) && value != 0)
        jpeg_simple_progression(c);
    if (zmAttribNumber(table, "JPEGQuality", 0, &value))
        jpeg_set_quality(c, static_cast<int>(zmClampToInteger(value, 0, 100)), TRUE);
    const char* unit = zmAttribText(table, "ResolutionUnit", nullptr);
    double x = 0;
    double y = 0;
    if (unit && zmAttribNumber(table, "XResolution", 0, &x) &&
        zmAttribNumber(table, "YResolution", 0, &y)) {
        // JFIF unit 1 for "DPI", 2 for any other text.
        c->density_unit = zmStrEqual(unit, "DPI") ? 1 : 2;
        c->X_density = static_cast<UINT16>(zmClampToInteger(x, 0, 65535));
        c->Y_density = static_cast<UINT16>(zmClampToInteger(y, 0, 65535));
    }
    if (exifBlock) {
        // The permanent pool is freed by jpeg_destroy_compress, so the copy cannot leak on a jump.
        exif = static_cast<JOCTET*>(c->mem->alloc_large(reinterpret_cast<j_common_ptr>(c),
                                                        JPOOL_PERMANENT, exifLength));
        std::memcpy(exif, exifBlock, exifLength);
        std::free(exifBlock);
        // Nulled so the jump branch does not free it a second time.
        exifBlock = nullptr;
    }
    // TRUE writes a full set of tables; the header is written here and the markers follow it.
    jpeg_start_compress(c, TRUE);
    jpegWriteMarkers(jpeg, exif, exifLength);
    return ZM_ERR_NONE;
}

int jpegWriteImageData(zmFormat* format, void* data)
{
    zmFormatJPEG* jpeg = jpegOf(format);
    jpeg_compress_struct* c = &jpeg->compress;
    if (setjmp(jpeg->error.jump))
        return ZM_ERR_ACCESS;
    zmCounterTotal(jpeg->counter, jpeg->height, "Writing JPEG...");
    int line = 0;
    int plane = 0;
    // next_scanline counts lines libjpeg has accepted, so the loop runs once per image line.
    while (c->next_scanline < c->image_height) {
        zmFileLineBufferWrite(jpeg, data, line, plane);
        JSAMPROW row = jpeg->lineBuffer;
        if (jpeg_write_scanlines(c, &row, 1) != 1)
            return ZM_ERR_ACCESS;
        if (!zmCounterInc(jpeg->counter)) {
            // Discards the compression so nothing more is written to the file.
            jpeg_abort_compress(c);
            return ZM_ERR_COUNTER;
        }
        zmFileNextLine(jpeg, &line, &plane);
    }
    // Flushes the last data through zmJpegDestTerm, whose write failures jump to the branch above.
    jpeg_finish_compress(c);
    return ZM_ERR_NONE;
}

int jpegCanWrite(zmFormat* format, const char* compression, int colorMode, int dataType)
{
    const int colorSpace = colorMode & 0xFF;
    // Only 8-bit samples, and none of these colour spaces.
    if (colorSpace == ZM_MAP || colorSpace == ZM_LAB || colorSpace == ZM_LUV ||
        colorSpace == ZM_XYZ || dataType != ZM_BYTE)
        return ZM_ERR_DATA;
    if (zmFormatCompressionIsKnown(format, compression))
        return ZM_ERR_NONE;
    return ZM_ERR_COMPRESS;
}

const zmFormatOps kJpegOps = {
    .Open = jpegOpen,
    .New = jpegNew,
    .Close = jpegClose,
    .Handle = jpegHandle,
    .ReadImageInfo = jpegReadImageInfo,
    .ReadImageData = jpegReadImageData,
    .WriteImageInfo = jpegWriteImageInfo,
    .WriteImageData = jpegWriteImageData,
    .CanWrite = jpegCanWrite,
};

const zmFormatDescription kJpegDescription = {
    .formatName = "JPEG",
    .description = "JPEG File Interchange Format",
    .extensions = "*.jpg;*.jpeg;*.jpe;*.jfif;*.jif;*.jfi;",
    .compressions = kJpegCompressions,
    .compressionCount = int(std::size(kJpegCompressions)),
    .canSequence = 0,
};

}  // namespace

// The record's libjpeg structures start zeroed; Open or New set them up.
zmFormat* zmFormatJPEGFactory() { return new zmFormatJPEG(&kJpegOps, kJpegDescription); }
