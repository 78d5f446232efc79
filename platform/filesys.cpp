/*
 * Path and file-name helpers built on QDir, QFileInfo and POSIX calls. dirSearch is the listing
 * the others rely on: fileexists turns wildcard names and trailing separators into searches.
 * findInFolder falls back to a case-insensitive scan of a folder listing. fileNameProblem and
 * ownershipProblem return a Japanese message, or an empty string when all is well, so callers test
 * isEmpty.
 */
#include "platform/filesys.h"
#include "platform/program.h"
#include "platform/vbtext.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {
bool isSeparator(QChar c) { return c == u'/' || c == u'\\'; }
} // namespace

QStringList dirSearch(const QString& folder, const QString& patterns)
{
    // An empty folder means the current directory. Patterns are split on ';', empty pieces are
    // dropped and each piece is trimmed, so "*.bmp; *.gif;" gives two filters.
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    QStringList filters = patterns.split(u';', Qt::SkipEmptyParts);
    for (QString& f : filters)
        f = f.trimmed();
    QStringList names = dir.entryList(filters, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    names.removeIf([](const QString& name) { return hasControlCharacter(name); });
    return names;
}

bool fileexists(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Example: "data/" is searched with "*", so any listed ordinary file in data makes this true.
    if (isSeparator(path.back()))
        return !dirSearch(path, QStringLiteral("*")).isEmpty();
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name.contains(u'*') || name.contains(u'?'))
        return !dirSearch(info.path(), name).isEmpty();
    // A plain name must be a regular file (isFile follows links) and must not be hidden.
    return info.isFile() && !info.isHidden();
}

bool folderExists(const QString& path) { return QFileInfo(path).isDir(); }

bool makeFolder(const QString& path) { return QDir().mkpath(path); }

namespace {
// Device names the desktop reserves, with or without an extension ("CON", "nul.txt").
bool isReservedDeviceName(const QString& name)
{
    // Only the part before the first dot counts, trimmed and upper-cased, so "nul.txt" and " Com3
    // .x" are both reserved.
    const QString stem = name.section(u'.', 0, 0).trimmed().toUpper();
    static const QStringList fixed
        = {QStringLiteral("CON"),    QStringLiteral("PRN"),    QStringLiteral("AUX"),    QStringLiteral("NUL"),
           QStringLiteral("CLOCK$"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (fixed.contains(stem))
        return true;
    // COM1 to COM9 and LPT1 to LPT9; COM0 and COM10 pass.
    return stem.size() == 4 && (stem.startsWith(QStringLiteral("COM")) || stem.startsWith(QStringLiteral("LPT")))
        && stem[3] >= u'1' && stem[3] <= u'9';
}

bool isControl(QChar c)
{
    // Other_Control covers the C0 and C1 codes, such as line feed and tab. The two Unicode
    // separators are added because their category is not Other_Control.
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}
} // namespace

bool hasControlCharacter(QStringView name) { return std::any_of(name.begin(), name.end(), isControl); }

// The checks run in this order and only the first failure is reported. Length is counted in bytes
// of the encoded name plus extension: under UTF-8 a kana takes 3 bytes, so 85 kana plus ".txt" is
// 259 bytes and is refused.
QString fileNameProblem(const QString& name, const QString& extension)
{
    if (name.isEmpty())
        return QStringLiteral("名前が入力されていません。");
    if (hasControlCharacter(name))
        return QStringLiteral("名前に制御文字（改行など）は使えません。");
    for (QChar c : name) {
        if (QStringLiteral("\\/:*?\"<>|").contains(c))
            return QStringLiteral("名前に次の文字は使えません：\\ / : * ? \" < > |");
    }
    // ".." anywhere is refused, so "a..b" fails too, as does a name that trims to ".".
    if (name.contains(QStringLiteral("..")) || name.trimmed() == QStringLiteral("."))
        return QStringLiteral("名前に「..」は使えません。");
    // A dot file is hidden: no list shows it, and a second one of the name would replace it.
    if (name.startsWith(u'.'))
        return QStringLiteral("名前の先頭に「.」は使えません。");
    // The desktop drops a trailing blank or dot from a name: the file would be another one.
    if (const QString full = name + extension; full.endsWith(u' ') || full.endsWith(u'.'))
        return QStringLiteral("名前の最後に空白や「.」は使えません。");
    if (isReservedDeviceName(name))
        return QStringLiteral("名前に装置の名前（%1）は使えません。").arg(name.section(u'.', 0, 0).trimmed());
    // 255 bytes is the longest name the usual file systems hold.
    if (QFile::encodeName(name + extension).size() > 255)
        return QStringLiteral("名前が長すぎます。短い名前にしてください。");
    return {};
}

namespace {
QString userName(uid_t uid)
{
    if (const passwd* pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}
} // namespace

QString ownershipProblem(const QString& path)
{
    struct stat st;
    QString subject = path;
    // lstat does not follow a link, so a link is judged by its own owner. When nothing is at the
    // path, the containing folder is checked with stat instead. When that fails as well, no
    // problem is reported.
    if (::lstat(QFile::encodeName(subject).constData(), &st) != 0) {
        subject = QFileInfo(path).absolutePath();
        if (::stat(QFile::encodeName(subject).constData(), &st) != 0)
            return {};
    }
    if (st.st_uid == ::geteuid())
        return {};
    // "-R " is suggested only for a folder, so that the chown also covers what the folder holds.
    return QStringLiteral("「%1」はユーザー「%2」のもので、ユーザー「%3」からは書きかえられません"
                          "（管理者として起動したときに作られたものなどです）。\n"
                          "端末で sudo chown %4%3 \"%1\" を実行すると、ふたたび使えるようになります。")
        .arg(subject, userName(st.st_uid), userName(::geteuid()),
             S_ISDIR(st.st_mode) ? QStringLiteral("-R ") : QString());
}

bool pathTaken(const QString& path)
{
    const QFileInfo info(path);
    // isSymLink catches a dangling link, for which exists() is false because exists() follows the
    // link.
    return !path.isEmpty() && (info.exists() || info.isSymLink());
}

QString findInFolder(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    // An exact name that exists, as anything and not only a file, returns at once. Otherwise the
    // first case-insensitive file match in name order is returned, and failing that the name
    // unchanged.
    if (name.isEmpty() || QFileInfo::exists(dir.filePath(name)))
        return name;
    const QStringList entries = dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return name;
}

QString findInProgramFolder(const QString& path)
{
    const QString name = lastComponent(path);
    const QString folder = path.left(path.size() - name.size());
    // folder is the path minus its last component, as written. Only a folder that resolves to the
    // program folder is looked up, and the match is appended to that folder text.
    if (name.isEmpty() || QDir(folder).absolutePath() != QDir(programFolder()).absolutePath())
        return path;
    return folder + findInFolder(programFolder(), name);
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
