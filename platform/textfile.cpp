#include "platform/textfile.h"
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace platform {
namespace {

struct Iconv {
    iconv_t cd;
    Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
    }
};

Iconv& decoder()
{
    thread_local Iconv d("UTF-16LE", "CP932");
    return d;
}
Iconv& encoder()
{
    thread_local Iconv e("CP932", "UTF-16LE");
    return e;
}

} // namespace

bool isValidUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int len;
        unsigned cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p < len)
            return false;
        for (int i = 1; i < len; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        p += len;
    }
    return true;
}

Encoding detectEncoding(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Encoding::Utf8Bom;
    // Pure ASCII reads the same either way.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype firstHigh = 0;
    while (firstHigh < bytes.size() && p[firstHigh] < 0x80)
        ++firstHigh;
    if (firstHigh == bytes.size())
        return Encoding::Cp932;
    // Japanese CP932 text is practically never valid UTF-8 (kana leads 0x81-0x83 cannot
    // start a UTF-8 sequence), while short UTF-8 texts can pass as CP932 by chance.
    // So valid UTF-8 wins; everything else is CP932.
    return isValidUtf8(bytes.sliced(firstHigh)) ? Encoding::Utf8 : Encoding::Cp932;
}

QString decodeCp932(QByteArrayView bytes, bool* lossless)
{
    bool clean = true;
    QString out;
    // Fast path: ASCII needs no table.
    qsizetype i = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    while (i < bytes.size() && p[i] < 0x80)
        ++i;
    if (i == bytes.size()) {
        out = QString::fromLatin1(bytes.data(), bytes.size());
    } else {
        out.reserve(bytes.size());
        Iconv& d = decoder();
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = static_cast<size_t>(bytes.size());
        QByteArray buf(static_cast<qsizetype>(inLeft * 2 + 8), Qt::Uninitialized);
        iconv(d.cd, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0) {
            char* o = buf.data();
            size_t oLeft = static_cast<size_t>(buf.size());
            const size_t r = iconv(d.cd, &in, &inLeft, &o, &oLeft);
            out.append(reinterpret_cast<const QChar*>(buf.constData()), (buf.size() - static_cast<qsizetype>(oLeft)) / 2);
            if (r == static_cast<size_t>(-1)) {
                if (errno == E2BIG)
                    continue;
                // EILSEQ or a cut lead byte (EINVAL): never dropped silently.
                clean = false;
                out.append(QChar(0xFFFD));
                ++in;
                --inLeft;
            }
        }
    }
    if (lossless)
        *lossless = clean;
    return out;
}

bool encodeCp932(const QString& text, QByteArray& out)
{
    out.clear();
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        out = text.toLatin1();
        return true;
    }
    Iconv& e = encoder();
    iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.constData()));
    size_t inLeft = static_cast<size_t>(text.size()) * 2;
    out.resize(text.size() * 2 + 8);
    char* o = out.data();
    size_t oLeft = static_cast<size_t>(out.size());
    const size_t r = iconv(e.cd, &in, &inLeft, &o, &oLeft);
    if (r == static_cast<size_t>(-1)) {
        out.clear();
        return false;
    }
    out.resize(out.size() - static_cast<qsizetype>(oLeft));
    return true;
}

