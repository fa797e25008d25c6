// The runtime's standard I/O streams.
#include <cstdio>

#include "zm/binfile/zmbinfile.h"

namespace {

struct StdioFile : zmBinFileBase {
    // The stream opened by Open or New; null when the name was null or fopen failed.
    std::FILE* stream = nullptr;
    // A read that meets the end of the file sets no stream error indicator,
    // so short transfers are remembered here to be reported like the others.
    int shortTransfer = 0;
};

StdioFile* self(zmBinFileBase* file) { return static_cast<StdioFile*>(file); }

void stdOpenMode(zmBinFileBase* file, const char* name, const char* mode)
{
    // A null name leaves the stream null, which HasError reports, so openWith rejects the object.
    self(file)->stream = name ? std::fopen(name, mode) : nullptr;
    zmBinFileBaseSetByteOrder(file, zmBinCPUByteOrder());
}

void stdOpen(zmBinFileBase* file, const char* name)
{
    file->newFile = 0;
    stdOpenMode(file, name, "rb");
}

void stdNew(zmBinFileBase* file, const char* name)
{
    file->newFile = 1;
    stdOpenMode(file, name, "wb");
}

void stdClose(zmBinFileBase* file)
{
    StdioFile* f = self(file);
    if (f->stream)
        std::fclose(f->stream);
    f->stream = nullptr;
}

size_t stdRead(zmBinFileBase* file, void* buffer, size_t count)
{
    // fread counts 1-byte elements, so done is a byte count.
    size_t done = std::fread(buffer, 1, count, self(file)->stream);
    self(file)->shortTransfer = done < count;
    return done;
}

size_t stdWrite(zmBinFileBase* file, const void* buffer, size_t count)
{
    size_t done = std::fwrite(buffer, 1, count, self(file)->stream);
    self(file)->shortTransfer = done < count;
    return done;
}

// Finds the size by seeking to the end and back, so the position is unchanged; ftell gives -1 on
// failure.
int64_t stdFileSize(zmBinFileBase* file)
{
    std::FILE* stream = self(file)->stream;
    long here = std::ftell(stream);
    std::fseek(stream, 0, SEEK_END);
    long size = std::ftell(stream);
    std::fseek(stream, here, SEEK_SET);
    return size;
}

int stdHasError(zmBinFileBase* file)
{
    std::FILE* stream = self(file)->stream;
    // Error when there is no stream, the stream's error indicator is set, or the last transfer or
    // seek fell short.
    return !stream || std::ferror(stream) || self(file)->shortTransfer ? 1 : 0;
}

// fseek's answer: 0 on success. A failed seek counts as a short transfer.
int64_t stdSeek(zmBinFileBase* file, int64_t offset, int whence)
{
    int result = std::fseek(self(file)->stream, long(offset), whence);
    self(file)->shortTransfer = result != 0;
    // Returns fseek's 0 or nonzero, not the new position the memory and system modules return.
    return result;
}

int64_t stdSeekTo(zmBinFileBase* file, int64_t offset) { return stdSeek(file, offset, SEEK_SET); }
int64_t stdSeekOffset(zmBinFileBase* file, int64_t offset) { return stdSeek(file, offset, SEEK_CUR); }
int64_t stdSeekFrom(zmBinFileBase* file, int64_t offset) { return stdSeek(file, offset, SEEK_END); }
int64_t stdTell(zmBinFileBase* file) { return std::ftell(self(file)->stream); }
// feof is set only after a read has met the end, not when the position merely reaches it.
int stdEndOfFile(zmBinFileBase* file) { return std::feof(self(file)->stream) ? 1 : 0; }

const zmBinFileOps stdioOps = {
    .Read = stdRead,
    .Write = stdWrite,
    .Open = stdOpen,
    .New = stdNew,
    .Close = stdClose,
    .FileSize = stdFileSize,
    .HasError = stdHasError,
    .SeekTo = stdSeekTo,
    .SeekOffset = stdSeekOffset,
    .SeekFrom = stdSeekFrom,
    .Tell = stdTell,
    .EndOfFile = stdEndOfFile,
    .Bytes = nullptr,  // no bytes in place: read through Read
};

}  // namespace

zmBinFileBase* zmBinStdioFileFactory()
{
    StdioFile* file = new StdioFile;
    file->ops = &stdioOps;
    return file;
}
