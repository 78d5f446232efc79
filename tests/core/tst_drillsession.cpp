/*
 * Drives one DrillSession through real data and grade files written into a fresh Sandbox folder,
 * with no screen involved. A record is a string of three-character triples, one per question.
 * startSession writes a data file holding one question per triple, and a grade file storing that
 * record and a position, then calls prepare and loadProgress in that order. Each test then calls
 * selectNext, deal, answerRight, answerWrong, limitLesson, publishToReport, restart or store in
 * the order the drill screen would. It checks record, reportRecord, position and the counts, and
 * some tests script the session's random draws through the sandbox.
 */
#include "core/datafile.h"
#include "core/drillsession.h"
#include "core/progress.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"
#include <QFile>
#include <QtTest>

using tq::DrillSession;
using tq::progress::Mode;
using tqtest::crlf;
using tqtest::kDataHeader;
using tqtest::numberedQuestions;
using tqtest::sjis;

// Registers both enums as metatypes so that addColumn and QFETCH can carry them in data rows.
Q_DECLARE_METATYPE(tq::progress::Mode)
Q_DECLARE_METATYPE(tq::progress::Fit)

// One drill of one data file without any screen: real files in a fresh program folder.
class TestDrillSession : public QObject {
    Q_OBJECT

private slots:
    // Each name_data slot fills a table of rows, and QtTest runs the matching slot once per row.
    void prepare_data();
    void prepare();
    void heightsAndDescription_data();
    void heightsAndDescription();
    void loadProgress_data();
    void loadProgress();
    void selectNext_data();
    void selectNext();
    void deal_data();
    void deal();
    void dealFailures_data();
    void dealFailures();
    void answers_data();
    void answers();
    void lessonEnd_data();
    void lessonEnd();
    void limitLesson_data();
    void limitLesson();
    void allAchieved_data();
    void allAchieved();
    void reportCopy();
    void restart();
    void storeAndLoadRoundTrip();
};

namespace {

// Both file names are Japanese, so every test also passes non-ASCII paths through the session.
const QString kData = QStringLiteral("テスト.tqd");
const QString kGrade = QStringLiteral("たろう.obe");

// Writes the header, the description "[テスト]", the heights line and n numbered questions as CRLF
// lines; these heights match the "designed" row of heightsAndDescription.
void writeData(const tqtest::Sandbox& box, int n, const QString& name = kData)
{
    box.write(name, crlf(QStringList{kDataHeader, "[テスト]", "[ 1116* 372] 0"} + numberedQuestions(n)));
}

// A grade file with the data file's record, or only the two header lines.
void writeGrade(const tqtest::Sandbox& box, const QString& record = {}, int position = 1)
{
    // With no record the grade file keeps only these two header lines, which loadProgress still
    // reads as a file without a record for kData.
    QStringList lines{"[たろうのＴＱおぼえ道場の成績]", "[これは【ＴＱおぼえ道場】の成績ファイルです。]"};
    if (!record.isEmpty())
        lines << u'[' + kData + u']' << record + QStringLiteral("* %1").arg(position);
    box.write(kGrade, crlf(lines));
}

// A session of the data file with `record` stored at `position`, as the drill screen starts one.
void startSession(DrillSession& drill, const tqtest::Sandbox& box, const QString& record, int position = 1)
{
    // The question count comes from the record length, so the record always fits: 15 characters
    // give 5 questions, and loadProgress must report Fits.
    writeData(box, int(record.size() / 3));
    writeGrade(box, record, position);
    const tq::Problem p = drill.prepare(box.path(kData));
    QVERIFY2(p.ok(), qPrintable(p.text()));
    QCOMPARE(drill.loadProgress(box.path(kGrade)), tq::progress::Fit::Fits);
}

// Question q's triple starts at 3q-3; for q = 2 this is mid(3, 3), the fourth to sixth characters.
QString tripleOf(const DrillSession& drill, int q) { return drill.record().mid(3 * q - 3, 3); }

} // namespace

void TestDrillSession::prepare_data()
{
    // A value of -1 writes no data file, so prepare meets a missing path.
    QTest::addColumn<int>("records"); // -1: no such file
    QTest::addColumn<bool>("accepted");
    QTest::newRow("four questions") << 4 << true;
    QTest::newRow("five questions") << 5 << true;
    // Three or fewer questions are refused with tooFewQuestions, while four is the smallest count
    // accepted.
    QTest::newRow("three questions") << 3 << false;
    QTest::newRow("no questions") << 0 << false;
    QTest::newRow("no such file") << -1 << false;
}

