#include "core/questionids.h"
#include "core/binaryform.h"
#include "core/datafile.h"
#include "core/recordindex.h"
#include "platform/file.h"
#include "platform/textfile.h"
#include <QSysInfo>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstring>

namespace tq::questionids {

namespace {

using binary::kFnvBasis;
using binary::kFnvPrime;

// FNV-1a over UTF-16 code units, for a record line (Qt's own hashes are seeded per process).
quint64 fnv(QStringView text, quint64 h = kFnvBasis)
{
    for (const QChar c : text)
        h = (h ^ c.unicode()) * kFnvPrime;
    return h;
}

// A question's text hashed four UTF-16 code units at a time. Kept in sidecar files: the
// same in every run and on every machine (Qt's own hashes are seeded per process), and never
// to be changed without a new sidecar version.
quint32 textHash(QStringView text)
{
    constexpr quint64 kMultiplier = 0x9E3779B97F4A7C15ull;
    const char16_t* u = text.utf16();
    const qsizetype n = text.size();
    quint64 h = quint64(n) * kMultiplier;
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        const quint64 w = quint64(u[i]) | quint64(u[i + 1]) << 16 | quint64(u[i + 2]) << 32 | quint64(u[i + 3]) << 48;
        h = (h ^ w) * kMultiplier;
        h ^= h >> 32;
    }
    quint64 w = 0;
    for (int shift = 0; i < n; ++i, shift += 16)
        w |= quint64(u[i]) << shift;
    h = (h ^ w) * kMultiplier;
    // A finishing mix, so that every code unit reaches every bit kept.
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return quint32(h >> 32);
}

// ---- pairing old questions with new ones ----

quint64 wholeKey(Id id) { return quint64(id.question) << 32 | id.answer; }
quint64 questionKey(Id id) { return id.question; }
quint64 answerKey(Id id) { return id.answer; }

// An open-addressed table of 64-bit keys with two numbers each; a slot is in use once its
// second number is set (0 or more).
class KeyTable {
public:
    struct Slot {
        quint64 key = 0;
        int a = -1;
        int b = -1;
    };

    explicit KeyTable(size_t keys)
        : slots_(std::bit_ceil(std::max<size_t>(16, 2 * keys))), shift_(64 - std::countr_zero(slots_.size()))
    {
    }

