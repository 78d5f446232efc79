#include "core/module1.h"
#include "tests/support/sandbox.h"
#include <QDir>
#include <QtTest>

using tqtest::sjis;

class TestGradeFile : public QObject {
    Q_OBJECT

private slots:
    void firstAndSecondStore();
    void otherRecordsKeptByteForByte();
    void keyFollowedByKey();
    void storedPosition_data();
    void storedPosition();
    void keyOnLastLine();
    void freshRecordCountsOnTopOfQuestionCount();
    void missingGradeFile();
    void storesOnlyForOperationTwo();
    void nameOutsideCp932MakesUtf8();
    void halfWidthKatakanaName_data();
    void halfWidthKatakanaName();
};

namespace {

const QString kOwner = QStringLiteral("[たろうのＴＱおぼえ道場の成績]");
const QString kHeader = QStringLiteral("[これは【ＴＱおぼえ道場】の成績ファイルです。]");

QByteArray crlf(const QStringList& lines)
{
    QByteArray out;
    for (const QString& l : lines)
        out += sjis(l) + "\r\n";
    return out;
}

tq::SharedState& st() { return tq::shared(); }

// A data file of n records in the program folder, made current.
void useDataFile(const tqtest::Sandbox& box, const QString& name, int n)
{
    QStringList lines{"[これは【ＴＱおぼえ道場】のデータ―ファイルです。]", "[d]", "[ 1116* 372] 0"};
    for (int i = 1; i <= n; ++i)
        lines << QStringLiteral("問%1*答%1").arg(i);
    box.write(name, crlf(lines));
    st().dataFilePath = box.path(name);
}

void useGradeFile(const tqtest::Sandbox& box, const QByteArray& bytes)
{
    box.write("たろう.obe", bytes);
    st().gradeFilePath = box.path("たろう.obe");
}

bool store(const QString& progress, int position)
{
    st().gradeFileOp = 2;
    st().progressString = progress;
    st().currentQuestion = position;
    return tq::writeprogress();
}

bool countThenRead()
{
    st().dataFileOp = 1;
    st().questionCount = 0;
    if (!tq::readdata())
        return false;
    st().dataFileOp = 5;
    return tq::readprogress();
}

} // namespace

void TestGradeFile::firstAndSecondStore()
{
    tqtest::Sandbox box;
    useDataFile(box, "県庁.tqd", 12);
    useGradeFile(box, crlf({kOwner, kHeader}));
    st().currentQuestion = 7;
    QVERIFY(countThenRead());
    QCOMPARE(st().progressString, QString(36, u'0'));
    QCOMPARE(st().currentQuestion, 1);
    QCOMPARE(st().questionCount, 12);
    QCOMPARE(box.read("たろう.obe"), crlf({kOwner, kHeader})); // reading never writes

    const QString progress = QStringLiteral("100") + QString(33, u'0');
    QVERIFY(store(progress, 2));
    QCOMPARE(box.read("たろう.obe"), crlf({kOwner, kHeader, "[県庁.tqd]", progress}));

    const QString later = QStringLiteral("210011") + QString(30, u'0');
    QVERIFY(store(later, 5));
    QCOMPARE(box.read("たろう.obe"), crlf({kOwner, kHeader, "[県庁.tqd]", later + "* 5"}));

    // The drill comes back where it left off; a bare file name (resolved against the
    // current folder, which is the program folder here) finds the same record.
    st().progressString.clear();
    st().dataFilePath = QStringLiteral("県庁.tqd");
    QVERIFY(countThenRead());
    QCOMPARE(st().progressString, later);
    QCOMPARE(st().currentQuestion, 5);
}

void TestGradeFile::otherRecordsKeptByteForByte()
{
    tqtest::Sandbox box;
    useDataFile(box, "b.tqd", 2);
    // Full-width digits, trailing blanks and a CR-only line end belong to the other records.
    const QByteArray other = sjis("[a.tqd]") + "\r\n" + sjis("１２０*  7 ") + "\r";
    const QByteArray tail = sjis("[c.tqd]") + "\r\n" + "000000\r\n";
    useGradeFile(box, crlf({kOwner, kHeader}) + other + "[b.tqd]\r\n000000* 2\r\n" + tail);
    QVERIFY(store("100200", 2));
    QCOMPARE(box.read("たろう.obe"), crlf({kOwner, kHeader}) + sjis("[a.tqd]") + "\r\n" + sjis("１２０*  7 ")
                                         + "\r\n" + "[b.tqd]\r\n100200* 2\r\n" + tail);
}

void TestGradeFile::keyFollowedByKey()
{
    tqtest::Sandbox box;
    useDataFile(box, "a.tqd", 1);
    useGradeFile(box, crlf({kOwner, kHeader, "[a.tqd]", "[b.tqd]", "111* 1"}));
    QVERIFY(store("200", 1));
    QCOMPARE(box.read("たろう.obe"), crlf({kOwner, kHeader, "[a.tqd]", "200* 1", "111* 1"}));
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
    QTest::newRow("second asterisk") << "012*3*4" << "012" << 3;
    QTest::newRow("empty line") << "" << "" << 1;
    QTest::newRow("wrong length kept") << "000000* 2" << "000000" << 2;
}

