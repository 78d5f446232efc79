#include "platform/textfile.h"
#include <QSaveFile>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <new>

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

namespace {

// Length of the UTF-8 sequence that a byte starts; 0 when it starts none.
int sequenceLength(unsigned char c)
{
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return 2;
    if (c >= 0xE0 && c <= 0xEF)
        return 3;
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    return 0;
}

// One whole sequence of `n` bytes: no overlong form, no surrogate, nothing above U+10FFFF.
bool validSequence(const unsigned char* p, int n)
{
    for (int i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return false;
    if (n == 3)
        return !(p[0] == 0xE0 && p[1] < 0xA0) && !(p[0] == 0xED && p[1] > 0x9F);
    if (n == 4)
        return !(p[0] == 0xF0 && p[1] < 0x90) && !(p[0] == 0xF4 && p[1] > 0x8F);
    return true;
}

} // namespace

void EncodingScan::scan(const unsigned char* p, const unsigned char* end, bool last)
{
    while (p < end && !invalid_) {
        // ASCII, eight bytes at a time.
        while (end - p >= 8) {
            quint64 w;
            std::memcpy(&w, p, 8);
            if (w & 0x8080808080808080ull)
                break;
            p += 8;
        }
        while (p < end && *p < 0x80)
            ++p;
        if (p == end)
            return;
        const int n = sequenceLength(*p);
        if (n == 0) {
            invalid_ = true;
            return;
        }
        if (end - p < n) {
            if (last) {
                invalid_ = true;
            } else {
                carried_ = static_cast<int>(end - p);
                std::memcpy(carry_, p, static_cast<size_t>(carried_));
            }
            return;
        }
        if (!validSequence(p, n)) {
            invalid_ = true;
            return;
        }
        // Lead bytes C2-DF are half-width katakana in CP932; so are trail bytes A1-BF.
        if (n > 2)
            longSequence_ = true;
        else if (p[1] < 0xA1)
            latinPair_ = true;
        p += n;
    }
}

void EncodingScan::feed(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    if (!started_) {
        started_ = true;
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            bom_ = true;
            return;
        }
    }
    if (bom_ || invalid_)
        return;
    if (carried_ > 0) {
        const int n = sequenceLength(carry_[0]);
        while (carried_ < n && p < end)
            carry_[carried_++] = *p++;
        if (carried_ < n)
            return;
        carried_ = 0;
        scan(carry_, carry_ + n, true);
    }
    scan(p, end, false);
}

Encoding EncodingScan::result() const
{
    if (bom_)
        return Encoding::Utf8Bom;
    if (invalid_ || carried_ > 0)
        return Encoding::Cp932;
    return longSequence_ || latinPair_ ? Encoding::Utf8 : Encoding::Cp932;
}

bool isValidUtf8(QByteArrayView bytes)
{
    EncodingScan s;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    s.scan(p, p + bytes.size(), true);
    return !s.invalid_;
}

Encoding detectEncoding(QByteArrayView bytes)
{
    EncodingScan s;
    s.feed(bytes);
    return s.result();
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
            out.append(reinterpret_cast<const QChar*>(buf.constData()),
                       (buf.size() - static_cast<qsizetype>(oLeft)) / 2);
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
    return platform::decode(line, encoding, lossless);
}

QString decode(QByteArrayView line, Encoding encoding, bool* lossless)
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

FileStatus openForReading(const QString& path, File& file, FileVersion& version)
{
    switch (file.open(path)) {
    case File::Open::Opened:
        break;
    case File::Open::Missing:
        return FileStatus::Missing;
    case File::Open::Failed:
        return fileType(path) == FileType::Folder ? FileStatus::NotAFile : FileStatus::Unreadable;
    }
    FileStatus status = FileStatus::Ok;
    FileType type = FileType::Other;
    if (!file.describe(version, type))
        status = FileStatus::Unreadable;
    else if (type == FileType::Folder)
        status = FileStatus::NotAFile;
    else if (type != FileType::Regular)
        status = FileStatus::NotRegular;
    else if (version.size > kMaxTextFileBytes)
        status = FileStatus::TooLarge;
    if (status != FileStatus::Ok)
        file.close();
    return status;
}