    // The key's slot: a free one (b < 0) when the key is not in the table yet.
    Slot& at(quint64 key)
    {
        size_t i = size_t((key * 0x9E3779B97F4A7C15ull) >> shift_);
        while (slots_[i].b >= 0 && slots_[i].key != key)
            i = (i + 1) & (slots_.size() - 1);
        slots_[i].key = key;
        return slots_[i];
    }
    const Slot* find(quint64 key) const
    {
        size_t i = size_t((key * 0x9E3779B97F4A7C15ull) >> shift_);
        for (; slots_[i].b >= 0; i = (i + 1) & (slots_.size() - 1))
            if (slots_[i].key == key)
                return &slots_[i];
        return nullptr;
    }

private:
    std::vector<Slot> slots_;
    int shift_;
};

struct Range {
    size_t begin;
    size_t end;
};

// Pairs the old questions of `in` not yet paired with the new ones of `out` not yet taken
// that have the same key, k-th with k-th: the new ones are chained per key in order.
template <typename Key>
void pairBy(Key key, const Ids& from, Range in, const Ids& to, Range out, std::vector<int>& newOf,
            std::vector<char>& taken)
{
    const size_t open = size_t(std::count(taken.begin() + qsizetype(out.begin), taken.begin() + qsizetype(out.end), 0));
    if (open == 0)
        return;
    KeyTable table(open); // a = the next new question to pair, b = the last of the chain
    std::vector<int> next(to.size(), -1);
    for (size_t j = out.begin; j < out.end; ++j) {
        if (taken[j])
            continue;
        KeyTable::Slot& s = table.at(key(to[j]));
        if (s.b < 0)
            s.a = int(j);
        else
            next[size_t(s.b)] = int(j);
        s.b = int(j);
    }
    for (size_t i = in.begin; i < in.end; ++i) {
        if (newOf[i] >= 0)
            continue;
        KeyTable::Slot& s = table.at(key(from[i]));
        if (s.b < 0 || s.a < 0)
            continue;
        const int j = s.a;
        s.a = next[size_t(j)];
        newOf[i] = j;
        taken[size_t(j)] = 1;
    }
}

// Whether pairing the last `tail` questions of both files with each other pairs them as
// the rule does (k-th with k-th). It does unless a question of the tail occurs a different
// number of times in what comes before it in the two files: then the tail's copy of it
// would pair with an earlier one.
bool tailPairsInOrder(const Ids& from, const Ids& to, size_t head, size_t tail)
{
    const Range in{head, from.size() - tail};
    const Range out{head, to.size() - tail};
    KeyTable count((in.end - in.begin) + (out.end - out.begin)); // a = old minus new occurrences
    const auto add = [&](Id id, int by) {
        KeyTable::Slot& s = count.at(wholeKey(id));
        if (s.b < 0)
            s = {wholeKey(id), 0, 0};
        s.a += by;
    };
    for (size_t i = in.begin; i < in.end; ++i)
        add(from[i], 1);
    for (size_t j = out.begin; j < out.end; ++j)
        add(to[j], -1);
    for (size_t i = in.end; i < from.size(); ++i)
        if (const KeyTable::Slot* s = count.find(wholeKey(from[i])); s && s->a != 0)
            return false;
    return true;
}

// ---- the sidecar's format ----
//
//   header     "TQQIDS\r\n", u32 version, u32 entries, u64 directory bytes, u64 checksum
//              of the directory
//   directory  per entry: u32 key bytes, the key in UTF-8, u32 blocks, and per block
//              u32 kind, u32 count, i64 size, i64 mtime (ns), u64 record line hash,
//              u64 offset, u64 checksum
//   blocks     count × (u32 question hash, u32 answer hash)
//
// Little-endian throughout. A block of an unknown kind is skipped, and not written again;
// a version above ours is a later program's file, read as no file and never written.

constexpr char kMagic[8] = {'T', 'Q', 'Q', 'I', 'D', 'S', '\r', '\n'};
constexpr quint32 kVersion = 1;
constexpr qsizetype kHeaderBytes = 32;
constexpr qsizetype kBlockBytes = 48;
constexpr quint32 kCurrent = 1;
constexpr quint32 kPending = 2;
// Far beyond any real file (a million questions take 8 MB a block).
constexpr qint64 kMaxSidecarBytes = 1ll << 30;

struct Block {
    quint32 count = 0;
    Stamp stamp;
    quint64 line = 0;
    quint64 offset = 0;
    quint64 checksum = 0;
};

struct DirEntry {
    QString key;
    std::optional<Block> current;
    std::optional<Block> pending;
};

using binary::checksum;
using binary::In;
using binary::put;

// Blocks are the identities as they lie in memory on a little-endian machine.
static_assert(sizeof(Id) == 8 && offsetof(Id, answer) == 4);
constexpr bool kLittleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;

void swapToOrFromFile(Ids& ids)
{
    if constexpr (!kLittleEndian)
        for (Id& id : ids)
            id = {qbswap(id.question), qbswap(id.answer)};
}

QByteArray idBytes(const Ids& ids)
{
    Ids inFileOrder = kLittleEndian ? Ids() : ids;
    swapToOrFromFile(inFileOrder);
    const Ids& source = kLittleEndian ? ids : inFileOrder;
    return QByteArray(reinterpret_cast<const char*>(source.data()), qsizetype(source.size()) * 8);
}

// The sidecar's header and directory, read without its blocks.
class Sidecar {
public:
    enum class Kind { Missing, Ours, Later, Damaged };

    explicit Sidecar(const QString& path)
    {
        switch (file_.open(path)) {
        case platform::File::Open::Missing:
            return;
        case platform::File::Open::Failed:
            kind_ = Kind::Damaged;
            return;
        case platform::File::Open::Opened:
            break;
        }
        kind_ = readDirectory() ? Kind::Ours : kind_ == Kind::Later ? Kind::Later : Kind::Damaged;
        if (kind_ != Kind::Ours)
            entries_.clear();
    }

