#include "core/datafile.h"
#include "core/progress.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"
#include <QDir>
#include <QtTest>

using tqtest::crlf;
using tqtest::kGradeHeader;
using tqtest::sjis;
namespace progress = tq::progress;

class TestGradeFile : public QObject {
    Q_OBJECT

private slots:
    void firstAndSecondStore();
    void otherRecordsKeptByteForByte();
    void keyFollowedByKey();
    void storedPosition_data();
    void storedPosition();
    void keyOnLastLine();
    void freshRecordFollowsTheCount_data();
    void freshRecordFollowsTheCount();
    void missingGradeFile();
    void nameOutsideCp932MakesUtf8();
    void halfWidthKatakanaName_data();
    void halfWidthKatakanaName();
};

namespace {

const QString kOwner = QStringLiteral("[たろうのＴＱおぼえ道場の成績]");

// A data file of n records in the program folder.
QString useDataFile(const tqtest::Sandbox& box, const QString& name, int n)
{
    QStringList lines{"[これは【ＴＱおぼえ道場】のデータ―ファイルです。]", "[d]", "[ 1116* 372] 0"};
    for (int i = 1; i <= n; ++i)
        lines << QStringLiteral("問%1*答%1").arg(i);
    box.write(name, crlf(lines));
    return box.path(name);
}

QString useGradeFile(const tqtest::Sandbox& box, const QByteArray& bytes)
{
    box.write("たろう.obe", bytes);
    return box.path("たろう.obe");
}

// As the drill starts: the data file is counted, then its record is looked up.
tq::Result<progress::Stored> countThenLoad(const QString& gradePath, const QString& dataPath)
{
    const tq::Result<tq::datafile::Summary> counted = tq::datafile::count(dataPath);
    if (!counted.ok())
        return {{}, counted.problem};
    return progress::load(gradePath, dataPath, counted.value.count);
}

} // namespace

void TestGradeFile::firstAndSecondStore()
{
    tqtest::Sandbox box;
    const QString data = useDataFile(box, "県庁.tqd", 12);
    const QString grade = box.path("たろう.obe");
    // The registration's new grade file is the one the drill stores into.
    QVERIFY(progress::create(grade, "たろう").ok());
    QCOMPARE(box.read("たろう.obe"), crlf({kOwner, kGradeHeader}));
    const tq::Result<progress::Stored> fresh = countThenLoad(grade, data);
    QVERIFY(fresh.ok());
    QCOMPARE(fresh.value.record, QString(36, u'0'));
    QCOMPARE(fresh.value.position, 1);
    QVERIFY(!fresh.value.found);
    QCOMPARE(box.read("たろう.obe"), crlf({kOwner, kGradeHeader})); // reading never writes

    const QString record = QStringLiteral("100") + QString(33, u'0');
    QVERIFY(progress::store(grade, data, record, 2).ok());
    QCOMPARE(box.read("たろう.obe"), crlf({kOwner, kGradeHeader, "[県庁.tqd]", record + "* 2"}));

    const QString later = QStringLiteral("210011") + QString(30, u'0');
    QVERIFY(progress::store(grade, data, later, 5).ok());
    QCOMPARE(box.read("たろう.obe"), crlf({kOwner, kGradeHeader, "[県庁.tqd]", later + "* 5"}));

    // The drill comes back where it left off; a bare file name (resolved against the
    // current folder, which is the program folder here) finds the same record.
    const tq::Result<progress::Stored> back = countThenLoad(grade, QStringLiteral("県庁.tqd"));
    QVERIFY(back.ok());
    QCOMPARE(back.value.record, later);
    QCOMPARE(back.value.position, 5);
    QVERIFY(back.value.found);
}

