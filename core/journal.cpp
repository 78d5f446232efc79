#include "core/journal.h"
#include "core/binaryform.h"
#include "core/progress.h"
#include "core/questionids.h"
#include "platform/file.h"
#include "platform/textfile.h"
#include <QtEndian>
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace tq::journal {

namespace {

using binary::checksum;
using binary::In;
using binary::put;
using binary::putText;

// ---- the journal's format ----
//
//   header  "TQJRNL\r\n", u32 version
//   frames  u32 kind, u32 payload bytes, the payload, u64 checksum of kind, size and payload
//     1 start    u64 record line hash, u32 questions, u32 bytes + the data file's path (UTF-8),
//                u32 bytes + its key in the grade file (UTF-8)
//     2 answer   u32 question (from 1), u32 position after it, 3 × u16 the triple, u16 0
//     3 restart  u32 position (every question untouched)
//
// Little-endian. Reading stops at the first frame that is cut or fails its checksum (the
// end of a write a power loss cut short); a frame of an unknown kind is skipped.

constexpr char kMagic[8] = {'T', 'Q', 'J', 'R', 'N', 'L', '\r', '\n'};
constexpr quint32 kVersion = 1;
constexpr qsizetype kHeaderBytes = 12;
constexpr quint32 kStart = 1;
constexpr quint32 kAnswer = 2;
constexpr quint32 kRestart = 3;
// Far beyond any real journal (a million answers take 32 MB).
constexpr qint64 kMaxJournalBytes = 256ll * 1024 * 1024;

QByteArray header()
{
    QByteArray out(kMagic, sizeof kMagic);
    put(out, kVersion);
    return out;
}

struct Change {
    int question = 0; // 0: every question untouched
    char16_t triple[3] = {};
    int position = 1;
};

struct Section {
    QString dataPath;
    QString key;
    quint64 line = 0;
    int count = 0;
    std::vector<Change> changes;
};

enum class Read { Missing, Ours, Unusable };

Read readJournal(const QString& path, std::vector<Section>& sections)
{
    platform::File file;
    switch (file.open(path)) {
    case platform::File::Open::Missing:
        return Read::Missing;
    case platform::File::Open::Failed:
        return Read::Unusable;
    case platform::File::Open::Opened:
        break;
    }
    platform::FileVersion version;
    platform::FileType type = platform::FileType::Missing;
    if (!file.describe(version, type) || type != platform::FileType::Regular || version.size > kMaxJournalBytes
        || version.size < kHeaderBytes)
        return Read::Unusable;
    QByteArray bytes(qsizetype(version.size), Qt::Uninitialized);
    if (file.readAt(bytes.data(), bytes.size(), 0) != bytes.size())
        return Read::Unusable;
    if (!bytes.startsWith(header()))
        return Read::Unusable; // damaged, or a later program's
    In in(QByteArrayView(bytes).sliced(kHeaderBytes));
    while (!in.atEnd()) {
        quint32 kind = 0, size = 0;
        quint64 sum = 0;
        QByteArrayView payload;
        if (!in.get(kind) || !in.get(size) || !in.take(qsizetype(size), payload) || !in.get(sum))
            break;
        QByteArray summed;
        put(summed, kind);
        put(summed, size);
        summed += payload;
        if (checksum(summed) != sum)
            break;
        In p(payload);
        if (kind == kStart) {
            Section s;
            quint32 count = 0;
            if (!p.get(s.line) || !p.get(count) || !p.text(s.dataPath) || !p.text(s.key)
                || count > quint32(INT_MAX / 3))
                break;
            s.count = int(count);
            sections.push_back(std::move(s));
        } else if (kind == kAnswer || kind == kRestart) {
            Change c;
            quint32 q = 0, position = 0;
            if (kind == kAnswer) {
                quint16 t[4] = {};
                if (!p.get(q) || !p.get(position) || !p.get(t[0]) || !p.get(t[1]) || !p.get(t[2]) || !p.get(t[3]))
                    break;
                if (q == 0 || q > quint32(INT_MAX / 3))
                    continue;
                std::copy_n(t, 3, c.triple);
            } else if (!p.get(position)) {
                break;
            }
            c.question = int(q);
            c.position = int(std::min<quint32>(position, INT_MAX));
            if (!sections.empty())
                sections.back().changes.push_back(c);
        }
    }
    return Read::Ours;
}

// Whether the triple is one progress can hold (a damaged journal must not put anything else
// into the grade file).
bool isTriple(const char16_t* t)
{
    return t[0] >= u'0' && t[0] <= u'3' && t[1] == u'0' && t[2] >= u'0' && t[2] <= u'9';
}

} // namespace

QString pathOf(const QString& gradePath) { return gradePath + QStringLiteral(".jnl"); }

bool Writer::begin(const QString& gradePath, const QString& dataPath, quint64 line, int count)
{
    close();
    const QString path = pathOf(gradePath);
    // A journal that is not ours (damaged, a later program's) starts over: made whole by
    // the atomic write, which also decides whether the program may write there.
    bool ours = false;
    {
        platform::File file;
        char head[kHeaderBytes];
        ours = file.open(path) == platform::File::Open::Opened && file.readAt(head, kHeaderBytes, 0) == kHeaderBytes
            && QByteArrayView(head, kHeaderBytes) == header();
    }
    if (!ours && platform::writeBytesAtomic(path, header()) != platform::FileStatus::Ok)
        return false;
    if (!file_.open(path))
        return false;
    grade_ = gradePath;
    QByteArray payload;
    put(payload, line);
    put(payload, quint32(qMax(count, 0)));
    putText(payload, dataPath);
    putText(payload, progress::keyOf(dataPath));
    return frame(kStart, payload);
}

bool Writer::frame(quint32 kind, const QByteArray& payload)
{
    QByteArray out;
    put(out, kind);
    put(out, quint32(payload.size()));
    out += payload;
    put(out, checksum(out));
    return file_.append(out);
}

bool Writer::answer(int q, QStringView triple, int position)
{
    if (triple.size() != 3)
        return false;
    QByteArray payload;
    put(payload, quint32(q));
    put(payload, quint32(position));
    for (const QChar c : triple)
        put(payload, quint16(c.unicode()));
    put(payload, quint16(0));
    return frame(kAnswer, payload);
}

bool Writer::restart(int position)
{
    QByteArray payload;
    put(payload, quint32(position));
    return frame(kRestart, payload);
}

void Writer::close()
{
    file_.close();
    grade_.clear();
}

namespace {

// Applies the sections of `key` that start from the line `onDisk` to the record; true when
// any changed it. `byPosition` is set when the record had to be fitted to its file.
bool applySections(const std::vector<Section>& sections, const QString& key, quint64 onDisk, QString& record,
                   int& position, bool& byPosition)
{
    bool changed = false;
    for (const Section& section : sections) {
        if (section.key != key || section.line != onDisk || progress::keyOf(section.dataPath) != section.key)
            continue;
        if (progress::fitToCount(record, section.count) != progress::Fit::Fits)
            byPosition = true;
        for (const Change& c : section.changes) {
            if (c.question == 0)
                record = progress::fresh(section.count);
            else if (3 * qsizetype(c.question) <= record.size() && isTriple(c.triple))
                std::copy_n(c.triple, 3, record.data() + 3 * qsizetype(c.question) - 3);
            else
                continue;
            position = c.position >= 1 && c.position <= section.count ? c.position : 1;
            changed = true;
        }
    }
    return changed;
}

} // namespace

Problem replay(const QString& gradePath)
{
    std::vector<Section> sections;
    switch (readJournal(pathOf(gradePath), sections)) {
    case Read::Missing:
        return {};
    case Read::Unusable:
        discard(gradePath);
        return {};
    case Read::Ours:
        break;
    }
    Problem failed;
    std::vector<QString> replayed;
    for (const Section& head : sections) {
        if (std::find(replayed.begin(), replayed.end(), head.key) != replayed.end())
            continue;
        replayed.push_back(head.key);
        const Result<progress::Stored> stored = progress::load(gradePath, head.dataPath, head.count);
        if (!stored.ok()) {
            failed = stored.problem;
            break;
        }
        const progress::Stored& s = stored.value;
        // Only sections that start from the line the grade file holds count: the others
        // were stored already.
        const quint64 onDisk = s.found ? questionids::lineHash(s.record, s.tail) : questionids::kNoLine;
        QString record = s.found ? s.record : QString();
        int position = s.position;
        bool byPosition = !s.found;
        if (!applySections(sections, head.key, onDisk, record, position, byPosition))
            continue;
        if (Problem p = questionids::storeInPlace(gradePath, head.dataPath, onDisk, byPosition, record, position);
            !p.ok())
            failed = p;
    }
    if (failed.ok())
        discard(gradePath);
    return failed;
}

bool applyTo(const QString& gradePath, const QString& dataPath, quint64 onDisk, QString& record, int& position)
{
    std::vector<Section> sections;
    if (readJournal(pathOf(gradePath), sections) != Read::Ours)
        return false;
    bool byPosition = false;
    return applySections(sections, progress::keyOf(dataPath), onDisk, record, position, byPosition);
}

void discard(const QString& gradePath) { platform::removeFile(pathOf(gradePath)); }

} // namespace tq::journal