    Kind kind() const { return kind_; }
    const std::vector<DirEntry>& entries() const { return entries_; }
    const DirEntry* find(const QString& key) const
    {
        const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const DirEntry& e) { return e.key == key; });
        return it == entries_.end() ? nullptr : &*it;
    }

    // A block's bytes, checked; false when the file no longer holds them whole.
    bool blockBytes(const Block& b, QByteArray& out) const
    {
        out.resize(qsizetype(b.count) * 8);
        return readBlock(b, out.data());
    }
    bool ids(const Block& b, Ids& out) const
    {
        out.resize(b.count);
        if (!readBlock(b, reinterpret_cast<char*>(out.data())))
            return false;
        swapToOrFromFile(out);
        return true;
    }

private:
    // Into `into`, which holds the block's 8 bytes a question (read straight into the
    // identities: a million questions' block is 8 MB).
    bool readBlock(const Block& b, char* into) const
    {
        const qsizetype size = qsizetype(b.count) * 8;
        return file_.readAt(into, size, qint64(b.offset)) == size && checksum(QByteArrayView(into, size)) == b.checksum;
    }

    bool readDirectory()
    {
        platform::FileVersion version;
        platform::FileType type = platform::FileType::Missing;
        if (!file_.describe(version, type) || type != platform::FileType::Regular || version.size > kMaxSidecarBytes)
            return false;
        char head[kHeaderBytes];
        if (file_.readAt(head, kHeaderBytes, 0) != kHeaderBytes || std::memcmp(head, kMagic, sizeof kMagic) != 0)
            return false;
        In h(QByteArrayView(head + sizeof kMagic, kHeaderBytes - qsizetype(sizeof kMagic)));
        quint32 fileVersion = 0, count = 0;
        quint64 directoryBytes = 0, directorySum = 0;
        h.get(fileVersion);
        h.get(count);
        h.get(directoryBytes);
        h.get(directorySum);
        if (fileVersion > kVersion) {
            kind_ = Kind::Later;
            return false;
        }
        if (fileVersion != kVersion || directoryBytes > quint64(version.size - kHeaderBytes))
            return false;
        QByteArray dir(qsizetype(directoryBytes), Qt::Uninitialized);
        if (file_.readAt(dir.data(), dir.size(), kHeaderBytes) != dir.size() || checksum(dir) != directorySum)
            return false;
        const quint64 blocksStart = quint64(kHeaderBytes) + directoryBytes;
        In in(dir);
        for (quint32 e = 0; e < count; ++e) {
            DirEntry entry;
            quint32 keyBytes = 0, blocks = 0;
            QByteArrayView key;
            if (!in.get(keyBytes) || !in.take(qsizetype(keyBytes), key) || !in.get(blocks))
                return false;
            entry.key = QString::fromUtf8(key);
            for (quint32 i = 0; i < blocks; ++i) {
                quint32 kind = 0;
                Block b;
                if (!in.get(kind) || !in.get(b.count) || !in.get(b.stamp.size) || !in.get(b.stamp.mtimeNs)
                    || !in.get(b.line) || !in.get(b.offset) || !in.get(b.checksum))
                    return false;
                if (b.offset < blocksStart || b.count > quint32(INT_MAX / 3)
                    || b.offset + quint64(b.count) * 8 > quint64(version.size))
                    return false;
                if (kind == kCurrent)
                    entry.current = b;
                else if (kind == kPending)
                    entry.pending = b;
            }
            if (entry.current && !find(entry.key))
                entries_.push_back(std::move(entry));
        }
        return in.atEnd();
    }

    platform::File file_;
    Kind kind_ = Kind::Missing;
    std::vector<DirEntry> entries_;
};

// A block to be written: bytes in hand, or copied from the old file.
struct BlockOut {
    quint32 kind;
    Stamp stamp;
    quint64 line = 0;
    QByteArray bytes;
};

struct EntryOut {
    QString key;
    std::vector<BlockOut> blocks;
};

