#include "app/singlecopy.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tq {
namespace {

// Hidden, so that it stays out of the way of anyone looking into the folder.
const QString kLockFileName = QStringLiteral(".ＴＱおぼえ道場.lock");
const QByteArray kRaiseRequest = "raise\n";
const QByteArray kRaised = "raised\n";
constexpr int kReplyMs = 3000;

enum class Lock { Taken, HeldByAnother, Unavailable };

// flock is released by the system whenever the process ends, however it ends (the
// program's own end skips every destructor; a crash too), so a lock is never left stale.
// The descriptor is not inherited by the help viewer, which outlives no lock of ours.
Lock takeFolderLock()
{
    const QByteArray path = QFile::encodeName(platform::programPath(kLockFileName));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return Lock::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return Lock::Taken; // kept open, and so held, for the rest of the run
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? Lock::HeldByAnother : Lock::Unavailable;
}

// The copy that holds the lock listens on a local socket named from the folder and the
// user, in the user's runtime folder when the session has one (it is emptied at logout).
// A plain socket rather than Qt's network module: linking that costs every start.
QByteArray socketPath()
{
    const QByteArray key = QFile::encodeName(QDir(platform::programFolder()).canonicalPath()) + '\0'
        + QByteArray::number(::getuid());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    return QFile::encodeName(folder) + "/tqoboe-"
        + QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
}

// A local stream socket with its address filled in; -1 when the path does not fit.
int localSocket(const QByteArray& path, sockaddr_un& address, int flags)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
}

// The window the user works in: a modal dialog when one is open, else the visible screen
// (the music form is never shown).
QWidget* workingWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
            return w;
    return nullptr;
}

void bringForward()
{
    QWidget* w = workingWindow();
    if (!w)
        return; // still starting: its first window shows in a moment anyway
    if (w->isMinimized())
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->raise();
    w->activateWindow();
}

// Answers one later start: it sends a request line, gets the reply and goes.
void answer(int fd)
{
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
    const auto finish = [notifier, fd] {
        if (!notifier->isEnabled())
            return;
        notifier->setEnabled(false);
        ::close(fd);
        notifier->deleteLater();
    };
    QTimer::singleShot(kReplyMs, notifier, finish); // a caller that says nothing is not waited for
    auto request = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd, request, finish] {
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n > 0)
            request->append(buffer, n);
        if (n > 0 && !request->contains('\n') && request->size() < kRaiseRequest.size())
            return;
        if (*request == kRaiseRequest) {
            bringForward();
            // A lost reply only makes the later start say that the program is running.
            [[maybe_unused]] const ssize_t sent = ::send(fd, kRaised.constData(), size_t(kRaised.size()), MSG_NOSIGNAL);
        }
        finish();
    });
}

void listenForLaterStarts()
{
    const QByteArray path = socketPath();
    sockaddr_un address;
    const int fd = localSocket(path, address, SOCK_NONBLOCK);
    if (fd < 0)
        return; // later starts then say that the program is already running
    // A socket file left by a copy that crashed: only the lock's holder gets here.
    ::unlink(path.constData());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return;
    }
    ::chmod(path.constData(), 0600);
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd] {
        for (int caller; (caller = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
            answer(caller);
    });
}

// Asks the running copy to bring its window forward; true when it answered.
bool askRunningCopyForward()
{
    const QDeadlineTimer deadline(kReplyMs);
    sockaddr_un address;
    int fd;
    // The running copy may have taken the lock a moment ago and not listen yet.
    for (;;) {
        fd = localSocket(socketPath(), address, 0);
        if (fd < 0)
            return false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            break;
        ::close(fd);
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    QByteArray reply;
    const bool sent = ::send(fd, kRaiseRequest.constData(), size_t(kRaiseRequest.size()), MSG_NOSIGNAL) == kRaiseRequest.size();
    while (sent && !reply.contains('\n') && !deadline.hasExpired()) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, int(deadline.remainingTime())) <= 0)
            break;
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        reply.append(buffer, n);
    }
    ::close(fd);
    return reply == kRaised;
}

} // namespace

bool startAsOnlyCopy()
{
    switch (takeFolderLock()) {
    case Lock::Taken:
        listenForLaterStarts();
        return true;
    case Lock::Unavailable:
        // A read-only folder or one without locks: nothing can be saved there anyway, and
        // the screens say so; the program still runs.
        return true;
    case Lock::HeldByAnother:
        break;
    }
    if (!askRunningCopyForward())
        platform::msgbox(QStringLiteral("ＴＱおぼえ道場はこのフォルダーですでに起動しています。\n"
                                        "同時に二つ起動すると成績が上書きされて失われるため、"
                                        "起動中のウィンドウをお使いください。"),
                         platform::vbExclamation);
    return false;
}

} // namespace tq