void TestDrillSession::prepare()
{
    QFETCH(int, records);
    QFETCH(bool, accepted);
    tqtest::Sandbox box;
    // A six-question file is prepared first so that a refused prepare can be checked to leave it
    // in place.
    writeData(box, 6, QStringLiteral("先.tqd"));
    if (records >= 0)
        writeData(box, records);
    DrillSession drill;
    QVERIFY(drill.prepare(box.path(QStringLiteral("先.tqd"))).ok());

    const tq::Problem problem = drill.prepare(box.path(kData));

    QCOMPARE(problem.ok(), accepted);
    if (accepted) {
        QCOMPARE(drill.dataPath(), box.path(kData));
        QCOMPARE(drill.questionCount(), records);
        return;
    }
    if (records >= 0)
        QCOMPARE(problem.text(), tq::datafile::tooFewQuestions());
    else
        QVERIFY(!problem.text().isEmpty() && problem.text() != tq::datafile::tooFewQuestions());
    // The file drilled before stays as it was.
    QCOMPARE(drill.dataPath(), box.path(QStringLiteral("先.tqd")));
    QCOMPARE(drill.questionCount(), 6);
}

void TestDrillSession::heightsAndDescription_data()
{
    QTest::addColumn<QStringList>("head"); // the lines after the header
    QTest::addColumn<QString>("description");
    QTest::addColumn<QList<int>>("heights"); // question, answer, fit

    QTest::newRow("designed") << QStringList{"[県庁]", "[ 1116* 372] 0"} << "県庁" << QList<int>{1116, 372, 0};
    QTest::newRow("own heights, fit to the picture")
        << QStringList{"[県庁]", "[ 2000* 500] 1"} << "県庁" << QList<int>{2000, 500, 1};
    QTest::newRow("no heights line") << QStringList{"[県庁]"} << "県庁" << QList<int>{1116, 372, 0};
    // Zero heights fall back to 1116 and 372, yet the fit flag 1 is still taken from the line.
    QTest::newRow("heights not set") << QStringList{"[県庁]", "[ 0* 0] 1"} << "県庁" << QList<int>{1116, 372, 1};
    // A lone number sets only the question height; the answer keeps its 372.
    QTest::newRow("answer height not set") << QStringList{"[県庁]", "[ 2000] 0"} << "県庁" << QList<int>{2000, 372, 0};
    // The row expects 100 to come back as 372 and 9000 as 7000.
    QTest::newRow("out of the bars' range")
        << QStringList{"[県庁]", "[ 100* 9000] 0"} << "県庁" << QList<int>{372, 7000, 0};
    // Without a description line the description is empty and the heights stay at their defaults,
    // but all four questions are still counted.
    QTest::newRow("no description line") << QStringList{} << "" << QList<int>{1116, 372, 0};
}

void TestDrillSession::heightsAndDescription()
{
    QFETCH(QStringList, head);
    QFETCH(QString, description);
    QFETCH(QList<int>, heights);
    tqtest::Sandbox box;
    box.write(kData, crlf(QStringList{kDataHeader} + head + numberedQuestions(4)));
    DrillSession drill;

    const tq::Problem p = drill.prepare(box.path(kData));

    QVERIFY2(p.ok(), qPrintable(p.text()));
    QCOMPARE(drill.questionCount(), 4);
    QCOMPARE(drill.description(), description);
    const tq::datafile::Heights h = drill.heights();
    QCOMPARE((QList<int>{h.question, h.answer, h.fit}), heights);
}

void TestDrillSession::loadProgress_data()
{
    QTest::addColumn<QString>("stored"); // "": the grade file holds no record; "-": there is no grade file
    QTest::addColumn<int>("position");
    QTest::addColumn<tq::progress::Fit>("fit");
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("achieved");
    QTest::addColumn<int>("positionAfter");

    using tq::progress::Fit;
    // An achieved question's triple starts with 3: here 300, 301 and 300 give 3, while 102 does
    // not.
    QTest::newRow("fits") << "300301102300" << 3 << Fit::Fits << "300301102300" << 3 << 3;
    // Two stored triples for four questions: the record grows with "000" twice to 12 characters
    // and keeps its 2 achieved.
    QTest::newRow("questions added") << "301300" << 2 << Fit::Grown << "301300000000" << 2 << 2;
    // Five triples for four questions cannot be matched, so the record is zeroed and the stored
    // position 5 goes back to 1.
    QTest::newRow("record of an older file") << "300300300300300" << 5 << Fit::Reset << "000000000000" << 0 << 1;
    QTest::newRow("no record yet") << "" << 1 << Fit::Fits << "000000000000" << 0 << 1;
    QTest::newRow("no grade file") << "-" << 1 << Fit::Fits << "000000000000" << 0 << 1;
}

