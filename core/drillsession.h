#pragma once
#include "core/datafile.h"
#include "core/journal.h"
#include "core/problem.h"
#include "core/progress.h"
#include "core/questionids.h"
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

// One drill of one data file: which question comes next, its three candidates, what an
// answer does to the progress record, lessons, and storing the record. The drill screen
// shows what the session holds and forwards its events; nothing here knows a widget.
namespace tq {

class DrillSession {
public:
    // ---- the data file (the selection screen prepares it) ----

    // Counts the file and checks that it can be drilled; the heights take their defaults.
    // Nothing else of the session changes when the file is refused.
    Problem prepare(const QString& dataPath);
    const QString& dataPath() const { return dataPath_; }
    int questionCount() const { return count_; }
    const QString& description() const { return description_; }
    // With the defaults in place of unset heights.
    const datafile::Heights& heights() const { return heights_; }

    // ---- progress ----

    // The stored record and position of this file in the grade file, fitted to the file:
    // when the file changed since the record was stored, each question's progress is
    // found by the question's identity. A grade file that cannot be read gives a fresh
    // record (storing then tells why).
    // Answers not stored before come first: a record this session could not store is
    // taken instead of the file's (and every record kept so is tried again), and the
    // grade file's journal, the answers of a run that ended without storing, is replayed
    // into the grade file. From here on each answer goes to the journal.
    progress::Fit loadProgress(const QString& gradePath);
    // How many questions with progress the file no longer holds (their progress is gone).
    int droppedProgress() const { return dropped_; }
    // Every question untouched again.
    void restart();
    const QString& record() const { return record_; }
    // The record as the grade report shows it: brought up to date after each answer but the
    // right answer that ends a lesson (the report then still shows the lesson before it).
    const QString& reportRecord() const { return report_; }
    int achievedCount() const { return achieved_; }
    bool allAchieved() const { return achieved_ == count_; }
    // The record and position, and the identities they are aligned to. A store that
    // fails keeps the answers: the next store, or the next drill of this file, tries again.
    Problem store(const QString& gradePath);
    // Answers (of this drill, or of one left before) that no store has written yet.
    bool hasUnsaved() const { return unsaved_ || !kept_.empty(); }
    // Whether every answer not stored is in a journal that a later run replays.
    bool unsavedJournaled() const;
    // The program ends without its windows (the display went away): whatever the drill
    // has not stored is stored now, and the journal goes to disk. Writes files only.
    void storeUnsaved();

    // ---- asking ----

    int position() const { return position_; }
    void setPosition(int q) { position_ = q; }
    // Into 1 … questionCount.
    void keepPositionInRange();
    int lessonAsked() const { return lessonAsked_; }
    void startLesson() { lessonAsked_ = 0; }
    // A limit lowered to or below what the lesson has asked ends it with its next counted
    // question.
    void limitLesson(int questionsPerLesson);

    // Moves the position to the next question the mode asks. False when the mode asks only
    // wrongly answered questions and none is left: the mode is then switched to in-order.
    // Thorough drills have a lesson limit: "no limit" becomes ten questions.
    bool selectNext(progress::Mode& mode, int& questionsPerLesson);

    // The question at the position and its three candidates: the right answer and the
    // answers of two other questions, each in a random row (through platform::rnd).
    struct Question {
        QString text;
        std::array<QString, 3> candidates;
    };
    Result<Question> deal();
    const QString& rightAnswer() const { return answer_; }

    // ---- answering ----

    // The answer the user chose; it is judged against the right answer of the question shown.
    void choose(const QString& answer) { chosen_ = answer; }
    bool chosenIsRight() const { return chosen_ == answer_; }
    // A right answer counts towards the lesson before its sound plays.
    void countAsked() { ++lessonAsked_; }
    struct Outcome {
        bool lessonEnds = false;
        bool allAchieved = false;
    };
    // The chosen answer was right: the run goes on and the position moves to the next question.
    Outcome answerRight(int questionsPerLesson, progress::Mode mode);
    // The chosen answer was wrong: the run breaks and the question stays.
    void answerWrong();
    // Whether the last answer to the question shown was wrong (its retry does not count).
    bool retrying() const { return retry_; }
    void markRetry() { retry_ = true; }
    void clearRetry() { retry_ = false; }

    // The report's copy follows the record: triple by triple, since copying the whole
    // record after every answer would move six megabytes at a million questions.
    void publishToReport();

private:
    struct Kept {
        QString gradePath;
        QString dataPath;
        QString record;
        int position = 1;
        questionids::Tracker ids;
        quint64 base = questionids::kNoLine;
        bool journalLost = false;
    };
    void keepCurrent();
    void retryKept();
    bool journalNeeded(const QString& gradePath) const;
    bool keptIn(const QString& gradePath) const;
    void journalAnswer(int q);
    bool journalReady();

    void touched(int q)
    {
        if (q >= 1 && 3 * qsizetype(q) <= record_.size())
            unreported_.push_back(q);
    }

    QString dataPath_;
    QString description_;
    int count_ = 0;
    datafile::Heights heights_;

    QString record_;
    questionids::Tracker ids_;
    QString gradePath_; // where the record was loaded from
    QString recordPath_; // the data file the record is of
    quint64 base_ = questionids::kNoLine; // the record line the grade file holds
    bool unsaved_ = false; // answers since the last store that succeeded
    journal::Writer journal_;
    bool journalLost_ = false; // an answer since the last store is in no journal
    std::vector<Kept> kept_; // records of drills left before, not stored yet
    QStringList unreplayed_; // grade files whose journal could not be replayed yet
    int dropped_ = 0;
    QString report_;
    std::vector<int> unreported_;
    int achieved_ = 0;
    int position_ = 1;
    int lessonAsked_ = 0;
    bool retry_ = false;
    QString answer_;
    QString chosen_;
};

// The drill that the selection screen prepares and the drill screen runs.
DrillSession& currentDrill();

} // namespace tq
