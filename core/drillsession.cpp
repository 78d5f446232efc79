/*
 * Runs one drill over the data file that prepare accepted. loadProgress sets up the progress
 * record, three characters per question, so question q is record_[3q-3] to record_[3q-1].
 * selectNext and deal then pick and show a question, answerRight and answerWrong update the record
 * and write each answer to the grade file's journal, and store writes the record to the grade
 * file. A record that could not be stored when another drill loaded moves into kept_ and is
 * retried on every load and store, and a grade file's journal is discarded only when no unsaved
 * record, kept record or pending replay still needs it.
 */
#include "core/drillsession.h"
#include "platform/rnd.h"
#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// With platform::rnd() in [0, 1), this gives a number from 1 to count: 0.5 with count 3 gives
// floor(2.5) = 2.
int randomPosition(int count) { return static_cast<int>(std::floor(platform::rnd() * count + 1)); }

} // namespace

Problem DrillSession::prepare(const QString& dataPath)
{
    const Result<datafile::Summary> summary = datafile::count(dataPath);
    if (!summary.ok())
        return summary.problem;
    if (!datafile::canDrill(summary.value.count))
        return Problem(datafile::tooFewQuestions());
    dataPath_ = dataPath;
    description_ = summary.value.description;
    count_ = summary.value.count;
    // Heights the file left unset take their defaults here, so heights() never reports 0 for the
    // question or answer height.
    heights_ = datafile::withDefaults(summary.value.heights);
    return {};
}

progress::Fit DrillSession::loadProgress(const QString& gradePath)
{
    // The drill being left is kept first, before its record and tracker are overwritten, and every
    // kept record, this one included, is tried again at once.
    keepCurrent();
    retryKept();
    gradePath_ = gradePath;
    recordPath_ = dataPath_;
    progress::Fit fit = progress::Fit::Fits;
    const QString key = progress::keyOf(dataPath_);
    // A kept record matches by grade path and by progress::keyOf of the data path, not by the data
    // path itself.
    const auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) {
        return k.gradePath == gradePath && progress::keyOf(k.dataPath) == key;
    });
    if (kept != kept_.end()) {
        // Newer than the grade file's: the answers of this run that could not be stored.
        record_ = std::move(kept->record);
        position_ = kept->position;
        ids_ = std::move(kept->ids);
        base_ = kept->base;
        journalLost_ = kept->journalLost;
        // A record taken back from kept_ counts as unsaved until a store succeeds.
        unsaved_ = true;
        dropped_ = 0;
        kept_.erase(kept);
        fit = progress::fitToCount(record_, count_);
    } else {
        // A journal is replayed onto the records it was started from, before any of them
        // is realigned to a changed data file. With records of this grade file still kept
        // (it cannot be written now) the journal holds their answers: it waits. One that
        // cannot be replayed now stays, and its answers to this record join the drill.
        bool replayed = true;
        if (!keptIn(gradePath))
            replayed = journal::replay(gradePath).ok();
        // unreplayed_ lists each grade file once, and a later replay that succeeds takes it off.
        if (replayed)
            unreplayed_.removeAll(gradePath);
        else if (!unreplayed_.contains(gradePath))
            unreplayed_.append(gradePath);
        questionids::Tracker::Loaded loaded = ids_.load(gradePath, dataPath_, count_);
        record_ = std::move(loaded.record);
        position_ = loaded.position;
        dropped_ = loaded.dropped;
        fit = loaded.fit;
        base_ = loaded.line;
        // Only when the replay failed and no realignment happened are the journal's answers laid
        // onto the loaded record in memory, and unsaved_ then takes applyTo's result.
        if (!replayed && !ids_.realigned())
            unsaved_ = journal::applyTo(gradePath, dataPath_, base_, record_, position_);
        if (ids_.realigned()) {
            // The journal numbers questions as the drill does: the grade file first holds
            // the record realigned. If it cannot, the journal starts from a line the grade
            // file does not hold, and the answers live in this run only.
            const Problem p = ids_.store(gradePath, dataPath_, record_, position_);
            // base_ is the hash of the record line just stored, or meant to be stored, so a later
            // journal starts from it.
            base_ = questionids::lineHash(record_, progress::lineEnd(position_));
            unsaved_ = !p.ok();
            journalLost_ = !p.ok();
        }
    }
    // The achieved count and the report are rebuilt from the loaded record, and the lesson counter
    // starts again at 0.
    achieved_ = progress::achievedAmong(record_, count_);
    lessonAsked_ = 0;
    report_ = record_;
    unreported_.clear();
    return fit;
}