void TestDrillSession::loadProgress()
{
    QFETCH(QString, stored);
    QFETCH(int, position);
    QFETCH(tq::progress::Fit, fit);
    QFETCH(QString, record);
    QFETCH(int, achieved);
    QFETCH(int, positionAfter);
    tqtest::Sandbox box;
    writeData(box, 4);
    if (stored != QLatin1String("-"))
        writeGrade(box, stored, position);
    DrillSession drill;
    QVERIFY(drill.prepare(box.path(kData)).ok());
    drill.countAsked(); // a lesson of an earlier file

    QCOMPARE(drill.loadProgress(box.path(kGrade)), fit);

    QCOMPARE(drill.record(), record);
    QCOMPARE(drill.reportRecord(), record);
    QCOMPARE(drill.achievedCount(), achieved);
    QCOMPARE(drill.position(), positionAfter);
    QCOMPARE(drill.lessonAsked(), 0);
}

void TestDrillSession::selectNext_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("perLesson");
    QTest::addColumn<int>("presented");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("perLessonAfter");

    // The walk starts on the current question itself: 2 and 3 are achieved, so 4 is shown.
    QTest::newRow("0 skips achieved") << Mode::InOrder << "300300300000000" << 2 << 77 << 4 << true << 77;
    // Question 5 is achieved, so the walk wraps past the last question to question 1.
    QTest::newRow("0 wraps") << Mode::InOrder << "000300300300300" << 5 << 77 << 1 << true << 77;
    QTest::newRow("0 walks to the last") << Mode::InOrder << "300300300300000" << 1 << 77 << 5 << true << 77;
    QTest::newRow("0 stays on an open one") << Mode::InOrder << "000000000000000" << 4 << 20 << 4 << true << 20;
    // Bounded: with every question achieved the walk ends where it began.
    QTest::newRow("0 all achieved") << Mode::InOrder << "300300300300300" << 3 << 77 << 3 << true << 77;
    QTest::newRow("1 walks as 0") << Mode::Thorough << "300300000000000" << 1 << 20 << 3 << true << 20;
    // Thorough mode with the row named no limit passes 77 and expects perLesson to come back as
    // 10, while the row above keeps its 20.
    QTest::newRow("1 no limit becomes 10") << Mode::Thorough << "000000000000000" << 4 << 77 << 4 << true << 10;
    // WrongOnly looks at the last digit: triple 001 of question 2 is chosen.
    QTest::newRow("2 wrong once") << Mode::WrongOnly << "000001000000000" << 1 << 77 << 2 << true << 77;
    // A question still qualifies in WrongOnly when achieved if its last digit is set, as 301 of
    // question 3 shows.
    QTest::newRow("2 an achieved one answered wrongly")
        << Mode::WrongOnly << "000000301000000" << 1 << 77 << 3 << true << 77;
    QTest::newRow("2 wraps") << Mode::WrongOnly << "001000000000000" << 3 << 77 << 1 << true << 77;
    // WrongThrice takes question 2 with last digit 2 and skips question 1 with only 1.
    QTest::newRow("3 twice") << Mode::WrongThrice << "001002000000000" << 1 << 77 << 2 << true << 77;
    QTest::newRow("4 once") << Mode::WrongTwice << "001000000000000" << 1 << 77 << 1 << true << 77;
    // Nothing qualifies: the walk goes once round and one further, and the mode becomes in-order.
    QTest::newRow("3 once is not enough") << Mode::WrongThrice << "001000000000000" << 1 << 77 << 2 << false << 77;
    QTest::newRow("2 none, wraps to an achieved one")
        << Mode::WrongOnly << "300000000000000" << 5 << 77 << 1 << false << 77;
    // No triple has a nonzero last digit, so from 3 the walk ends one past it, on 4, and perLesson
    // stays 10.
    QTest::newRow("4 none") << Mode::WrongTwice << "000100200300000" << 3 << 10 << 4 << false << 10;
}

