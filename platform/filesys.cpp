#include "platform/filesys.h"
#include <QDir>
#include <QFileInfo>

namespace platform {
namespace {
bool isSeparator(QChar c) { return c == u'/' || c == u'\\'; }
}

QStringList dirSearch(const QString& folder, const QString& patterns)
{
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    QStringList filters = patterns.split(u';', Qt::SkipEmptyParts);
    for (QString& f : filters)
        f = f.trimmed();
    return dir.entryList(filters, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

bool fileexists(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (isSeparator(path.back()))
        return !dirSearch(path, QStringLiteral("*")).isEmpty();
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name.contains(u'*') || name.contains(u'?'))
        return !dirSearch(info.path(), name).isEmpty();
    return info.isFile() && !info.isHidden();
}

bool folderExists(const QString& path) { return QFileInfo(path).isDir(); }

bool makeFolder(const QString& path) { return QDir().mkpath(path); }

QString listedName(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.fileName() : QString();
}

} // namespace platform
