#include "core/module1.h"
#include "core/recordindex.h"
#include "core/storedindex.h"
#include "platform/textfile.h"
#include "tests/support/sandbox.h"
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

using tqtest::sjis;

class TestDataFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void newFileShapeCountsAndRewrites();
    void recordRule_data();
    void recordRule();
    void heightsLine_data();
    void heightsLine();
    void descriptionLine_data();
    void descriptionLine();
    void fetchBeyondLastRecordChangesNothing();
    void everyRecordFetchedAmongOtherLines();
    void crOnlyFileReadsLikeCrLf();
    void rewriteChangesOnlyRecordAndHeaderLines();
    void appendPutsPlaceholderBeforeTrailingEmptyLine();
    void handMadeFileKeepsEveryRecord_data();
    void handMadeFileKeepsEveryRecord();
    void cp932VectorsRoundTrip();
    void characterOutsideCp932MakesUtf8_data();
    void characterOutsideCp932MakesUtf8();
    void utf8FileStaysUtf8();
    void encodingRule_data();
    void encodingRule();
    void badBytesRefuseOnlyWhereTheyMustBeWritten_data();
    void badBytesRefuseOnlyWhereTheyMustBeWritten();
    void indexFollowsTheFileOnDisk_data();
    void indexFollowsTheFileOnDisk();
    void storedIndexFollowsTheFileOnDisk_data();
    void storedIndexFollowsTheFileOnDisk();
    void unusableFile_data();
    void unusableFile();
    void failedWriteLeavesOldFile();
};

namespace {

const QString kHeader = QStringLiteral("[これは【ＴＱおぼえ道場】のデータ―ファイルです。]");

QByteArray crlf(const QStringList& lines)
{
    QByteArray out;
    for (const QString& l : lines)
        out += sjis(l) + "\r\n";
    return out;
}

tq::SharedState& st() { return tq::shared(); }

void useFile(const tqtest::Sandbox& box, const QString& name, const QByteArray& bytes)
{
    box.write(name, bytes);
    st().dataFilePath = box.path(name);
}

bool count()
{
    st().dataFileOp = 1;
    st().questionCount = 0;
    return tq::readdata();
}

bool fetch(int n)
{
    st().dataFileOp = 2;
    st().currentQuestion = n;
    return tq::readdata();
}

bool rewrite(int op, int n, const QString& description, const QString& q, const QString& a)
{
    st().dataFileOp = op;
    st().currentQuestion = n;
    st().chosenAnswer = description;
    st().questionText = q;
    st().answerText = a;
    return tq::writedata();
}

} // namespace

void TestDataFile::newFileShapeCountsAndRewrites()
{
    tqtest::Sandbox box;
    QVERIFY(tq::writeNewDataFile(box.path("新.tqd"), "県庁", 1116, 372, "北海道", "札幌"));
    const QByteArray expected = sjis(kHeader) + "\r" + sjis("[県庁]") + "\r" + "[ 1116* 372]\r" + sjis("北海道*札幌") + "\r\n";
    QCOMPARE(box.read("新.tqd"), expected);

    st().dataFilePath = box.path("新.tqd");
    st().fitToPicture = 1;
    QVERIFY(count());
    QCOMPARE(st().questionCount, 1);
    QCOMPARE(st().questionText, QStringLiteral("県庁"));
    QCOMPARE(st().questionHeight, 1116);
    QCOMPARE(st().answerHeight, 372);
    QCOMPARE(st().fitToPicture, 0);
    QVERIFY(st().lastFileProblem.isEmpty());

    st().questionHeight = -20;
    QVERIFY(rewrite(3, 1, "県庁所在地", "青森", "青森"));
    QCOMPARE(box.read("新.tqd"), crlf({kHeader, "[県庁所在地]", "[-20* 372] 0", "青森*青森"}));
}

void TestDataFile::recordRule_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("isRecord");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");
    QTest::newRow("plain") << "犬*dog" << true << "犬" << "dog";
    QTest::newRow("two asterisks") << "a*b*c" << true << "a" << "b*c";
    QTest::newRow("three characters") << "a*b" << true << "a" << "b";
    QTest::newRow("blanks count") << "  *" << true << "  " << "";
    QTest::newRow("kanji both sides") << "問*答" << true << "問" << "答";
    QTest::newRow("only asterisk") << "*" << false << "" << "";
    QTest::newRow("one before") << "a*" << false << "" << "";
    QTest::newRow("one after") << "*b" << false << "" << "";
    QTest::newRow("two characters, three bytes") << "漢*" << false << "" << "";
    QTest::newRow("bracket") << "[a*b]" << false << "" << "";
    QTest::newRow("bracket after blank is a record") << " [a*b]" << true << " [a" << "b]";
    QTest::newRow("no asterisk") << "abcdef" << false << "" << "";
    QTest::newRow("empty") << "" << false << "" << "";
    QTest::newRow("trail byte looks like bracket") << "ー[*x" << true << "ー[" << "x";
}

