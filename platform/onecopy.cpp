#include "platform/onecopy.h"
#include <QByteArray>
#include <QFile>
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
    if (size_t(name.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
}

} // namespace

RunLock lockForTheRun(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return RunLock::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return RunLock::Taken; // kept open, and so held, for the rest of the run
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? RunLock::HeldByAnother : RunLock::Unavailable;
}

uint userId() { return ::getuid(); }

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
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0) {
        close();
        return false;
    }
    ::chmod(name.constData(), 0600);
    return true;
}

LocalSocket LocalSocket::accept() const
{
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
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return kNothingYet;
    return n;
}

qint64 LocalSocket::send(QByteArrayView bytes) { return ::send(fd_, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL); }

bool LocalSocket::waitForReadable(int timeoutMs)
{
    pollfd wait{fd_, POLLIN, 0};
    return ::poll(&wait, 1, timeoutMs) > 0;
}

} // namespace platform
