// The operating system's files, through POSIX descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "zm/binfile/zmbinfile.h"

namespace {

// error starts at 1, so an object never opened reports an error.
struct SystemFile : zmBinFileBase {
    int fd = -1;
    int error = 1;
};

SystemFile* self(zmBinFileBase* file) { return static_cast<SystemFile*>(file); }

void openFd(zmBinFileBase* file, const char* name, int flags)
{
    SystemFile* f = self(file);
    // A null name fails like a failed open; new files get permission bits 0666, reduced by the
    // process umask.
    f->fd = name ? ::open(name, flags | O_CLOEXEC, 0666) : -1;
    f->error = f->fd < 0;
    zmBinFileBaseSetByteOrder(file, zmBinCPUByteOrder());
    // errno is reset whether or not open failed; the failure is kept in error.
    errno = 0;
}

void sysOpen(zmBinFileBase* file, const char* name)
{
    file->newFile = 0;
    openFd(file, name, O_RDONLY);
}

void sysNew(zmBinFileBase* file, const char* name)
{
    file->newFile = 1;
    // New opens for reading and writing, creating the file or truncating it.
    openFd(file, name, O_RDWR | O_CREAT | O_TRUNC);
}

void sysClose(zmBinFileBase* file)
{
    SystemFile* f = self(file);
    if (f->fd >= 0)
        ::close(f->fd);
    f->fd = -1;
    f->error = 1;
}

size_t sysRead(zmBinFileBase* file, void* buffer, size_t count)
{
    SystemFile* f = self(file);
    size_t done = 0;
    // Loops until count bytes are done, retrying after EINTR; end of file (0) or another error
    // stops it.
    while (done < count) {
        ssize_t n = ::read(f->fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    // Any short transfer sets error, including an ordinary end of file.
    f->error = done < count;
    return done;
}

size_t sysWrite(zmBinFileBase* file, const void* buffer, size_t count)
{
    SystemFile* f = self(file);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(f->fd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    f->error = done < count;
    return done;
}

int64_t sysFileSize(zmBinFileBase* file)
{
    SystemFile* f = self(file);
    struct stat info;
    // A failed fstat gives -1 and sets error.
    if (::fstat(f->fd, &info) != 0) {
        f->error = 1;
        return -1;
    }
    return int64_t(info.st_size);
}

int64_t sysSeek(zmBinFileBase* file, int64_t offset, int whence)
{
    SystemFile* f = self(file);
    off_t position = ::lseek(f->fd, off_t(offset), whence);
    // lseek returns the new position or -1; error follows its result.
    f->error = position < 0;
    return int64_t(position);
}

int64_t sysSeekTo(zmBinFileBase* file, int64_t offset) { return sysSeek(file, offset, SEEK_SET); }
int64_t sysSeekOffset(zmBinFileBase* file, int64_t offset) { return sysSeek(file, offset, SEEK_CUR); }
int64_t sysSeekFrom(zmBinFileBase* file, int64_t offset) { return sysSeek(file, offset, SEEK_END); }

// Tell reads the position without touching error.
int64_t sysTell(zmBinFileBase* file) { return int64_t(::lseek(self(file)->fd, 0, SEEK_CUR)); }

int sysEndOfFile(zmBinFileBase* file)
{
    int fd = self(file)->fd;
    // Compares the current position with the end, then seeks back so the position is unchanged.
    off_t here = ::lseek(fd, 0, SEEK_CUR);
    off_t end = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, here, SEEK_SET);
    return here == end;
}

int sysHasError(zmBinFileBase* file) { return self(file)->error; }

const zmBinFileOps systemOps = {
    .Read = sysRead,
    .Write = sysWrite,
    .Open = sysOpen,
    .New = sysNew,
    .Close = sysClose,
    .FileSize = sysFileSize,
    .HasError = sysHasError,
    .SeekTo = sysSeekTo,
    .SeekOffset = sysSeekOffset,
    .SeekFrom = sysSeekFrom,
    .Tell = sysTell,
    .EndOfFile = sysEndOfFile,
    .Bytes = nullptr,  // no bytes in place: read through Read
};

}  // namespace

zmBinFileBase* zmBinSystemFileFactory()
{
    // Plain new throws on failure rather than returning null.
    SystemFile* file = new SystemFile;
    file->ops = &systemOps;
    return file;
}
