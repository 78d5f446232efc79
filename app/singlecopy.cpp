#include "app/singlecopy.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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

// The copy that holds the lock listens under a name made from the folder and the user.
QString serverName()
{
    const QByteArray key = QFile::encodeName(QDir(platform::programFolder()).canonicalPath()) + '\0'
        + QByteArray::number(::getuid());
    return QStringLiteral("tqoboe-")
        + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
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

void listenForLaterStarts()
{
    auto* server = new QLocalServer(qApp);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a copy that crashed: only the lock's holder gets here.
    QLocalServer::removeServer(serverName());
    if (!server->listen(serverName()))
        return; // later starts then say that the program is already running
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            const auto answer = [socket] {
                if (!socket->canReadLine() || socket->readLine() != kRaiseRequest)
                    return;
                bringForward();
                socket->write(kRaised);
                socket->disconnectFromServer();
            };
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, answer);
            answer();
        }
    });
}

// Asks the running copy to bring its window forward; true when it answered.
bool askRunningCopyForward()
{
    QLocalSocket socket;
    const QDeadlineTimer deadline(kReplyMs);
    // The running copy may have taken the lock a moment ago and not listen yet.
    for (;;) {
        socket.connectToServer(serverName());
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    socket.write(kRaiseRequest);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    return socket.readLine() == kRaised;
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
