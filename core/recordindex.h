#pragma once
#include "platform/textfile.h"
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>
#include <vector>

// Where the records of a question data file start, so that counting is a look-up and a
// fetch reads one line, whatever the file's size. The index is kept for the file last
// read and used only while that file on disk is provably the version it was made from.
namespace tq::recordindex {

// The version of the file an index was made from. A write in place within one tick of
// the file system's clock can keep every field of it (see Index::settled).
using Version = platform::FileVersion;

// Every kStride-th record's offset is kept; a fetch reads on from there.
inline constexpr int kStride = 16;

struct Index {
    QString path;
    Version version;
    // Timestamps have a granularity (a clock tick; 2 s on FAT), so a file written again in
    // place within it can keep every field of its version. An index is trusted only when
    // the file's times were already older than that when its scan began: any write after
    // the scan then gives the file a newer time. A fresh file is scanned at every call.
    bool settled = false;
    platform::Encoding encoding = platform::Encoding::Cp932;
    int records = 0;
    // The byte offsets of records 1, 17, 33 …: a sixteenth of the lines' offsets, so a
    // million records take 250 KB (and as much for their marks), and a fetch reads at most
    // fifteen records on.
    std::vector<quint32> checkpoints;
    // Of each checkpoint's record, its first bytes hashed (recordMark): a write that no
    // timestamp shows (through a shared mapping) can move records, and an offset that
    // starts a line may then start another record than the index counted.
    std::vector<quint32> marks;
    bool line1IsRecord = false;
    std::optional<QByteArray> line2; // lines 2 and 3 as bytes, when the file has them
    std::optional<QByteArray> line3;
};

// The mark of a record line: its first bytes (at most kMarkBytes), hashed.
inline constexpr int kMarkBytes = 32;
quint32 recordMark(QByteArrayView line);
// Whether checkpoint i of `index` still holds what the index counted there: a record that
// starts the file (after a byte order mark) or follows a line end, and bears its mark. What
// the content itself says of an index, one small read.
bool checkpointHolds(const platform::File& file, const Index& index, size_t i);

// Record number n (from 1) of a file read from its start, decoded. A file whose encoding a
// guess got wrong is read again, and its records come again from n = 1.
using RecordSink = std::function<void(int n, QStringView record)>;

// A data file opened for reading, with an index that describes what it holds now.
class Reader {
public:
    explicit Reader(const QString& path);
    // Reads the whole file once whatever index is kept, handing every record to `sink` on
    // the way; the index is made afresh from the same read.
    Reader(const QString& path, const RecordSink& sink);
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    platform::FileStatus status() const { return status_; }
    const Index& index() const;
    int records() const { return index().records; }
    // Record number n (from 1) as text; false when there is no such record. A record the
    // index finds where the file holds no record start, or past the file's end, proves the
    // index stale (a write through a shared mapping moves no timestamp): it is dropped, the
    // file read through, and the record looked up again.
    bool record(int n, QString& text);
    QString decode(QByteArrayView bytes) const { return platform::decode(bytes, index().encoding); }

private:
    void scan(const QString& path, const platform::FileVersion& version, const RecordSink* sink);
    enum class Found { Yes, No, Stale };
    Found find(int n, QString& text);

    platform::File file_;
    platform::FileStatus status_ = platform::FileStatus::Ok;
    bool scanned_ = false; // the index was made by this reader's own reading
};

// How many times a file was scanned from its start (tests and benchmarks watch it).
quint64 scans();

// Drops the index kept in memory, as the end of the run does (for tests).
void forget();

} // namespace tq::recordindex