QString RawText::decode(QByteArrayView line, bool* lossless) const
{
    if (encoding == Encoding::Cp932)
        return decodeCp932(line, lossless);
    if (lossless)
        *lossless = isValidUtf8(line);
    // fromUtf8 drops a byte order mark at the start, which inside a file is a character
    // of the line (U+FEFF) and must survive a rewrite.
    if (line.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder keepMarks(QStringDecoder::Utf8,
                                 QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return keepMarks.decode(line);
    }
    return QString::fromUtf8(line);
}

LineCursor::LineCursor(const RawText& text)
    : p_(text.bytes.constData() + text.bodyStart), end_(text.bytes.constData() + text.bytes.size())
{
}

bool LineCursor::next(QByteArrayView& line)
{
    if (p_ >= end_)
        return false;
    const char* start = p_;
    const char* q = end_;
    // Neither CR nor LF is ever a trail byte in CP932 or UTF-8, so bytes can be cut here.
    // Searched in growing windows: a file with only one kind of line end must not make
    // every line scan the rest of the file for the other kind.
    size_t window = 256;
    for (const char* w = p_; w < end_; w += std::min(window, static_cast<size_t>(end_ - w)), window *= 2) {
        const size_t n = std::min(window, static_cast<size_t>(end_ - w));
        const char* cr = static_cast<const char*>(std::memchr(w, '\r', n));
        const char* lf = static_cast<const char*>(std::memchr(w, '\n', cr ? static_cast<size_t>(cr - w) : n));
        if (lf || cr) {
            q = lf ? lf : cr;
            break;
        }
    }
    line = QByteArrayView(start, q - start);
    if (q < end_) {
        if (*q == '\r' && q + 1 < end_ && q[1] == '\n')
            q += 2;
        else
            q += 1;
    }
    p_ = q;
    return true;
}

FileStatus readRaw(const QString& path, RawText& out)
{
    out = RawText{};
    const QFileInfo info(path);
    if (!info.exists())
        return FileStatus::Missing;
    if (!info.isFile())
        return FileStatus::NotAFile;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return FileStatus::Unreadable;
    out.bytes = f.readAll();
    if (f.error() != QFile::NoError)
        return FileStatus::Unreadable;
    out.encoding = detectEncoding(out.bytes);
    out.bodyStart = out.encoding == Encoding::Utf8Bom ? 3 : 0;
    return FileStatus::Ok;
}

FileStatus readLines(const QString& path, QStringList& lines, Encoding* encoding, bool* lossless)
{
    lines.clear();
    RawText raw;
    const FileStatus st = readRaw(path, raw);
    bool clean = true;
    if (st == FileStatus::Ok) {
        LineCursor cur(raw);
        QByteArrayView line;
        while (cur.next(line)) {
            bool ok = true;
            lines.append(raw.decode(line, &ok));
            clean = clean && ok;
        }
    }
    if (encoding)
        *encoding = raw.encoding;
    if (lossless)
        *lossless = clean;
    return st;
}

QByteArray encodeText(const QString& text, Encoding preferred, Encoding* used)
{
    QByteArray out;
    // CP932 bytes that also form valid UTF-8 (half-width katakana pairs only) would read
    // back as UTF-8.
    if (preferred == Encoding::Cp932 && encodeCp932(text, out) && detectEncoding(out) == Encoding::Cp932) {
        if (used)
            *used = Encoding::Cp932;
        return out;
    }
    // A text that CP932 cannot hold is kept whole as UTF-8; the mark makes the
    // choice unambiguous for the next reader.
    const Encoding enc = preferred == Encoding::Utf8 ? Encoding::Utf8 : Encoding::Utf8Bom;
    if (used)
        *used = enc;
    return (enc == Encoding::Utf8Bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
}

FileStatus writeBytesAtomic(const QString& path, const QByteArray& bytes, QString* error)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        if (error)
            *error = describeFileProblem(FileStatus::NotAFile, path);
        return FileStatus::NotAFile;
    }
    QSaveFile f(path);
    // commit() alone does not notice a short write (a full disk, a size limit) and would
    // rename a cut file over the old one; the explicit flush does.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush() || !f.commit()) {
        if (error)
            *error = describeFileProblem(FileStatus::NotWritable, path) + QStringLiteral("\n(") + f.errorString() + u')';
        f.cancelWriting();
        return FileStatus::NotWritable;
    }
    return FileStatus::Ok;
}

FileStatus writeTextAtomic(const QString& path, const QString& text, Encoding preferred, Encoding* used, QString* error)
{
    return writeBytesAtomic(path, encodeText(text, preferred, used), error);
}

QString describeFileProblem(FileStatus status, const QString& path)
{
    switch (status) {
    case FileStatus::Ok:
        return {};
    case FileStatus::Missing:
        return QStringLiteral("ファイルが見つかりません：%1").arg(path);
    case FileStatus::NotAFile:
        return QStringLiteral("ファイルではなくフォルダーです：%1").arg(path);
    case FileStatus::Unreadable:
        return QStringLiteral("ファイルを読みこめません：%1").arg(path);
    case FileStatus::NotWritable:
        return QStringLiteral("ファイルに書きこめません：%1").arg(path);
    }
    return {};
}

} // namespace platform
