#include "app/singlecopy.h"
#include "platform/msgbox.h"
#include "platform/onecopy.h"
#include "platform/program.h"
#include "platform/textfile.h"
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
#include <memory>

namespace tq {
namespace {

const QByteArray kRaiseRequest = "raise\n";
const QByteArray kRaised = "raised\n";
constexpr int kReplyMs = 3000;

// The copy that holds the lock listens on a local socket named from the folder and the
// user, in the user's runtime folder when the session has one (it is emptied at logout),
// else in a folder of the user's own under the temporary folder: a socket file anyone
// could put at a shared name would make later starts talk to a stranger. "" when neither
// is safe: there is no socket, and later starts say that the program is running.
QString socketPath()
{
    const QByteArray key = QFile::encodeName(QDir(platform::programFolder()).canonicalPath()) + '\0'
        + QByteArray::number(platform::userId());
    const QString name
        = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && platform::ownPrivateFolder(runtime))
        return runtime + QStringLiteral("/tqoboe-") + name;
    const QString own = QDir::tempPath() + QStringLiteral("/tqoboe-") + QString::number(platform::userId());
    return platform::ownPrivateFolder(own) ? own + u'/' + name : QString();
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
void answer(platform::LocalSocket caller)
{
    const auto socket = std::make_shared<platform::LocalSocket>(std::move(caller));
    auto* notifier = new QSocketNotifier(socket->descriptor(), QSocketNotifier::Read, qApp);
    const auto finish = [notifier, socket] {
        if (!notifier->isEnabled())
            return;
        notifier->setEnabled(false);
        socket->close();
        notifier->deleteLater();
    };
    QTimer::singleShot(kReplyMs, notifier, finish); // a caller that says nothing is not waited for
    auto request = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [socket, request, finish] {
        char buffer[64];
        const qint64 n = socket->read(buffer, sizeof buffer);
        if (n == platform::LocalSocket::kNothingYet)
            return;
        if (n > 0)
            request->append(buffer, n);
        if (n > 0 && !request->contains('\n') && request->size() < kRaiseRequest.size())
            return;
        if (*request == kRaiseRequest) {
            bringForward();
            // A lost reply only makes the later start say that the program is running.
            [[maybe_unused]] const qint64 sent = socket->send(kRaised);
        }
        finish();
    });
}

void listenForLaterStarts()
{
    // Listens for the rest of the run, as the lock is held.
    static platform::LocalSocket listening;
    const QString path = socketPath();
    // It removes a socket file left by a copy that crashed: only the lock's holder gets here.
    if (path.isEmpty() || !listening.listenAt(path))
        return; // later starts then say that the program is already running
    // Removed while the lock is still held, so it is never another copy's.
    platform::atProgramEnd([path] { QFile::remove(path); });
    auto* notifier = new QSocketNotifier(listening.descriptor(), QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        for (platform::LocalSocket caller; (caller = listening.accept()).isOpen();)
            answer(std::move(caller));
    });
}

// Asks the running copy to bring its window forward; true when it answered.
bool askRunningCopyForward()
{
    const QDeadlineTimer deadline(kReplyMs);
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    platform::LocalSocket running;
    // The running copy may have taken the lock a moment ago and not listen yet.
    for (;;) {
        const platform::LocalSocket::Connect connected = running.connectTo(path);
        if (connected == platform::LocalSocket::Connect::Impossible)
            return false;
        if (connected == platform::LocalSocket::Connect::Connected)
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    QByteArray reply;
    const bool sent = running.send(kRaiseRequest) == kRaiseRequest.size();
    while (sent && !reply.contains('\n') && !deadline.hasExpired()) {
        if (!running.waitForReadable(int(deadline.remainingTime())))
            break;
        char buffer[64];
        const qint64 n = running.read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        reply.append(buffer, n);
    }
    return reply == kRaised;
}

} // namespace

bool startAsOnlyCopy()
{
    QString why;
    switch (platform::lockFolderForTheRun(platform::programFolder(), &why)) {
    case platform::RunLock::Taken:
        listenForLaterStarts();
        return true;
    case platform::RunLock::Unavailable:
        // Without the lock a second copy could write the same files from its own memory:
        // this copy runs, but writes nothing, and says so at every save.
        platform::refuseWrites(QStringLiteral("ＴＱおぼえ道場を一つだけ起動するためのロックが取れないため、"
                                              "今回の起動では何も保存しません。\n")
                               + why);
        platform::msgbox(QStringLiteral("ＴＱおぼえ道場を一つだけ起動するためのロックが取れません。\n") + why
                             + QStringLiteral("\n同時に二つ起動すると成績が上書きされて失われるため、"
                                              "今回は成績も設定も保存せずに起動します。"),
                         platform::vbExclamation);
        return true;
    case platform::RunLock::HeldByAnother:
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