void TestGradeFile::otherRecordsKeptByteForByte()
{
    tqtest::Sandbox box;
    const QString data = useDataFile(box, "b.tqd", 2);
    // Full-width digits, trailing blanks and a CR-only line end belong to the other records.
    const QByteArray other = sjis("[a.tqd]") + "\r\n" + sjis("１２０*  7 ") + "\r";
    const QByteArray tail = sjis("[c.tqd]") + "\r\n" + "000000\r\n";
    const QString grade = useGradeFile(box, crlf({kOwner, kGradeHeader}) + other + "[b.tqd]\r\n000000* 2\r\n" + tail);
    QVERIFY(progress::store(grade, data, "100200", 2).ok());
    QCOMPARE(box.read("たろう.obe"),
             crlf({kOwner, kGradeHeader}) + sjis("[a.tqd]") + "\r\n" + sjis("１２０*  7 ") + "\r\n"
                 + "[b.tqd]\r\n100200* 2\r\n" + tail);
}

void TestGradeFile::keyFollowedByKey()
{
    tqtest::Sandbox box;
    const QString data = useDataFile(box, "a.tqd", 1);
    const QString grade = useGradeFile(box, crlf({kOwner, kGradeHeader, "[a.tqd]", "[b.tqd]", "111* 1"}));
    QVERIFY(progress::store(grade, data, "200", 1).ok());
    QCOMPARE(box.read("たろう.obe"), crlf({kOwner, kGradeHeader, "[a.tqd]", "200* 1", "111* 1"}));
}

void TestGradeFile::storedPosition_data()
{
    QTest::addColumn<QString>("recordLine");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<int>("position");
    const QString p(36, u'1');
    QTest::newRow("last") << p + "* 12" << p << 12;
    QTest::newRow("first") << p + "* 1" << p << 1;
    QTest::newRow("zero") << p + "* 0" << p << 1;
    QTest::newRow("one beyond") << p + "* 13" << p << 1;
    QTest::newRow("negative") << p + "*-3" << p << 1;
    QTest::newRow("not a number") << p + "*x" << p << 1;
    QTest::newRow("digits then text") << p + "* 4th" << p << 4;
    QTest::newRow("no asterisk") << p << p << 1;
    QTest::newRow("second asterisk") << "012*3*4"
                                     << "012" << 3;
    QTest::newRow("empty line") << ""
                                << "" << 1;
    QTest::newRow("wrong length kept") << "000000* 2"
                                       << "000000" << 2;
}

void TestGradeFile::storedPosition()
{
    QFETCH(QString, recordLine);
    QFETCH(QString, progress);
    QFETCH(int, position);
    tqtest::Sandbox box;
    const QString data = useDataFile(box, "d.tqd", 12);
    const QString grade
        = useGradeFile(box, crlf({kOwner, kGradeHeader, "[x.tqd]", "000* 1", "[d.tqd]", recordLine, "[y.tqd]", "000"}));
    const tq::Result<progress::Stored> stored = countThenLoad(grade, data);
    QVERIFY(stored.ok());
    QCOMPARE(stored.value.record, progress);
    QCOMPARE(stored.value.position, position);
    QVERIFY(stored.value.found);
}

// The key without a record line: a marker record that fits no data file, so the drill
// starts the file afresh, at its first question.
void TestGradeFile::keyOnLastLine()
{
    tqtest::Sandbox box;
    const QString data = useDataFile(box, "d.tqd", 3);
    const QString grade = useGradeFile(box, crlf({kOwner, kGradeHeader, "[d.tqd]"}));
    const tq::Result<progress::Stored> stored = countThenLoad(grade, data);
    QVERIFY(stored.ok());
    QCOMPARE(stored.value.record, QStringLiteral("1"));
    QCOMPARE(stored.value.position, 1);
    QVERIFY(stored.value.found);
}

void TestGradeFile::freshRecordFollowsTheCount_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::newRow("records only") << QByteArray("a*b\r\nc*d\r\n") << 2;
    QTest::newRow("usual lines") << crlf({"[h]", "[d]", "[ 1* 2] 0", "a*b", "c*d", "e*f"}) << 3;
    // Counting starts again at the description line.
    QTest::newRow("record before the description") << crlf({"x*y", "[d]", "[ 1* 2] 0", "a*b"}) << 1;
    QTest::newRow("no records") << crlf({"[h]", "[d]", "[ 1* 2] 0"}) << 0;
}