void TestDrillSession::selectNext()
{
    QFETCH(Mode, mode);
    QFETCH(QString, record);
    QFETCH(int, start);
    QFETCH(int, perLesson);
    QFETCH(int, presented);
    QFETCH(bool, found);
    QFETCH(int, perLessonAfter);
    tqtest::Sandbox box;
    DrillSession drill;
    startSession(drill, box, record, start);
    QCOMPARE(drill.position(), start);

    Mode modeAfter = mode;
    QCOMPARE(drill.selectNext(modeAfter, perLesson), found);

    QCOMPARE(drill.position(), presented);
    QCOMPARE(modeAfter, found ? mode : Mode::InOrder);
    QCOMPARE(perLesson, perLessonAfter);
    // Choosing a question never changes the record.
    QCOMPARE(drill.record(), record);
}

void TestDrillSession::deal_data()
{
    QTest::addColumn<QList<double>>("script");
    QTest::addColumn<int>("a"); // the right answer's row
    QTest::addColumn<int>("b"); // the row of question x's answer
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");

    // x and y: first a pair that hits the question shown (3) and is drawn again, then 5 and 1.
    QTest::newRow("a1 b=a moves to 2") << QList<double>{0.1, 0.2, 0.45, 0.0, 0.9, 0.1} << 1 << 2 << 5 << 1;
    QTest::newRow("a1 b3") << QList<double>{0.1, 0.9, 0.45, 0.0, 0.9, 0.1} << 1 << 3 << 5 << 1;
    QTest::newRow("a2 b=a moves to 3") << QList<double>{0.5, 0.5, 0.45, 0.0, 0.9, 0.1} << 2 << 3 << 5 << 1;
    QTest::newRow("a2 b1") << QList<double>{0.5, 0.0, 0.45, 0.0, 0.9, 0.1} << 2 << 1 << 5 << 1;
    QTest::newRow("a3 b=a wraps to 2") << QList<double>{0.99, 0.8, 0.45, 0.0, 0.9, 0.1} << 3 << 2 << 5 << 1;
    QTest::newRow("a3 b1") << QList<double>{0.99, 0.1, 0.45, 0.0, 0.9, 0.1} << 3 << 1 << 5 << 1;
    QTest::newRow("x and y at the first draw") << QList<double>{0.1, 0.9, 0.3, 0.7} << 1 << 3 << 2 << 4;
    // The pair 0.1 and 0.1 gives 1 twice, so it is redrawn, and 0.3 and 0.7 give 2 and 4.
    QTest::newRow("x = y is drawn again") << QList<double>{0.1, 0.9, 0.1, 0.1, 0.3, 0.7} << 1 << 3 << 2 << 4;
    QTest::newRow("y the question shown is drawn again")
        << QList<double>{0.1, 0.9, 0.9, 0.5, 0.3, 0.7} << 1 << 3 << 2 << 4;
}

void TestDrillSession::deal()
{
    QFETCH(QList<double>, script);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, x);
    QFETCH(int, y);
    tqtest::Sandbox box;
    DrillSession drill;
    startSession(drill, box, QStringLiteral("000000000000000"), 3);
    // Each scripted value is queued separately, and deal consumes them in order.
    for (double r : script)
        box.scriptRandom({r});

    const tq::Result<DrillSession::Question> dealt = drill.deal();

    QVERIFY2(dealt.ok(), qPrintable(dealt.problem.text()));
    QVERIFY(box.randoms.empty()); // no draw more, none less
    // The three rows 1, 2 and 3 sum to 6, so c is the row left after a and b.
    const int c = 6 - a - b;
    QCOMPARE(dealt.value.text, QStringLiteral("問3"));
    QCOMPARE(dealt.value.candidates[size_t(a - 1)], QStringLiteral("答3"));
    QCOMPARE(dealt.value.candidates[size_t(b - 1)], QStringLiteral("答%1").arg(x));
    QCOMPARE(dealt.value.candidates[size_t(c - 1)], QStringLiteral("答%1").arg(y));
    QCOMPARE(drill.rightAnswer(), QStringLiteral("答3"));
    QCOMPARE(drill.position(), 3);
    // choose takes the candidate's text, and chosenIsRight compares it with the right answer,
    // "答3".
    drill.choose(dealt.value.candidates[size_t(a - 1)]);
    QVERIFY(drill.chosenIsRight());
    drill.choose(dealt.value.candidates[size_t(b - 1)]);
    QVERIFY(!drill.chosenIsRight());
}

