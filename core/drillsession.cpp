#include "core/drillsession.h"
#include "platform/rnd.h"
#include <algorithm>
#include <cmath>

namespace tq {

namespace {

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
    heights_ = datafile::withDefaults(summary.value.heights);
    return {};
}

progress::Fit DrillSession::loadProgress(const QString& gradePath)
{
    questionids::Tracker::Loaded loaded = ids_.load(gradePath, dataPath_, count_);
    record_ = std::move(loaded.record);
    position_ = loaded.position;
    dropped_ = loaded.dropped;
    const progress::Fit fit = loaded.fit;
    achieved_ = progress::achievedAmong(record_, count_);
    lessonAsked_ = 0;
    report_ = record_;
    unreported_.clear();
    return fit;
}

void DrillSession::restart()
{
    record_ = progress::fresh(count_);
    achieved_ = 0;
    report_ = record_;
    unreported_.clear();
}

Problem DrillSession::store(const QString& gradePath) { return ids_.store(gradePath, dataPath_, record_, position_); }

void DrillSession::limitLesson(int questionsPerLesson)
{
    if (questionsPerLesson != progress::kNoLessonLimit && lessonAsked_ >= questionsPerLesson)
        lessonAsked_ = questionsPerLesson - 1;
}

void DrillSession::keepPositionInRange()
{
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
        if (questionsPerLesson == progress::kNoLessonLimit)
            questionsPerLesson = 10;
        [[fallthrough]];
    case progress::Mode::InOrder:
        // Bounded: with every question achieved the drill hands over before asking.
        for (int steps = 0; steps < n && progress::achieved(record_, position_); ++steps)
            advance();
        return true;
    case progress::Mode::WrongOnly:
    case progress::Mode::WrongThrice:
    case progress::Mode::WrongTwice:
        for (int tests = 0; tests <= n; ++tests) {
            if (progress::qualifies(mode, record_, position_))
                return true;
            advance();
        }
        mode = progress::Mode::InOrder;
        return false;
    }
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
    answer_ = shown.value.answer;
    return out;
}

DrillSession::Outcome DrillSession::answerRight(int questionsPerLesson, progress::Mode mode)
{
    const int q = position_;
    if (progress::answerRight(record_, q, retry_).becameAchieved)
        ++achieved_;
    retry_ = false;
    touched(q);
    if (++position_ > count_)
        position_ = 1;

    Outcome outcome;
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
}

void DrillSession::publishToReport()
{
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
    static DrillSession drill;
    return drill;
}

} // namespace tq
