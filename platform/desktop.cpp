/*
 * Sets up the process before Qt starts: it picks the window system from environment variables and
 * rebuilds one command-line string from the arguments.
 */
#include "platform/desktop.h"
#include <QDir>
#include <QFileInfo>

namespace platform {

QByteArray windowSystemFor(const QByteArray& userChoice, const QByteArray& display)
{
    // Example: QT_QPA_PLATFORM unset and DISPLAY=":0" give "xcb;wayland". Any user choice, or an
    // empty DISPLAY, gives "", which leaves the environment untouched.
    if (!userChoice.isEmpty() || display.isEmpty())
        return {};
    return QByteArrayLiteral("xcb;wayland");
}

void chooseWindowSystem()
{
    const QByteArray choice = windowSystemFor(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"));
    if (!choice.isEmpty())
        qputenv("QT_QPA_PLATFORM", choice);
}

QString commandLineFrom(const QStringList& arguments, const QString& startFolder)
{
    QStringList args = arguments;
    for (QString& a : args) {
        if (!a.isEmpty() && QFileInfo(a).isRelative() && QFileInfo(QDir(startFolder), a).isFile())
            a = QDir::cleanPath(QDir(startFolder).absoluteFilePath(a));
        if (a.contains(u' ') && !a.startsWith(u'"'))
            a = u'"' + a + u'"';
    }
    return args.join(u' ');
}

} // namespace platform
