/*
 * Prepares the pictures named by import rows and copies them into the picture folder. A reader
 * sets pictureName plus either pictureSource or pictureData on each row. planPictures then decodes
 * each picture and turns formats other than BMP, GIF and JPEG into JPEG. It picks a name that
 * clashes with no planned or existing file regardless of case, and rewrites the row's question to
 * "%" plus that name. The returned list of bytes and target paths is written later by
 * copyPictures; rows whose picture fails fall back to text questions.
 */
#include "import/importcore.h"
#include "platform/filesys.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace tqimport {

namespace {

// The editor's picture list and the data file format know these three.
QString keptSuffix(const QByteArray& format)
{
    // Maps the reader's format name to a stored suffix, with "jpeg" and "jpg" both giving "jpg";
    // an empty result means the picture is converted.
    if (format == "bmp")
        return QStringLiteral("bmp");
    if (format == "gif")
        return QStringLiteral("gif");
    if (format == "jpeg" || format == "jpg")
        return QStringLiteral("jpg");
    return {};
}

struct Prepared {
    QByteArray bytes;
    QString suffix;
    // Counted by planPictures for the summary warning about conversions.
    bool converted = false;
};

// Decodes the picture (a file that is no picture is never copied) and converts
// other formats to JPEG, on white where the picture was transparent.
std::optional<Prepared> preparePicture(const QByteArray& bytes)
{
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    // The format and size come from the header before any pixels are decoded.
    const QByteArray format = reader.format();
    // A header claiming a giant canvas would take the memory before failing.
    const QSize size = reader.size();
    // The limit is 64 Mi pixels: 8192×8192 (67,108,864) passes, 8193×8192 does not. An invalid
    // size skips this check and is left to read().
    if (size.isValid() && qint64(size.width()) * size.height() > 64LL * 1024 * 1024)
        return std::nullopt;
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Kept formats keep their original bytes, so identical files compare equal byte for byte when
    // duplicates are sought.
    if (const QString suffix = keptSuffix(format); !suffix.isEmpty())
        return Prepared{bytes, suffix, false};
    // JPEG has no alpha, so the picture is drawn over an opaque white canvas before saving at
    // quality 90.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, image);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (!flat.save(&out, "JPEG", 90))
        return std::nullopt;
    return Prepared{out.data(), QStringLiteral("jpg"), true};
}

QByteArray existingBytes(const QString& path)
{
    const std::optional<QByteArray> b = readPictureFile(path);
    // An unreadable file yields empty bytes, which never equal a decoded picture's bytes.
    return b ? *b : QByteArray();
}

} // namespace

std::optional<QByteArray> readPictureFile(const QString& path)
{
    const QFileInfo info(path);
    // Devices, pipes and the like are no pictures, and reading them may never end.
    if (!info.isFile() || info.size() > kMaxPictureBytes)
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading one byte past the limit catches a file that grew after the size check above.
    QByteArray bytes = f.read(kMaxPictureBytes + 1);
    if (bytes.size() > kMaxPictureBytes)
        return std::nullopt;
    return bytes;
}

QList<PictureCopy> planPictures(QList<RawRecord>& rows, const QString& pictureFolder, QList<Diagnostic>& warnings)
{
    QList<PictureCopy> copies;
    // When no row names a picture the folder is never inspected.
    bool any = false;
    for (const RawRecord& r : rows)
        any = any || !r.pictureName.isEmpty();
    if (!any)
        return copies;
    const QFileInfo folder(pictureFolder);
    // A linked folder could lead the copies anywhere.
    if (folder.isSymLink() || (folder.exists() && !folder.isDir())) {
        warnings.append(
            {0, QStringLiteral("「%1」がふつうのフォルダーではないので、画像はコピーしません").arg(pictureFolder)});
        for (RawRecord& r : rows)
            r.pictureName.clear();
        return copies;
    }
    // Names on disk, compared without case as the program looks pictures up.
    QHash<QString, QString> onDisk;
    // Folders and special files are included, so their names also count as taken.
    for (const QString& n :
         QDir(pictureFolder).entryList(QDir::Files | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot))
        onDisk.insert(n.toLower(), n);
    QHash<QString, QByteArray> planned; // lower-case name -> content
    QHash<QByteArray, QString> byContent;
    int converted = 0;
    for (RawRecord& r : rows) {
        if (r.pictureName.isEmpty())
            continue;
        // An empty pictureSource means the reader supplied the bytes in memory.
        const std::optional<QByteArray> raw
            = r.pictureSource.isEmpty() ? std::optional(r.pictureData) : readPictureFile(r.pictureSource);
        const std::optional<Prepared> picture = raw ? preparePicture(*raw) : std::nullopt;
        if (!picture) {
            warnings.append(
                {r.line, QStringLiteral("「%1」は画像として読めないので、文字の問題にします").arg(r.pictureName)});
            r.pictureName.clear();
            continue;
        }
        // Identical content already placed is reused under its earlier name, and nothing more is
        // copied.
        if (const auto it = byContent.constFind(picture->bytes); it != byContent.constEnd()) {
            r.question = u'%' + *it;
            continue;
        }
        const QString base = QFileInfo(r.pictureName).completeBaseName();
        QString name;
        // Candidates run "cat.jpg", "cat_2.jpg", "cat_3.jpg", … up to n = 9999; a converted
        // "cat.png" becomes "cat.jpg".
        for (int n = 1; name.isEmpty() && n < 10000; ++n) {
            const QString candidate
                = (n == 1 ? base : QStringLiteral("%1_%2").arg(base).arg(n)) + u'.' + picture->suffix;
            const QString key = candidate.toLower();
            if (planned.contains(key))
                continue;
            // The key is reserved before the disk check, so a name taken on disk by different
            // content is skipped for later rows too.
            planned.insert(key, picture->bytes);
            if (const auto disk = onDisk.constFind(key); disk != onDisk.constEnd()) {
                // The same picture is already there: used, nothing to copy.
                const QFileInfo t(pictureFolder + u'/' + *disk);
                // Only a plain file with the same bytes is reused; otherwise the loop goes on to
                // the next number.
                if (!t.isSymLink() && t.isFile() && existingBytes(t.filePath()) == picture->bytes)
                    name = *disk;
                continue;
            }
            copies.append({picture->bytes, pictureFolder + u'/' + candidate});
            name = candidate;
        }
        if (name.isEmpty() || !platform::fileNameProblem(name, QString()).isEmpty()) {
            warnings.append(
                {r.line, QStringLiteral("画像名「%1」は使えないので、文字の問題にします").arg(r.pictureName)});
            r.pictureName.clear();
            continue;
        }
        // Conversions are counted once per distinct picture actually used.
        converted += picture->converted;
        byContent.insert(picture->bytes, name);
        r.pictureName = name;
        r.question = u'%' + name;
    }
    if (converted > 0)
        warnings.append({0, QStringLiteral("BMP・GIF・JPEG でない画像 %1 個を JPEG にしました").arg(converted)});
    return copies;
}

bool copyPictures(const QList<PictureCopy>& copies, QString& error)
{
    if (copies.isEmpty())
        return true;
    // All targets share the picture folder, so the first target's folder serves for every copy.
    const QString folder = QFileInfo(copies.first().target).absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        error = QStringLiteral("フォルダーを作れません: %1").arg(folder);
        return false;
    }
    // The first failure stops the loop, and files already written stay in place.
    for (const PictureCopy& c : copies)
        if (platform::writeBytesAtomic(c.target, c.bytes, &error) != platform::FileStatus::Ok)
            return false;
    return true;
}

} // namespace tqimport
