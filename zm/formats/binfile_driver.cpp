#include "zm/formats/binfile_driver.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes read from the file at a time: few system calls a picture (each costs
// about 2 us here; a 64 KB buffer made them a sixth of a large load's time),
// yet half the processor's second-level cache, where the split that follows
// finds them.
constexpr size_t sourceBufferSize = size_t(1) << 19;
// The first refill after Init asks for this much, the next ones for the
// whole buffer: a header is read without copying a buffer's worth of bytes
// that the samples' own reads then ask for again.
constexpr size_t firstFillSize = size_t(1) << 12;

zmBinFileFormat* self(zmFormat* format) { return static_cast<zmBinFileFormat*>(format); }

int ready(zmFormat* format, zmBinFile* file, int byteOrder)
{
    self(format)->handle = file;
    if (!file)
        return ZM_ERR_OPEN;
    zmBinFileByteOrder(file, byteOrder);
    return ZM_ERR_NONE;
}

}  // namespace

int zmBinFileFormatOpen(zmFormat* format, const char* fileName, int byteOrder)
{
    return ready(format, zmBinFileOpen(fileName), byteOrder);
}

int zmBinFileFormatNew(zmFormat* format, const char* fileName, int byteOrder)
{
    return ready(format, zmBinFileNew(fileName), byteOrder);
}

int zmBinFileFormatRefuse(zmFormat* format, int error)
{
    zmBinFileFormatClose(format);
    return error;
}

void zmBinFileFormatClose(zmFormat* format)
{
    zmBinFileFormat* driver = self(format);
    if (driver->handle)
        zmBinFileClose(driver->handle);
    driver->handle = nullptr;
}

void* zmBinFileFormatHandle(zmFormat* format) { return self(format)->handle; }

int zmBinFileFormatCanWriteBytes(zmFormat* format, const char* compression, int colorMode, int dataType)
{
    const int space = colorMode & 0xFF;
    if ((space != ZM_RGB && space != ZM_MAP && space != ZM_GRAY && space != ZM_BINARY) || dataType != ZM_BYTE)
        return ZM_ERR_DATA;
    return zmFormatCompressionIsKnown(format, compression) ? ZM_ERR_NONE : ZM_ERR_COMPRESS;
}

bool zmBinFileCanHold(zmBinFile* file, int64_t offset, int64_t bytes)
{
    const int64_t size = zmBinFileSize(file);
    return size <= 0 || bytes <= size - offset;
}

bool zmBinFileWriteText(zmBinFile* file, std::string_view text)
{
    return zmBinFileWriteAll(file, const_cast<char*>(text.data()), text.size(), 1);
}

void zmByteSourceInit(zmByteSource* source, zmBinFile* file)
{
    source->file = file;
    int64_t size = 0;
    const unsigned char* whole = zmBinFileBytes(file, &size);
    const int64_t position = whole ? zmBinFileTell(file) : -1;
    source->inPlace = position >= 0 && position <= size;
    if (source->inPlace) {
        source->bytes = whole;
        source->at = source->start = size_t(position);
        source->end = size_t(size);
        return;
    }
    if (!source->buffer)
        source->buffer = std::make_unique_for_overwrite<unsigned char[]>(sourceBufferSize);
    source->bytes = source->buffer.get();
    source->at = source->end = 0;
    source->fillSize = firstFillSize;
}

bool zmByteSourceFill(zmByteSource* source)
{
    if (source->inPlace)
        return false;  // every byte is there already
    source->at = 0;
    source->end = zmBinFileRead(source->file, source->buffer.get(), source->fillSize, 1);
    source->fillSize = sourceBufferSize;
    return source->end > 0;
}

bool zmByteSourceRead(zmByteSource* source, void* destination, size_t count)
{
    unsigned char* out = static_cast<unsigned char*>(destination);
    while (count > 0) {
        if (source->at == source->end) {
            // A request of a buffer or more goes straight to the file; the
            // buffer is then empty, not holding bytes before the position.
            if (!source->inPlace && count >= sourceBufferSize) {
                source->at = source->end = 0;
                return zmBinFileReadAll(source->file, out, count, 1);
            }
            if (!zmByteSourceFill(source))
                return false;
        }
        size_t n = std::min(count, source->end - source->at);
        std::memcpy(out, source->bytes + source->at, n);
        source->at += n;
        out += n;
        count -= n;
    }
    return true;
}

bool zmByteSourceSkip(zmByteSource* source, size_t count)
{
    while (count > 0) {
        if (source->at == source->end && !zmByteSourceFill(source))
            return false;
        size_t n = std::min(count, source->end - source->at);
        source->at += n;
        count -= n;
    }
    return true;
}

namespace {

// Moves the bytes left to the front of the buffer and fills it from the file
// until it holds count; the buffer still ends at the file position.
bool fillFor(zmByteSource* source, size_t count)
{
    unsigned char* buffer = source->buffer.get();
    std::memmove(buffer, buffer + source->at, source->end - source->at);
    source->end -= source->at;
    source->at = 0;
    while (source->end < count) {
        size_t n = zmBinFileRead(source->file, buffer + source->end, sourceBufferSize - source->end, 1);
        if (n == 0)
            return false;
        source->end += n;
    }
    return true;
}

}  // namespace

const unsigned char* zmByteSourceView(zmByteSource* source, size_t count)
{
    if (count > zmByteSourceViewMax)
        return nullptr;
    if (source->end - source->at < count && (source->inPlace || !fillFor(source, count))) {
        source->at = source->end;
        return nullptr;
    }
    const unsigned char* view = source->bytes + source->at;
    source->at += count;
    return view;
}

bool zmByteSourceReadDecimal(zmByteSource* source, int maxDigits, bool skipComments, int64_t* value)
{
    int c = zmByteSourceGet(source);
    while (c != -1 && !(c >= '0' && c <= '9')) {
        if (skipComments && c == '#')
            while (c != -1 && c != '\n')
                c = zmByteSourceGet(source);
        c = zmByteSourceGet(source);
    }
    if (c == -1)
        return false;
    int64_t number = 0;
    int digits = 0;
    while (c >= '0' && c <= '9') {
        if (++digits > maxDigits)
            return false;
        number = number * 10 + (c - '0');
        c = zmByteSourceGet(source);
    }
    *value = number;
    return true;
}

int64_t zmByteSourceTell(zmByteSource* source)
{
    if (source->inPlace)
        return int64_t(source->at);
    return zmBinFileTell(source->file) - int64_t(source->end - source->at);
}

bool zmByteSourceSeekTo(zmByteSource* source, int64_t offset)
{
    if (source->inPlace) {
        if (offset < 0 || offset > int64_t(source->end))
            return false;
        source->at = size_t(offset);
        return true;
    }
    const int64_t bufferStart = zmBinFileTell(source->file) - int64_t(source->end);
    if (source->end > 0 && offset >= bufferStart && offset <= bufferStart + int64_t(source->end)) {
        source->at = size_t(offset - bufferStart);
        return true;
    }
    source->at = source->end = 0;
    zmBinFileSeekTo(source->file, offset);
    return !zmBinFileError(source->file);
}

void zmByteSourceRelease(zmByteSource* source)
{
    if (source->inPlace) {
        // A driver may have read the file itself beside an unused source.
        if (source->at != source->start)
            zmBinFileSeekTo(source->file, int64_t(source->at));
    } else if (source->end > source->at) {
        zmBinFileSeekOffset(source->file, -int64_t(source->end - source->at));
    }
    source->inPlace = false;
    source->bytes = source->buffer.get();
    source->at = source->end = 0;
}
