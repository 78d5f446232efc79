/*
 * Checks the progress record and the grade file that keeps it, with no screen involved. A record
 * is a string of three-character triples, one per question: a two-character run pair followed by a
 * wrong-count character. Most slots run the record functions on plain strings. The load and store
 * tests use real files in a sandbox: a four-question data file, plus a grade file made of two
 * header lines followed by key/record line pairs. Each `_data` slot fills the table that QtTest
 * then runs, once per row, through the slot of the same name without the suffix.
 */
#include "core/progress.h"
#include "platform/textfile.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"
#include <QtTest>

using tqtest::crlf;
using tqtest::sjis;
using namespace tq::progress;

// Both enums must be registered as metatypes before they can serve as QTest column types and be
// read back with QFETCH.
Q_DECLARE_METATYPE(tq::progress::Mode)
Q_DECLARE_METATYPE(tq::progress::Fit)

// The progress record's rules and the grade file that keeps it, without any screen.
class TestProgress : public QObject {
    Q_OBJECT

private slots:
    void answer_data();
    void answer();
    void answerOutsideTheRecord_data();
    void answerOutsideTheRecord();
    void qualifiesInEveryMode_data();
    void qualifiesInEveryMode();
    void achievedAmongFirstQuestions_data();
    void achievedAmongFirstQuestions();
    void fitToCount_data();
    void fitToCount();
    void counts_data();
    void counts();
    void tripleForDisplay_data();
    void tripleForDisplay();
    void freshRecord_data();
    void freshRecord();
    void modeFromSetting_data();
    void modeFromSetting();
    void load_data();
    void load();
    void loadWithoutGradeFile();
    void store_data();
    void store();
    void storeNeverCreatesAGradeFile();
};

namespace {

const QString kData = QStringLiteral("テスト.tqd");
// The key line that marks this data file's record in the grade file: the data file's name in
// square brackets, with the record on the following line.
const QString kKey = QStringLiteral("[テスト.tqd]");
const QString kGrade = QStringLiteral("たろう.obe");
// Every grade file written by these tests starts with these two lines; the load and store rows
// list only what follows them.
const QStringList kGradeHeader{QStringLiteral("[たろうのＴＱおぼえ道場の成績]"),
                               QStringLiteral("[これは【ＴＱおぼえ道場】の成績ファイルです。]")};

// The data file the grade file keeps a record of (its key is its name as the folder lists it).
void writeDataFile(const tqtest::Sandbox& box)
{
    // A header line, a title line and a third fixed line come before the questions.
    QStringList lines{QStringLiteral("[これは【ＴＱおぼえ道場】のデータ―ファイルです。]"), QStringLiteral("[テスト]"),
                      QStringLiteral("[ 1116* 372] 0")};
    // Four questions, so load is called with a count of 4 and a fresh record is twelve characters
    // long.
    for (int i = 1; i <= 4; ++i)
        lines << QStringLiteral("問%1*答%1").arg(i);
    box.write(kData, crlf(lines));
}

// How a run pair moves on: a right answer, a right answer that retries a wrong one, a wrong answer.
struct PairRule {
    // The run pair before the answer; the next three members give the pair after each kind of
    // answer.
    const char16_t* before;
    const char16_t* right;
    const char16_t* rightOnRetry;
    const char16_t* wrong;
    // Whether a right answer turns the question achieved, which means reaching the pair "30".
    bool achievesOnRight;
    // Whether a wrong answer takes an achieved question out of "30".
    bool losesOnWrong;
};
// Worked examples: "10" right gives "20", and "20" right gives "30", which becomes achieved. "30"
// wrong drops to "20" and loses the achievement. A retry differs from a plain right answer only
// from "00", where it stays "00" instead of moving to "10".
constexpr PairRule kPairRules[] = {
    {u"00", u"10", u"00", u"00", false, false},
    {u"10", u"20", u"20", u"00", false, false},
    {u"20", u"30", u"30", u"00", true, false},
    {u"30", u"30", u"30", u"20", false, true},
    // No pair the drill writes (a hand-edited grade file): a right answer leaves it, a wrong one counts.
    {u"5A", u"5A", u"5A", u"5A", false, false},
};

// How the wrong character moves on with a wrong answer (a right answer keeps it).
struct WrongRule {
    // The wrong-count character before a wrong answer, and the character it becomes.
    char16_t before;
    char16_t afterWrong;
};
// The wrong count goes up by one for each wrong answer and stays at '9'. A character that is not a
// digit starts over at '1'.
constexpr WrongRule kWrongRules[] = {{u'0', u'1'}, {u'4', u'5'}, {u'8', u'9'}, {u'9', u'9'}, {u'x', u'1'}};

} // namespace

