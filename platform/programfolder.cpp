#include "platform/programfolder.h"
#include "platform/program.h"
#include "platform/textfile.h"
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace platform {
namespace {

// What an installed or read-only folder gives a user: the samples at the top, and the
// sounds, the help text and the pictures in their folders. Nothing else (executables,
// someone's grade or settings files) is ever copied.
const QStringList kMaterialFolders = {QStringLiteral("サウンド"), QStringLiteral("ヘルプ2"), QStringLiteral("tqpic")};

QStringList materialFiles(const QString& material)
{
    const QDir root(material);
    QStringList files = root.entryList({QStringLiteral("*.tqd")}, QDir::Files, QDir::Name);
    for (const QString& sub : kMaterialFolders) {
        QDirIterator it(root.filePath(sub), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << root.relativeFilePath(it.next());
    }
    return files;
}

QByteArray contentHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

using SeedRecord = QHash<QString, QByteArray>; // relative path -> content as brought in

SeedRecord readSeedRecord(const QString& path)
{
    SeedRecord record;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return record;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0)
            record.insert(QString::fromUtf8(line.mid(tab + 1)), line.left(tab));
    }
    return record;
}

bool writeWhole(const QString& path, const QByteArray& bytes, QString& error)
{
    return writeBytesAtomic(path, bytes, &error) == FileStatus::Ok;
}

// Whether the user has been told already that files from `readOnlyFolder` go to `folder`;
// remembered from now on.
bool toldBefore(const QString& folder, const QString& readOnlyFolder)
{
    const QString recordPath = QDir(folder).filePath(kToldRecordName);
    const QByteArray entry = QFile::encodeName(QFileInfo(readOnlyFolder).canonicalFilePath());
    QFile f(recordPath);
    QByteArray record;
    if (f.open(QIODevice::ReadOnly))
        record = f.readAll();
    if (record.split('\n').contains(entry))
        return true;
    QString error;
    // Not remembered (a full disk): told again next time, which loses nothing.
    writeWhole(recordPath, record + entry + '\n', error);
    return false;
}

bool copyIn(const QString& from, const QString& to, QString& error)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return false;
    }
    if (!QDir().mkpath(QFileInfo(to).absolutePath())) {
        error = QStringLiteral("フォルダーを作れません");
        return false;
    }
    return writeWhole(to, in.readAll(), error);
}

} // namespace

ProgramFolderChoice chooseProgramFolder(const QString& executableFolder, const QString& installedMaterial,
                                        const QString& userDataHome)
{
    const QString userFolder = QDir(userDataHome).filePath(kUserFolderName);
    // An installed layout counts before the write test: root can write /usr/lib/tqoboe,
    // and its files must not land there either.
    if (!installedMaterial.isEmpty() && QFileInfo(installedMaterial).isDir()
        && !materialFiles(installedMaterial).isEmpty()) {
        // Installed into the data home itself (a --prefix ~/.local install): the material
        // folder is already the user's own.
        if (QFileInfo(installedMaterial).canonicalFilePath() == QFileInfo(userFolder).canonicalFilePath())
            return {false, QDir::cleanPath(installedMaterial), {}};
        return {true, userFolder, QDir::cleanPath(installedMaterial)};
    }
    if (QFileInfo(executableFolder).isWritable())
        return {false, executableFolder, {}};
    // A read-only program folder (a copied folder on a read-only disk) seeds like an install.
    return {true, userFolder, executableFolder, true};
}