// Line 4 of a file is the line under test; a known record follows it.
void TestDataFile::recordRule()
{
    QFETCH(QString, line);
    QFETCH(bool, isRecord);
    QFETCH(QString, question);
    QFETCH(QString, answer);
    tqtest::Sandbox box;
    const QByteArray original = crlf({kHeader, "[d]", "[ 1116* 372] 0", line, "後*続"});
    useFile(box, "r.tqd", original);

    QVERIFY(count());
    QCOMPARE(st().questionCount, isRecord ? 2 : 1);
    QVERIFY(fetch(1));
    QCOMPARE(st().questionText, isRecord ? question : QStringLiteral("後"));
    QCOMPARE(st().answerText, isRecord ? answer : QStringLiteral("続"));

    // The last record is rewritten; the line under test keeps its bytes either way.
    QVERIFY(rewrite(3, isRecord ? 2 : 1, "d", "新", "しん"));
    QCOMPARE(box.read("r.tqd"), crlf({kHeader, "[d]", "[ 1116* 372] 0", line, "新*しん"}));
}

void TestDataFile::heightsLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("questionHeight");
    QTest::addColumn<int>("answerHeight");
    QTest::addColumn<int>("fitToPicture");
    QTest::newRow("rewritten") << "[ 1116* 372] 0" << 1116 << 372 << 0;
    QTest::newRow("fit") << "[ 2000* 500] 1" << 2000 << 500 << 1;
    QTest::newRow("flag 2 reads 0") << "[ 2000* 500] 2" << 2000 << 500 << 0;
    QTest::newRow("flag -1 reads 0") << "[ 2000* 500]-1" << 2000 << 500 << 0;
    QTest::newRow("no flag") << "[ 2000* 500]" << 2000 << 500 << 0;
    QTest::newRow("no asterisk") << "[ 800] 1" << 800 << 0 << 1;
    QTest::newRow("no closing bracket") << "[ 800* 300 1" << 800 << 3001 << 0;
    // Heights outside the editor's bars come into them; 0 stays "not set".
    QTest::newRow("negative, no blanks") << "[-5*-7]1" << 372 << 288 << 1;
    QTest::newRow("text") << "[abc*def]x" << 0 << 0 << 0;
    QTest::newRow("digits then text") << "[12px*3em]1z" << 372 << 288 << 1;
    QTest::newRow("beyond int") << "[ 99999999999*-99999999999] 1" << 7000 << 288 << 1;
    QTest::newRow("huge") << "[ 30000* 9000] 0" << 7000 << 7000 << 0;
    QTest::newRow("at the edges") << "[ 372* 7000] 0" << 372 << 7000 << 0;
    QTest::newRow("bracket only") << "[" << 0 << 0 << 0;
}

void TestDataFile::heightsLine()
{
    QFETCH(QString, line);
    QFETCH(int, questionHeight);
    QFETCH(int, answerHeight);
    QFETCH(int, fitToPicture);
    tqtest::Sandbox box;
    useFile(box, "h.tqd", crlf({kHeader, "[d]", line, "a*b"}));
    st().questionHeight = st().answerHeight = st().fitToPicture = 9;
    QVERIFY(count());
    QCOMPARE(st().questionHeight, questionHeight);
    QCOMPARE(st().answerHeight, answerHeight);
    QCOMPARE(st().fitToPicture, fitToPicture);
    QCOMPARE(st().questionCount, 1);
}

void TestDataFile::descriptionLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("description");
    QTest::newRow("bracketed") << "[日本の県庁所在地]" << "日本の県庁所在地";
    QTest::newRow("no closing bracket") << "[説明だ" << "説明";
    QTest::newRow("brackets only") << "[]" << "";
    QTest::newRow("one character") << "[" << "";
}

void TestDataFile::descriptionLine()
{
    QFETCH(QString, line);
    QFETCH(QString, description);
    tqtest::Sandbox box;
    // A record before the description: counting starts again at line 2.
    useFile(box, "d.tqd", crlf({"x*y", line, "[ 1* 1] 1", "a*b", "c*d"}));
    st().questionText = "before";
    QVERIFY(count());
    QCOMPARE(st().questionText, description);
    QCOMPARE(st().questionCount, 2);
}

