#include "platform/filesys.h"
#include "platform/vbtext.h"
#include <QDir>
#include <QFile>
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

QString fileNameProblem(const QString& name, const QString& extension)
{
    if (name.isEmpty())
        return QStringLiteral("名前が入力されていません。");
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("名前に制御文字（改行など）は使えません。");
        if (QStringLiteral("\\/:*?\"<>|").contains(c))
            return QStringLiteral("名前に次の文字は使えません：\\ / : * ? \" < > |");
    }
    if (name.contains(QStringLiteral("..")) || name.trimmed() == QStringLiteral("."))
        return QStringLiteral("名前に「..」は使えません。");
    // 255 bytes is the longest name the usual file systems hold.
    if (QFile::encodeName(name + extension).size() > 255)
        return QStringLiteral("名前が長すぎます。短い名前にしてください。");
    return {};
}

QString listedName(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.fileName() : QString();
}

QString nameOnDisk(const QString& path)
{
    const QString listed = listedName(path);
    return listed.isEmpty() ? lastComponent(path) : listed;
}

} // namespace platform
