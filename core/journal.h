#pragma once
#include "core/problem.h"
#include "platform/appendfile.h"
#include <QString>
#include <QStringView>

// The answers of a drill that are not in the grade file yet, so that no end of the program
// (a kill, a power loss) loses more than the answers of the last few seconds
// (platform::kFlushMs). Beside the grade file: "たろう.obe" keeps them in "たろう.obe.jnl".
// A journal names the record line it starts from (questionids::lineHash of the line the
// grade file holds); each answer is the question's whole triple and the position after it,
// so replaying twice changes nothing. A store of the record leaves that line behind: a
// journal whose line the grade file no longer holds is outdated and goes unreplayed.
namespace tq::journal {

QString pathOf(const QString& gradePath);

class Writer {
public:
    // The answers after this belong to the record of `dataPath`, whose line in the grade
    // file is `line` now (questionids::kNoLine: none yet), its questions numbered as in a
    // file of `count` questions. The journal is made when there is none. False when it
    // cannot be written.
    bool begin(const QString& gradePath, const QString& dataPath, quint64 line, int count);
    bool isOpen() const { return file_.isOpen(); }
    const QString& gradePath() const { return grade_; }
    // Question q's triple as it is now, and the position after the answer.
    bool answer(int q, QStringView triple, int position);
    // Every question untouched again.
    bool restart(int position);
    void flush() { file_.flush(); }
    void close();

private:
    bool frame(quint32 kind, const QByteArray& payload);
    platform::AppendFile file_;
    QString grade_;
};

// Applies the grade file's journal to the records whose lines it started from, stores them,
// then removes it. A damaged journal, one of a later version, or one that starts from no
// line the grade file holds is removed unreplayed. When a record cannot be stored the
// journal stays and the problem says why.
Problem replay(const QString& gradePath);
// The journal's answers to the record of `dataPath` that start from the line `onDisk`,
// applied to that record as loaded (when the journal cannot be replayed into the grade
// file now). True when they changed it.
bool applyTo(const QString& gradePath, const QString& dataPath, quint64 onDisk, QString& record, int& position);
// The journal's answers are stored (or belong nowhere): it goes.
void discard(const QString& gradePath);

} // namespace tq::journal
