#pragma once
#include "core/problem.h"
#include <QString>
#include <QStringView>

// The progress record of one data file: three characters a question. The first two are
// the run pair, how many right answers in a row ("00", "10", "20"; "30" = achieved, right
// three times in a row), the third counts the wrong answers ("0" … "9"). Question q
// (from 1) holds characters 3q-2 … 3q. The grade file keeps one record per data file.
namespace tq::progress {

// The five question modes, as the settings file numbers them.
enum class Mode {
    InOrder = 0, // every question not yet achieved, in order
    Thorough = 1, // the same, always from the first question of a lesson
    WrongOnly = 2, // questions answered wrongly at least once
    WrongThrice = 3,
    WrongTwice = 4,
};
inline constexpr int kModeCount = 5;
// A stored number out of range is read as the first mode.
Mode modeFromSetting(int value);
inline int settingOf(Mode mode) { return static_cast<int>(mode); }
bool asksOnlyWrong(Mode mode);
// As the settings screen lists them, and as the drill's tool tip names them (two wordings
// of the same five modes, each as its screen has always shown it).
QString modeName(Mode mode);
QString modeToolTipName(Mode mode);

// Questions per lesson that mean "no limit": the lesson never ends by count.
inline constexpr int kNoLessonLimit = 77;

// A record of n untouched questions.
QString fresh(int n);
// The run pair and the wrong character of question q ("" / '\0' when q is not in the record).
QStringView runPair(const QString& record, int q);
QChar wrongChar(const QString& record, int q);
int wrongCount(const QString& record, int q);
bool isAchievedPair(QStringView pair);
bool achieved(const QString& record, int q);
// How many of questions 1 … n are achieved, in one pass.
int achievedAmong(const QString& record, int n);
// Whether question q is asked in a mode that asks only wrongly answered questions.
bool qualifies(Mode mode, const QString& record, int q);

// What one answer does to a question's triple.
struct Step {
    bool becameAchieved = false;
    bool lostAchievement = false;
};
// A right answer moves the run on; right after a wrong answer to the same question the run
// stays at "00" (the retry does not count).
Step answerRight(QString& record, int q, bool retry);
// A wrong answer breaks the run (an achieved question falls back to "20") and counts, up
// to 9.
Step answerWrong(QString& record, int q);

// Fitting a stored record to a data file of n questions. The editor only appends records
// or rewrites them in place, so a shorter record of whole triples still holds the progress
// of the first questions: it grows. Anything else starts afresh.
enum class Fit { Fits, Grown, Reset };
Fit fitToCount(QString& record, int n);

// The grade report's counts over the achieved questions, by their wrong character.
struct Counts {
    int achieved = 0;
    int excellent = 0; // never wrong
    int wrongOnce = 0;
    int wrongTwice = 0;
    int wrongThree = 0; // exactly three times
    int wrongMore = 0; // four times or more
};
Counts count(const QString& record);
// Question q's triple for display; a record cut short reads as untouched.
QString triple(const QString& record, int q);

// ---- the grade file ----
// Older readers know load and store as readprogress and writeprogress.

// The key line of a data file's record: its name as the folder lists it, in brackets. Keys
// and records come in pairs, so the line after a key is read as a record and never as a
// key; a name that cannot be a key (datafile::keyableName) is never looked up or written.
QString keyOf(const QString& dataPath);

// The end of a record line: "*" and the position to go on with.
QString lineEnd(int position);
// The position a record line's end holds, when it is one of questions 1 … questionCount;
// otherwise (no end, another number) the first question.
int positionIn(QStringView lineEnd, qsizetype questionCount);

struct Stored {
    QString record; // "000" per question when the grade file has none yet
    int position = 1; // the question to go on with, 1 … questionCount
    bool found = false;
    QString tail; // the rest of the record line from its "*" on, as read ("" without one)
};
// The record of `dataPath` in `gradePath`. When the grade file cannot be read, or the data
// file's name cannot be a key, the value is a fresh record and the problem says why.
Result<Stored> load(const QString& gradePath, const QString& dataPath, int questionCount);
// A new grade file for the user `name`, without records yet.
Problem create(const QString& gradePath, const QString& name);
// Writes the record line, record + "*" + position; a grade file is only ever created by
// the registration. A data file whose name cannot be a key is refused, nothing written.
Problem store(const QString& gradePath, const QString& dataPath, const QString& record, int position);

} // namespace tq::progress