void TestDrillSession::dealFailures_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("recordsLeft"); // -1: the file is gone
    QTest::addColumn<QString>("because");

    QTest::newRow("the file is gone") << 2 << -1 << "";
    // The data file is rewritten with four questions while position 5 is still shown, so the
    // problem names "5 問目".
    QTest::newRow("the question shown is gone") << 5 << 4 << "5 問目";
    // x = 5 (r 0.9), y = 1 (r 0.1).
    QTest::newRow("another question is gone") << 2 << 4 << "5 問目";
}

void TestDrillSession::dealFailures()
{
    QFETCH(int, position);
    QFETCH(int, recordsLeft);
    QFETCH(QString, because);
    tqtest::Sandbox box;
    DrillSession drill;
    startSession(drill, box, QStringLiteral("000000000000000"), position);
    if (recordsLeft < 0)
        QVERIFY(QFile::remove(box.path(kData)));
    else
        writeData(box, recordsLeft);
    // 0.1 and 0.9 place rows 1 and 3, then 0.9 and 0.1 pick questions 5 and 1.
    box.scriptRandom({0.1, 0.9, 0.9, 0.1});

    const tq::Result<DrillSession::Question> dealt = drill.deal();

    QVERIFY(!dealt.ok());
    QVERIFY(!dealt.problem.text().isEmpty());
    QVERIFY2(dealt.problem.text().contains(because), qPrintable(dealt.problem.text()));
    // A failed deal leaves the question count from prepare unchanged.
    QCOMPARE(drill.questionCount(), 5);
}

void TestDrillSession::answers_data()
{
    QTest::addColumn<QString>("before"); // question 2's triple
    QTest::addColumn<bool>("retry");
    QTest::addColumn<bool>("right");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("achievedChange");

    // A right answer raises the first digit, and reaching 3 counts as achieved: 207 becomes 307.
    QTest::newRow("right") << "000" << false << true << "100" << 0;
    QTest::newRow("right achieves") << "207" << false << true << "307" << 1;
    // On a retry, 001 stays 001, but 201 still rises to 301.
    QTest::newRow("right on the retry") << "001" << true << true << "001" << 0;
    QTest::newRow("right on the retry achieves") << "201" << true << true << "301" << 1;
    QTest::newRow("right stays achieved") << "300" << false << true << "300" << 0;
    // A wrong answer lowers the first digit and raises the last: 104 becomes 005, and 302 becomes
    // 203, losing its achievement.
    QTest::newRow("wrong") << "104" << false << false << "005" << 0;
    QTest::newRow("wrong loses") << "302" << false << false << "203" << -1;
}

void TestDrillSession::answers()
{
    QFETCH(QString, before);
    QFETCH(bool, retry);
    QFETCH(bool, right);
    QFETCH(QString, after);
    QFETCH(int, achievedChange);
    tqtest::Sandbox box;
    DrillSession drill;
    startSession(drill, box, QStringLiteral("300") + before + QStringLiteral("000301"), 2);
    const int achieved = drill.achievedCount();
    if (retry)
        drill.markRetry();

    if (right) {
        // countAsked comes before answerRight, as the drill screen counts each question asked.
        drill.countAsked();
        const DrillSession::Outcome outcome = drill.answerRight(10, Mode::InOrder);
        QVERIFY(!outcome.lessonEnds && !outcome.allAchieved);
    } else {
        drill.answerWrong();
    }

    QCOMPARE(tripleOf(drill, 2), after);
    QCOMPARE(drill.record().left(3), QStringLiteral("300"));
    QCOMPARE(drill.record().mid(6), QStringLiteral("000301"));
    QCOMPARE(drill.achievedCount(), achieved + achievedChange);
    QCOMPARE(drill.position(), right ? 3 : 2); // a wrong answer keeps the question
    if (right)
        QVERIFY(!drill.retrying()); // the next question is a first try again
    QCOMPARE(drill.lessonAsked(), right ? 1 : 0); // wrong answers do not count towards the lesson
}

