// A stretch of another open file, seen from its start offset. Sizes and the
// end of file are the parent's; the byte order is the caller's to set.
#include "zm/binfile/zmbinfile.h"

namespace {

// parent is the handle given as name; offset is the parent's position when the sub-file was
// opened.
struct SubFile : zmBinFileBase {
    zmBinFile* parent = nullptr;
    int64_t offset = 0;
};

SubFile* self(zmBinFileBase* file) { return static_cast<SubFile*>(file); }
zmBinFileBase* parentOf(zmBinFileBase* file) { return self(file)->parent->object; }

void subAttach(zmBinFileBase* file, const char* name)
{
    SubFile* f = self(file);
    f->parent = reinterpret_cast<zmBinFile*>(const_cast<char*>(name));
    // The parent's current position becomes the sub-file's start.
    f->offset = f->parent ? zmBinFileTell(f->parent) : 0;
}

void subOpen(zmBinFileBase* file, const char* name)
{
    file->newFile = 0;
    subAttach(file, name);
}

void subNew(zmBinFileBase* file, const char* name)
{
    file->newFile = 1;
    subAttach(file, name);
}

// The parent is left open; its own owner must close it.
void subClose(zmBinFileBase*) {}

size_t subRead(zmBinFileBase* file, void* buffer, size_t count)
{
    // Reads and writes use the parent at its current position, with no limit at the sub-file's
    // end.
    zmBinFileBase* p = parentOf(file);
    return p->ops->Read(p, buffer, count);
}

size_t subWrite(zmBinFileBase* file, const void* buffer, size_t count)
{
    zmBinFileBase* p = parentOf(file);
    return p->ops->Write(p, buffer, count);
}

int64_t subFileSize(zmBinFileBase* file) { return parentOf(file)->ops->FileSize(parentOf(file)); }
int subHasError(zmBinFileBase* file)
{
    // A missing parent counts as an error, so openWith rejects the sub-file.
    return !self(file)->parent ? 1 : parentOf(file)->ops->HasError(parentOf(file));
}
int64_t subSeekTo(zmBinFileBase* file, int64_t offset)
{
    // Only absolute seeks add the start: with offset 512, SeekTo(10) moves the parent to 522;
    // relative and end seeks pass through unchanged.
    return parentOf(file)->ops->SeekTo(parentOf(file), offset + self(file)->offset);
}
int64_t subSeekOffset(zmBinFileBase* file, int64_t offset) { return parentOf(file)->ops->SeekOffset(parentOf(file), offset); }
int64_t subSeekFrom(zmBinFileBase* file, int64_t offset) { return parentOf(file)->ops->SeekFrom(parentOf(file), offset); }
// Positions are reported from the sub-file's start: parent at 522 with offset 512 gives 10.
int64_t subTell(zmBinFileBase* file) { return parentOf(file)->ops->Tell(parentOf(file)) - self(file)->offset; }
int subEndOfFile(zmBinFileBase* file) { return parentOf(file)->ops->EndOfFile(parentOf(file)); }

const zmBinFileOps subOps = {
    .Read = subRead,
    .Write = subWrite,
    .Open = subOpen,
    .New = subNew,
    .Close = subClose,
    .FileSize = subFileSize,
    .HasError = subHasError,
    .SeekTo = subSeekTo,
    .SeekOffset = subSeekOffset,
    .SeekFrom = subSeekFrom,
    .Tell = subTell,
    .EndOfFile = subEndOfFile,
    .Bytes = nullptr,  // no bytes in place: read through Read
};

}  // namespace

zmBinFileBase* zmBinSubFileFactory()
{
    SubFile* file = new SubFile;
    file->ops = &subOps;
    return file;
}
