#include "platform/textfile.h"
#include "platform/filesys.h"
#include "platform/program.h"
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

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

// Temporary files are hidden (no list of the program shows a dot file) and of one exact
// shape, so that the cleaning at start takes nothing else.
const QString kTempPrefix = QStringLiteral(".tqoboe-");
const QString kTempSuffix = QStringLiteral(".tmp");
constexpr int kTempDigits = 16;

QString temporaryName()
{
    const quint64 r = QRandomGenerator::system()->generate64();
    return kTempPrefix + QStringLiteral("%1").arg(r, kTempDigits, 16, QLatin1Char('0')) + kTempSuffix;
}

bool isTemporaryName(const QString& name)
{
    if (name.size() != kTempPrefix.size() + kTempDigits + kTempSuffix.size() || !name.startsWith(kTempPrefix)
        || !name.endsWith(kTempSuffix))
        return false;
    for (QChar c : name.mid(kTempPrefix.size(), kTempDigits))
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

QString reasonFor(int err)
{
    const QString reason = describeWriteError(err);
    return reason.isEmpty() ? u'(' + QString::fromLocal8Bit(std::strerror(err)) + u')' : reason;
}

QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// Where a write to `path` goes: the path itself, or, for a symbolic link, the file it
// finally names, when that lies inside the program folder and is the user's own. A link
// put into a shared folder must not choose which other file a save destroys. "" with
// `why` when the link is not written through.
QString writeTarget(const QString& path, QString& why)
{
    struct stat st {};
    const QByteArray native = nativePath(path);
    if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    const QString shown = QFileInfo(path).fileName();
    char* real = ::realpath(native.constData(), nullptr);
    if (!real) {
        why = QStringLiteral("「%1」は見つからないファイル（%2）へのリンクなので、書きこみません。")
                  .arg(shown, QFileInfo(path).symLinkTarget());
        return {};
    }
    const QString target = QFile::decodeName(real);
    std::free(real);
    const QString home = QFileInfo(programFolder()).canonicalFilePath();
    if (home.isEmpty() || !target.startsWith(home + u'/')) {
        why = QStringLiteral("「%1」はほかの場所のファイル（%2）へのリンクなので、書きこみません。").arg(shown, target);
        return {};
    }
    if (::stat(nativePath(target).constData(), &st) != 0 || st.st_uid != ::geteuid()) {
        why = QStringLiteral("「%1」はリンクで、その先のファイル（%2）はほかのユーザーのものなので、書きこみません。")
                  .arg(shown, target);
        if (const QString owner = ownershipProblem(target); !owner.isEmpty())
            why += u'\n' + owner;
        return {};
    }
    return target;
}

// The steps of one atomic write, each checked; errno is kept the moment a step fails.
struct AtomicWrite {
    QString target;
    QString temporary;
    int fd = -1;
    int err = 0;
    bool fail()
    {
        err = errno;
        return false;
    }

    bool create(mode_t mode)
    {
        // A name taken by chance (or left behind) is no reason to fail: another one.
        for (int attempt = 0; attempt < 4; ++attempt) {
            temporary = folderOf(target) + u'/' + temporaryName();
            fd = ::open(nativePath(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
            if (fd >= 0)
                return true;
            if (errno != EEXIST)
                break;
        }
        temporary.clear();
        return fail();
    }

    bool write(const QByteArray& bytes)
    {
        const char* p = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return fail();
            if (n == 0) {
                // A write that takes nothing and names no error: the disk is full.
                err = ENOSPC;
                return false;
            }
            p += n;
            left -= n;
        }
        return true;
    }

    bool flush()
    {
        int r;
        while ((r = ::fdatasync(fd)) != 0 && errno == EINTR) {}
        if (r != 0)
            return fail();
        // Some file systems tell of a failed write only when the file is closed.
        r = ::close(fd);
        fd = -1;
        return r == 0 || fail();
    }

    // The renamed entry reaches the disk only with its folder.
    bool flushFolder()
    {
        const int dir = ::open(nativePath(folderOf(target)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            return fail();
        int r;
        while ((r = ::fsync(dir)) != 0 && errno == EINTR) {}
        if (r != 0)
            fail();
        ::close(dir);
        return r == 0;
    }

    void discard()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!temporary.isEmpty())
            ::unlink(nativePath(temporary).constData());
    }
};

} // namespace

void refuseWrites(const QString& reason) { g_writesRefused = reason; }
bool writesRefused() { return !g_writesRefused.isEmpty(); }

namespace {
// A run as root (sudo) must not leave the user's files owned by root, which would lock the
// user out of them afterwards: a replaced file keeps its owner, a new one gets its
// folder's. Others cannot give files away, and need not.
void keepOwner(const AtomicWrite& w, const struct stat& old, bool replacing)
{
    if (::geteuid() != 0)
        return;
    struct stat folder {};
    if (replacing) {
        [[maybe_unused]] const int r = ::fchown(w.fd, old.st_uid, old.st_gid);
    } else if (::stat(nativePath(folderOf(w.target)).constData(), &folder) == 0) {
        [[maybe_unused]] const int r = ::fchown(w.fd, folder.st_uid, folder.st_gid);
    }
}
} // namespace

FileStatus writeBytesAtomic(const QString& path, const QByteArray& bytes, QString* error)
{
    const auto refuse = [&](FileStatus status, const QString& reason) {
        if (error)
            *error = describeFileProblem(status, path) + (reason.isEmpty() ? QString() : u'\n' + reason);
        return status;
    };
    if (!g_writesRefused.isEmpty())
        return refuse(FileStatus::NotWritable, g_writesRefused);
    QString why;
    AtomicWrite w;
    w.target = writeTarget(path, why);
    if (w.target.isEmpty())
        return refuse(FileStatus::NotWritable, why);
    struct stat old {};
    const bool replacing = ::stat(nativePath(w.target).constData(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode))
        return refuse(S_ISDIR(old.st_mode) ? FileStatus::NotAFile : FileStatus::NotRegular, {});

    // A file the user may not write (made read-only, or another user's) is not replaced
    // behind its back, although the folder would let the rename through.
    const bool allowed
        = !replacing || ::faccessat(AT_FDCWD, nativePath(w.target).constData(), W_OK, AT_EACCESS) == 0 || w.fail();
    // A file replaced keeps its permissions; a new one gets what the umask leaves.
    const bool done = allowed && w.create(replacing ? S_IRUSR | S_IWUSR : 0666)
        && (!replacing || ::fchmod(w.fd, old.st_mode & 07777) == 0 || w.fail()) && (keepOwner(w, old, replacing), true)
        && w.write(bytes) && w.flush()
        && (::rename(nativePath(w.temporary).constData(), nativePath(w.target).constData()) == 0 || w.fail());
    if (!done) {
        w.discard();
        QString reason = reasonFor(w.err);
        if (w.err == EACCES || w.err == EPERM) {
            // Most often a file or folder left behind by a run as root: say whose it is.
            QString owner = ownershipProblem(w.target);
            if (owner.isEmpty())
                owner = ownershipProblem(folderOf(w.target));
            if (!owner.isEmpty())
                reason += u'\n' + owner;
        }
        return refuse(FileStatus::NotWritable, reason);
    }
    if (!w.flushFolder()) {
        if (error)
            *error = QStringLiteral("ファイルを書きかえましたが、ディスクに残ったか確かめられません：%1\n%2\n"
                                    "新しい内容は入っていますが、いま電源が切れると失われるかもしれません。")
                         .arg(path, reasonFor(w.err));
        return FileStatus::NotWritable;
    }
    return FileStatus::Ok;
}

int removeOwnLeftovers(const QString& folder, const std::function<bool(const QString&)>& isLeftover,
                       qint64 minimumAgeSeconds)
{
    DIR* dir = ::opendir(nativePath(folder).constData());
    if (!dir)
        return 0;
    const int fd = ::dirfd(dir);
    const qint64 latest = nowNs() - minimumAgeSeconds * 1'000'000'000;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isLeftover(QFile::decodeName(entry->d_name)))
            continue;
        struct stat st {};
        // Only a file of ours that no write can still be busy with: never a folder, a link
        // or another user's file that happens to be named so.
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid() || qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec > latest)
            continue;
        if (::unlinkat(fd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

int removeLeftoverTemporaries(const QString& folder, qint64 minimumAgeSeconds)
{
    return removeOwnLeftovers(folder, isTemporaryName, minimumAgeSeconds);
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
