#include "core/drillsession.h"
#include "core/journal.h"
#include "core/progress.h"
#include "platform/textfile.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"
#include <QFile>
#include <QtTest>

using tq::DrillSession;
using tq::progress::Mode;
using tqtest::crlf;
using tqtest::kDataHeader;

// The journal of answers beside the grade file: what a run that ended without storing
// leaves, and what the next drill of that grade file makes of it. Real files in a fresh
// program folder; a session dropped without storing is a killed program (each answer is
// written at once, so the file holds what a kill leaves).
class TestJournal : public QObject {
    Q_OBJECT

private slots:
    void replay_data();
    void replay();
    void replayBeforeRealigning();
    void failedStoreKeepsAnswers();
};

namespace {

const QString kData = QStringLiteral("テスト.tqd");
const QString kGrade = QStringLiteral("たろう.obe");
const QString kJournal = QStringLiteral("たろう.obe.jnl");

void writeData(const tqtest::Sandbox& box, const QStringList& questions)
{
    box.write(kData, crlf(QStringList{kDataHeader, "[テスト]", "[ 1116* 372] 0"} + questions));
}

QStringList questions(int first, int last)
{
    QStringList q;
    for (int i = first; i <= last; ++i)
        q << QStringLiteral("問%1*答%1").arg(i);
    return q;
}

void writeGrade(const tqtest::Sandbox& box, const QString& line = {})
{
    QStringList lines{"[たろうのＴＱおぼえ道場の成績]", "[これは【ＴＱおぼえ道場】の成績ファイルです。]"};
    if (!line.isEmpty())
        lines << u'[' + kData + u']' << line;
    box.write(kGrade, crlf(lines));
}

// The record line the grade file holds: record "*" position ("" without one).
QString stored(const tqtest::Sandbox& box, int count)
{
    const tq::Result<tq::progress::Stored> r = tq::progress::load(box.path(kGrade), box.path(kData), count);
    return r.value.found ? r.value.record + QStringLiteral("*%1").arg(r.value.position) : QString();
}

void open(DrillSession& drill, const tqtest::Sandbox& box)
{
    QVERIFY(drill.prepare(box.path(kData)).ok());
    drill.loadProgress(box.path(kGrade));
}

// Question 1 right, question 2 right, question 3 wrong: "100100001000000", position 3.
void answerThree(DrillSession& drill)
{
    drill.answerRight(10, Mode::InOrder);
    drill.answerRight(10, Mode::InOrder);
    drill.answerWrong();
}

} // namespace

void TestJournal::replay_data()
{
    QTest::addColumn<QString>("before"); // the grade file's record line when the drill starts
    QTest::addColumn<QString>("mishap"); // what happens between the killed run and the next
    QTest::addColumn<QString>("after"); // the record line once the next drill has loaded

    const QString three = QStringLiteral("100100001000000*3");
    QTest::newRow("replayed") << "000000000000000* 1"
                              << "" << three;
    QTest::newRow("replayed onto no record yet") << ""
                                                 << "" << three;
    QTest::newRow("replayed twice") << "000000000000000* 1"
                                    << "twice" << three;
    QTest::newRow("stored, killed before the journal went") << "000000000000000* 1"
                                                            << "stored" << three;
    QTest::newRow("grade file changed since") << "000000000000000* 1"
                                              << "grade changed"
                                              << "300000000000000*1";
    QTest::newRow("damaged header") << "000000000000000* 1"
                                    << "header"
                                    << "000000000000000*1";
    QTest::newRow("later version") << "000000000000000* 1"
                                   << "version"
                                   << "000000000000000*1";
    QTest::newRow("last answer cut short") << "000000000000000* 1"
                                           << "cut"
                                           << "100100000000000*3";
    QTest::newRow("second answer damaged") << "000000000000000* 1"
                                           << "checksum"
                                           << "100000000000000*2";
    QTest::newRow("not a journal at all") << "000000000000000* 1"
                                          << "garbage"
                                          << "000000000000000*1";
}

