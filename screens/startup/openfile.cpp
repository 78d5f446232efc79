#include "screens/startup/openfile.h"
#include "core/datafile.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tq {
namespace {

bool sameBytes(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd())
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    return true;
}

// Copied under a temporary name and renamed, so that a failed copy leaves no half file
// that the selection screen would list.
bool copyWhole(const QString& from, const QString& to, QString& error)
{
    const QString part
        = QFileInfo(to).dir().filePath(QStringLiteral(".") + QFileInfo(to).fileName() + QStringLiteral(".part"));
    QFile::remove(part);
    QFile source(from);
    if (!source.copy(part)) {
        error = source.errorString();
        QFile::remove(part);
        return false;
    }
    QFile copied(part);
    copied.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (!copied.rename(to)) {
        error = copied.errorString();
        QFile::remove(part);
        return false;
    }
    return true;
}

} // namespace

QString bringIntoProgramFolder(const QString& path)
{
    const QFileInfo file(path);
    if (!file.isFile()) {
        platform::msgbox(QStringLiteral("問題データ―「%1」が見つかりません。").arg(path), platform::vbExclamation);
        return {};
    }
    const QString name = file.fileName();
    if (!datafile::keyableName(name)) {
        platform::msgbox(datafile::unkeyableName(name), platform::vbExclamation);
        return {};
    }
    if (file.canonicalPath() == QFileInfo(platform::programFolder()).canonicalFilePath())
        return name;
    const QString target = platform::programPath(name);
    if (QFileInfo::exists(target)) {
        if (sameBytes(path, target))
            return name;
        platform::msgbox(QStringLiteral("プログラムのフォルダーには同じ名前の「%1」がすでにあるので、"
                                        "コピーしませんでした。\n名前を変えてから開いてください。")
                             .arg(name),
                         platform::vbExclamation);
        return {};
    }
    const int answer = platform::msgbox(
        QStringLiteral("「%1」はプログラムのフォルダーの外にあります。\n"
                       "プログラムのフォルダーにコピーして使いますか？（元のファイルはそのまま残ります）")
            .arg(QDir::toNativeSeparators(file.absoluteFilePath())),
        platform::vbYesNo);
    if (answer != platform::vbYes)
        return {};
    QString error;
    if (!copyWhole(file.absoluteFilePath(), target, error)) {
        platform::msgbox(QStringLiteral("「%1」をコピーできませんでした。\n%2").arg(name, error),
                         platform::vbExclamation);
        return {};
    }
    return name;
}

} // namespace tq
