#include "core/recordindex.h"
#include "core/datafile.h"
#include "core/storedindex.h"
#include <algorithm>
#include <cstring>
#include <new>

namespace tq::recordindex {
namespace {

using datafile::isRecord;

using platform::Encoding;
using platform::FileStatus;

Index g_index;
quint64 g_scans = 0;

// The coarsest timestamps of common file systems (FAT keeps even seconds only).
constexpr qint64 kTimestampGranularityNs = 2'000'000'000;
constexpr qsizetype kChunk = 1 << 20;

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
    Scan(Index& out, std::optional<Encoding> known, const RecordSink* sink) : out_(out), known_(known), sink_(sink) {}

    // The file must be read again with its encoding known: a short line was judged, or a
    // record decoded, by a guess that the end of the file proved wrong.
    bool guessedWrong() const { return guessed_ && out_.encoding == Encoding::Cp932; }

    FileStatus run(const platform::File& file)
    {
        QByteArray buf(kChunk, Qt::Uninitialized);
        qsizetype have = 0;
        qint64 base = 0; // file offset of buf[0]
        bool first = true;
        for (;;) {
            if (have == buf.size())
                buf.resize(buf.size() * 2); // one line longer than the buffer
            const qint64 n = file.readAt(buf.data() + have, buf.size() - have, base + have);
            if (n < 0)
                return FileStatus::Unreadable;
            if (base + have + n > platform::kMaxTextFileBytes)
                return FileStatus::TooLarge;
            decodeBatch(); // in the encoding the bytes read so far say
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
        decodeBatch();
        out_.encoding = known_ ? *known_ : encoding_.result();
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
        if (bytes.size() < 3 || bytes.front() == '['
            || !std::memchr(bytes.data(), '*', static_cast<size_t>(bytes.size())))
            return;
        // Fewer than twelve bytes may be fewer than three characters, and how many can
        // depend on the encoding.
        if (bytes.size() < 12 && !isAscii(bytes) && !threeCharacters(bytes))
            return;
        if (lineNumber_ == 1)
            out_.line1IsRecord = true;
        if (out_.records % kStride == 0) {
            out_.checkpoints.push_back(static_cast<quint32>(offset));
            out_.marks.push_back(recordMark(bytes));
        }
        ++out_.records;
        if (sink_) {
            if (batchCount_++ == 0)
                batchFirst_ = out_.records;
            else
                batch_ += '\n';
            batch_ += bytes;
        }
    }

    // The records of a chunk go to the sink decoded together, one call of the decoder a
    // chunk rather than a line: joined by LF, which is no byte of a character in either
    // encoding and never part of a line. Until the end of the file settles the encoding they
    // are decoded as UTF-8 unless bytes that are no UTF-8 said CP932; a guess that decided a
    // non-ASCII record is remembered, so that a file found to be CP932 after all is read
    // again.
    void decodeBatch()
    {
        if (batchCount_ == 0)
            return;
        Encoding encoding = Encoding::Utf8;
        if (known_)
            encoding = *known_;
        else if (encoding_.settled())
            encoding = Encoding::Cp932;
        else if (encoding_.result() != Encoding::Utf8Bom && !isAscii(batch_))
            guessed_ = true;
        const QString text = platform::decode(batch_, encoding);
        const QStringView rest(text);
        qsizetype start = 0;
        for (int i = 0; i < batchCount_; ++i) {
            qsizetype end = rest.indexOf(u'\n', start);
            if (end < 0)
                end = rest.size();
            (*sink_)(batchFirst_ + i, rest.sliced(start, end - start));
            start = std::min(end + 1, rest.size());
        }
        batch_.clear();
        batchCount_ = 0;
    }

    static bool isAscii(QByteArrayView bytes)
    {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    // By the encoding when it is known (a mark, or bytes that are no UTF-8, settle it);
    // until then as UTF-8, remembering when CP932 would have judged otherwise.
    bool threeCharacters(QByteArrayView bytes)
    {
        const auto three = [&](Encoding e) {
            return datafile::codePoints(platform::decode(bytes, e)) >= datafile::kRecordMinCharacters;
        };
        if (known_)
            return three(*known_);
        if (encoding_.settled())
            return three(Encoding::Cp932);
        const bool asUtf8 = three(Encoding::Utf8);
        if (asUtf8 != three(Encoding::Cp932))
            guessed_ = true;
        return asUtf8;
    }

    Index& out_;
    platform::EncodingScan encoding_;
    int lineNumber_ = 0;
    std::optional<Encoding> known_;
    const RecordSink* sink_;
    QByteArray batch_;
    int batchFirst_ = 0;
    int batchCount_ = 0;
    bool guessed_ = false;
};

} // namespace

quint32 recordMark(QByteArrayView line)
{
    quint32 hash = 0x811c9dc5; // FNV-1a: the same in every run
    for (const char c : line.first(std::min<qsizetype>(line.size(), kMarkBytes)))
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x01000193;
    return hash;
}

bool checkpointHolds(const platform::File& file, const Index& index, size_t i)
{
    const qint64 offset = index.checkpoints[i];
    const qint64 start = index.encoding == Encoding::Utf8Bom ? 3 : 0;
    if (offset < start)
        return false;
    // The byte before (a line end, unless the record starts the file) and the mark's bytes.
    char bytes[kMarkBytes + 1];
    const qint64 from = offset == start ? offset : offset - 1;
    const qint64 got = file.readAt(bytes, offset - from + kMarkBytes, from);
    if (got <= offset - from || (offset > start && bytes[0] != '\n' && bytes[0] != '\r'))
        return false;
    const QByteArrayView rest(bytes + (offset - from), got - (offset - from));
    return recordMark(rest.first(lineEnd(rest.begin(), rest.end()) - rest.begin())) == index.marks[i];
}

quint64 scans() { return g_scans; }

void forget() { g_index = Index{}; }

Reader::Reader(const QString& path)
{
    Version version;
    status_ = platform::openForReading(path, file_, version);
    if (status_ != FileStatus::Ok)
        return;
    if (g_index.settled && g_index.path == path && g_index.version == version)
        return;
    if (std::optional<Index> stored = loadStoredIndex(version, file_)) {
        g_index = std::move(*stored);
        g_index.path = path;
        return;
    }
    scan(path, version, nullptr);
}

Reader::Reader(const QString& path, const RecordSink& sink)
{
    Version version;
    status_ = platform::openForReading(path, file_, version);
    if (status_ == FileStatus::Ok)
        scan(path, version, &sink);
}

void Reader::scan(const QString& path, const Version& version, const RecordSink* sink)
{
    const qint64 started = platform::nowNs();
    g_index = Index{};
    ++g_scans;
    scanned_ = true;
    try {
        Scan scan(g_index, std::nullopt, sink);
        status_ = scan.run(file_);
        if (status_ == FileStatus::Ok && scan.guessedWrong()) {
            g_index = Index{};
            status_ = Scan(g_index, Encoding::Cp932, sink).run(file_);
        }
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
    storeIndex(g_index);
}

const Index& Reader::index() const { return g_index; }

bool Reader::record(int n, QString& text)
{
    if (status_ != FileStatus::Ok || n < 1 || n > records())
        return false;
    const Found found = find(n, text);
    if (found != Found::Stale)
        return found == Found::Yes;
    // Read through just now: the file is changing while it is read, and reading it again
    // would prove no more.
    if (scanned_)
        return false;
    Version version = g_index.version;
    const QString path = g_index.path;
    dropStoredIndex(version);
    platform::FileType type;
    if (!file_.describe(version, type)) {
        g_index = Index{};
        status_ = FileStatus::Unreadable;
        return false;
    }
    scan(path, version, nullptr);
    return status_ == FileStatus::Ok && n <= records() && find(n, text) == Found::Yes;
}

Reader::Found Reader::find(int n, QString& text)
{
    // From the nearest record the index remembers, on over the lines between. That offset
    // must start a record, and the records counted from it must all be there.
    const size_t checkpoint = static_cast<size_t>((n - 1) / kStride);
    qint64 pos = g_index.checkpoints[checkpoint];
    if (!checkpointHolds(file_, g_index, checkpoint))
        return Found::Stale;
    int skip = (n - 1) % kStride;
    QByteArray buf(4096, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file_.readAt(buf.data(), buf.size(), pos);
        if (got < 0) {
            status_ = FileStatus::Unreadable;
            return Found::No;
        }
        if (got == 0)
            return Found::Stale; // the file ended before the record
        const bool eof = got < buf.size();
        const char* start = buf.constData();
        const char* p = start;
        const char* end = start + got;
        for (;;) {
            const char* q = lineEnd(p, end);
            if (q == end ? !eof : (*q == '\r' && q + 1 == end && !eof))
                break; // the line goes on past this window
            const QByteArrayView line(p, q - p);
            if (isRecord(line, g_index.encoding) && skip-- == 0) {
                text = decode(line);
                return Found::Yes;
            }
            if (q == end)
                return Found::Stale;
            p = q + ((*q == '\r' && q + 1 < end && q[1] == '\n') ? 2 : 1);
        }
        if (p == start)
            buf.resize(std::min<qsizetype>(buf.size() * 4, platform::kMaxTextFileBytes + 1));
        pos += p - start;
    }
}

} // namespace tq::recordindex