void TestDataFile::fetchBeyondLastRecordChangesNothing()
{
    tqtest::Sandbox box;
    useFile(box, "f.tqd", crlf({kHeader, "[d]", "[ 1* 2] 0", "a*b", "c*d"}));
    st().questionText = "q";
    st().answerText = "a";
    QVERIFY(fetch(3));
    QCOMPARE(st().questionText, QStringLiteral("q"));
    QCOMPARE(st().answerText, QStringLiteral("a"));
    QVERIFY(fetch(0));
    QCOMPARE(st().questionText, QStringLiteral("q"));

    // Any other operation reads and changes nothing.
    st().dataFileOp = 5;
    st().questionCount = 77;
    QVERIFY(tq::readdata());
    QCOMPARE(st().questionCount, 77);
    QCOMPARE(st().questionText, QStringLiteral("q"));

    // A rewrite of a record that does not exist changes only lines 2 and 3.
    st().questionHeight = 1;
    st().answerHeight = 2;
    QVERIFY(rewrite(3, 3, "e", "x", "y"));
    QCOMPARE(box.read("f.tqd"), crlf({kHeader, "[e]", "[ 1* 2] 0", "a*b", "c*d"}));
}

// Records among lines that are none (blank, "*", bracketed, too short), with every kind of
// line end and a long record: each number fetches its own record, the last one too.
void TestDataFile::everyRecordFetchedAmongOtherLines()
{
    tqtest::Sandbox box;
    QByteArray bytes = crlf({kHeader, "[d]", "[ 1116* 372] 0"});
    const char* ends[] = {"\r\n", "\r", "\n"};
    QStringList records;
    for (int i = 1; i <= 70; ++i) {
        const QString record = i == 33 ? QString(u'長').repeated(5000) + QStringLiteral("*%1").arg(i)
                                       : QStringLiteral("問%1*答%1").arg(i);
        records << record;
        bytes += sjis(record) + ends[i % 3];
        if (i % 4 == 0)
            bytes += QByteArray("\r\n*\r\n[x*y]\r\na*\n") + sjis("漢*") + "\r";
    }
    bytes.chop(1); // the last record without a line end
    useFile(box, "o.tqd", bytes);
    QVERIFY(count());
    QCOMPARE(st().questionCount, 70);
    for (int i = 70; i >= 1; --i) {
        QVERIFY(fetch(i));
        QCOMPARE(st().questionText + u'*' + st().answerText, records[i - 1]);
    }
}

void TestDataFile::crOnlyFileReadsLikeCrLf()
{
    tqtest::Sandbox box;
    const QStringList lines{kHeader, "[説明]", "[ 900* 400] 1", "一*いち", "", "二*に", "三*さん"};
    useFile(box, "cr.tqd", sjis(lines.join(u'\r')));
    QVERIFY(count());
    QCOMPARE(st().questionCount, 3);
    QCOMPARE(st().questionText, QStringLiteral("説明"));
    QCOMPARE(st().questionHeight, 900);
    QCOMPARE(st().fitToPicture, 1);
    QVERIFY(fetch(3));
    QCOMPARE(st().questionText, QStringLiteral("三"));
    QCOMPARE(st().answerText, QStringLiteral("さん"));

    st().fitToPicture = 1;
    QVERIFY(rewrite(3, 2, "説明", "二", "ふた"));
    QCOMPARE(box.read("cr.tqd"), crlf({kHeader, "[説明]", "[ 900* 400] 1", "一*いち", "", "二*ふた", "三*さん"}));
}

void TestDataFile::rewriteChangesOnlyRecordAndHeaderLines()
{
    tqtest::Sandbox box;
    // Odd but legal lines around the records must come back byte for byte, trailing
    // blanks and a bracketed comment after line 3 included.
    const QByteArray original = sjis(kHeader) + "\r\n" + sjis("[古い説明]") + "\r\n" + "[ 1116* 372]\r\n"
                              + sjis("一*いち ") + "\r\n" + "[note*x]\r\n" + sjis("二*に") + "\r\n" + "*\r\n"
                              + sjis("三*さん*ｻﾝ") + "\r\n";
    useFile(box, "w.tqd", original);
    st().questionHeight = 1500;
    st().answerHeight = 0;
    st().fitToPicture = 0;
    QVERIFY(rewrite(3, 2, "新しい説明", "弐", "ニ"));
    const QByteArray expected = sjis(kHeader) + "\r\n" + sjis("[新しい説明]") + "\r\n" + "[ 1500* 0] 0\r\n"
                              + sjis("一*いち ") + "\r\n" + "[note*x]\r\n" + sjis("弐*ニ") + "\r\n" + "*\r\n"
                              + sjis("三*さん*ｻﾝ") + "\r\n";
    QCOMPARE(box.read("w.tqd"), expected);
    QCOMPARE(st().questionCount, 0); // operation 3 never counts
}