// Crosses every pair rule with every wrong rule, three rows each: 5 × 5 × 3 = 75 rows, with names
// like "20x wrong". A right answer changes only the pair. A wrong answer applies both tables at
// once, for example "304" wrong gives "205" and loses the achievement.
void TestProgress::answer_data()
{
    QTest::addColumn<QString>("before"); // question 2's triple
    QTest::addColumn<bool>("right");
    QTest::addColumn<bool>("retry");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("becameAchieved");
    QTest::addColumn<bool>("lostAchievement");

    for (const PairRule& p : kPairRules) {
        const QString pair = QString::fromUtf16(p.before);
        for (const WrongRule& w : kWrongRules) {
            const QString before = pair + QChar(w.before);
            QTest::addRow("%s right", qPrintable(before))
                << before << true << false << QString::fromUtf16(p.right) + QChar(w.before) << p.achievesOnRight
                << false;
            QTest::addRow("%s right on the retry", qPrintable(before))
                << before << true << true << QString::fromUtf16(p.rightOnRetry) + QChar(w.before) << p.achievesOnRight
                << false;
            QTest::addRow("%s wrong", qPrintable(before))
                << before << false << false << QString::fromUtf16(p.wrong) + QChar(w.afterWrong) << false
                << p.losesOnWrong;
        }
    }
}

void TestProgress::answer()
{
    QFETCH(QString, before);
    QFETCH(bool, right);
    QFETCH(bool, retry);
    QFETCH(QString, after);
    QFETCH(bool, becameAchieved);
    QFETCH(bool, lostAchievement);

    // Question 2 of 3: the answer touches its triple alone.
    QString record = QStringLiteral("105") + before + QStringLiteral("302");
    // The returned step reports whether this answer gained or lost the achievement. The record is
    // edited in place.
    const Step step = right ? answerRight(record, 2, retry) : answerWrong(record, 2);

    // Questions 1 and 3 must come out unchanged, which shows the answer writes only to characters
    // 4 to 6.
    QCOMPARE(record, QStringLiteral("105") + after + QStringLiteral("302"));
    QCOMPARE(step.becameAchieved, becameAchieved);
    QCOMPARE(step.lostAchievement, lostAchievement);
    // Only the pair decides achievement, so "30x" and "309" both count as achieved.
    QCOMPARE(achieved(record, 2), QStringView(after).left(2) == u"30");
}

// Each row names a triple that does not exist: question 0, a question past the end, or a last
// triple that is short. For example, in "20020" question 2 would need characters 4 to 6, but only
// two characters are left.
void TestProgress::answerOutsideTheRecord_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("q");
    QTest::newRow("question 0") << "200200" << 0;
    QTest::newRow("past the last question") << "200200" << 3;
    QTest::newRow("a triple cut short") << "20020" << 2;
    QTest::newRow("empty record") << "" << 1;
}

