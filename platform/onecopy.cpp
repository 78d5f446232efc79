/*
 * Helpers for running one copy of the program per folder and for talking between copies. They
 * provide an advisory flock on a lock file in the folder, a private-folder check, and a move-only
 * wrapper around a Unix stream socket. lockFolderForTheRun keeps the locked descriptor open for
 * the rest of the process and remembers each folder it locked, so asking again returns Taken.
 * LocalSocket listens and accepts without blocking, and reports an empty read as kNothingYet.
 */
#include "platform/onecopy.h"
#include "platform/filesys.h"
#include "platform/textfile.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// A local stream socket with its address filled in; -1 when the path does not fit.
int localSocket(const QString& path, sockaddr_un& address, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, which the zeroed address supplies, so a name
    // of exactly sizeof sun_path bytes is refused.
    if (size_t(name.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
}

} // namespace

RunLock lockFolderForTheRun(const QString& folder, QString* why)
{
    // flock locks belong to one open file: a second open of a held lock would fail as if
    // another copy held it.
    static QStringList held;
    // canonicalFilePath is empty when the folder does not exist; then nothing is looked up or
    // remembered.
    const QString key = QFileInfo(folder).canonicalFilePath();
    if (!key.isEmpty() && held.contains(key))
        return RunLock::Taken;
    const QString path = QDir(folder).filePath(kLockFileName);
    const auto unavailable = [why](const QString& reason) {
        if (why)
            *why = reason;
        return RunLock::Unavailable;
    };
    const QByteArray name = QFile::encodeName(path);
    // A link at the lock's name could make the program create or lock a file anywhere; a
    // pipe put there must not stall the start.
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | kFlags, 0644);
    // Tried again read-only when the file cannot be created or opened for writing, for example a
    // lock file owned by another user or a read-only disk. flock works on a read-only descriptor.
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::open(name.constData(), O_RDONLY | kFlags); // a lock needs no write access
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            return unavailable(
                QStringLiteral("ロックファイル「%1」がシンボリックリンクになっています。"
                               "リンクの先は使いません。このリンクを削除してから起動しなおしてください。")
                    .arg(path));
        // The reason shown is the ownership problem when there is one, then describeWriteError's
        // text, then the system's error text in parentheses.
        const QString owner = ownershipProblem(path);
        const QString reason = describeWriteError(error);
        return unavailable(QStringLiteral("ロックファイル「%1」を開けません。\n").arg(path)
                           + (!owner.isEmpty()        ? owner
                                  : !reason.isEmpty() ? reason
                                                      : u'(' + QString::fromLocal8Bit(std::strerror(error)) + u')'));
    }
    struct stat st;
    // fstat checks what was actually opened, not whatever the path names by now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return unavailable(QStringLiteral("ロックファイル「%1」がふつうのファイルではありません。"
                                          "これを削除してから起動しなおしてください。")
                               .arg(path));
    }
    // With LOCK_NB, a lock held by another process fails at once with EWOULDBLOCK instead of
    // waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (!key.isEmpty())
            held << key;
        return RunLock::Taken; // kept open, and so held, for the rest of the run
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        return RunLock::HeldByAnother;
    // Every other flock failure is reported as the disk not supporting locks.
    return unavailable(QStringLiteral("フォルダー「%1」のあるディスクはロックに対応していません（%2）。")
                           .arg(folder, QString::fromLocal8Bit(std::strerror(error))));
}

uint userId() { return ::getuid(); }

bool ownPrivateFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // An existing entry is accepted only when lstat shows a real folder, not a link, owned by the
    // real user, with mode bits exactly 0700. Setuid, setgid and sticky bits are part of that
    // comparison.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    return ::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
        && (st.st_mode & 07777) == 0700;
}

LocalSocket::~LocalSocket() { close(); }

LocalSocket::LocalSocket(LocalSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LocalSocket& LocalSocket::operator=(LocalSocket&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

LocalSocket::Connect LocalSocket::connectTo(const QString& path)
{
    close();
    sockaddr_un address;
    fd_ = localSocket(path, address, 0);
    if (fd_ < 0)
        return Connect::Impossible;
    // A connect that fails for any reason reports Refused and leaves the object closed.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return Connect::Connected;
    close();
    return Connect::Refused;
}

bool LocalSocket::listenAt(const QString& path)
{
    close();
    sockaddr_un address;
    fd_ = localSocket(path, address, SOCK_NONBLOCK);
    if (fd_ < 0)
        return false;
    // Any old entry at the path is unlinked first, since bind fails while a leftover socket file
    // is there.
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    // Up to 8 connections may wait in the queue to be accepted.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0) {
        close();
        return false;
    }
    ::chmod(name.constData(), 0600);
    return true;
}

LocalSocket LocalSocket::accept() const
{
    // The listener is non-blocking, so accept4 returns -1 at once when no connection is waiting.
    return LocalSocket(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
}

void LocalSocket::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

qint64 LocalSocket::read(char* into, qint64 size)
{
    const ssize_t n = ::read(fd_, into, size_t(size));
    // EAGAIN (no data yet) and EINTR both become kNothingYet. 0 still means the peer closed, and
    // other errors return -1.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return kNothingYet;
    return n;
}

// With MSG_NOSIGNAL, a peer that has gone gives an EPIPE error instead of a SIGPIPE that would end
// the process.
qint64 LocalSocket::send(QByteArrayView bytes) { return ::send(fd_, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL); }

bool LocalSocket::waitForReadable(int timeoutMs)
{
    pollfd wait{fd_, POLLIN, 0};
    // True whenever poll reports an event before the timeout. A hang-up or error also counts, so
    // the read that follows must still check its result.
    return ::poll(&wait, 1, timeoutMs) > 0;
}

} // namespace platform