void TestDataFile::appendPutsPlaceholderBeforeTrailingEmptyLine()
{
    tqtest::Sandbox box;
    useFile(box, "p.tqd", crlf({kHeader, "[d]", "[ 1* 2] 1", "1*a", "2*b", "3*c", "4*d", "5*e", ""}));
    st().questionCount = 5;
    st().questionHeight = 1;
    st().answerHeight = 2;
    st().fitToPicture = 1;
    QVERIFY(rewrite(4, 5, "d", "5", "E"));
    QCOMPARE(box.read("p.tqd"),
             crlf({kHeader, "[d]", "[ 1* 2] 1", "1*a", "2*b", "3*c", "4*d", "5*E", "    *    ", ""}));
    QCOMPARE(st().questionCount, 6);

    // The new record is the next one to fetch and to fill.
    QVERIFY(fetch(6));
    QCOMPARE(st().questionText, QStringLiteral("    "));
    QCOMPARE(st().answerText, QStringLiteral("    "));
    QVERIFY(rewrite(3, 6, "d", "6", "f"));
    QVERIFY(count());
    QCOMPARE(st().questionCount, 6);
    QVERIFY(fetch(6));
    QCOMPARE(st().answerText, QStringLiteral("f"));
}

void TestDataFile::handMadeFileKeepsEveryRecord_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("before");    // questionCount before the write
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("countAfter"); // records when the file is counted again

    const QStringList headerAndRecords{kHeader, "a*1", "b*2", "c*3", "d*4"};
    // Counting numbers the records on lines 2 and 3; the description and heights lines go
    // in before them, and every record keeps its number.
    QTest::newRow("header, then records: first corrected")
        << headerAndRecords << 3 << 1 << 4 << QStringList{kHeader, "[説明]", "[ 1116* 372] 0", "Q*A", "b*2", "c*3", "d*4"} << 4;
    QTest::newRow("header, then records: third corrected")
        << headerAndRecords << 3 << 3 << 4 << QStringList{kHeader, "[説明]", "[ 1116* 372] 0", "a*1", "b*2", "Q*A", "d*4"} << 4;
    QTest::newRow("header, then records: appended")
        << headerAndRecords << 4 << 4 << 4
        << QStringList{kHeader, "[説明]", "[ 1116* 372] 0", "a*1", "b*2", "c*3", "Q*A", "    *    "} << 5;
    QTest::newRow("description, no heights line")
        << QStringList{kHeader, "[古い]", "a*1", "b*2"} << 3 << 2 << 2
        << QStringList{kHeader, "[説明]", "[ 1116* 372] 0", "a*1", "Q*A"} << 2;
    QTest::newRow("no header at all")
        << QStringList{"a*b", "c*d", "e*f", "g*h"} << 3 << 2 << 4
        << QStringList{kHeader, "[説明]", "[ 1116* 372] 0", "a*b", "Q*A", "e*f", "g*h"} << 4;
    // The only record emptied in the editor ("*" is no record), so it counts 0: the new
    // record goes after the heights line, and is the one the editor fills next.
    QTest::newRow("no records left: appended")
        << QStringList{kHeader, "[d]", "[ 1116* 372] 0", "*"} << 4 << 0 << 0
        << QStringList{kHeader, "[説明]", "[ 1116* 372] 0", "    *    ", "*"} << 1;
    QTest::newRow("header only: appended")
        << QStringList{kHeader} << 4 << 0 << 0 << QStringList{kHeader, "    *    "} << 1;
    QTest::newRow("header and description: appended")
        << QStringList{kHeader, "[d]"} << 4 << 0 << 0 << QStringList{kHeader, "[説明]", "    *    "} << 1;
}

void TestDataFile::handMadeFileKeepsEveryRecord()
{
    QFETCH(QStringList, lines);
    QFETCH(int, op);
    QFETCH(int, current);
    QFETCH(int, before);
    QFETCH(QStringList, after);
    QFETCH(int, countAfter);
    tqtest::Sandbox box;
    useFile(box, "n.tqd", crlf(lines));
    st().questionHeight = 1116;
    st().answerHeight = 372;
    st().questionCount = before;
    QVERIFY(rewrite(op, current, "説明", "Q", "A"));
    QCOMPARE(box.read("n.tqd"), crlf(after));
    if (op == 4) {
        // The editor shows the new record and stores what is typed into it.
        QCOMPARE(st().questionCount, before + 1);
        QVERIFY(rewrite(3, st().questionCount, "説明", "新", "しん"));
    }
    QVERIFY(count());
    QCOMPARE(st().questionCount, countAfter);
    if (op == 4) {
        QVERIFY(fetch(before + 1));
        QCOMPARE(st().questionText + u'*' + st().answerText, QStringLiteral("新*しん"));
    }
}