void DrillSession::restart()
{
    record_ = progress::fresh(count_);
    unsaved_ = true;
    // A journal that cannot record the restart marks answers as not journaled, while the fresh
    // record still counts as unsaved.
    if (!journalReady() || !journal_.restart(position_))
        journalLost_ = true;
    achieved_ = 0;
    report_ = record_;
    unreported_.clear();
}

Problem DrillSession::store(const QString& gradePath)
{
    // The store uses recordPath_, the data file the record belongs to, and not dataPath_.
    const Problem p = ids_.store(gradePath, recordPath_, record_, position_);
    if (p.ok()) {
        unsaved_ = false;
        journalLost_ = false;
        // The journal's answers are in the grade file: later ones start from the new line.
        journal_.close();
        // The old grade path is taken before gradePath_ changes, so the journal considered for
        // discarding is the one the answers went to; with unsaved_ now false, only kept records
        // and pending replays still need it.
        const QString journaled = gradePath_;
        gradePath_ = gradePath;
        base_ = questionids::lineHash(record_, progress::lineEnd(position_));
        if (!journalNeeded(journaled))
            journal::discard(journaled);
    }
    // Kept records are retried whether or not this store succeeded.
    retryKept();
    return p;
}

void DrillSession::storeUnsaved()
{
    if (unsaved_ && !gradePath_.isEmpty())
        store(gradePath_);
    else
        retryKept();
    // The journal is flushed on both paths, including after a failed store.
    journal_.flush();
}

// The drill's record, not stored, is kept when another drill loads.
void DrillSession::keepCurrent()
{
    journal_.close();
    // Only an unsaved record with a grade path is kept; the record and tracker are moved out, and
    // the tracker is reset so the next load starts from an empty one.
    if (unsaved_ && !gradePath_.isEmpty())
        kept_.push_back({gradePath_, recordPath_, std::move(record_), position_, std::move(ids_), base_, journalLost_});
    unsaved_ = false;
    journalLost_ = false;
    ids_ = questionids::Tracker();
}

void DrillSession::retryKept()
{
    std::vector<QString> stored;
    // Grade paths whose record was stored are collected first and their journals discarded after
    // the loop, so journalNeeded sees every entry still kept, and a grade file kept twice keeps
    // its journal.
    for (auto k = kept_.begin(); k != kept_.end();) {
        if (k->ids.store(k->gradePath, k->dataPath, k->record, k->position).ok()) {
            stored.push_back(k->gradePath);
            k = kept_.erase(k);
        } else {
            ++k;
        }
    }
    for (const QString& grade : stored)
        if (!journalNeeded(grade))
            journal::discard(grade);
}

bool DrillSession::unsavedJournaled() const
{
    // True only if neither the current drill nor any kept record lost an answer from the journal.
    return !journalLost_ && std::none_of(kept_.begin(), kept_.end(), [](const Kept& k) { return k.journalLost; });
}

// Whether answers not stored yet rely on the journal of the grade file.
bool DrillSession::journalNeeded(const QString& gradePath) const
{
    return (unsaved_ && gradePath_ == gradePath) || unreplayed_.contains(gradePath) || keptIn(gradePath);
}

bool DrillSession::keptIn(const QString& gradePath) const
{
    return std::any_of(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.gradePath == gradePath; });
}

bool DrillSession::journalReady()
{
    if (gradePath_.isEmpty())
        return false;
    // The journal is opened lazily, on the first answer or restart after it was closed, from the
    // grade path, data path, base line and count at that moment.
    return journal_.isOpen() || journal_.begin(gradePath_, recordPath_, base_, count_);
}

void DrillSession::journalAnswer(int q)
{
    // A question number outside the record is ignored; otherwise the drill becomes unsaved even
    // when the journal write fails, which only sets journalLost_.
    if (q < 1 || 3 * qsizetype(q) > record_.size())
        return;
    unsaved_ = true;
    if (!journalReady() || !journal_.answer(q, progress::triple(record_, q), position_))
        journalLost_ = true;
}

void DrillSession::limitLesson(int questionsPerLesson)
{
    // Example: with seven asked and the limit lowered to 5, the count becomes 4, so the next
    // counted answer makes 5 and answerRight ends the lesson.
    if (questionsPerLesson != progress::kNoLessonLimit && lessonAsked_ >= questionsPerLesson)
        lessonAsked_ = questionsPerLesson - 1;
}

void DrillSession::keepPositionInRange()
{
    // Any position outside 1 to count goes back to 1, not to the nearest end.
    if (position_ < 1 || position_ > count_)
        position_ = 1;
}