void TestDrillSession::lessonEnd_data()
{
    QTest::addColumn<int>("perLesson");
    QTest::addColumn<int>("asked"); // right answers in the lesson, this one included
    QTest::addColumn<bool>("ends");
    QTest::newRow("at the limit") << 5 << 5 << true;
    QTest::newRow("below the limit") << 5 << 4 << false;
    QTest::newRow("a lesson of one") << 1 << 1 << true;
    QTest::newRow("no limit at its own number")
        << tq::progress::kNoLessonLimit << tq::progress::kNoLessonLimit << false;
}

void TestDrillSession::lessonEnd()
{
    QFETCH(int, perLesson);
    QFETCH(int, asked);
    QFETCH(bool, ends);
    tqtest::Sandbox box;
    DrillSession drill;
    startSession(drill, box, QStringLiteral("000000000000000"), 5);
    for (int i = 0; i < asked; ++i)
        drill.countAsked();

    const DrillSession::Outcome outcome = drill.answerRight(perLesson, Mode::InOrder);

    QCOMPARE(outcome.lessonEnds, ends);
    QVERIFY(!outcome.allAchieved);
    // A lesson that ends zeroes lessonAsked; otherwise the count is kept.
    QCOMPARE(drill.lessonAsked(), ends ? 0 : asked);
    // The session starts on question 5 of 5, so moving on wraps to question 1, and triple 5 goes
    // from 000 to 100.
    QCOMPARE(drill.position(), 1); // on from the last question to the first
    QCOMPARE(tripleOf(drill, 5), QStringLiteral("100"));
}

void TestDrillSession::limitLesson_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("askedAfter");
    // If the count has reached the new limit, it drops to one below it: 12 or 10 asked with limit
    // 10 become 9. Lower counts stay as they are.
    QTest::newRow("12 asked, then 10") << 12 << 10 << 9;
    QTest::newRow("10 asked, then 10") << 10 << 10 << 9;
    QTest::newRow("9 asked, then 10") << 9 << 10 << 9;
    QTest::newRow("12 asked, then 30") << 12 << 30 << 12;
    QTest::newRow("120 asked, then no limit") << 120 << tq::progress::kNoLessonLimit << 120;
}

void TestDrillSession::limitLesson()
{
    QFETCH(int, asked);
    QFETCH(int, limit);
    QFETCH(int, askedAfter);
    tqtest::Sandbox box;
    DrillSession drill;
    startSession(drill, box, QStringLiteral("000000000000000"));
    for (int i = 0; i < asked; ++i)
        drill.countAsked();

    drill.limitLesson(limit);
    QCOMPARE(drill.lessonAsked(), askedAfter);

    // The next right answer ends a lesson whose limit it reaches.
    drill.countAsked();
    // For the row 12 and 10: 9 plus this countAsked makes 10, which equals the limit, so the
    // lesson ends.
    QCOMPARE(drill.answerRight(limit, Mode::InOrder).lessonEnds, askedAfter + 1 == limit);
}

void TestDrillSession::allAchieved_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<int>("perLesson");
    QTest::addColumn<bool>("lessonEnds");
    QTest::addColumn<bool>("allAchieved");
    QTest::newRow("mode 0") << Mode::InOrder << 10 << false << true;
    QTest::newRow("mode 1") << Mode::Thorough << 10 << false << true;
    QTest::newRow("mode 2") << Mode::WrongOnly << 10 << false << false;
    QTest::newRow("mode 3") << Mode::WrongThrice << 10 << false << false;
    QTest::newRow("mode 4") << Mode::WrongTwice << 10 << false << false;
    // The end of the lesson is told first; the drill finds everything achieved when it goes on.
    QTest::newRow("mode 0 at the end of a lesson") << Mode::InOrder << 1 << true << false;
}

void TestDrillSession::allAchieved()
{
    QFETCH(Mode, mode);
    QFETCH(int, perLesson);
    QFETCH(bool, lessonEnds);
    QFETCH(bool, allAchieved);
    tqtest::Sandbox box;
    DrillSession drill;
    // Only question 2, with triple 203, is open, so one right answer makes it 303 and all four are
    // achieved.
    startSession(drill, box, QStringLiteral("300203300300"), 2);
    QVERIFY(!drill.allAchieved());

    drill.countAsked();
    const DrillSession::Outcome outcome = drill.answerRight(perLesson, mode);

    QCOMPARE(outcome.lessonEnds, lessonEnds);
    QCOMPARE(outcome.allAchieved, allAchieved);
    QCOMPARE(drill.achievedCount(), 4);
    QVERIFY(drill.allAchieved());
}