void TestProgress::answerOutsideTheRecord()
{
    QFETCH(QString, record);
    QFETCH(int, q);
    // Both kinds of answer must leave an out-of-range record unchanged and report no change of
    // achievement.
    for (const bool right : {true, false}) {
        QString r = record;
        const Step step = right ? answerRight(r, q, false) : answerWrong(r, q);
        QCOMPARE(r, record);
        QVERIFY(!step.becameAchieved && !step.lostAchievement);
    }
    // The readers return an empty pair, a null QChar and "not achieved" instead of reading past
    // the end.
    QVERIFY(runPair(record, q).isEmpty());
    QCOMPARE(wrongChar(record, q), QChar());
    QVERIFY(!achieved(record, q));
}

void TestProgress::qualifiesInEveryMode_data()
{
    QTest::addColumn<QString>("triple");
    // The flags follow the mode values 0 to 4, the same order that modeFromSetting maps settings
    // to.
    QTest::addColumn<QList<bool>>("asked"); // in-order, thorough, wrong only, thrice, twice

    // Across these rows, qualifies is false for the first two modes every time, and achievement
    // has no effect ("001" and "301" give the same flags). Mode 3 starts asking at a wrong count
    // of 2, mode 4 at 1, and mode 2 at any count that is not '0'.
    QTest::newRow("never wrong") << "000" << QList<bool>{false, false, false, false, false};
    QTest::newRow("achieved, never wrong") << "300" << QList<bool>{false, false, false, false, false};
    QTest::newRow("wrong once") << "001" << QList<bool>{false, false, true, false, true};
    QTest::newRow("achieved, wrong once") << "301" << QList<bool>{false, false, true, false, true};
    QTest::newRow("wrong twice") << "102" << QList<bool>{false, false, true, true, true};
    QTest::newRow("wrong three times") << "003" << QList<bool>{false, false, true, true, true};
    QTest::newRow("wrong nine times") << "209" << QList<bool>{false, false, true, true, true};
    // Not a digit: wrong for "wrong only", no count for the others.
    QTest::newRow("not a digit") << "00x" << QList<bool>{false, false, true, false, false};
}

void TestProgress::qualifiesInEveryMode()
{
    QFETCH(QString, triple);
    QFETCH(QList<bool>, asked);
    // The first triple is padding, so the triple under test is question 2.
    const QString record = QStringLiteral("000") + triple;
    for (int m = 0; m < kModeCount; ++m) {
        const Mode mode = Mode(m);
        QVERIFY2(qualifies(mode, record, 2) == asked[m], qPrintable(modeName(mode)));
        // asksOnlyWrong is true only for mode values 2 and up.
        QCOMPARE(asksOnlyWrong(mode), m >= 2);
    }
}

void TestProgress::achievedAmongFirstQuestions_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("expected");
    // Counts triples whose pair is "30" among the first n. An n larger than the record is clamped
    // to the triples present, and an n of zero or below gives 0. A short trailing triple does not
    // count.
    QTest::newRow("all of them") << "300301000309" << 4 << 3;
    QTest::newRow("the first two") << "300301000309" << 2 << 2;
    QTest::newRow("more than the record holds") << "300301000309" << 9 << 3;
    QTest::newRow("none") << "300301000309" << 0 << 0;
    QTest::newRow("negative") << "300301000309" << -1 << 0;
    QTest::newRow("the pair decides, not the wrong character") << "30x20x" << 2 << 1;
    QTest::newRow("a triple cut short") << "30030" << 2 << 1;
}

void TestProgress::achievedAmongFirstQuestions()
{
    QFETCH(QString, record);
    QFETCH(int, n);
    QFETCH(int, expected);
    QCOMPARE(achievedAmong(record, n), expected);
}