// A data file without a record in the grade file gets one untouched triple per question it
// holds. (Counting once added to whatever count came before when the file had no
// description line; every count now is its file's own.)
void TestGradeFile::freshRecordFollowsTheCount()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    tqtest::Sandbox box;
    // Another data file counted first: nothing of its count may stay.
    const QString other = useDataFile(box, "d.tqd", 5);
    QCOMPARE(tq::datafile::count(other).value.count, 5);
    box.write("plain.tqd", bytes);
    const QString grade = useGradeFile(box, crlf({kOwner, kGradeHeader, "[d.tqd]", "300300* 2"}));
    const tq::Result<progress::Stored> stored = countThenLoad(grade, box.path("plain.tqd"));
    QVERIFY(stored.ok());
    QCOMPARE(stored.value.record, QString(3 * count, u'0'));
    QCOMPARE(stored.value.position, 1);
    QVERIFY(!stored.value.found);
}

void TestGradeFile::missingGradeFile()
{
    tqtest::Sandbox box;
    const QString data = useDataFile(box, "d.tqd", 12);
    const QString grade = box.path("なし.obe");
    const tq::Result<progress::Stored> stored = countThenLoad(grade, data);
    QVERIFY(!stored.ok());
    QVERIFY(stored.problem.text().contains(QStringLiteral("なし.obe")));
    QCOMPARE(stored.value.record, QString(36, u'0'));
    QCOMPARE(stored.value.position, 1);
    QVERIFY(!stored.value.found);

    const tq::Problem problem = progress::store(grade, data, QString(36, u'0'), 1);
    QVERIFY(!problem.ok());
    QVERIFY(problem.text().contains(QStringLiteral("なし.obe")));
    QVERIFY(!box.exists("なし.obe"));
}

void TestGradeFile::nameOutsideCp932MakesUtf8()
{
    tqtest::Sandbox box;
    const QString data = useDataFile(box, "☃.tqd", 1);
    const QString grade = useGradeFile(box, crlf({kOwner, kGradeHeader, "[a.tqd]", "000* 1"}));
    QVERIFY(progress::store(grade, data, "100", 1).ok());
    QCOMPARE(box.read("たろう.obe"),
             "\xEF\xBB\xBF"
                 + QStringLiteral("%1\r\n%2\r\n[a.tqd]\r\n000* 1\r\n[☃.tqd]\r\n100* 1\r\n")
                       .arg(kOwner, kGradeHeader)
                       .toUtf8());
    QVERIFY(progress::store(grade, data, "200", 1).ok());
    const tq::Result<progress::Stored> stored = progress::load(grade, data, 1);
    QVERIFY(stored.ok());
    QCOMPARE(stored.value.record, QStringLiteral("200"));
}

void TestGradeFile::halfWidthKatakanaName_data()
{
    QTest::addColumn<QByteArray>("head"); // the lines before the record
    // "ﾃｽ" in CP932 is C3 BD, which is UTF-8 ("ý") too; with the usual header lines the
    // kanji say CP932, without them only the rule does.
    QTest::newRow("usual header lines") << crlf({kOwner, kGradeHeader});
    QTest::newRow("header lines in ASCII") << QByteArray("[taro]\r\n[grades]\r\n");
}

void TestGradeFile::halfWidthKatakanaName()
{
    QFETCH(QByteArray, head);
    tqtest::Sandbox box;
    const QString data = useDataFile(box, "ﾃｽ.tqd", 2);
    const QString grade = useGradeFile(box, head + sjis("[ﾃｽ.tqd]") + "\r\n012210* 2\r\n");
    const tq::Result<progress::Stored> stored = countThenLoad(grade, data);
    QVERIFY(stored.ok());
    QCOMPARE(stored.value.record, QStringLiteral("012210"));
    QCOMPARE(stored.value.position, 2);
    QVERIFY(progress::store(grade, data, "000000", 1).ok());
    QCOMPARE(box.read("たろう.obe"), head + sjis("[ﾃｽ.tqd]") + "\r\n000000* 1\r\n");
}

QTEST_GUILESS_MAIN(TestGradeFile)
#include "tst_gradefile.moc"