FileStatus readRaw(const QString& path, RawText& out)
{
    out = RawText{};
    File file;
    FileVersion version;
    const FileStatus status = openForReading(path, file, version);
    if (status != FileStatus::Ok)
        return status;
    FileStatus result = FileStatus::Ok;
    try {
        out.bytes.resize(static_cast<qsizetype>(version.size));
        qsizetype got = 0;
        // The size may change while we read: whatever the file holds up to its end.
        for (;;) {
            if (got == out.bytes.size())
                out.bytes.resize(got + 65536);
            const qint64 n = file.read(out.bytes.data() + got, out.bytes.size() - got);
            if (n < 0) {
                result = FileStatus::Unreadable;
                break;
            }
            if (n == 0)
                break;
            got += n;
            if (got > kMaxTextFileBytes) {
                result = FileStatus::TooLarge;
                break;
            }
        }
        out.bytes.resize(got);
    } catch (const std::bad_alloc&) {
        result = FileStatus::TooLarge;
    }
    file.close();
    if (result != FileStatus::Ok) {
        out = RawText{};
        return result;
    }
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

namespace {
QString g_writesRefused;
} // namespace

void refuseWrites(const QString& reason) { g_writesRefused = reason; }

FileStatus writeBytesAtomic(const QString& path, const QByteArray& bytes, QString* error)
{
    if (!g_writesRefused.isEmpty()) {
        if (error)
            *error = describeFileProblem(FileStatus::NotWritable, path) + u'\n' + g_writesRefused;
        return FileStatus::NotWritable;
    }
    if (const FileType type = fileType(path); type != FileType::Missing && type != FileType::Regular) {
        const FileStatus status = type == FileType::Folder ? FileStatus::NotAFile : FileStatus::NotRegular;
        if (error)
            *error = describeFileProblem(status, path);
        return status;
    }
    QSaveFile f(path);
    // commit() alone does not notice a short write (a full disk, a size limit) and would
    // rename a cut file over the old one; the explicit flush does. errno is taken at once,
    // before cleaning up can change it.
    errno = 0;
    const bool written = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
    int err = errno;
    if (written && !f.commit())
        err = errno;
    else if (written)
        return FileStatus::Ok;
    if (error) {
        const QString reason = describeWriteError(err);
        *error = describeFileProblem(FileStatus::NotWritable, path) + u'\n'
            + (reason.isEmpty() ? u'(' + f.errorString() + u')' : reason);
    }
    f.cancelWriting();
    return FileStatus::NotWritable;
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
    case FileStatus::NotRegular:
        return QStringLiteral("ふつうのファイルではありません（装置やパイプです）：%1").arg(path);
    case FileStatus::TooLarge:
        return QStringLiteral("ファイルが大きすぎて読みこめません（%2 MB まで）：%1")
            .arg(path)
            .arg(kMaxTextFileBytes / (1024 * 1024));
    case FileStatus::Unreadable:
        return QStringLiteral("ファイルを読みこめません：%1").arg(path);
    case FileStatus::NotWritable:
        return QStringLiteral("ファイルに書きこめません：%1").arg(path);
    }
    return {};
}

QString describeWriteError(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("ディスクの空き容量がありません。");
    case EDQUOT:
        return QStringLiteral("ディスクの使用量の上限に達しています。");
    case EFBIG:
        return QStringLiteral("ファイルの大きさの上限をこえます。");
    case EROFS:
        return QStringLiteral("読み取り専用のディスクです。");
    case EACCES:
    case EPERM:
        return QStringLiteral("書きこむ権限がありません。");
    case EIO:
        return QStringLiteral("ディスクの読み書きでエラーが起きました。");
    default:
        return {};
    }
}

} // namespace platform