void TestProgress::fitToCount_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("n");
    QTest::addColumn<Fit>("fit");
    QTest::addColumn<QString>("after");

    // A record exactly 3n long is Fits and is left as it is, even with odd content. A shorter
    // record made of well-formed whole triples is Grown and padded with "000" for each new
    // question. Anything else is Reset to a fresh record: a length that is not a multiple of
    // three, a longer record, or a bad triple.
    QTest::newRow("fits") << "301102000300" << 4 << Fit::Fits << "301102000300";
    // The right length is taken as it is: the drill leaves triples it does not know alone.
    QTest::newRow("fits whatever it holds") << "5Ax30x000000" << 4 << Fit::Fits << "5Ax30x000000";
    QTest::newRow("no questions, no record") << "" << 0 << Fit::Fits << "";
    QTest::newRow("questions added") << "301102" << 4 << Fit::Grown << "301102000000";
    QTest::newRow("questions added, all achieved before") << "300300309" << 4 << Fit::Grown << "300300309000";
    QTest::newRow("empty record") << "" << 2 << Fit::Grown << "000000";
    QTest::newRow("a triple cut short") << "30030030" << 4 << Fit::Reset << "000000000000";
    QTest::newRow("record of an older, longer file") << "300300300300300" << 4 << Fit::Reset << "000000000000";
    QTest::newRow("questions added, damaged triple") << "3011x2" << 4 << Fit::Reset << "000000000000";
    QTest::newRow("questions added, odd run pair") << "301152" << 4 << Fit::Reset << "000000000000";
    // The lone "1" that load returns for a key with no record line is not a multiple of three, so
    // the drill resets it.
    QTest::newRow("the marker of a key on the last line") << "1" << 4 << Fit::Reset << "000000000000";
}

void TestProgress::fitToCount()
{
    QFETCH(QString, record);
    QFETCH(int, n);
    QFETCH(Fit, fit);
    QFETCH(QString, after);
    QCOMPARE(tq::progress::fitToCount(record, n), fit);
    QCOMPARE(record, after);
}

void TestProgress::counts_data()
{
    QTest::addColumn<QString>("record");
    // achieved, excellent, once, twice, three times, more
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("empty") << "" << QList<int>{0, 0, 0, 0, 0, 0};
    QTest::newRow("nothing achieved") << "000100209203" << QList<int>{0, 0, 0, 0, 0, 0};
    QTest::newRow("all achieved, none wrong") << "300300300300" << QList<int>{4, 4, 0, 0, 0, 0};
    // The wrong-count buckets cover achieved questions only: "000" here, and every triple in the
    // "nothing achieved" row, land in none of them. '9' and any character that is not a digit go
    // to "more".
    QTest::newRow("one of each") << "300301302303309000" << QList<int>{5, 1, 1, 1, 1, 1};
    QTest::newRow("four times is more") << "304305" << QList<int>{2, 0, 0, 0, 0, 2};
    QTest::newRow("not a digit counts as more") << "30x301200" << QList<int>{2, 0, 1, 0, 0, 1};
    // "30030" holds one whole achieved triple, "300"; the two characters after it are ignored.
    QTest::newRow("a cut triple is left out") << "30030" << QList<int>{1, 1, 0, 0, 0, 0};
}

void TestProgress::counts()
{
    QFETCH(QString, record);
    QFETCH(QList<int>, expected);
    const Counts c = count(record);
    QCOMPARE((QList<int>{c.achieved, c.excellent, c.wrongOnce, c.wrongTwice, c.wrongThree, c.wrongMore}), expected);
}

void TestProgress::tripleForDisplay_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("q");
    QTest::addColumn<QString>("expected");
    // triple returns the characters as stored, even when they are not digits. Past the record or
    // on a short triple it returns "000", so a display always has three characters.
    QTest::newRow("first") << "10230x" << 1 << "102";
    QTest::newRow("as it is, not a digit too") << "10230x" << 2 << "30x";
    QTest::newRow("past the record") << "10230x" << 3 << "000";
    QTest::newRow("a triple cut short") << "10230" << 2 << "000";
}

void TestProgress::tripleForDisplay()
{
    QFETCH(QString, record);
    QFETCH(int, q);
    QFETCH(QString, expected);
    QCOMPARE(triple(record, q), expected);
}

void TestProgress::freshRecord_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    // Three zeros per question; a count of zero or below gives an empty record.
    QTest::newRow("four") << 4 << "000000000000";
    QTest::newRow("one") << 1 << "000";
    QTest::newRow("none") << 0 << "";
    QTest::newRow("negative") << -3 << "";
}

