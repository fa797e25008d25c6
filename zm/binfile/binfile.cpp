// Handle-level calls of the binary-file layer and its module table.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "zm/binfile/zmbinfile.h"

namespace {

// Module numbers index factories; the four built-in factories fill the first slots, count tells
// how many slots are used, and current picks the factory openWith calls.
struct ModuleTable {
    zmBinFileFactory factories[zmBinFileMaxModules] = {zmBinSystemFileFactory, zmBinStdioFileFactory,
                                                       zmBinMemoryFileFactory, zmBinSubFileFactory};
    int count = 4;
    int current = ZM_BINFILE_SYSTEM;
};

ModuleTable& modules()
{
    // A function-local static is built on its first call, so the table is ready even when reached
    // during other static initialization.
    static ModuleTable table;
    return table;
}

// Bytes zmBinFilePrintf formats on the stack; longer texts get a heap buffer.
constexpr int printfBufferSize = 4096;

// Builds an object from the current module's factory and runs New or Open on it; for the memory
// and sub-file modules name carries a struct pointer, not text.
zmBinFile* openWith(const char* name, bool create)
{
    ModuleTable& table = modules();
    zmBinFileBase* object = table.factories[table.current]();
    if (!object)
        return nullptr;
    if (create)
        object->ops->New(object, name);
    else
        object->ops->Open(object, name);
    // Failure is judged only by HasError right after opening; a failed object is deleted without
    // Close.
    if (object->ops->HasError(object)) {
        delete object;
        return nullptr;
    }
    zmBinFile* handle = new (std::nothrow) zmBinFile{object};
    // If the handle cannot be allocated, the opened object is closed and deleted, and null is
    // returned.
    if (!handle) {
        object->ops->Close(object);
        delete object;
    }
    return handle;
}

}  // namespace

// Stores 1 in two bytes and inspects the first: 1 there means little endian; the answer is cached
// after the first call.
int zmBinCPUByteOrder()
{
    static int cache = -1;
    if (cache < 0) {
        const uint16_t one = 1;
        unsigned char first;
        std::memcpy(&first, &one, 1);
        cache = first == 1 ? ZM_LITTLE_ENDIAN : ZM_BIG_ENDIAN;
    }
    return cache;
}

int zmBinFileBaseSetByteOrder(zmBinFileBase* file, int order)
{
    int previous = file->byteOrder;
    file->byteOrder = order;
    // swap is set when the file's order differs from the CPU's; zmBinFileRead and zmBinFileWrite
    // then reverse the bytes of multi-byte values.
    file->swap = order != zmBinCPUByteOrder();
    return previous;
}

int zmBinFileRegisterModule(zmBinFileFactory factory)
{
    ModuleTable& table = modules();
    // A full table gives -1; otherwise the new slot's index, which is 4 for the first
    // registration.
    if (table.count >= zmBinFileMaxModules)
        return -1;
    table.factories[table.count] = factory;
    return table.count++;
}

int zmBinFileSetCurrentModule(int index)
{
    ModuleTable& table = modules();
    // An out-of-range index gives -1 and leaves current unchanged; otherwise the previous index is
    // returned so the caller can restore it.
    if (index < 0 || index >= table.count)
        return -1;
    int previous = table.current;
    table.current = index;
    return previous;
}

int zmBinFileCurrentModule() { return modules().current; }

int zmBinFileNameIsText()
{
    int current = modules().current;
    // The memory and sub-file modules take struct pointers in place of names; every other module
    // reads the name as text.
    return current != ZM_BINFILE_MEMORY && current != ZM_BINFILE_SUBFILE;
}

zmBinFile* zmBinFileOpen(const char* name) { return openWith(name, false); }
zmBinFile* zmBinFileNew(const char* name) { return openWith(name, true); }

void zmBinFileClose(zmBinFile* file)
{
    if (!file)
        return;
    file->object->ops->Close(file->object);
    delete file->object;
    delete file;
}

