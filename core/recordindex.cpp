#include "core/recordindex.h"
#include <QFile>
#include <algorithm>
#include <deque>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace tq::recordindex {
namespace {

using platform::Encoding;
using platform::FileStatus;

Index g_index;
quint64 g_scans = 0;

// The coarsest timestamps of common file systems (FAT keeps even seconds only).
constexpr qint64 kTimestampGranularityNs = 2'000'000'000;
constexpr qsizetype kChunk = 1 << 20;

qint64 nanoseconds(const timespec& t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

Version versionOf(const struct stat& st)
{
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), nanoseconds(st.st_mtim),
            nanoseconds(st.st_ctim)};
}

qint64 now()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return nanoseconds(t);
}

qsizetype codePoints(const QString& s)
{
    return s.size() - std::count_if(s.begin(), s.end(), [](QChar c) { return c.isLowSurrogate(); });
}

// Position of the first CR or LF in [p, end), or end. Searched in growing windows: a
// file with only one kind of line end must not make every line scan the rest of the
// buffer for the other kind.
const char* lineEnd(const char* p, const char* end)
{
    size_t window = 256;
    for (const char* w = p; w < end; w += std::min(window, static_cast<size_t>(end - w)), window *= 2) {
        const size_t n = std::min(window, static_cast<size_t>(end - w));
        const char* cr = static_cast<const char*>(std::memchr(w, '\r', n));
        const char* lf = static_cast<const char*>(std::memchr(w, '\n', cr ? static_cast<size_t>(cr - w) : n));
        if (lf || cr)
            return lf ? lf : cr;
    }
    return end;
}

// Reads the whole file once, in chunks (never all of it in memory), into `out`.
class Scan {
public:
    explicit Scan(Index& out) : out_(out) {}

    FileStatus run(int fd)
    {
        QByteArray buf(kChunk, Qt::Uninitialized);
        qsizetype have = 0;
        qint64 base = 0; // file offset of buf[0]
        bool first = true;
        for (;;) {
            if (have == buf.size())
                buf.resize(buf.size() * 2); // one line longer than the buffer
            const ssize_t n = ::pread(fd, buf.data() + have, static_cast<size_t>(buf.size() - have), base + have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return FileStatus::Unreadable;
            if (base + have + n > platform::kMaxTextFileBytes)
                return FileStatus::TooLarge;
            encoding_.feed(QByteArrayView(buf.constData() + have, n));
            const bool eof = n == 0;
            if (first && n >= 3 && std::memcmp(buf.constData(), "\xEF\xBB\xBF", 3) == 0) {
                // The mark is no part of line 1.
                base += 3;
                have += n - 3;
                std::memmove(buf.data(), buf.constData() + 3, static_cast<size_t>(have));
            } else {
                have += n;
            }
            first = false;
            const char* p = buf.constData();
            const char* end = p + have;
            for (;;) {
                const char* q = lineEnd(p, end);
                if (q == end || (*q == '\r' && q + 1 == end && !eof))
                    break; // the line goes on in the next chunk
                line(base + (p - buf.constData()), QByteArrayView(p, q - p));
                p = q + ((*q == '\r' && q + 1 < end && q[1] == '\n') ? 2 : 1);
            }
            if (eof) {
                if (p < end)
                    line(base + (p - buf.constData()), QByteArrayView(p, end - p));
                break;
            }
            const qsizetype consumed = p - buf.constData();
            std::memmove(buf.data(), p, static_cast<size_t>(have - consumed));
            have -= consumed;
            base += consumed;
        }
        out_.encoding = encoding_.result();
        resolveShortLines();
        return FileStatus::Ok;
    }

private:
    void line(qint64 offset, QByteArrayView bytes)
    {
        ++lineNumber_;
        if (lineNumber_ == 2)
            out_.line2 = bytes.toByteArray();
        else if (lineNumber_ == 3)
            out_.line3 = bytes.toByteArray();
        if (bytes.size() < 3 || bytes.front() == '[' || !std::memchr(bytes.data(), '*', static_cast<size_t>(bytes.size())))
            return;
        // Fewer than twelve bytes may be fewer than three characters, and how many can
        // depend on the encoding, known for sure only at the end.
        if (bytes.size() < 12 && !isAscii(bytes)) {
            const bool asCp932 = threeCharacters(bytes, Encoding::Cp932);
            const bool asUtf8 = encoding_.settled() ? asCp932 : threeCharacters(bytes, Encoding::Utf8);
            if (!asCp932 && !asUtf8)
                return;
            if (asCp932 != asUtf8)
                undecided_.push_back({out_.recordStarts.size(), asUtf8, lineNumber_ == 1});
        }
        if (lineNumber_ == 1)
            out_.line1IsRecord = true;
        out_.recordStarts.push_back(static_cast<quint32>(offset));
    }

    static bool isAscii(QByteArrayView bytes)
    {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }
    static bool threeCharacters(QByteArrayView bytes, Encoding encoding)
    {
        return codePoints(platform::decode(bytes, encoding)) >= 3;
    }

    void resolveShortLines()
    {
        if (undecided_.empty())
            return;
        const bool utf8 = out_.encoding != Encoding::Cp932;
        std::vector<bool> drop(out_.recordStarts.size(), false);
        for (const Undecided& u : undecided_) {
            drop[u.position] = u.recordAsUtf8 != utf8;
            if (u.lineOne)
                out_.line1IsRecord = !drop[u.position];
        }
        size_t i = 0;
        std::erase_if(out_.recordStarts, [&](quint32) { return drop[i++]; });
    }

    // A short line that is a record in one encoding and not in the other.
    struct Undecided {
        size_t position;
        bool recordAsUtf8;
        bool lineOne;
    };
    Index& out_;
    platform::EncodingScan encoding_;
    int lineNumber_ = 0;
    std::vector<Undecided> undecided_;
};

} // namespace