void TestProgress::freshRecord()
{
    QFETCH(int, n);
    QFETCH(QString, expected);
    QCOMPARE(fresh(n), expected);
}

void TestProgress::modeFromSetting_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<Mode>("mode");
    QTest::newRow("0") << 0 << Mode::InOrder;
    QTest::newRow("1") << 1 << Mode::Thorough;
    QTest::newRow("2") << 2 << Mode::WrongOnly;
    QTest::newRow("3") << 3 << Mode::WrongThrice;
    QTest::newRow("4") << 4 << Mode::WrongTwice;
    // Any setting outside 0 to 4 falls back to InOrder.
    QTest::newRow("5 is out of range") << 5 << Mode::InOrder;
    QTest::newRow("-1 is out of range") << -1 << Mode::InOrder;
    QTest::newRow("77 is out of range") << 77 << Mode::InOrder;
}

void TestProgress::modeFromSetting()
{
    QFETCH(int, setting);
    QFETCH(Mode, mode);
    QCOMPARE(tq::progress::modeFromSetting(setting), mode);
    // The round trip is checked only in range, because every out-of-range setting maps to InOrder,
    // whose setting is 0.
    if (setting >= 0 && setting < kModeCount)
        QCOMPARE(settingOf(mode), setting);
}

void TestProgress::load_data()
{
    QTest::addColumn<QStringList>("lines"); // after the grade file's two header lines
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("found");

    const QStringList other{QStringLiteral("[他.tqd]"), QStringLiteral("300300300300* 2")};
    // With no key for this file, load returns fresh(4) with position 1 and found false. Records
    // under other keys, before or after, are skipped.
    QTest::newRow("no record yet") << QStringList{} << "000000000000" << 1 << false;
    QTest::newRow("only another file's record") << other << "000000000000" << 1 << false;
    QTest::newRow("record and position") << other + QStringList{kKey, "100200300001* 3"} << "100200300001" << 3 << true;
    QTest::newRow("before another file's record")
        << QStringList{kKey, "100200300001* 2"} + other << "100200300001" << 2 << true;
    QTest::newRow("the last question") << QStringList{kKey, "100200300001* 4"} << "100200300001" << 4 << true;
    // A position outside 1 to 4, a missing number or a missing "*" all read as position 1. A
    // negative number ("*-2") does too.
    QTest::newRow("past the last question") << QStringList{kKey, "100200300001* 5"} << "100200300001" << 1 << true;
    QTest::newRow("position 0") << QStringList{kKey, "100200300001* 0"} << "100200300001" << 1 << true;
    QTest::newRow("negative position") << QStringList{kKey, "100200300001*-2"} << "100200300001" << 1 << true;
    QTest::newRow("no number") << QStringList{kKey, "100200300001*"} << "100200300001" << 1 << true;
    QTest::newRow("record without \"*\"") << QStringList{kKey, "100200300001"} << "100200300001" << 1 << true;
    // Fitting the record to the data file is the drill's business: load gives it as stored.
    QTest::newRow("record of another length") << QStringList{kKey, "30030* 2"} << "30030" << 2 << true;
    // The marker "1" stays, so that the drill starts afresh instead of reading on.
    QTest::newRow("key as the last line") << other + QStringList{kKey} << "1" << 1 << true;
    // What a data file named "q]⏎[テスト.tqd" left: its key broken over two lines. The line
    // after a key is that key's record, never a key: the record is nobody's.
    QTest::newRow("the second half of a broken key")
        << QStringList{"[q]", kKey, "300300300300* 2"} << "000000000000" << 1 << false;
}

