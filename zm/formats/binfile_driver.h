// What the drivers over one file of the binary-file layer share: the driver
// record with its file handle, the opening and creating steps every such
// driver starts with, the Close and Handle slots, and a buffered byte source
// for reading (the layer makes one system call per read, far too slow for
// reading line by line or byte by byte).
#ifndef ZM_FORMATS_BINFILE_DRIVER_H
#define ZM_FORMATS_BINFILE_DRIVER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "zm/zm_format.h"

// A driver whose file is one zmBinFile. Drivers derive from it as from
// zmFormat; handle is null while no file is open.
struct zmBinFileFormat : zmFormat {
    zmBinFile* handle = nullptr;

    using zmFormat::zmFormat;
};

// Open and New slots start with these: open fileName for reading, or create
// it, in the format's byte order. ZM_ERR_OPEN (nothing left open) on failure.
int zmBinFileFormatOpen(zmFormat* format, const char* fileName, int byteOrder);
int zmBinFileFormatNew(zmFormat* format, const char* fileName, int byteOrder);
// Closes the handle and answers error: how a failing Open or New ends.
int zmBinFileFormatRefuse(zmFormat* format, int error);
// The Close slot of a driver with nothing to finish, and the Handle slot.
void zmBinFileFormatClose(zmFormat* format);
void* zmBinFileFormatHandle(zmFormat* format);

// The CanWrite slot of drivers that store byte pictures of the RGB, Map,
// Gray and Binary spaces with any of their own compressions.
int zmBinFileFormatCanWriteBytes(zmFormat* format, const char* compression, int colorMode, int dataType);

// False when the file is known to end before offset + bytes: a header
// claiming more than its file holds is refused before anything is sized
// from it. True when the size cannot be told (a pipe reports 0).
bool zmBinFileCanHold(zmBinFile* file, int64_t offset, int64_t bytes);

// Writes the text's bytes; true when all of them went.
bool zmBinFileWriteText(zmBinFile* file, std::string_view text);

// Reads a file through a buffer, or straight from the file's own bytes where
// its class keeps them in place (zmBinFileBytes). While buffering, the file
// position runs ahead of what was consumed; in place it stays put. Either
// way zmByteSourceRelease makes it true, and while a source reads a file,
// nothing else moves that file's position.
struct zmByteSource {
    zmBinFile* file = nullptr;
    std::unique_ptr<unsigned char[]> buffer;  // unused in place
    const unsigned char* bytes = nullptr;  // the buffer, or the file's bytes in place
    size_t at = 0;
    size_t end = 0;
    bool inPlace = false;
    size_t start = 0;  // in place: where the file position stays
    size_t fillSize = 0;  // bytes the next refill asks for
};

void zmByteSourceInit(zmByteSource* source, zmBinFile* file);
// Refills the buffer; false at the end of the file or on a read error.
bool zmByteSourceFill(zmByteSource* source);
// The next byte, or -1 at the end of the file or on a read error.
inline int zmByteSourceGet(zmByteSource* source)
{
    if (source->at == source->end && !zmByteSourceFill(source))
        return -1;
    return source->bytes[source->at++];
}
// The next byte without consuming it, or -1 as zmByteSourceGet.
inline int zmByteSourcePeek(zmByteSource* source)
{
    if (source->at == source->end && !zmByteSourceFill(source))
        return -1;
    return source->bytes[source->at];
}
// count bytes, or false when the file ends first or a read fails.
bool zmByteSourceRead(zmByteSource* source, void* destination, size_t count);
bool zmByteSourceSkip(zmByteSource* source, size_t count);
// Most bytes zmByteSourceView hands out at once.
constexpr size_t zmByteSourceViewMax = size_t(1) << 16;
// The next count bytes (at most zmByteSourceViewMax), consumed, in place in
// the buffer or the file's bytes: valid until the source is next used. Null
// when the file ends first or a read fails.
const unsigned char* zmByteSourceView(zmByteSource* source, size_t count);
// A decimal number of at most maxDigits digits, for the text formats: bytes
// before it that are not digits are passed over (with skipComments, '#'
// comments to the end of their line too) and the byte after it is consumed;
// the end of the file right after the digits also ends it. False at the end
// of the file or past maxDigits.
bool zmByteSourceReadDecimal(zmByteSource* source, int maxDigits, bool skipComments, int64_t* value);
// The file position of the next byte to be consumed.
int64_t zmByteSourceTell(zmByteSource* source);
// Moves to a position from the start of the file; false when the file
// refuses it.
bool zmByteSourceSeekTo(zmByteSource* source, int64_t offset);
// Seeks the file back to the first byte not consumed and empties the buffer.
void zmByteSourceRelease(zmByteSource* source);

#endif