QByteArray sidecarBytes(const std::vector<EntryOut>& entries)
{
    // The directory's size comes first: the blocks' offsets follow it.
    qsizetype directoryBytes = 0;
    qsizetype blockBytes = 0;
    std::vector<QByteArray> keys;
    for (const EntryOut& e : entries) {
        keys.push_back(e.key.toUtf8());
        directoryBytes += 8 + keys.back().size() + qsizetype(e.blocks.size()) * kBlockBytes;
        for (const BlockOut& b : e.blocks)
            blockBytes += b.bytes.size();
    }
    QByteArray dir;
    dir.reserve(directoryBytes);
    quint64 offset = quint64(kHeaderBytes + directoryBytes);
    for (size_t i = 0; i < entries.size(); ++i) {
        put(dir, quint32(keys[i].size()));
        dir += keys[i];
        put(dir, quint32(entries[i].blocks.size()));
        for (const BlockOut& b : entries[i].blocks) {
            put(dir, b.kind);
            put(dir, quint32(b.bytes.size() / 8));
            put(dir, b.stamp.size);
            put(dir, b.stamp.mtimeNs);
            put(dir, b.line);
            put(dir, offset);
            put(dir, checksum(b.bytes));
            offset += quint64(b.bytes.size());
        }
    }
    QByteArray full;
    full.reserve(kHeaderBytes + directoryBytes + blockBytes);
    full.append(kMagic, sizeof kMagic);
    put(full, kVersion);
    put(full, quint32(entries.size()));
    put(full, quint64(dir.size()));
    put(full, checksum(dir));
    full += dir;
    for (const EntryOut& e : entries)
        for (const BlockOut& b : e.blocks)
            full += b.bytes;
    return full;
}

// Removes the entry of `key`, if the sidecar has one.
Problem forget(const QString& sidecar, const QString& key)
{
    const Sidecar side(sidecar);
    if (side.kind() != Sidecar::Kind::Ours || !side.find(key))
        return {};
    return writeEntry(sidecar, key, nullptr);
}

} // namespace

Id idOf(QStringView record)
{
    const auto [question, answer] = datafile::splitRecordView(record);
    return {textHash(question), textHash(answer)};
}

Stamp stampNow(const QString& dataPath)
{
    platform::File file;
    platform::FileVersion version;
    platform::FileType type = platform::FileType::Missing;
    if (file.open(dataPath) != platform::File::Open::Opened || !file.describe(version, type)
        || type != platform::FileType::Regular)
        return {};
    return {version.size, version.mtimeNs};
}

Result<FileIds> compute(const QString& dataPath)
{
    Result<FileIds> out;
    Ids& ids = out.value.ids;
    recordindex::Reader file(dataPath, [&ids](int n, QStringView record) {
        ids.resize(size_t(n - 1)); // a file read again starts over
        ids.push_back(idOf(record));
    });
    if (file.status() != platform::FileStatus::Ok) {
        ids.clear();
        out.problem = Problem(platform::describeFileProblem(file.status(), dataPath));
        return out;
    }
    const recordindex::Index& index = file.index();
    ids.resize(size_t(std::max(0, datafile::questionCount(index))));
    if (index.settled)
        out.value.stamp = {index.version.size, index.version.mtimeNs};
    return out;
}

Realigned realign(const Ids& from, QStringView record, int position, const Ids& to)
{
    const size_t m = from.size();
    const size_t n = to.size();
    std::vector<int> newOf(m, -1);
    std::vector<char> taken(n, 0);
    // The usual change leaves most of the file alone: the questions before it and after it
    // pair in place, and only those between go through the tables.
    size_t head = 0;
    while (head < m && head < n && from[head] == to[head])
        ++head;
    size_t tail = 0;
    while (head + tail < m && head + tail < n && from[m - 1 - tail] == to[n - 1 - tail])
        ++tail;
    if (tail > 0 && !tailPairsInOrder(from, to, head, tail))
        tail = 0;
    for (size_t i = 0; i < head; ++i) {
        newOf[i] = int(i);
        taken[i] = 1;
    }
    for (size_t k = 1; k <= tail; ++k) {
        newOf[m - k] = int(n - k);
        taken[n - k] = 1;
    }
    const Range oldBetween{head, m - tail};
    const Range newBetween{head, n - tail};
    if (oldBetween.begin < oldBetween.end && newBetween.begin < newBetween.end) {
        pairBy(wholeKey, from, oldBetween, to, newBetween, newOf, taken);
        pairBy(questionKey, from, oldBetween, to, newBetween, newOf, taken); // the answer was corrected
        pairBy(answerKey, from, oldBetween, to, newBetween, newOf, taken); // the question was reworded
    }

    Realigned out;
    out.record = progress::fresh(int(n));
    QChar* into = out.record.data();
    for (size_t i = 0; i < m; ++i) {
        const qsizetype at = 3 * qsizetype(i);
        if (at + 3 > record.size())
            break;
        if (newOf[i] >= 0)
            std::copy_n(record.data() + at, 3, into + 3 * qsizetype(newOf[i]));
        else if (record.sliced(at, 3) != u"000")
            ++out.dropped;
    }
    if (position >= 1 && size_t(position) <= m) {
        for (size_t i = size_t(position) - 1; i < m; ++i) {
            if (newOf[i] >= 0) {
                out.position = newOf[i] + 1;
                break;
            }
        }
    }
    return out;
}

