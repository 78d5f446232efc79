/*
 * Thin wrappers over POSIX calls, with paths converted by QFile::encodeName. File owns one
 * read-only descriptor that can be moved but never copied. describe turns fstat into a FileVersion
 * and a FileType so callers can tell whether the open file has changed, and read and readAt retry
 * after EINTR.
 */
#include "platform/file.h"
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// Example: 2 s and 500 ns give 2000000500.
qint64 nanoseconds(const timespec& t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

FileType typeOf(const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return FileType::Folder;
    return S_ISREG(st.st_mode) ? FileType::Regular : FileType::Other;
}

} // namespace

qint64 nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return nanoseconds(t);
}

FileType fileType(const QString& path)
{
    struct stat st {};
    // stat follows links, so a link to a folder reports Folder. Every stat failure, not only a
    // missing path, reports Missing.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return FileType::Missing;
    return typeOf(st);
}

bool renameOver(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

File::~File() { close(); }

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

File::Open File::open(const QString& path)
{
    close();
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ >= 0)
        return Open::Opened;
    // ENOTDIR means a component along the path is not a folder, which counts as missing; every
    // other error is Failed.
    return errno == ENOENT || errno == ENOTDIR ? Open::Missing : Open::Failed;
}

void File::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool File::describe(FileVersion& version, FileType& type) const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return false;
    // Device and inode identify the file itself; size and the two times show changes made in
    // place.
    version = {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), nanoseconds(st.st_mtim),
               nanoseconds(st.st_ctim)};
    type = typeOf(st);
    return true;
}

qint64 File::read(char* into, qint64 size)
{
    ssize_t n;
    while ((n = ::read(fd_, into, static_cast<size_t>(size))) < 0 && errno == EINTR) {}
    return n;
}

qint64 File::readAt(char* into, qint64 size, qint64 offset) const
{
    ssize_t n;
    while ((n = ::pread(fd_, into, static_cast<size_t>(size), offset)) < 0 && errno == EINTR) {}
    return n;
}

} // namespace platform