QStringList seedProgramFolder(const QString& material, const QString& folder)
{
    QStringList problems;
    const QString recordPath = QDir(folder).filePath(kSeedRecordName);
    SeedRecord record = readSeedRecord(recordPath);
    bool recordChanged = false;
    for (const QString& name : materialFiles(material)) {
        const QByteArray installed = contentHash(QDir(material).filePath(name));
        const auto seen = record.constFind(name);
        if (installed.isEmpty() || (seen != record.cend() && *seen == installed))
            continue; // unreadable, or nothing new since it was brought in
        const QString mine = QDir(folder).filePath(name);
        bool bring = false;
        if (!QFileInfo::exists(mine)) {
            bring = seen == record.cend(); // a file the user deleted stays deleted
        } else {
            const QByteArray current = contentHash(mine);
            if (current == installed) {
                record.insert(name, installed);
                recordChanged = true;
                continue;
            }
            // Replaced only while it is exactly what an older install brought in.
            bring = seen != record.cend() && current == *seen;
        }
        if (!bring)
            continue;
        QString error;
        if (!copyIn(QDir(material).filePath(name), mine, error)) {
            problems << name + QStringLiteral(": ") + error;
            continue;
        }
        record.insert(name, installed);
        recordChanged = true;
    }
    if (recordChanged) {
        QStringList names = record.keys();
        names.sort();
        QByteArray text;
        for (const QString& name : names)
            text += record.value(name) + '\t' + name.toUtf8() + '\n';
        QString error;
        if (!writeWhole(recordPath, text, error))
            problems << kSeedRecordName + QStringLiteral(": ") + error;
    }
    return problems;
}

QString followProgramFolder(const QString& stored, const QString& settingsName)
{
    // A settings file from the Windows program names "C:\TQ\taro.obe".
    qsizetype cut = stored.lastIndexOf(u'/');
    if (cut < 0)
        cut = stored.lastIndexOf(u'\\');
    if (cut < 0)
        return stored; // a bare name is resolved against the program folder already
    const QString folder = stored.left(cut);
    const QString name = stored.mid(cut + 1);
    const QFileInfo storedFolder(folder.isEmpty() ? QStringLiteral("/") : folder);
    const QFileInfo ours(programFolder());
    if (storedFolder.isDir() && storedFolder.canonicalFilePath() == ours.canonicalFilePath())
        return stored;
    const QString here = programPath(name);
    if (storedFolder.isDir())
        return QFileInfo::exists(QDir(folder).filePath(settingsName)) ? here : stored;
    return QFileInfo::exists(here) ? here : stored;
}

bool outsideProgramFolder(const QString& path)
{
    qsizetype cut = path.lastIndexOf(u'/');
    if (cut < 0)
        cut = path.lastIndexOf(u'\\');
    if (cut < 0)
        return false;
    const QFileInfo folder(cut == 0 ? QStringLiteral("/") : path.left(cut));
    return folder.isDir() && folder.canonicalFilePath() != QFileInfo(programFolder()).canonicalFilePath();
}

QString settleProgramFolder(QString* notice)
{
    const QString exe = executableFolder();
    const QString material = QDir(exe).filePath(QStringLiteral(TQ_MATERIAL_FROM_EXECUTABLE));
    return settleProgramFolder(
        chooseProgramFolder(exe, material, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)),
        notice);
}

QString settleProgramFolder(const ProgramFolderChoice& choice, QString* notice)
{
    if (notice)
        notice->clear();
    setProgramFolder(choice.folder);
    if (!choice.installed)
        return {};
    if (!QDir().mkpath(choice.folder))
        return QStringLiteral("ファイルを保存するフォルダー「%1」を作れませんでした。").arg(choice.folder);
    // The registration screen of a new user would otherwise be all the user sees of the
    // move, and the grades of earlier runs seem lost.
    if (notice && choice.readOnly && !toldBefore(choice.folder, choice.material))
        *notice = QStringLiteral("フォルダー「%1」には書きこめないため、成績や設定は「%2」に保存します。")
                      .arg(QDir::toNativeSeparators(choice.material), QDir::toNativeSeparators(choice.folder));
    const QStringList problems = seedProgramFolder(choice.material, choice.folder);
    if (problems.isEmpty())
        return {};
    return QStringLiteral("フォルダー「%1」に次のファイルを用意できませんでした。\n").arg(choice.folder)
        + problems.join(u'\n');
}

} // namespace platform
