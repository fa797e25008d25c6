// A caller's memory buffer as a file, growing on demand when written.
#include <cstdlib>
#include <cstring>

#include "zm/binfile/zmbinfile.h"

namespace {

// dataSize marks the end of the data, capacity the allocated bytes; position stays within
// capacity, and name points to the caller's zmBinMemoryFileName, whose buffer and size follow
// every growth.
struct MemoryFile : zmBinFileBase {
    size_t dataSize = 0;
    size_t capacity = 0;
    unsigned char* buffer = nullptr;
    size_t position = 0;
    int error = 0;
    float growth = 0;
    zmBinMemoryFileName* name = nullptr;
};

MemoryFile* self(zmBinFileBase* file) { return static_cast<MemoryFile*>(file); }

void memOpen(zmBinFileBase* file, const char* name)
{
    MemoryFile* f = self(file);
    // The name argument is a zmBinMemoryFileName pointer passed as text.
    f->name = reinterpret_cast<zmBinMemoryFileName*>(const_cast<char*>(name));
    file->newFile = 0;
    zmBinFileBaseSetByteOrder(file, zmBinCPUByteOrder());
    if (!f->name)
        return;  // a null buffer answers HasError
    f->buffer = f->name->buffer;
    f->capacity = f->buffer ? f->name->size : 0;
    f->growth = f->name->growth;
    // Open treats the whole given size as data; a null buffer gives capacity 0.
    f->dataSize = f->capacity;
    f->position = 0;
    f->error = 0;
}

void memNew(zmBinFileBase* file, const char* name)
{
    MemoryFile* f = self(file);
    f->name = reinterpret_cast<zmBinMemoryFileName*>(const_cast<char*>(name));
    file->newFile = 1;
    zmBinFileBaseSetByteOrder(file, zmBinCPUByteOrder());
    if (!f->name)
        return;
    // New allocates when the caller gives no buffer, at least one byte, and starts with no data.
    if (!f->name->buffer)
        f->name->buffer = static_cast<unsigned char*>(std::malloc(f->name->size ? f->name->size : 1));
    f->buffer = f->name->buffer;
    f->capacity = f->buffer ? f->name->size : 0;
    f->growth = f->name->growth;
    f->dataSize = 0;
    f->position = 0;
    f->error = 0;
}

void memClose(zmBinFileBase*) {}

size_t memRead(zmBinFileBase* file, void* buffer, size_t count)
{
    MemoryFile* f = self(file);
    f->error = 0;
    if (!f->buffer) {
        f->error = 1;
        return 0;
    }
    // Reading past dataSize returns only the bytes that remain and sets error.
    size_t available = f->dataSize - f->position;
    if (count > available) {
        f->error = 1;
        count = available;
    }
    std::memcpy(buffer, f->buffer + f->position, count);
    f->position += count;
    return count;
}

// Grows the buffer to hold `needed` bytes in whole steps of capacity x
// growth; false (buffer unchanged) when it may not or cannot grow.
bool memGrow(MemoryFile* f, size_t needed)
{
    if (f->growth <= 0)
        return false;
    // The step is capacity times growth, rounded: capacity 100 and growth 0.5 give 50; needing 230
    // then takes (130 + 49) / 50 = 3 steps, for a capacity of 250.
    size_t step = size_t(double(f->capacity) * double(f->growth) + 0.5);
    if (step == 0)
        return false;
    size_t steps = (needed - f->capacity + step - 1) / step;
    size_t newCapacity = f->capacity + steps * step;
    unsigned char* grown = static_cast<unsigned char*>(std::realloc(f->buffer, newCapacity));
    if (!grown)
        return false;
    f->buffer = grown;
    f->capacity = newCapacity;
    // The caller's struct is updated so it holds the reallocated pointer and size after the file
    // is closed.
    if (f->name) {
        f->name->buffer = grown;
        f->name->size = newCapacity;
    }
    return true;
}

size_t memWrite(zmBinFileBase* file, const void* buffer, size_t count)
{
    MemoryFile* f = self(file);
    f->error = 0;
    if (!f->buffer) {
        f->error = 1;
        return 0;
    }
    // When the buffer cannot grow, the write is cut to the room left and error is set.
    if (count > f->capacity - f->position && !memGrow(f, f->position + count)) {
        f->error = 1;
        count = f->capacity - f->position;
    }
    std::memcpy(f->buffer + f->position, buffer, count);
    f->position += count;
    if (f->position > f->dataSize)
        f->dataSize = f->position;
    return count;
}

// Moves to an absolute position; a position before the start or past the
// capacity fails and leaves the position alone.
int64_t memMove(MemoryFile* f, int64_t target)
{
    f->error = 0;
    // Any target from 0 up to capacity is accepted, even past dataSize.
    if (target < 0 || uint64_t(target) > f->capacity) {
        f->error = 1;
        return -1;
    }
    f->position = size_t(target);
    // Moving past the data extends dataSize, so the skipped bytes count as data whatever they
    // hold.
    if (f->position > f->dataSize)
        f->dataSize = f->position;
    return target;
}

int64_t memSeekTo(zmBinFileBase* file, int64_t offset) { return memMove(self(file), offset); }

int64_t memSeekOffset(zmBinFileBase* file, int64_t offset)
{
    MemoryFile* f = self(file);
    return memMove(f, int64_t(f->position) + offset);
}

int64_t memSeekFrom(zmBinFileBase* file, int64_t offset)
{
    MemoryFile* f = self(file);
    // Relative to the end of the data: with dataSize 20, an offset of -4 moves to 16.
    return memMove(f, int64_t(f->dataSize) + offset);
}

int64_t memTell(zmBinFileBase* file) { return int64_t(self(file)->position); }
int64_t memFileSize(zmBinFileBase* file) { return int64_t(self(file)->dataSize); }
int memEndOfFile(zmBinFileBase* file) { return self(file)->position == self(file)->dataSize; }
// A null buffer always reports an error; otherwise the flag of the last operation is returned.
int memHasError(zmBinFileBase* file) { return !self(file)->buffer ? 1 : self(file)->error; }

const unsigned char* memBytes(zmBinFileBase* file, int64_t* size)
{
    *size = int64_t(self(file)->dataSize);
    return self(file)->buffer;
}

const zmBinFileOps memoryOps = {
    .Read = memRead,
    .Write = memWrite,
    .Open = memOpen,
    .New = memNew,
    .Close = memClose,
    .FileSize = memFileSize,
    .HasError = memHasError,
    .SeekTo = memSeekTo,
    .SeekOffset = memSeekOffset,
    .SeekFrom = memSeekFrom,
    .Tell = memTell,
    .EndOfFile = memEndOfFile,
    .Bytes = memBytes,
};

}  // namespace

zmBinFileBase* zmBinMemoryFileFactory()
{
    // Plain new throws on failure rather than returning null.
    MemoryFile* file = new MemoryFile;
    file->ops = &memoryOps;
    return file;
}