bool DrillSession::selectNext(progress::Mode& mode, int& questionsPerLesson)
{
    const int n = count_;
    auto advance = [&] {
        if (++position_ > n)
            position_ = 1;
    };
    switch (mode) {
    case progress::Mode::Thorough:
        // Thorough then asks like InOrder, skipping achieved questions.
        if (questionsPerLesson == progress::kNoLessonLimit)
            questionsPerLesson = 10;
        [[fallthrough]];
    case progress::Mode::InOrder:
        // Bounded: with every question achieved the drill hands over before asking.
        for (int steps = 0; steps < n && progress::achieved(record_, position_); ++steps)
            advance();
        // With every question achieved, n steps bring the position back where it started, and the
        // call still returns true.
        return true;
    case progress::Mode::WrongOnly:
    case progress::Mode::WrongThrice:
    case progress::Mode::WrongTwice:
        // The n + 1 tests cover every position, the start twice; when none qualifies, the position
        // ends one past where it started.
        for (int tests = 0; tests <= n; ++tests) {
            if (progress::qualifies(mode, record_, position_))
                return true;
            advance();
        }
        mode = progress::Mode::InOrder;
        return false;
    }
    // A mode outside the listed ones leaves the position as it is.
    return true;
}

Result<DrillSession::Question> DrillSession::deal()
{
    Result<Question> out;
    keepPositionInRange();
    const Result<datafile::Record> shown = datafile::fetch(dataPath_, position_);
    if (!shown.ok()) {
        out.problem = shown.problem;
        return out;
    }
    out.value.text = shown.value.question;

    platform::randomize();
    // Row a holds the right answer and rows b and c the other two. A repeated b moves to a + 1,
    // and 4, which only a = 3 gives, wraps to 2; c is the row left over, since 1 + 2 + 3 = 6.
    // Example: a = 2 and b = 2 give b = 3 and c = 1.
    const int a = randomPosition(3);
    int b = randomPosition(3);
    if (b == a)
        b = a + 1;
    if (b > 3)
        b = 2;
    const int c = 6 - a - b;
    out.value.candidates[size_t(a - 1)] = shown.value.answer;

    // Two other questions, different from each other.
    platform::randomize();
    int x = 0, y = 0;
    // The pair is redrawn until the two differ from each other and from the question shown;
    // prepare's minimum of four questions makes such a pair exist.
    while (x == y || x == position_ || y == position_) {
        x = randomPosition(count_);
        y = randomPosition(count_);
    }
    for (const auto& [question, row] : {std::pair{x, b}, std::pair{y, c}}) {
        const Result<datafile::Record> other = datafile::fetch(dataPath_, question);
        if (!other.ok()) {
            out.problem = other.problem;
            return out;
        }
        out.value.candidates[size_t(row - 1)] = other.value.answer;
    }
    // The right answer is recorded only when all three fetches succeed, so after a failure
    // rightAnswer still holds the previous question's.
    answer_ = shown.value.answer;
    return out;
}

DrillSession::Outcome DrillSession::answerRight(int questionsPerLesson, progress::Mode mode)
{
    const int q = position_;
    // The retry flag goes into the progress update and is then cleared for the next question.
    if (progress::answerRight(record_, q, retry_).becameAchieved)
        ++achieved_;
    retry_ = false;
    touched(q);
    if (++position_ > count_)
        position_ = 1;
    // The answer is journaled after the position has moved, so the journal receives the new
    // position.
    journalAnswer(q);

    Outcome outcome;
    // A lesson end takes precedence over all-achieved, and all-achieved is not reported in modes
    // that ask only wrongly answered questions.
    if (lessonAsked_ == questionsPerLesson && questionsPerLesson != progress::kNoLessonLimit) {
        lessonAsked_ = 0;
        outcome.lessonEnds = true;
    } else if (allAchieved() && !progress::asksOnlyWrong(mode)) {
        outcome.allAchieved = true;
    }
    return outcome;
}

void DrillSession::answerWrong()
{
    const int q = position_;
    if (progress::answerWrong(record_, q).lostAchievement)
        --achieved_;
    touched(q);
    journalAnswer(q);
}

void DrillSession::publishToReport()
{
    // A full copy is made when the sizes differ or report_ still shares record_'s data, since
    // writing through data() would detach and copy it anyway; otherwise each touched question's
    // three characters are copied, so question 2 copies characters 3 to 5.
    if (report_.size() != record_.size() || report_.constData() == record_.constData()) {
        report_ = record_;
    } else {
        QChar* to = report_.data();
        for (const int q : unreported_)
            std::copy_n(record_.constData() + 3 * q - 3, 3, to + 3 * q - 3);
    }
    unreported_.clear();
}

DrillSession& currentDrill()
{
    // Created on the first call and shared by every caller.
    static DrillSession drill;
    return drill;
}

} // namespace tq