int zmBinFileByteOrder(zmBinFile* file, int order) { return zmBinFileBaseSetByteOrder(file->object, order); }
int zmBinFileError(zmBinFile* file) { return file->object->ops->HasError(file->object); }
int64_t zmBinFileSize(zmBinFile* file) { return file->object->ops->FileSize(file->object); }
int64_t zmBinFileSeekTo(zmBinFile* file, int64_t offset) { return file->object->ops->SeekTo(file->object, offset); }
int64_t zmBinFileSeekOffset(zmBinFile* file, int64_t offset) { return file->object->ops->SeekOffset(file->object, offset); }
int64_t zmBinFileSeekFrom(zmBinFile* file, int64_t offset) { return file->object->ops->SeekFrom(file->object, offset); }
int64_t zmBinFileTell(zmBinFile* file) { return file->object->ops->Tell(file->object); }
int zmBinFileEndOfFile(zmBinFile* file) { return file->object->ops->EndOfFile(file->object); }

const unsigned char* zmBinFileBytes(zmBinFile* file, int64_t* size)
{
    zmBinFileBase* object = file->object;
    // Null for files made with New and for modules without in-place bytes.
    if (object->newFile || !object->ops->Bytes)
        return nullptr;
    return object->ops->Bytes(object, size);
}

void zmBinSwapBytes(void* buffer, size_t count, int valueSize)
{
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    // Each value's bytes are reversed in place; sizes other than 2, 4 and 8 are left unchanged.
    switch (valueSize) {
    case 2:
        for (size_t i = 0; i < count; ++i, bytes += 2)
            std::swap(bytes[0], bytes[1]);
        break;
    case 4:
        for (size_t i = 0; i < count; ++i, bytes += 4) {
            std::swap(bytes[0], bytes[3]);
            std::swap(bytes[1], bytes[2]);
        }
        break;
    case 8:
        for (size_t i = 0; i < count; ++i, bytes += 8) {
            std::swap(bytes[0], bytes[7]);
            std::swap(bytes[1], bytes[6]);
            std::swap(bytes[2], bytes[5]);
            std::swap(bytes[3], bytes[4]);
        }
        break;
    default:
        break;
    }
}

size_t zmBinFileRead(zmBinFile* file, void* buffer, size_t count, int valueSize)
{
    if (valueSize <= 0)
        return 0;
    zmBinFileBase* object = file->object;
    size_t bytes = object->ops->Read(object, buffer, count * size_t(valueSize));
    if (valueSize != 1 && object->swap)
        zmBinSwapBytes(buffer, count, valueSize);
    // The result counts whole values: 10 bytes read with valueSize 4 returns 2.
    return bytes / size_t(valueSize);
}

size_t zmBinFileWrite(zmBinFile* file, void* buffer, size_t count, int valueSize)
{
    if (valueSize <= 0)
        return 0;
    zmBinFileBase* object = file->object;
    // The caller's buffer is swapped in place and not swapped back, so after the call it holds the
    // file's byte order.
    if (valueSize != 1 && object->swap)
        zmBinSwapBytes(buffer, count, valueSize);
    size_t bytes = object->ops->Write(object, buffer, count * size_t(valueSize));
    return bytes / size_t(valueSize);
}

size_t zmBinFilePrintf(zmBinFile* file, const char* format, ...)
{
    char text[printfBufferSize];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the full length the text needs, not what fit; a negative result is a
    // formatting failure and writes nothing.
    int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0)
        return 0;
    // A length below 4096 means the whole text and its terminator fit.
    if (length < printfBufferSize)
        return zmBinFileWrite(file, text, size_t(length), 1);
    // Too long for the stack buffer: format again into one that fits, so a
    // long text is written whole rather than cut or overrun.
    std::unique_ptr<char[]> big(new (std::nothrow) char[size_t(length) + 1]);
    if (!big)
        return 0;
    va_start(args, format);
    std::vsnprintf(big.get(), size_t(length) + 1, format, args);
    va_end(args);
    return zmBinFileWrite(file, big.get(), size_t(length), 1);
}