void TestDataFile::cp932VectorsRoundTrip()
{
    tqtest::Sandbox box;
    const QString question = QStringLiteral("―－～∥￢①");
    QVERIFY(tq::writeNewDataFile(box.path("v.tqd"), "記号", 0, 0, question, "ダッシュ"));
    const QByteArray bytes = box.read("v.tqd");
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.contains("\x81\x5C\x81\x7C")); // U+2015, U+FF0D
    st().dataFilePath = box.path("v.tqd");
    QVERIFY(fetch(1));
    QCOMPARE(st().questionText, question);

    QVERIFY(rewrite(3, 1, "記号", "－―", "ー"));
    QCOMPARE(box.read("v.tqd"), crlf({kHeader, "[記号]", "[ 0* 0] 0", "－―*ー"}));
    QVERIFY(box.read("v.tqd").contains("\x81\x7C\x81\x5C*\x81\x5B"));
}

void TestDataFile::characterOutsideCp932MakesUtf8_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("snowman") << QStringLiteral("☃");
    QTest::newRow("outside the BMP") << QStringLiteral("𠮷野家");
    QTest::newRow("euro sign") << QStringLiteral("€");
}

void TestDataFile::characterOutsideCp932MakesUtf8()
{
    QFETCH(QString, text);
    tqtest::Sandbox box;
    const QStringList before{kHeader, "[記号]", "[ 1* 2] 0", "―*ダッシュ", "円*en", "ｶﾅ*kana"};
    useFile(box, "u.tqd", crlf(before));
    st().questionHeight = 1;
    st().answerHeight = 2;
    QVERIFY(rewrite(3, 2, "記号" + text, text, "x" + text));
    QVERIFY(st().lastFileProblem.isEmpty());
    const QByteArray bytes = box.read("u.tqd");
    const QStringList after{kHeader, "[記号" + text + "]", "[ 1* 2] 0", "―*ダッシュ", text + "*x" + text, "ｶﾅ*kana"};
    QCOMPARE(bytes, "\xEF\xBB\xBF" + (after.join("\r\n") + "\r\n").toUtf8());

    QVERIFY(count());
    QCOMPARE(st().questionCount, 3);
    QCOMPARE(st().questionText, "記号" + text);
    QVERIFY(fetch(2));
    QCOMPARE(st().questionText, text);
    QCOMPARE(st().answerText, "x" + text);
    QVERIFY(fetch(1));
    QCOMPARE(st().questionText, QStringLiteral("―"));
}

void TestDataFile::utf8FileStaysUtf8()
{
    tqtest::Sandbox box;
    // "漢*" is two characters in UTF-8 (no record), three read as CP932.
    const QByteArray original = QStringLiteral("[ヘッダー]\r\n[説明]\r\n[ 1116* 372] 0\r\n漢*\r\nりんご*apple\r\n𠮷*き\r\n").toUtf8();
    useFile(box, "utf8.tqd", original);
    QVERIFY(count());
    QCOMPARE(st().questionCount, 2);
    QCOMPARE(st().questionText, QStringLiteral("説明"));
    QVERIFY(fetch(2));
    QCOMPARE(st().questionText, QStringLiteral("𠮷"));
    QVERIFY(rewrite(3, 1, "説明", "みかん", "orange"));
    QCOMPARE(box.read("utf8.tqd"),
             QStringLiteral("[ヘッダー]\r\n[説明]\r\n[ 1116* 372] 0\r\n漢*\r\nみかん*orange\r\n𠮷*き\r\n").toUtf8());
}

void TestDataFile::encodingRule_data()
{
    QTest::addColumn<QByteArray>("record"); // line 4 of a data file with ASCII lines 1 to 3
    QTest::addColumn<QString>("reads");
    QTest::addColumn<int>("encoding");

    const int cp932 = int(platform::Encoding::Cp932);
    const int utf8 = int(platform::Encoding::Utf8);
    // Half-width katakana pairs in CP932 that are two-byte UTF-8 by chance: "ﾃｽ" is C3 BD ("ý").
    QTest::newRow("CP932 katakana, UTF-8 by chance") << sjis("ﾃｽﾄ*ﾃｽ") << "ﾃｽﾄ*ﾃｽ" << cp932;
    QTest::newRow("CP932 katakana pairs only") << sjis("ﾃｽ*ﾃｽ") << "ﾃｽ*ﾃｽ" << cp932;
    QTest::newRow("CP932 kanji") << sjis("問題*答え") << "問題*答え" << cp932;
    QTest::newRow("UTF-8 Japanese") << QStringLiteral("問題*ｶﾀｶﾅ").toUtf8() << "問題*ｶﾀｶﾅ" << utf8;
    QTest::newRow("UTF-8 with a pair that is no katakana") << QStringLiteral("Straße*street").toUtf8()
                                                           << "Straße*street" << utf8;
    // Latin letters whose both bytes are katakana in CP932 read as katakana; their bytes stay.
    QTest::newRow("UTF-8 Latin letters only") << QByteArray("caf\xC3\xA9*cafe") << "cafﾃｩ*cafe" << cp932;
    QTest::newRow("UTF-8 with mark") << "\xEF\xBB\xBF" + sjis("ﾃｽ*x") << "ﾃｽ*x" << int(platform::Encoding::Utf8Bom);
}