void TestJournal::replay()
{
    QFETCH(QString, before);
    QFETCH(QString, mishap);
    QFETCH(QString, after);
    tqtest::Sandbox box;
    writeData(box, questions(1, 5));
    writeGrade(box, before);
    {
        DrillSession killed;
        open(killed, box);
        answerThree(killed);
        if (mishap == QLatin1String("stored")) {
            const QByteArray journal = box.read(kJournal);
            QVERIFY(killed.store(box.path(kGrade)).ok());
            QVERIFY(!box.exists(kJournal));
            box.write(kJournal, journal); // as a kill between the store and the removal leaves it
        }
    }
    QVERIFY(box.exists(kJournal));
    QByteArray journal = box.read(kJournal);
    if (mishap == QLatin1String("grade changed"))
        writeGrade(box, QStringLiteral("300000000000000* 1"));
    else if (mishap == QLatin1String("header"))
        journal[0] = 'X';
    else if (mishap == QLatin1String("version"))
        journal[8] = 2;
    else if (mishap == QLatin1String("cut"))
        journal.chop(5);
    else if (mishap == QLatin1String("checksum"))
        journal[journal.size() - 2 * 32 + 10] ^= 1; // in the second answer's frame
    else if (mishap == QLatin1String("garbage"))
        journal = "[たろう.obe]\r\n";
    box.write(kJournal, journal);

    DrillSession next;
    open(next, box);

    QCOMPARE(stored(box, 5), after);
    QCOMPARE(next.record() + QStringLiteral("*%1").arg(next.position()), after);
    QVERIFY(!box.exists(kJournal));
    QVERIFY(!next.hasUnsaved());
    if (mishap == QLatin1String("twice")) {
        box.write(kJournal, journal);
        DrillSession again;
        open(again, box);
        QCOMPARE(stored(box, 5), after);
        QVERIFY(!box.exists(kJournal));
    }
}

// The journal numbers questions as the killed drill did: it is replayed with the identities
// the grade file's record had then, and only then is the record realigned to the data file
// as it is now (here each change inserts a question at the front).
void TestJournal::replayBeforeRealigning()
{
    tqtest::Sandbox box;
    writeData(box, questions(1, 5));
    writeGrade(box);
    {
        DrillSession first;
        open(first, box);
        first.answerRight(10, Mode::InOrder); // 問1
        QVERIFY(first.store(box.path(kGrade)).ok());
    }
    QCOMPARE(stored(box, 5), QStringLiteral("100000000000000*2"));

    writeData(box, questions(0, 5));
    {
        DrillSession killed;
        open(killed, box);
        QCOMPARE(killed.record(), QStringLiteral("000100000000000000"));
        killed.setPosition(1);
        killed.answerRight(10, Mode::InOrder); // 問0
        killed.answerRight(10, Mode::InOrder); // 問1 again
    }
    writeData(box, QStringList{QStringLiteral("問X*答X")} + questions(0, 5));

    DrillSession next;
    open(next, box);
    QCOMPARE(next.record(), QStringLiteral("000100200000000000000"));
    QCOMPARE(next.position(), 4); // 問2, after 問1
    QVERIFY(!box.exists(kJournal));
}

// A store that fails keeps the answers: the journal stays, the next drill of the file
// takes them, and the next store that succeeds writes them (and ends the journal).
void TestJournal::failedStoreKeepsAnswers()
{
    tqtest::Sandbox box;
    writeData(box, questions(1, 5));
    writeGrade(box, QStringLiteral("000000000000000* 1"));
    DrillSession drill;
    open(drill, box);
    answerThree(drill);

    platform::refuseWrites(QStringLiteral("試験のため書きこめません。"));
    QVERIFY(!drill.store(box.path(kGrade)).ok());
    QVERIFY(drill.hasUnsaved());
    QVERIFY(drill.unsavedJournaled());
    QCOMPARE(stored(box, 5), QStringLiteral("000000000000000*1"));
    QVERIFY(box.exists(kJournal));

    // Another file is drilled meanwhile, then this one again: the kept record, not the file's.
    box.write(QStringLiteral("別.tqd"), crlf(QStringList{kDataHeader, "[別]", "[ 1116* 372] 0"} + questions(1, 4)));
    QVERIFY(drill.prepare(box.path(QStringLiteral("別.tqd"))).ok());
    drill.loadProgress(box.path(kGrade));
    QCOMPARE(drill.record(), QStringLiteral("000000000000"));
    open(drill, box);
    QCOMPARE(drill.record(), QStringLiteral("100100001000000"));
    drill.answerRight(10, Mode::InOrder); // question 3 once more
    QVERIFY(!drill.store(box.path(kGrade)).ok());

    // A run that ends now leaves the journal, and the next run replays it.
    {
        DrillSession nextRun;
        open(nextRun, box);
        QCOMPARE(nextRun.record(), QStringLiteral("100100101000000"));
        QCOMPARE(nextRun.position(), 4);
        QVERIFY(box.exists(kJournal)); // the grade file still cannot be written
    }

    platform::refuseWrites(QString());
    QVERIFY(drill.store(box.path(kGrade)).ok());
    QCOMPARE(stored(box, 5), QStringLiteral("100100101000000*4"));
    QVERIFY(!box.exists(kJournal));
    QVERIFY(!drill.hasUnsaved());
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