void TestProgress::load()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, record);
    QFETCH(int, position);
    QFETCH(bool, found);
    tqtest::Sandbox box;
    writeDataFile(box);
    box.write(kGrade, crlf(kGradeHeader + lines));

    // The count of 4 matches the data file. It sets the size of the fresh record that is returned
    // when no key is found.
    const tq::Result<Stored> stored = tq::progress::load(box.path(kGrade), box.path(kData), 4);
    // On failure the problem text is printed with the test message.
    QVERIFY2(stored.ok(), qPrintable(stored.problem.text()));
    QCOMPARE(stored.value.record, record);
    QCOMPARE(stored.value.position, position);
    QCOMPARE(stored.value.found, found);
}

void TestProgress::loadWithoutGradeFile()
{
    tqtest::Sandbox box;
    writeDataFile(box);
    // With no grade file, load fails with a message but still fills in a usable default: a fresh
    // record, position 1 and found false.
    const tq::Result<Stored> stored = tq::progress::load(box.path(kGrade), box.path(kData), 4);
    QVERIFY(!stored.ok());
    QVERIFY(!stored.problem.text().isEmpty());
    QCOMPARE(stored.value.record, QStringLiteral("000000000000"));
    QCOMPARE(stored.value.position, 1);
    QVERIFY(!stored.value.found);
}

void TestProgress::store_data()
{
    QTest::addColumn<QStringList>("before"); // after the grade file's two header lines
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("positionRead"); // what a load then gives

    const QStringList other{QStringLiteral("[他.tqd]"), QStringLiteral("300300300300* 2")};
    // A new key is appended with its record and position, as every later store writes them.
    QTest::newRow("a new key") << QStringList{} << "100000000000" << 3 << QStringList{kKey, "100000000000* 3"} << 3;
    QTest::newRow("a new key after another file's record")
        << other << "100000000000" << 3 << other + QStringList{kKey, "100000000000* 3"} << 3;
    QTest::newRow("replaces the record and its position")
        << QStringList{kKey, "100000000000* 3"} + other << "200001000000" << 4
        << QStringList{kKey, "200001000000* 4"} + other << 4;
    // A record stored without a position gets one on this store.
    QTest::newRow("replaces a record without position") << other + QStringList{kKey, "100000000000"} << "200001000000"
                                                        << 2 << other + QStringList{kKey, "200001000000* 2"} << 2;
    const QStringList broken{"[q]", kKey, "300300300300* 2"};
    // "[テスト.tqd]" here is "[q]"'s record line, so store appends a real key instead of overwriting
    // "300300300300* 2".
    QTest::newRow("a broken key's second half is no key")
        << broken << "100000000000" << 3 << broken + QStringList{kKey, "100000000000* 3"} << 3;
}

void TestProgress::store()
{
    QFETCH(QStringList, before);
    QFETCH(QString, record);
    QFETCH(int, position);
    QFETCH(QStringList, after);
    QFETCH(int, positionRead);
    tqtest::Sandbox box;
    writeDataFile(box);
    box.write(kGrade, crlf(kGradeHeader + before));

    const tq::Problem problem = tq::progress::store(box.path(kGrade), box.path(kData), record, position);
    QVERIFY2(problem.ok(), qPrintable(problem.text()));
    // The comparison is byte for byte, so line endings and the order of every line must match
    // exactly.
    QCOMPARE(box.read(kGrade), crlf(kGradeHeader + after));

    // Loading again proves that what store wrote is read back as the same record and position.
    const tq::Result<Stored> stored = tq::progress::load(box.path(kGrade), box.path(kData), 4);
    QVERIFY(stored.ok());
    QCOMPARE(stored.value.record, record);
    QCOMPARE(stored.value.position, positionRead);
    QVERIFY(stored.value.found);
}

void TestProgress::storeNeverCreatesAGradeFile()
{
    tqtest::Sandbox box;
    writeDataFile(box);
    // store is called with no grade file present. It must fail rather than create one, so a
    // missing grade file stays missing.
    const tq::Problem problem = tq::progress::store(box.path(kGrade), box.path(kData), QStringLiteral("100"), 1);
    QVERIFY(!problem.ok());
    QVERIFY(!box.exists(kGrade));
}

QTEST_MAIN(TestProgress)
#include "tst_progress.moc"