// The report keeps showing the lesson before the answer that ends it, until the drill
// publishes; every answer since the last publishing then reaches it.
void TestDrillSession::reportCopy()
{
    tqtest::Sandbox box;
    DrillSession drill;
    // Tracing the steps: the wrong answer at 2 makes 000 into 001. The right answer on the retry
    // keeps 001 and moves to 3. Then 200 becomes 300 and ends the two-question lesson. Through all
    // of this reportRecord keeps the loaded copy.
    startSession(drill, box, QStringLiteral("000000200000000"), 2);
    const QString loaded = drill.record();
    QCOMPARE(drill.reportRecord(), loaded);

    drill.answerWrong();
    drill.markRetry();
    drill.countAsked();
    QVERIFY(!drill.answerRight(2, Mode::InOrder).lessonEnds);
    QCOMPARE(drill.record(), QStringLiteral("000001200000000"));
    QCOMPARE(drill.reportRecord(), loaded);

    drill.countAsked();
    QVERIFY(drill.answerRight(2, Mode::InOrder).lessonEnds);
    QCOMPARE(drill.record(), QStringLiteral("000001300000000"));
    QCOMPARE(drill.reportRecord(), loaded);

    drill.publishToReport();
    QCOMPARE(drill.reportRecord(), drill.record());

    // Once published, the next answer again waits for its publishing.
    drill.answerWrong();
    QCOMPARE(drill.reportRecord(), QStringLiteral("000001300000000"));
    drill.publishToReport();
    QCOMPARE(drill.reportRecord(), QStringLiteral("000001300001000"));
}

void TestDrillSession::restart()
{
    tqtest::Sandbox box;
    DrillSession drill;
    startSession(drill, box, QStringLiteral("300300301300"), 3);

    drill.restart();

    // restart zeroes every triple and copies the zeroed record to the report at once, without
    // publishing.
    QCOMPARE(drill.record(), QStringLiteral("000000000000"));
    QCOMPARE(drill.reportRecord(), drill.record());
    QCOMPARE(drill.achievedCount(), 0);
    QVERIFY(!drill.allAchieved());
}

void TestDrillSession::storeAndLoadRoundTrip()
{
    tqtest::Sandbox box;
    writeData(box, 5);
    writeGrade(box);
    DrillSession drill;
    QVERIFY(drill.prepare(box.path(kData)).ok());
    QCOMPARE(drill.loadProgress(box.path(kGrade)), tq::progress::Fit::Fits);
    // Wrong at 1 gives 001, and the retried right answer keeps it and moves to 2. The next right
    // answer makes 000 into 100, so the record is 001100000000000; no countAsked is needed for
    // these.
    drill.answerWrong();
    drill.markRetry();
    drill.answerRight(10, Mode::InOrder);
    drill.answerRight(10, Mode::InOrder);
    drill.setPosition(4);

    // The first store appends the record with its position: a learner who stops on the
    // first day goes on where they stopped.
    QVERIFY(drill.store(box.path(kGrade)).ok());
    DrillSession first;
    QVERIFY(first.prepare(box.path(kData)).ok());
    QCOMPARE(first.loadProgress(box.path(kGrade)), tq::progress::Fit::Fits);
    QCOMPARE(first.record(), QStringLiteral("001100000000000"));
    QCOMPARE(first.position(), 4);
    drill.setPosition(5);

    QVERIFY(drill.store(box.path(kGrade)).ok());
    DrillSession again;
    QVERIFY(again.prepare(box.path(kData)).ok());
    QCOMPARE(again.loadProgress(box.path(kGrade)), tq::progress::Fit::Fits);
    QCOMPARE(again.record(), drill.record());
    QCOMPARE(again.reportRecord(), drill.record());
    QCOMPARE(again.position(), 5);
    QCOMPARE(again.achievedCount(), drill.achievedCount());
    // The expected bytes end the grade file in CP932 with CRLF line ends.
    QVERIFY(box.read(kGrade).endsWith(sjis(QStringLiteral("[テスト.tqd]\r\n001100000000000* 5\r\n"))));

    // A grade file that cannot be written is told, not hidden.
    QVERIFY(QFile::remove(box.path(kGrade)));
    // store fails on a missing grade file instead of creating one.
    QVERIFY(!drill.store(box.path(kGrade)).ok());
}

QTEST_MAIN(TestDrillSession)
#include "tst_drillsession.moc"
