#include "screens/startup/openfile.h"
#include "core/datafile.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/textfile.h"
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

// Copied through the one atomic write, so that a copy cut off leaves no half file that
// the selection screen would list (only a hidden temporary name, cleaned at the next
// start). A file too big for a question file is refused before it is read.
bool copyWhole(const QString& from, const QString& to, QString& error)
{
    platform::RawText raw;
    if (const platform::FileStatus st = platform::readRaw(from, raw); st != platform::FileStatus::Ok) {
        error = platform::describeFileProblem(st, from);
        return false;
    }
    return platform::writeBytesAtomic(to, raw.bytes, &error) == platform::FileStatus::Ok;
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
