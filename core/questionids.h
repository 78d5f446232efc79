#pragma once
#include "core/problem.h"
#include "core/progress.h"
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

// Progress that follows its question when a data file changes. A question is known by a
// hash of its decoded text, so a file saved again in another encoding keeps its questions.
// Beside each grade file a sidecar keeps, for every data file with a record there, the
// identities that record is aligned to and the version of the data file they were read
// from. A drill of a changed file realigns the record by identity: a question keeps its
// triple wherever it moved, new ones start untouched, removed ones drop out. The grade file
// keeps its format; a record without identities (from an older version) reads by position.
namespace tq::questionids {

struct Id {
    quint32 question = 0;
    quint32 answer = 0;
    bool operator==(const Id&) const = default;
};
using Ids = std::vector<Id>;

// The identity of a record line "question*answer".
Id idOf(QStringView record);

// The version of a data file identities were read from: its size and time of last change.
// The time tells two versions apart only once the file is older than the file system's
// clock tick (see recordindex::Index::settled); identities read from a younger file get a
// stamp that no file matches, and are read again next time.
struct Stamp {
    qint64 size = -1; // -1: matches no file
    qint64 mtimeNs = 0;
    bool valid() const { return size >= 0; }
    bool operator==(const Stamp&) const = default;
};
// The stamp of the file on disk now (one that matches nothing when it cannot be opened).
Stamp stampNow(const QString& dataPath);

struct FileIds {
    Ids ids; // of questions 1 … n, as count and fetch number them
    Stamp stamp;
};
// One read of the file from start to end.
Result<FileIds> compute(const QString& dataPath);

// A record aligned to `from` brought to `to`. Questions are paired first when both texts
// are the same, then among those left by the question's text, then by the answer's; equal
// keys pair in order, the first with the first. The position follows its question, or goes
// to the next question after it that is still there, else to 1.
struct Realigned {
    QString record;
    int position = 1;
    int dropped = 0; // questions with progress (a triple other than "000") that are gone
};
Realigned realign(const Ids& from, QStringView record, int position, const Ids& to);

// ---- the sidecar ----

// Beside the grade file: "たろう.obe" keeps its identities in "たろう.obe.qid".
QString sidecarPath(const QString& gradePath);

// What identifies the record line as written to the grade file (record + "*" + position),
// so that a reader can tell whether a write of the grade file took place.
quint64 lineHash(QStringView record, QStringView tail);
// What stands for "no record line" where a line's hash is kept.
inline constexpr quint64 kNoLine = 0;

// Stores a record whose triples were changed in place over the line `onDisk` (its hash)
// that the grade file holds: the identities that line was aligned to stay the record's.
// `byPosition`: the record was fitted to its file by position (or is new), so it reads by
// position from now on.
Problem storeInPlace(const QString& gradePath, const QString& dataPath, quint64 onDisk, bool byPosition,
                     const QString& record, int position);

// One data file's entry, keyed as its record in the grade file ("[name.tqd]").
struct Entry {
    Stamp stamp;
    const Ids* ids = nullptr;
    // Written just before a grade file whose record moves to other identities: those
    // identities, and the record line that will be written. A reader that finds that very
    // line in the grade file uses them; any other line is still aligned to `ids`.
    struct Pending {
        Stamp stamp;
        const Ids* ids = nullptr;
        quint64 line = 0;
    };
    std::optional<Pending> pending;
};
// Replaces the entry of `key` (nullptr: removes it), keeping the others; atomically.
Problem writeEntry(const QString& sidecar, const QString& key, const Entry* entry);

// An entry as read back, identities included.
struct EntryRead {
    Stamp stamp;
    Ids ids;
    struct Pending {
        Stamp stamp;
        Ids ids;
        quint64 line = 0;
    };
    std::optional<Pending> pending;
};
std::optional<EntryRead> readEntry(const QString& sidecar, const QString& key);

// ---- a drill's record ----

// Loads a data file's record aligned to the file as it is now, and stores it so that the
// grade file is never read against identities its record was not aligned to: a write that
// changes the identities goes (a) sidecar with the old identities and the new ones pending,
// (b) grade file, (c) sidecar with the new ones only.
class Tracker {
public:
    struct Loaded {
        QString record;
        int position = 1;
        progress::Fit fit = progress::Fit::Fits;
        int dropped = 0;
        // The record line the grade file holds for the data file (lineHash), kNoLine
        // without one: what a journal of the drill's answers starts from.
        quint64 line = kNoLine;
    };
    // A grade file that cannot be read gives a fresh record (storing then tells why).
    Loaded load(const QString& gradePath, const QString& dataPath, int questionCount);
    Problem store(const QString& gradePath, const QString& dataPath, const QString& record, int position);
    // The loaded record was moved to the file's new identities and is not stored yet: the
    // grade file still holds it numbered as the file was.
    bool realigned() const { return state_ == State::Pending && !movedOn_; }

private:
    enum class State {
        Off, // no identities: the record is read and written by position alone
        Clean, // the sidecar's entry is the record's: stores write the grade file only
        Record, // no entry yet: written after the grade file
        Pending, // the identities change with the next store
    };
    State state_ = State::Off;
    QString gradePath_;
    QString key_;
    Ids oldIds_; // what the record on disk is aligned to (Pending)
    Stamp oldStamp_;
    bool movedOn_ = false; // the record on disk is aligned to the new identities already
    Ids newIds_;
    Stamp newStamp_;
};

} // namespace tq::questionids