void TestDataFile::encodingRule()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, reads);
    QFETCH(int, encoding);
    tqtest::Sandbox box;
    const bool marked = record.startsWith("\xEF\xBB\xBF");
    if (marked)
        record = QStringLiteral("ﾃｽ*x").toUtf8();
    const QByteArray original = (marked ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + "[h]\r\n[d]\r\n[ 1* 2] 0\r\n" + record
                              + "\r\nq*a\r\n";
    QCOMPARE(int(platform::detectEncoding(original)), encoding);
    useFile(box, "e.tqd", original);
    QVERIFY(fetch(1));
    QCOMPARE(st().questionText + u'*' + st().answerText, reads);
    // Another record rewritten: this one keeps its bytes, and still reads the same.
    QVERIFY(rewrite(3, 2, "d", "q", "b"));
    QVERIFY(box.read("e.tqd").contains(record));
    QVERIFY(fetch(1));
    QCOMPARE(st().questionText + u'*' + st().answerText, reads);
}

void TestDataFile::badBytesRefuseOnlyWhereTheyMustBeWritten_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QString>("question"); // typed into record 2
    QTest::addColumn<QByteArray>("after");  // null: refused, the file unchanged

    // 0xA0 is no character in CP932 and no UTF-8 either.
    const QByteArray head = crlf({kHeader, "[d]", "[ 1116* 372] 0"});
    const QByteArray bad = "a\xA0*b\r\n";
    QTest::newRow("in another record: copied as it is")
        << head + bad + sjis("犬*いぬ") + "\r\n" << "猫" << head + bad + sjis("猫*いぬ") + "\r\n";
    QTest::newRow("in the record typed over") << head + sjis("犬*いぬ") + "\r\n" + bad << "猫"
                                              << head + sjis("犬*いぬ") + "\r\n" + sjis("猫*b") + "\r\n";
    QTest::newRow("in the description line, unchanged")
        << crlf({kHeader}) + "[\xA0]\r\n[ 1116* 372] 0\r\n" + sjis("犬*いぬ\r\n猫*ねこ\r\n") << "馬"
        << crlf({kHeader}) + "[\xA0]\r\n[ 1116* 372] 0\r\n" + sjis("犬*いぬ\r\n馬*ねこ\r\n");
    // A character outside CP932 makes the whole file UTF-8: every line is decoded again.
    QTest::newRow("the file becomes UTF-8") << head + bad + sjis("犬*いぬ") + "\r\n" << "☃" << QByteArray();
}

void TestDataFile::badBytesRefuseOnlyWhereTheyMustBeWritten()
{
    QFETCH(QByteArray, original);
    QFETCH(QString, question);
    QFETCH(QByteArray, after);
    tqtest::Sandbox box;
    useFile(box, "bad.tqd", original);
    // As the editor does: the record is fetched, the description and heights come from counting.
    QVERIFY(fetch(2));
    QVERIFY(count());
    QCOMPARE(st().questionCount, 2);
    QCOMPARE(rewrite(3, 2, st().questionText, question, st().answerText), !after.isNull());
    QCOMPARE(box.read("bad.tqd"), after.isNull() ? original : after);
    QCOMPARE(st().lastFileProblem.isEmpty(), !after.isNull());
}

void TestDataFile::indexFollowsTheFileOnDisk_data()
{
    QTest::addColumn<bool>("old");      // the file is older than the timestamp granularity
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("rescanned");

    for (bool old : {false, true}) {
        const char* age = old ? "old file" : "new file";
        QTest::addRow("%s, unchanged", age) << old << "none" << !old;
        QTest::addRow("%s, written in place", age) << old << "in place" << true;
        // The same size, and the modification time set back to what it was: only the
        // change time (or the file being too new to trust) tells.
        QTest::addRow("%s, written in place, time put back", age) << old << "in place, time back" << true;
        QTest::addRow("%s, replaced by renaming", age) << old << "renamed" << true;
    }
}