QString sidecarPath(const QString& gradePath) { return gradePath + QStringLiteral(".qid"); }

quint64 lineHash(QStringView record, QStringView tail) { return fnv(tail, fnv(record)); }

Problem writeEntry(const QString& sidecar, const QString& key, const Entry* entry)
{
    const Sidecar old(sidecar);
    if (old.kind() == Sidecar::Kind::Later)
        return {}; // a later program's file is left as it is
    std::vector<EntryOut> entries;
    for (const DirEntry& e : old.entries()) {
        if (e.key == key)
            continue;
        EntryOut out{e.key, {}};
        for (const auto& [kind, block] : {std::pair{kCurrent, e.current}, std::pair{kPending, e.pending}}) {
            if (!block)
                continue;
            BlockOut b{kind, block->stamp, block->line, {}};
            if (!old.blockBytes(*block, b.bytes))
                break;
            out.blocks.push_back(std::move(b));
        }
        // An entry whose blocks no longer read whole is left out: its record then reads
        // by position, as before there were identities.
        if (out.blocks.size() == size_t(e.current.has_value()) + size_t(e.pending.has_value()))
            entries.push_back(std::move(out));
    }
    if (entry) {
        EntryOut out{key, {}};
        out.blocks.push_back({kCurrent, entry->stamp, 0, idBytes(*entry->ids)});
        if (entry->pending)
            out.blocks.push_back(
                {kPending, entry->pending->stamp, entry->pending->line, idBytes(*entry->pending->ids)});
        entries.push_back(std::move(out));
    }
    QString error;
    if (platform::writeBytesAtomic(sidecar, sidecarBytes(entries), &error) != platform::FileStatus::Ok)
        return Problem(error);
    return {};
}

std::optional<EntryRead> readEntry(const QString& sidecar, const QString& key)
{
    const Sidecar side(sidecar);
    const DirEntry* e = side.find(key);
    if (!e)
        return std::nullopt;
    EntryRead out;
    out.stamp = e->current->stamp;
    if (!side.ids(*e->current, out.ids))
        return std::nullopt;
    if (e->pending) {
        out.pending.emplace();
        out.pending->stamp = e->pending->stamp;
        out.pending->line = e->pending->line;
        if (!side.ids(*e->pending, out.pending->ids))
            return std::nullopt;
    }
    return out;
}

Problem storeInPlace(const QString& gradePath, const QString& dataPath, quint64 onDisk, bool byPosition,
                     const QString& record, int position)
{
    const QString sidecar = sidecarPath(gradePath);
    const QString key = progress::keyOf(dataPath);
    if (byPosition) {
        if (Problem p = forget(sidecar, key); !p.ok())
            return p;
    } else if (const std::optional<EntryRead> entry = readEntry(sidecar, key);
               entry && entry->pending && entry->pending->line == onDisk) {
        // The line on disk is aligned to the pending identities (a store cut short): they
        // become the entry's own before the line changes.
        const Entry settled{entry->pending->stamp, &entry->pending->ids, std::nullopt};
        if (Problem p = writeEntry(sidecar, key, &settled); !p.ok())
            return p;
    }
    return progress::store(gradePath, dataPath, record, position);
}