bool isRecord(QByteArrayView line, Encoding encoding)
{
    if (line.size() < 3 || line.front() == '[')
        return false;
    if (!std::memchr(line.data(), '*', static_cast<size_t>(line.size())))
        return false;
    // "*" is never a trail byte, and no character takes more than four bytes.
    return line.size() >= 12 || codePoints(platform::decode(line, encoding)) >= 3;
}

quint64 scans() { return g_scans; }

Reader::Reader(const QString& path)
{
    struct stat st {};
    status_ = platform::openForReading(path, fd_, st);
    if (status_ != FileStatus::Ok)
        return;
    const Version version = versionOf(st);
    if (g_index.settled && g_index.path == path && g_index.version == version)
        return;
    const qint64 started = now();
    g_index = Index{};
    ++g_scans;
    try {
        status_ = Scan(g_index).run(fd_);
    } catch (const std::bad_alloc&) {
        status_ = FileStatus::TooLarge;
    }
    if (status_ != FileStatus::Ok) {
        g_index = Index{};
        return;
    }
    g_index.path = path;
    g_index.version = version;
    g_index.settled = std::max(version.mtimeNs, version.ctimeNs) < started - kTimestampGranularityNs;
}

Reader::~Reader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

const Index& Reader::index() const { return g_index; }

bool Reader::record(int n, QString& text)
{
    if (status_ != FileStatus::Ok || n < 1 || n > records())
        return false;
    const qint64 start = g_index.recordStarts[static_cast<size_t>(n - 1)];
    QByteArray buf(256, Qt::Uninitialized);
    qsizetype have = 0;
    for (;;) {
        const ssize_t got = ::pread(fd_, buf.data() + have, static_cast<size_t>(buf.size() - have), start + have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            status_ = FileStatus::Unreadable;
            return false;
        }
        const char* q = lineEnd(buf.constData() + have, buf.constData() + have + got);
        have += got;
        if (q < buf.constData() + have || got == 0) {
            text = decode(QByteArrayView(buf.constData(), q - buf.constData()));
            return true;
        }
        if (have == buf.size())
            buf.resize(std::min<qsizetype>(buf.size() * 4, platform::kMaxTextFileBytes + 1));
    }
}

} // namespace tq::recordindex