// Two calls in the same second on a file of the same size: the second one must see what
// the file holds now, never what an index remembers.
void TestDataFile::indexFollowsTheFileOnDisk()
{
    QFETCH(bool, old);
    QFETCH(QString, change);
    QFETCH(bool, rescanned);
    tqtest::Sandbox box;
    const QByteArray before = crlf({kHeader, "[d]", "[ 1* 2] 0", "犬*いぬ", "猫*ねこ", "鳥*とり"});
    const QByteArray after = crlf({kHeader, "[e]", "[ 3* 4] 1", "馬*うま", "牛*うし"}) + "*\r\n" + "xxxxxx";
    QCOMPARE(after.size(), before.size());
    useFile(box, "i.tqd", before);
    const QByteArray path = QFile::encodeName(box.path("i.tqd"));
    if (old)
        QTest::qWait(2100);
    QVERIFY(count());
    QCOMPARE(st().questionCount, 3);
    QVERIFY(fetch(3));
    QCOMPARE(st().questionText, QStringLiteral("鳥"));
    struct stat was {};
    QCOMPARE(stat(path.constData(), &was), 0);

    if (change.startsWith("in place")) {
        QFile f(box.path("i.tqd"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QCOMPARE(f.write(after), after.size());
        f.close();
        if (change.endsWith("time back")) {
            const timespec times[2] = {was.st_atim, was.st_mtim};
            QCOMPARE(utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        }
    } else if (change == "renamed") {
        box.write("j.tqd", after);
        QVERIFY(::rename(QFile::encodeName(box.path("j.tqd")).constData(), path.constData()) == 0);
    }
    const bool changed = change != "none";

    const quint64 scans = tq::recordindex::scans();
    QVERIFY(count());
    QCOMPARE(st().questionCount, changed ? 2 : 3);
    QCOMPARE(st().questionText, changed ? QStringLiteral("e") : QStringLiteral("d"));
    QCOMPARE(st().fitToPicture, changed ? 1 : 0);
    st().questionText.clear();
    QVERIFY(fetch(3));
    QCOMPARE(st().questionText, changed ? QString() : QStringLiteral("鳥"));
    QVERIFY(fetch(2));
    QCOMPARE(st().questionText, changed ? QStringLiteral("牛") : QStringLiteral("猫"));
    // An unchanged old file is counted and fetched from its index; anything else is read again.
    QCOMPARE(tq::recordindex::scans() > scans, rescanned);
}

// Started again by storedIndexFollowsTheFileOnDisk as "the next run of the program": counts
// the file named in the environment and prints the count and whether it was read through.
void TestDataFile::initTestCase()
{
    const QString path = qEnvironmentVariable("TQ_TEST_COUNT_AND_EXIT");
    if (path.isEmpty())
        return;
    st().dataFilePath = path;
    const bool counted = count();
    std::printf("%d %s\n", counted ? st().questionCount : -1, tq::recordindex::scans() > 0 ? "scanned" : "stored");
    std::fflush(stdout);
    std::_Exit(0);
}

void TestDataFile::storedIndexFollowsTheFileOnDisk_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("rescanned");
    QTest::newRow("unchanged: the stored index is used") << "none" << false;
    QTest::newRow("written in place, time put back") << "in place, time back" << true;
    QTest::newRow("replaced by renaming") << "renamed" << true;
    QTest::newRow("stored index damaged") << "damaged" << true;
    QTest::newRow("stored index of another file") << "foreign" << true;
}

// The index of a big file is kept between runs; a later run must still see exactly what
// the file holds, whatever happened to the file or to the kept index meanwhile.
void TestDataFile::storedIndexFollowsTheFileOnDisk()
{
    QFETCH(QString, change);
    QFETCH(bool, rescanned);
    tqtest::Sandbox box;
    QStringList lines = {kHeader, "[大きなデータ―]", "[ 1116* 372] 0"};
    const int n = 60000;
    for (int i = 1; i <= n; ++i)
        lines << QStringLiteral("第%1問*答え%1").arg(i);
    const QByteArray before = crlf(lines);
    QVERIFY(before.size() >= tq::recordindex::kStoredIndexMinBytes);
    // The same size, the last record turned into a comment line.
    QByteArray after = before;
    const qsizetype last = after.lastIndexOf("\r\n", after.size() - 3) + 2;
    after.replace(last, after.size() - last - 2, "[" + QByteArray(after.size() - last - 4, 'x') + "]");
    QCOMPARE(after.size(), before.size());

    useFile(box, "big.tqd", before);
    const QByteArray path = QFile::encodeName(box.path("big.tqd"));
    QTest::qWait(2100); // older than the timestamp granularity: its index may be kept
    QVERIFY(count());
    QCOMPARE(st().questionCount, n);
    struct stat was {};
    QCOMPARE(stat(path.constData(), &was), 0);
    // Where the index of a file is kept: named by its device and inode.
    const auto storedFor = [](const struct stat& file) {
        return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + QStringLiteral("/tqoboe/%1-%2.index").arg(quint64(file.st_dev), 0, 16).arg(quint64(file.st_ino), 0, 16);
    };
    const QString stored = storedFor(was);
    QVERIFY(QFileInfo::exists(stored));
    if (change == "none") {
        // A run of its own finds the count in what this one kept.
        QProcess next;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TQ_TEST_COUNT_AND_EXIT"), box.path("big.tqd"));
        next.setProcessEnvironment(env);
        next.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(next.waitForFinished(60000));
        QCOMPARE(next.readAllStandardOutput().trimmed().split('\n').last(), QByteArray::number(n) + " stored");
    }
    tq::recordindex::forget(); // as the next run of the program

    if (change.startsWith("in place")) {
        QFile f(box.path("big.tqd"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QCOMPARE(f.write(after), after.size());
        f.close();
        const timespec times[2] = {was.st_atim, was.st_mtim};
        QCOMPARE(utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    } else if (change == "renamed") {
        box.write("new.tqd", after);
        QVERIFY(::rename(QFile::encodeName(box.path("new.tqd")).constData(), path.constData()) == 0);
    } else if (change == "damaged") {
        QFile f(stored);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(f.size() / 2));
        QVERIFY(f.write("\xff\xff\xff\xff") == 4);
    } else if (change == "foreign") {
        // A well-formed entry, made from another file, under the big file's name.
        useFile(box, "other.tqd", after);
        QTest::qWait(2100);
        QVERIFY(count());
        struct stat other {};
        QCOMPARE(stat(QFile::encodeName(box.path("other.tqd")).constData(), &other), 0);
        QFile f(storedFor(other));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray entry = f.readAll();
        f.close();
        // It names the big file's device and inode; the rest of its version tells it apart.
        QVERIFY(entry.size() > 56);
        std::memcpy(entry.data() + 16, &was.st_dev, 8);
        std::memcpy(entry.data() + 24, &was.st_ino, 8);
        box.write("entry", entry);
        QFile::remove(stored);
        QVERIFY(QFile::rename(box.path("entry"), stored));
        st().dataFilePath = box.path("big.tqd");
        tq::recordindex::forget();
    }
    const bool changed = change == "renamed" || change.startsWith("in place");

    const quint64 scans = tq::recordindex::scans();
    QVERIFY(count());
    QCOMPARE(st().questionCount, changed ? n - 1 : n);
    QVERIFY(fetch(n - 1));
    QCOMPARE(st().questionText, QStringLiteral("第%1問").arg(n - 1));
    st().questionText.clear();
    QVERIFY(fetch(n));
    QCOMPARE(st().questionText, changed ? QString() : QStringLiteral("第%1問").arg(n));
    QCOMPARE(tq::recordindex::scans() > scans, rescanned);
}

void TestDataFile::unusableFile_data()
{
    QTest::addColumn<bool>("asFolder");
    QTest::newRow("missing") << false;
    QTest::newRow("folder") << true;
}

void TestDataFile::unusableFile()
{
    QFETCH(bool, asFolder);
    tqtest::Sandbox box;
    if (asFolder)
        QVERIFY(QDir(box.folder()).mkdir("x.tqd"));
    st().dataFilePath = box.path("x.tqd");
    st().dataFileOp = 1;
    st().questionCount = 42;
    st().questionText = "q";
    st().questionHeight = 5;
    QVERIFY(!tq::readdata());
    QVERIFY(st().lastFileProblem.contains("x.tqd"));
    QCOMPARE(st().questionCount, 42);
    QCOMPARE(st().questionText, QStringLiteral("q"));
    QCOMPARE(st().questionHeight, 5);

    for (int op : {3, 4}) {
        st().lastFileProblem.clear();
        QVERIFY(!rewrite(op, 1, "d", "q", "a"));
        QVERIFY(!st().lastFileProblem.isEmpty());
        QCOMPARE(st().questionCount, 42);
    }
    QCOMPARE(QFileInfo(box.path("x.tqd")).isDir(), asFolder);
    QCOMPARE(QDir(box.folder()).entryList(QDir::Files).size(), 0);
}

void TestDataFile::failedWriteLeavesOldFile()
{
    tqtest::Sandbox box;
    QStringList lines{kHeader, "[d]", "[ 1* 2] 0"};
    for (int i = 1; i <= 200; ++i)
        lines << QStringLiteral("問題%1*答え%1").arg(i);
    const QByteArray original = crlf(lines);
    useFile(box, "big.tqd", original);
    st().questionCount = 200;

    // A file size limit makes the write fail half way, for root as for anyone.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(original.size() / 2);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = rewrite(4, 1, "d", "x", "y");
    setrlimit(RLIMIT_FSIZE, &old);

    QVERIFY(!written);
    // The reason, in words (not "Unknown error").
    QVERIFY2(st().lastFileProblem.contains(QStringLiteral("ファイルの大きさの上限をこえます")), qPrintable(st().lastFileProblem));
    QCOMPARE(st().questionCount, 200);
    QCOMPARE(box.read("big.tqd"), original);
    QCOMPARE(QDir(box.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"big.tqd"});
}

QTEST_GUILESS_MAIN(TestDataFile)
#include "tst_datafile.moc"