void TestGradeFile::storedPosition()
{
    QFETCH(QString, recordLine);
    QFETCH(QString, progress);
    QFETCH(int, position);
    tqtest::Sandbox box;
    useDataFile(box, "d.tqd", 12);
    useGradeFile(box, crlf({kOwner, kHeader, "[x.tqd]", "000* 1", "[d.tqd]", recordLine, "[y.tqd]", "000"}));
    st().currentQuestion = 9;
    QVERIFY(countThenRead());
    QCOMPARE(st().progressString, progress);
    QCOMPARE(st().currentQuestion, position);
}

void TestGradeFile::keyOnLastLine()
{
    tqtest::Sandbox box;
    useDataFile(box, "d.tqd", 3);
    useGradeFile(box, crlf({kOwner, kHeader, "[d.tqd]"}));
    st().currentQuestion = 2;
    QVERIFY(countThenRead());
    QCOMPARE(st().progressString, QStringLiteral("1"));
    QCOMPARE(st().currentQuestion, 2);
}

void TestGradeFile::freshRecordCountsOnTopOfQuestionCount()
{
    tqtest::Sandbox box;
    // Without a description line nothing resets the count, so the caller's count stays
    // underneath; with one, counting starts again there.
    box.write("plain.tqd", "a*b\r\nc*d\r\n");
    useDataFile(box, "d.tqd", 2);
    useGradeFile(box, crlf({kOwner, kHeader}));
    st().questionCount = 1;
    st().dataFilePath = box.path("plain.tqd");
    QVERIFY(tq::readprogress());
    QCOMPARE(st().progressString, QString(9, u'0'));
    QCOMPARE(st().questionCount, 3);
    QCOMPARE(st().dataFileOp, 1);
    st().dataFilePath = box.path("d.tqd");
    QVERIFY(tq::readprogress());
    QCOMPARE(st().progressString, QString(6, u'0'));
}

void TestGradeFile::missingGradeFile()
{
    tqtest::Sandbox box;
    useDataFile(box, "d.tqd", 12);
    st().gradeFilePath = box.path("なし.obe");
    st().dataFileOp = 1;
    QVERIFY(tq::readdata());
    QVERIFY(!tq::readprogress());
    QVERIFY(st().lastFileProblem.contains(QStringLiteral("なし.obe")));
    QCOMPARE(st().progressString, QString(36, u'0'));
    QCOMPARE(st().currentQuestion, 1);

    QVERIFY(!store(QString(36, u'0'), 1));
    QVERIFY(!st().lastFileProblem.isEmpty());
    QVERIFY(!box.exists("なし.obe"));
}

void TestGradeFile::storesOnlyForOperationTwo()
{
    tqtest::Sandbox box;
    useDataFile(box, "d.tqd", 1);
    const QByteArray original = crlf({kOwner, kHeader});
    useGradeFile(box, original);
    for (int op : {0, 4}) {
        st().gradeFileOp = op;
        st().progressString = "100";
        QVERIFY(tq::writeprogress());
    }
    QCOMPARE(box.read("たろう.obe"), original);
}

void TestGradeFile::nameOutsideCp932MakesUtf8()
{
    tqtest::Sandbox box;
    useDataFile(box, "☃.tqd", 1);
    useGradeFile(box, crlf({kOwner, kHeader, "[a.tqd]", "000* 1"}));
    QVERIFY(store("100", 1));
    QCOMPARE(box.read("たろう.obe"),
             "\xEF\xBB\xBF" + QStringLiteral("%1\r\n%2\r\n[a.tqd]\r\n000* 1\r\n[☃.tqd]\r\n100\r\n").arg(kOwner, kHeader).toUtf8());
    QVERIFY(store("200", 1));
    st().progressString.clear();
    st().questionCount = 1;
    QVERIFY(tq::readprogress());
    QCOMPARE(st().progressString, QStringLiteral("200"));
}

void TestGradeFile::halfWidthKatakanaName_data()
{
    QTest::addColumn<QByteArray>("head"); // the lines before the record
    // "ﾃｽ" in CP932 is C3 BD, which is UTF-8 ("ý") too; with the usual header lines the
    // kanji say CP932, without them only the rule does.
    QTest::newRow("usual header lines") << crlf({kOwner, kHeader});
    QTest::newRow("header lines in ASCII") << QByteArray("[taro]\r\n[grades]\r\n");
}

void TestGradeFile::halfWidthKatakanaName()
{
    QFETCH(QByteArray, head);
    tqtest::Sandbox box;
    useDataFile(box, "ﾃｽ.tqd", 2);
    useGradeFile(box, head + sjis("[ﾃｽ.tqd]") + "\r\n012210* 2\r\n");
    QVERIFY(countThenRead());
    QCOMPARE(st().progressString, QStringLiteral("012210"));
    QCOMPARE(st().currentQuestion, 2);
    QVERIFY(store("000000", 1));
    QCOMPARE(box.read("たろう.obe"), head + sjis("[ﾃｽ.tqd]") + "\r\n000000* 1\r\n");
}

QTEST_GUILESS_MAIN(TestGradeFile)
#include "tst_gradefile.moc"
