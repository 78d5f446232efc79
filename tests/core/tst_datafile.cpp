#include "core/module1.h"
#include "platform/textfile.h"
#include "tests/support/sandbox.h"
#include <QDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

using tqtest::sjis;

class TestDataFile : public QObject {
    Q_OBJECT

private slots:
    void newFileShapeCountsAndRewrites();
    void recordRule_data();
    void recordRule();
    void heightsLine_data();
    void heightsLine();
    void descriptionLine_data();
    void descriptionLine();
    void fetchBeyondLastRecordChangesNothing();
    void crOnlyFileReadsLikeCrLf();
    void rewriteChangesOnlyRecordAndHeaderLines();
    void appendPutsPlaceholderBeforeTrailingEmptyLine();
    void linesTwoAndThreeAsRecords();
    void cp932VectorsRoundTrip();
    void characterOutsideCp932MakesUtf8_data();
    void characterOutsideCp932MakesUtf8();
    void utf8FileStaysUtf8();
    void lossyFileIsNotRewritten();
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
    const QByteArray original = crlf({kHeader, "[d]", "[ 1* 2] 0", line, "後*続"});
    useFile(box, "r.tqd", original);

    QVERIFY(count());
    QCOMPARE(st().questionCount, isRecord ? 2 : 1);
    QVERIFY(fetch(1));
    QCOMPARE(st().questionText, isRecord ? question : QStringLiteral("後"));
    QCOMPARE(st().answerText, isRecord ? answer : QStringLiteral("続"));

    // The last record is rewritten; the line under test keeps its bytes either way.
    QVERIFY(rewrite(3, isRecord ? 2 : 1, "d", "新", "しん"));
    QCOMPARE(box.read("r.tqd"), crlf({kHeader, "[d]", "[ 1* 2] 0", line, "新*しん"}));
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
    QTest::newRow("negative, no blanks") << "[-5*-7]1" << -5 << -7 << 1;
    QTest::newRow("text") << "[abc*def]x" << 0 << 0 << 0;
    QTest::newRow("digits then text") << "[12px*3em]1z" << 12 << 3 << 1;
    QTest::newRow("beyond int") << "[ 99999999999*-99999999999] 1" << INT_MAX << INT_MIN << 1;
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

void TestDataFile::linesTwoAndThreeAsRecords()
{
    tqtest::Sandbox box;
    useFile(box, "n.tqd", crlf({"a*b", "c*d", "e*f", "g*h"}));
    QVERIFY(count());
    QCOMPARE(st().questionCount, 4);
    // The rewrite turns lines 2 and 3 into the description and the heights line (no flag);
    // line 1 stays record 1, line 4 becomes record 2.
    st().questionHeight = 10;
    st().answerHeight = 20;
    QVERIFY(rewrite(3, 2, "説明", "Q", "A"));
    QCOMPARE(box.read("n.tqd"), crlf({"a*b", "[説明]", "[ 10* 20]", "Q*A"}));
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
    const QByteArray original = QStringLiteral("[ヘッダー]\r\n[説明]\r\n[ 1* 2] 0\r\nりんご*apple\r\n𠮷*き\r\n").toUtf8();
    useFile(box, "utf8.tqd", original);
    QVERIFY(count());
    QCOMPARE(st().questionCount, 2);
    QCOMPARE(st().questionText, QStringLiteral("説明"));
    QVERIFY(fetch(2));
    QCOMPARE(st().questionText, QStringLiteral("𠮷"));
    QVERIFY(rewrite(3, 1, "説明", "みかん", "orange"));
    QCOMPARE(box.read("utf8.tqd"),
             QStringLiteral("[ヘッダー]\r\n[説明]\r\n[ 1* 2] 0\r\nみかん*orange\r\n𠮷*き\r\n").toUtf8());
}

void TestDataFile::lossyFileIsNotRewritten()
{
    tqtest::Sandbox box;
    // 0xA0 is no character in CP932 and no UTF-8 either.
    const QByteArray original = crlf({kHeader, "[d]", "[ 1* 2] 0"}) + "a\xA0*b\r\n" + sjis("犬*いぬ") + "\r\n";
    useFile(box, "bad.tqd", original);
    QVERIFY(count());
    QCOMPARE(st().questionCount, 2);
    QVERIFY(fetch(2));
    QCOMPARE(st().answerText, QStringLiteral("いぬ"));

    QVERIFY(!rewrite(3, 2, "d", "猫", "ねこ"));
    QVERIFY(!st().lastFileProblem.isEmpty());
    QCOMPARE(box.read("bad.tqd"), original);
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
    QVERIFY(!st().lastFileProblem.isEmpty());
    QCOMPARE(st().questionCount, 200);
    QCOMPARE(box.read("big.tqd"), original);
    QCOMPARE(QDir(box.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"big.tqd"});
}

QTEST_GUILESS_MAIN(TestDataFile)
#include "tst_datafile.moc"
