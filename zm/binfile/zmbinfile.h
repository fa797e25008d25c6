// Binary-file layer: a handle over interchangeable file classes, each file
// with its own byte order, so drivers read and write 2, 4 and 8-byte values
// in their format's order on any machine.
//
// Every format driver reads and writes only through these calls. After a
// transfer or a seek, test zmBinFileError: the seek results are the class's
// own answer (the stdio class returns fseek's result), not a status.
#ifndef ZM_BINFILE_ZMBINFILE_H
#define ZM_BINFILE_ZMBINFILE_H

#include <cstddef>
#include <cstdint>

// Byte orders (zmBinFileByteOrder, zmBinCPUByteOrder).
enum { ZM_LITTLE_ENDIAN = 0, ZM_BIG_ENDIAN = 1 };

// Built-in file classes, registered at start as modules 0 to 3.
enum {
    ZM_BINFILE_SYSTEM = 0,  // operating-system files (POSIX descriptors here); the default
    ZM_BINFILE_STDIO = 1,   // standard I/O streams
    ZM_BINFILE_MEMORY = 2,  // a caller's memory buffer; the name is a zmBinMemoryFileName*
    ZM_BINFILE_SUBFILE = 3  // a stretch of an open file; the name is its parent's zmBinFile*
};

// Room in the module table.
constexpr int zmBinFileMaxModules = 10;

struct zmBinFileBase;

// The twelve operations of a file class, in slot order, then the optional
// Bytes. Every slot but Bytes must be filled; positions and sizes are in
// bytes.
struct zmBinFileOps {
    size_t (*Read)(zmBinFileBase* file, void* buffer, size_t count);
    size_t (*Write)(zmBinFileBase* file, const void* buffer, size_t count);
    void (*Open)(zmBinFileBase* file, const char* name);  // failure shows in HasError
    void (*New)(zmBinFileBase* file, const char* name);   // failure shows in HasError
    void (*Close)(zmBinFileBase* file);
    int64_t (*FileSize)(zmBinFileBase* file);
    int (*HasError)(zmBinFileBase* file);  // 1 when the last operation failed
    int64_t (*SeekTo)(zmBinFileBase* file, int64_t offset);      // from the start
    int64_t (*SeekOffset)(zmBinFileBase* file, int64_t offset);  // from the current position
    int64_t (*SeekFrom)(zmBinFileBase* file, int64_t offset);    // from the end
    int64_t (*Tell)(zmBinFileBase* file);
    int (*EndOfFile)(zmBinFileBase* file);  // 1 at the end of the file
    // May be null. The bytes of a file opened for reading, from its start, in
    // place (*size gets their count), so that readers need not copy them;
    // null when the class keeps none.
    const unsigned char* (*Bytes)(zmBinFileBase* file, int64_t* size);
};

// Common part of every file object. Classes derive from it; objects are made
// by a factory and released with delete (the destructor is virtual so a
// class's own members go with it).
struct zmBinFileBase {
    const zmBinFileOps* ops = nullptr;
    int newFile = 0;    // 1 when created for writing
    int byteOrder = 0;  // ZM_LITTLE_ENDIAN or ZM_BIG_ENDIAN
    int swap = 0;       // 1 when byteOrder differs from the machine's
    virtual ~zmBinFileBase() = default;
};

// Stores the new byte order and the swap flag; returns the previous order.
int zmBinFileBaseSetByteOrder(zmBinFileBase* file, int order);

typedef zmBinFileBase* (*zmBinFileFactory)();

// Name record of the memory class, owned by the caller. Open reads the
// buffer's size bytes. New writes into the buffer (allocating one of size
// bytes with malloc when it is null) and, when growth is above 0, grows it by
// capacity x growth per step with realloc, storing the new buffer and size
// back here. The buffer always stays the caller's (free it with free()).
struct zmBinMemoryFileName {
    unsigned char* buffer;
    size_t size;
    float growth;  // 0: the buffer never grows
};

// Open-file handle.
struct zmBinFile {
    zmBinFileBase* object;
};

// Machine byte order, computed once.
int zmBinCPUByteOrder();

// Module table. Register returns the new index or -1 when full;
// SetCurrentModule returns the previous index, or -1 (nothing changed) for an
// index that is not registered.
int zmBinFileRegisterModule(zmBinFileFactory factory);
int zmBinFileSetCurrentModule(int index);
int zmBinFileCurrentModule();
// 1 when the current module's names are file-name texts (every module but
// the memory and sub-file classes, whose names are records or handles).
int zmBinFileNameIsText();

// Open for reading / create for writing with the current module. Null on
// failure (drivers report ZM_ERR_OPEN).
zmBinFile* zmBinFileOpen(const char* name);
zmBinFile* zmBinFileNew(const char* name);
void zmBinFileClose(zmBinFile* file);

int zmBinFileByteOrder(zmBinFile* file, int order);  // returns the previous order
int zmBinFileError(zmBinFile* file);
int64_t zmBinFileSize(zmBinFile* file);
int64_t zmBinFileSeekTo(zmBinFile* file, int64_t offset);
int64_t zmBinFileSeekOffset(zmBinFile* file, int64_t offset);
int64_t zmBinFileSeekFrom(zmBinFile* file, int64_t offset);
int64_t zmBinFileTell(zmBinFile* file);
int zmBinFileEndOfFile(zmBinFile* file);
// The file's bytes in place, from its start, and their count: valid while
// the file is open and not written. Null for a file created for writing or
// of a class without the Bytes operation; read it with zmBinFileRead then.
const unsigned char* zmBinFileBytes(zmBinFile* file, int64_t* size);

// Reads count values of valueSize bytes, swapped into the machine's order
// when the file's order differs (sizes 2, 4, 8); returns whole values read.
size_t zmBinFileRead(zmBinFile* file, void* buffer, size_t count, int valueSize);
// Writes count values; when swapping, the caller's buffer is swapped in place
// and stays in file order after the call. Returns whole values written.
size_t zmBinFileWrite(zmBinFile* file, void* buffer, size_t count, int valueSize);
// Formats as printf and writes the text (any length; returns bytes written).
size_t zmBinFilePrintf(zmBinFile* file, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Whole transfers for drivers: true only when all count values moved and the
// file reports no error (a short read at the end of a file is not an error
// of every class).
inline bool zmBinFileReadAll(zmBinFile* file, void* buffer, size_t count, int valueSize)
{
    return zmBinFileRead(file, buffer, count, valueSize) == count && !zmBinFileError(file);
}
inline bool zmBinFileWriteAll(zmBinFile* file, void* buffer, size_t count, int valueSize)
{
    return zmBinFileWrite(file, buffer, count, valueSize) == count && !zmBinFileError(file);
}

// Reverses the bytes of count values of 2, 4 or 8 bytes in place.
void zmBinSwapBytes(void* buffer, size_t count, int valueSize);

// Factories of the four built-in classes.
zmBinFileBase* zmBinSystemFileFactory();
zmBinFileBase* zmBinStdioFileFactory();
zmBinFileBase* zmBinMemoryFileFactory();
zmBinFileBase* zmBinSubFileFactory();

#endif