Tracker::Loaded Tracker::load(const QString& gradePath, const QString& dataPath, int questionCount)
{
    *this = Tracker();
    gradePath_ = gradePath;
    key_ = progress::keyOf(dataPath);
    Loaded out;
    Result<progress::Stored> stored = progress::load(gradePath, dataPath, questionCount);
    if (stored.value.found)
        out.line = lineHash(stored.value.record, stored.value.tail);
    out.record = std::move(stored.value.record);
    out.position = stored.value.position;
    const auto byPosition = [&] { out.fit = progress::fitToCount(out.record, questionCount); };

    const QString sidecar = sidecarPath(gradePath);
    const Sidecar side(sidecar);
    if (side.kind() == Sidecar::Kind::Later) {
        byPosition();
        return out;
    }
    // The identities the record on disk is aligned to: the pending ones when the grade file
    // holds the very line written after them, otherwise the entry's own.
    const DirEntry* entry = stored.value.found ? side.find(key_) : nullptr;
    std::optional<Block> aligned;
    const bool unfinished = entry && entry->pending;
    if (entry) {
        aligned = unfinished && entry->pending->line == lineHash(out.record, stored.value.tail) ? entry->pending
                                                                                                : entry->current;
        // Made for another record (a grade file copied over this one, or edited).
        if (3 * qsizetype(aligned->count) != out.record.size())
            aligned.reset();
    }
    const bool unchanged = aligned && aligned->stamp.valid() && aligned->count == quint32(questionCount)
        && aligned->stamp == stampNow(dataPath);
    if (unchanged && !unfinished) {
        state_ = State::Clean;
        return out;
    }

    Ids old;
    const bool haveOld = aligned && side.ids(*aligned, old);
    if (unchanged && haveOld) {
        newIds_ = old;
        newStamp_ = aligned->stamp;
    } else {
        Result<FileIds> now = compute(dataPath);
        if (!now.ok() || now.value.ids.size() != size_t(questionCount)) {
            // The file changed since it was counted, or no longer reads: by position.
            byPosition();
            return out;
        }
        newIds_ = std::move(now.value.ids);
        newStamp_ = now.value.stamp;
    }
    if (!haveOld) {
        byPosition();
        state_ = State::Record;
        return out;
    }
    if (old == newIds_) {
        state_ = State::Clean;
        // Renewed when that spares a later drill the reading, or ends a store cut short.
        const bool renew = unfinished || (newStamp_.valid() && newStamp_ != aligned->stamp);
        const Entry settled{newStamp_, &newIds_, std::nullopt};
        if (renew && !writeEntry(sidecar, key_, &settled).ok()) {
            state_ = State::Pending;
            movedOn_ = true;
        }
        return out;
    }
    Realigned moved = realign(old, out.record, progress::positionIn(stored.value.tail, qsizetype(old.size())), newIds_);
    out.record = std::move(moved.record);
    out.position = moved.position;
    out.dropped = moved.dropped;
    oldIds_ = std::move(old);
    oldStamp_ = aligned->stamp;
    state_ = State::Pending;
    return out;
}

Problem Tracker::store(const QString& gradePath, const QString& dataPath, const QString& record, int position)
{
    const auto grade = [&] { return progress::store(gradePath, dataPath, record, position); };
    const QString sidecar = sidecarPath(gradePath);
    const QString key = progress::keyOf(dataPath);
    // A record loaded from elsewhere is stored by position.
    const State state = gradePath == gradePath_ && key == key_ ? state_ : State::Off;
    switch (state) {
    case State::Clean:
        return grade();
    case State::Off:
        if (Problem p = forget(sidecar, key); !p.ok())
            return p;
        return grade();
    case State::Record: {
        if (Problem p = forget(sidecar, key); !p.ok())
            return p;
        if (Problem p = grade(); !p.ok())
            return p;
        // Without the entry the record still reads by position, as it was made.
        const Entry entry{newStamp_, &newIds_, std::nullopt};
        if (writeEntry(sidecar, key_, &entry).ok()) {
            state_ = State::Clean;
            newIds_ = Ids();
        }
        return {};
    }
    case State::Pending: {
        const Ids& onDisk = movedOn_ ? newIds_ : oldIds_;
        const Stamp onDiskStamp = movedOn_ ? newStamp_ : oldStamp_;
        const Entry moving{onDiskStamp, &onDisk,
                           Entry::Pending{newStamp_, &newIds_, lineHash(record, progress::lineEnd(position))}};
        if (Problem p = writeEntry(sidecar, key_, &moving); !p.ok())
            return p;
        if (Problem p = grade(); !p.ok())
            return p;
        movedOn_ = true;
        oldIds_ = Ids();
        const Entry done{newStamp_, &newIds_, std::nullopt};
        if (writeEntry(sidecar, key_, &done).ok()) {
            state_ = State::Clean;
            newIds_ = Ids();
        }
        return {};
    }
    }
    return {};
}

} // namespace tq::questionids
