/*
 * Tests the question data files: how counting, fetching, creating and rewriting read and keep the
 * lines, the record and heights-line rules, the choice between CP932 and UTF-8, and the record
 * index kept in memory and stored on disk between runs. Each test writes bytes into a Sandbox
 * folder, calls the datafile functions, then compares their results and the file's bytes. The
 * index tests use POSIX calls (stat, utimensat, rename, rlimit, chown) and wait over two seconds
 * so that a file is old enough for its index to be kept. initTestCase also lets the binary run as
 * a one-shot child that counts a file.
 */
#include "core/datafile.h"
#include "core/drillsession.h"
#include "core/recordindex.h"
#include "core/storedindex.h"
#include "platform/file.h"
#include "platform/textfile.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using tqtest::crlf;
using tqtest::kDataHeader;
using tqtest::sjis;
namespace df = tq::datafile;
using df::Heights;
using df::Record;

// Failures print the heights and records they compare.
namespace tq::datafile {
// QTest finds these by argument-dependent lookup in the types' own namespace and frees the
// returned buffer with delete[], hence qstrdup.
char* toString(const Heights& h)
{
    return qstrdup(qPrintable(QStringLiteral("{%1, %2, %3}").arg(h.question).arg(h.answer).arg(h.fit)));
}
// A record prints as the line it stands for: question, asterisk, answer.
char* toString(const Record& r) { return QTest::toString(r.question + u'*' + r.answer); }
} // namespace tq::datafile

class TestDataFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void newFileShapeCountsAndRewrites();
    void recordRule_data();
    void recordRule();
    void recordRuleByCodePoints_data();
    void recordRuleByCodePoints();
    void questionProblem_data();
    void questionProblem();
    void heightsLine_data();
    void heightsLine();
    void heightInRange_data();
    void heightInRange();
    void withDefaults_data();
    void withDefaults();
    void heightsLineRoundTrip_data();
    void heightsLineRoundTrip();
    void minimumForADrill_data();
    void minimumForADrill();
    void descriptionLine_data();
    void descriptionLine();
    void countTakesNothingFromAnEarlierFile_data();
    void countTakesNothingFromAnEarlierFile();
    void fetchBeyondTheRecordsIsAProblem_data();
    void fetchBeyondTheRecordsIsAProblem();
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
    void keptIndexCheckedAgainstTheContent_data();
    void keptIndexCheckedAgainstTheContent();
    void storeRemovesOnlyItsOwnLeftovers();
    void unusableFile_data();
    void unusableFile();
    void failedWriteLeavesOldFile();
};

namespace {

// Writes the bytes under that name in the sandbox and returns the full path that the datafile
// functions take.
QString useFile(const tqtest::Sandbox& box, const QString& name, const QByteArray& bytes)
{
    box.write(name, bytes);
    return box.path(name);
}

// Record n of the file as the line it stands for ("" when the fetch fails).
QString fetched(const QString& path, int n)
{
    // A record joined with its asterisk is never empty, so an empty string can only mean a failed
    // fetch; tests compare to QString() where a fetch must fail.
    const tq::Result<Record> r = df::fetch(path, n);
    return r.ok() ? r.value.question + u'*' + r.value.answer : QString();
}

} // namespace

void TestDataFile::newFileShapeCountsAndRewrites()
{
    tqtest::Sandbox box;
    const QString path = box.path("新.tqd");
    // Every character fits CP932, so the new file is written in it.
    QVERIFY(df::create(path, "県庁", {1116, 372, 0}, {"北海道", "札幌"}).ok());
    const QByteArray expected
        = sjis(kDataHeader) + "\r" + sjis("[県庁]") + "\r" + "[ 1116* 372]\r" + sjis("北海道*札幌") + "\r\n";
    QCOMPARE(box.read("新.tqd"), expected);

    const tq::Result<df::Summary> counted = df::count(path);
    QVERIFY(counted.ok());
    QCOMPARE(counted.value.count, 1);
    QCOMPARE(counted.value.description, QStringLiteral("県庁"));
    // The new file's heights line has no flag: it reads as 0.
    QCOMPARE(counted.value.heights, (Heights{1116, 372, 0}));

    const tq::Result<int> written = df::rewrite(
        path,
        {.description = "県庁所在地", .heights = {-20, 372, 0}, .count = 1, .record = 1, .text = {"青森", "青森"}});
    QVERIFY(written.ok());
    QCOMPARE(written.value, 1);
    // Rewriting turns every line end into CR LF and adds the flag; heights go out as given, a
    // positive one after a blank and -20 without one.
    QCOMPARE(box.read("新.tqd"), crlf({kDataHeader, "[県庁所在地]", "[-20* 372] 0", "青森*青森"}));
}

// Rows for the record rule, as they show it: a line of at least three characters holding an
// asterisk, whose first character is not '['. It splits at the first asterisk, so "a*b*c" gives
// question "a" and answer "b*c".
void TestDataFile::recordRule_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("isRecord");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");
    QTest::newRow("plain") << "犬*dog" << true << "犬"
                           << "dog";
    QTest::newRow("two asterisks") << "a*b*c" << true << "a"
                                   << "b*c";
    QTest::newRow("three characters") << "a*b" << true << "a"
                                      << "b";
    QTest::newRow("blanks count") << "  *" << true << "  "
                                  << "";
    QTest::newRow("kanji both sides") << "問*答" << true << "問"
                                      << "答";
    QTest::newRow("only asterisk") << "*" << false << ""
                                   << "";
    QTest::newRow("one before") << "a*" << false << ""
                                << "";
    QTest::newRow("one after") << "*b" << false << ""
                               << "";
    QTest::newRow("two characters, three bytes") << "漢*" << false << ""
                                                 << "";
    QTest::newRow("bracket") << "[a*b]" << false << ""
                             << "";
    // Only a bracket as the very first character keeps a line from being a record; " [a*b]" splits
    // into " [a" and "b]".
    QTest::newRow("bracket after blank is a record") << " [a*b]" << true << " [a"
                                                     << "b]";
    QTest::newRow("no asterisk") << "abcdef" << false << ""
                                 << "";
    QTest::newRow("empty") << "" << false << ""
                           << "";
    // A '[' further on, even right after a kanji, leaves the line a record.
    QTest::newRow("trail byte looks like bracket") << "ー[*x" << true << "ー["
                                                   << "x";
}

// Line 4 of a file is the line under test; a known record follows it.
void TestDataFile::recordRule()
{
    QFETCH(QString, line);
    QFETCH(bool, isRecord);
    QFETCH(QString, question);
    QFETCH(QString, answer);
    tqtest::Sandbox box;
    // Record 1 is the line under test when it is a record, else the following "後*続"; e.g. "a*"
    // counts 1 and fetches 後 and 続.
    const QByteArray original = crlf({kDataHeader, "[d]", "[ 1116* 372] 0", line, "後*続"});
    const QString path = useFile(box, "r.tqd", original);

    const tq::Result<df::Summary> counted = df::count(path);
    QVERIFY(counted.ok());
    QCOMPARE(counted.value.count, isRecord ? 2 : 1);
    const tq::Result<Record> first = df::fetch(path, 1);
    QVERIFY(first.ok());
    QCOMPARE(first.value, isRecord ? (Record{question, answer}) : (Record{"後", "続"}));

    // The last record is rewritten; the line under test keeps its bytes either way.
    const int last = counted.value.count;
    QVERIFY(df::rewrite(path,
                        {.description = "d",
                         .heights = counted.value.heights,
                         .count = last,
                         .record = last,
                         .text = {"新", "しん"}})
                .ok());
    QCOMPARE(box.read("r.tqd"), crlf({kDataHeader, "[d]", "[ 1116* 372] 0", line, "新*しん"}));
}

// Characters are counted in Unicode code points: a surrogate pair is one, a combining mark is one
// of its own, and a double-byte CP932 kanji is one although it takes two bytes.
void TestDataFile::recordRuleByCodePoints_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("isRecord");
    QTest::addColumn<bool>("inCp932"); // the line can be written in CP932 too

    // Three characters are three code points, whatever their UTF-16 units or bytes.
    QTest::newRow("ascii, asterisk last") << "ab*" << true << true;
    QTest::newRow("ascii, asterisk between") << "a*b" << true << true;
    QTest::newRow("asterisks only") << "***" << true << true;
    QTest::newRow("two asterisks") << "**" << false << true;
    QTest::newRow("one character and asterisk") << "a*" << false << true;
    QTest::newRow("asterisk alone") << "*" << false << true;
    QTest::newRow("empty") << "" << false << true;
    QTest::newRow("no asterisk") << "abc" << false << true;
    // "𠮷*" has three UTF-16 units but only two code points, so it is no record; "𠮷*a", with three,
    // is one.
    QTest::newRow("surrogate pair and asterisk: three units, two code points") << "𠮷*" << false << false;
    QTest::newRow("asterisk and surrogate pair") << "*𠮷" << false << false;
    QTest::newRow("surrogate pair, asterisk, letter") << "𠮷*a" << true << false;
    QTest::newRow("two surrogate pairs and asterisk") << "𠮷𠮷*" << true << false;
    QTest::newRow("kanji and asterisk: three CP932 bytes") << "漢*" << false << true;
    QTest::newRow("two kanji and asterisk") << "漢字*" << true << true;
    QTest::newRow("half-width katakana and asterisk") << "ｱ*" << false << true;
    QTest::newRow("two half-width katakana and asterisk") << "ｱｲ*" << true << true;
    // か with a combining voiced mark shows as one glyph but is two code points, so with the
    // asterisk it makes three.
    QTest::newRow("combining mark is a code point") << QStringLiteral("か\u3099*") << true << false;
    QTest::newRow("bracket first") << "[a*b" << false << true;
    QTest::newRow("bracket first, long") << "[𠮷𠮷𠮷𠮷*𠮷" << false << false;
    QTest::newRow("long, no asterisk") << "𠮷𠮷𠮷𠮷" << false << false;
    QTest::newRow("blank before bracket") << " [a*b" << true << true;
    QTest::newRow("bracket in a trail byte's place") << "ー[*x" << true << true;
    QTest::newRow("full-width bracket") << "［a*" << true << true;
}

// The one rule, for a decoded line and for a line's bytes in each encoding a file can have.
void TestDataFile::recordRuleByCodePoints()
{
    QFETCH(QString, line);
    QFETCH(bool, isRecord);
    QFETCH(bool, inCp932);
    // The decoded-line check and the byte checks must agree, for UTF-8 with and without the
    // byte-order mark.
    QCOMPARE(df::isRecord(line), isRecord);
    const QByteArray utf8 = line.toUtf8();
    QCOMPARE(df::isRecord(utf8, platform::Encoding::Utf8), isRecord);
    QCOMPARE(df::isRecord(utf8, platform::Encoding::Utf8Bom), isRecord);
    QByteArray cp932;
    // encodeCp932 reports whether the line can be written in CP932; the CP932 byte check runs only
    // when it can.
    QCOMPARE(platform::encodeCp932(line, cp932), inCp932);
    if (inCp932)
        QCOMPARE(df::isRecord(cp932, platform::Encoding::Cp932), isRecord);
}

// Rows of questions typed in the editor, with the character the problem names: '*' anywhere, or
// '[' as the first character; with both, only the asterisk is named. Full-width forms and a
// leading blank pass.
void TestDataFile::questionProblem_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("rule"); // the character the problem names; "" when none

    QTest::newRow("plain") << "犬"
                           << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("asterisk inside") << "a*b"
                                     << "*";
    QTest::newRow("asterisk alone") << "*"
                                    << "*";
    QTest::newRow("asterisk last") << "問題*"
                                   << "*";
    QTest::newRow("bracket first") << "[a"
                                   << "[";
    QTest::newRow("bracket and asterisk: the asterisk is told") << "[a*b"
                                                                << "*";
    QTest::newRow("bracket after a blank") << " [a"
                                           << "";
    QTest::newRow("bracket later") << "a[b]"
                                   << "";
    QTest::newRow("closing bracket first") << "]a"
                                           << "";
    QTest::newRow("full-width asterisk") << "＊"
                                         << "";
    QTest::newRow("full-width bracket") << "［a］"
                                        << "";
}

void TestDataFile::questionProblem()
{
    QFETCH(QString, question);
    QFETCH(QString, rule);
    const QString brief = df::questionProblem(question, df::Wording::Brief);
    const QString explained = df::questionProblem(question, df::Wording::Explained);
    // Called without a wording, questionProblem gives the explained form.
    QCOMPARE(df::questionProblem(question), explained);

    // What the rule guards: a question it lets through reads back as itself from a record.
    const QString line = question + QStringLiteral("*答え");
    // E.g. "[a" makes "[a*答え", which starts with a bracket and is no record, and "a*b" makes
    // "a*b*答え", which splits back to "a": both are problems. The empty question gives "*答え", three
    // characters with question "", so it is allowed.
    QCOMPARE(df::isRecord(line) && df::splitRecord(line).question == question, rule.isEmpty());

    if (rule.isEmpty()) {
        QCOMPARE(brief, QString());
        QCOMPARE(explained, QString());
        return;
    }
    // The other rule's character, to check that the brief form names only the one that applies.
    const QString other = rule == u"*" ? QStringLiteral("[") : QStringLiteral("*");
    QVERIFY2(brief.contains(u'「' + rule + u'」') && !brief.contains(u'「' + other + u'」'), qPrintable(brief));
    QVERIFY2(!brief.contains(u'\n'), qPrintable(brief));
    // The box says the same first, then what goes wrong and what to type instead.
    QVERIFY2(explained.startsWith(brief + QStringLiteral("。\n")), qPrintable(explained));
    // Two line breaks in all: the one right after the brief part, and one more.
    QCOMPARE(explained.count(u'\n'), 2);
}

// Rows for reading a heights line, as they show: the text after '[' up to '*' is the question
// height, the text up to ']' the answer height, and after ']' the flag, which reads 1 only for 1.
// Numbers take their leading digits and skip blanks, so " 300 1" with no ']' reads 3001.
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
    // Text with no digits reads 0, which stays "not set" rather than being raised to a minimum.
    QTest::newRow("text") << "[abc*def]x" << 0 << 0 << 0;
    QTest::newRow("digits then text") << "[12px*3em]1z" << 372 << 288 << 1;
    // Digits beyond int land on the edge of the range rather than wrapping: 99999999999 reads
    // 7000, and its negative reads 288.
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
    const QString path = useFile(box, "h.tqd", crlf({kDataHeader, "[d]", line, "a*b"}));
    const tq::Result<df::Summary> counted = df::count(path);
    QVERIFY(counted.ok());
    QCOMPARE(counted.value.heights, (Heights{questionHeight, answerHeight, fitToPicture}));
    // The line parsed on its own must give what counting found in the file.
    QCOMPARE(df::parseHeightsLine(line), counted.value.heights);
    QCOMPARE(counted.value.count, 1);
}

// Rows for the ranges, as they show: 0 stays 0, any other question height goes into 372..7000 and
// any answer height into 288..7000. E.g. 371 gives 372 for a question but stays 371 for an answer.
void TestDataFile::heightInRange_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("question");
    QTest::addColumn<int>("answer");
    QTest::newRow("0 stays not set") << 0 << 0 << 0;
    QTest::newRow("1") << 1 << 372 << 288;
    QTest::newRow("negative") << -20 << 372 << 288;
    QTest::newRow("most negative") << INT_MIN << 372 << 288;
    QTest::newRow("below both minimums") << 287 << 372 << 288;
    QTest::newRow("answer minimum") << 288 << 372 << 288;
    QTest::newRow("above answer minimum") << 289 << 372 << 289;
    QTest::newRow("below question minimum") << 371 << 372 << 371;
    QTest::newRow("question minimum") << 372 << 372 << 372;
    QTest::newRow("inside") << 1116 << 1116 << 1116;
    QTest::newRow("maximum") << 7000 << 7000 << 7000;
    QTest::newRow("above maximum") << 7001 << 7000 << 7000;
    QTest::newRow("largest int") << INT_MAX << 7000 << 7000;
}

void TestDataFile::heightInRange()
{
    QFETCH(int, value);
    QFETCH(int, question);
    QFETCH(int, answer);
    QCOMPARE(df::questionHeightInRange(value), question);
    QCOMPARE(df::answerHeightInRange(value), answer);
}

// Rows for withDefaults: an unset question height becomes 1116 and an unset answer 372, a set one
// is brought into range, and the fit flag passes through as given.
void TestDataFile::withDefaults_data()
{
    QTest::addColumn<int>("question");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("fit");
    QTest::addColumn<int>("usedQuestion");
    QTest::addColumn<int>("usedAnswer");
    QTest::newRow("neither set") << 0 << 0 << 0 << 1116 << 372;
    QTest::newRow("neither set, fit") << 0 << 0 << 1 << 1116 << 372;
    QTest::newRow("question set") << 500 << 0 << 0 << 500 << 372;
    QTest::newRow("answer set") << 0 << 300 << 1 << 1116 << 300;
    QTest::newRow("both set") << 2000 << 700 << 0 << 2000 << 700;
    // Heights that never came through a heights line are brought into range as well.
    QTest::newRow("below the minimums") << 1 << -1 << 0 << 372 << 288;
    QTest::newRow("above the maximum") << 9000 << 7001 << 1 << 7000 << 7000;
}

void TestDataFile::withDefaults()
{
    QFETCH(int, question);
    QFETCH(int, answer);
    QFETCH(int, fit);
    QFETCH(int, usedQuestion);
    QFETCH(int, usedAnswer);
    QCOMPARE(df::withDefaults({question, answer, fit}), (Heights{usedQuestion, usedAnswer, fit}));
}

// Rows for writing a heights line and reading it back: writing keeps the values as they are, while
// reading brings them into range and the flag to 0 or 1.
void TestDataFile::heightsLineRoundTrip_data()
{
    QTest::addColumn<int>("question");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("fit");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("readQuestion");
    QTest::addColumn<int>("readAnswer");
    QTest::addColumn<int>("readFit");
    QTest::newRow("defaults") << 1116 << 372 << 0 << "[ 1116* 372] 0" << 1116 << 372 << 0;
    QTest::newRow("fit") << 2000 << 500 << 1 << "[ 2000* 500] 1" << 2000 << 500 << 1;
    QTest::newRow("minimums") << 372 << 288 << 1 << "[ 372* 288] 1" << 372 << 288 << 1;
    QTest::newRow("maximums") << 7000 << 7000 << 0 << "[ 7000* 7000] 0" << 7000 << 7000 << 0;
    QTest::newRow("not set") << 0 << 0 << 0 << "[ 0* 0] 0" << 0 << 0 << 0;
    QTest::newRow("answer not set") << 500 << 0 << 1 << "[ 500* 0] 1" << 500 << 0 << 1;
    // Written as they are, read back into the bars' range.
    QTest::newRow("negative") << -20 << 372 << 0 << "[-20* 372] 0" << 372 << 372 << 0;
    // 9000 reads back as 7000, and 100 as 288.
    QTest::newRow("beyond the bars") << 9000 << 100 << 0 << "[ 9000* 100] 0" << 7000 << 288 << 0;
    QTest::newRow("flag other than 1") << 1116 << 372 << 2 << "[ 1116* 372] 2" << 1116 << 372 << 0;
}

void TestDataFile::heightsLineRoundTrip()
{
    QFETCH(int, question);
    QFETCH(int, answer);
    QFETCH(int, fit);
    QFETCH(QString, line);
    QFETCH(int, readQuestion);
    QFETCH(int, readAnswer);
    QFETCH(int, readFit);
    QCOMPARE(df::heightsLine({question, answer, fit}), line);
    QCOMPARE(df::parseHeightsLine(line), (Heights{readQuestion, readAnswer, readFit}));
}

// At least four records make a drill; three are refused.
void TestDataFile::minimumForADrill_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("drilled");
    QTest::newRow("none") << 0 << false;
    QTest::newRow("one") << 1 << false;
    QTest::newRow("three") << 3 << false;
    QTest::newRow("four") << 4 << true;
    QTest::newRow("five") << 5 << true;
    QTest::newRow("a hundred") << 100 << true;
}

// The one minimum, as counting sees a file and as a drill is prepared from it.
void TestDataFile::minimumForADrill()
{
    QFETCH(int, records);
    QFETCH(bool, drilled);
    QCOMPARE(df::canDrill(records), drilled);

    tqtest::Sandbox box;
    QStringList lines{kDataHeader, "[少ない]", "[ 0* 500] 1"};
    for (int i = 1; i <= records; ++i)
        lines << QStringLiteral("問%1*答%1").arg(i);
    const QString path = useFile(box, "m.tqd", crlf(lines));
    // Counting still reports the real number when it is under the minimum.
    QCOMPARE(df::count(path).value.count, records);

    tq::DrillSession drill;
    // prepare refuses a file under the minimum with the too-few message and keeps no path or
    // count. A drillable file takes its heights through withDefaults, so "[ 0* 500] 1" gives
    // {1116, 500, 1}.
    const tq::Problem problem = drill.prepare(path);
    QCOMPARE(problem.ok(), drilled);
    if (drilled) {
        QCOMPARE(drill.dataPath(), path);
        QCOMPARE(drill.questionCount(), records);
        QCOMPARE(drill.description(), QStringLiteral("少ない"));
        QCOMPARE(drill.heights(), (Heights{1116, 500, 1}));
    } else {
        QCOMPARE(problem.text(), QStringLiteral("データ－数が少ない問題データ－ですので、読みこみません。"));
        QCOMPARE(problem.text(), df::tooFewQuestions());
        QCOMPARE(drill.dataPath(), QString());
        QCOMPARE(drill.questionCount(), 0);
    }
}

// Rows for the description line: the first and last characters are dropped whatever they are, so
// "[説明だ", with no closing bracket, gives "説明", and "[" gives "".
void TestDataFile::descriptionLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("description");
    QTest::newRow("bracketed") << "[日本の県庁所在地]"
                               << "日本の県庁所在地";
    QTest::newRow("no closing bracket") << "[説明だ"
                                        << "説明";
    QTest::newRow("brackets only") << "[]"
                                   << "";
    QTest::newRow("one character") << "["
                                   << "";
}

void TestDataFile::descriptionLine()
{
    QFETCH(QString, line);
    QFETCH(QString, description);
    tqtest::Sandbox box;
    // A record before the description: counting starts again at line 2.
    const QString path = useFile(box, "d.tqd", crlf({"x*y", line, "[ 1* 1] 1", "a*b", "c*d"}));
    const tq::Result<df::Summary> counted = df::count(path);
    QVERIFY(counted.ok());
    QCOMPARE(counted.value.description, description);
    QCOMPARE(counted.value.count, 2);
    QCOMPARE(df::descriptionOf(line), description);
}

// Rows of files lacking a description, a heights line or both, down to an empty file, which counts
// 0 records without a problem.
void TestDataFile::countTakesNothingFromAnEarlierFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("question");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("fit");
    QTest::newRow("records only") << QByteArray("a*b\r\nc*d\r\n") << "" << 2 << 0 << 0 << 0;
    QTest::newRow("description, no heights line")
        << crlf({kDataHeader, "[説明]", "a*b", "c*d"}) << "説明" << 2 << 0 << 0 << 0;
    QTest::newRow("heights line, no description")
        << crlf({kDataHeader, "a*b", "[ 900* 400] 1", "c*d"}) << "" << 2 << 900 << 400 << 1;
    QTest::newRow("header only") << crlf({kDataHeader}) << "" << 0 << 0 << 0 << 0;
    QTest::newRow("empty file") << QByteArray() << "" << 0 << 0 << 0 << 0;
}

// Every count describes its own file: a line the file lacks reads as unset, never as what
// the file counted before had.
void TestDataFile::countTakesNothingFromAnEarlierFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, description);
    QFETCH(int, count);
    QFETCH(int, question);
    QFETCH(int, answer);
    QFETCH(int, fit);
    tqtest::Sandbox box;
    const QString before
        = useFile(box, "前.tqd", crlf({kDataHeader, "[前の説明]", "[ 2000* 500] 1", "1*a", "2*b", "3*c"}));
    const tq::Result<df::Summary> first = df::count(before);
    QVERIFY(first.ok());
    QCOMPARE(first.value.description, QStringLiteral("前の説明"));
    QCOMPARE(first.value.heights, (Heights{2000, 500, 1}));

    // Counted right after a file with a description, heights and three records, so anything
    // carried over would show.
    const tq::Result<df::Summary> counted = df::count(useFile(box, "後.tqd", bytes));
    QVERIFY(counted.ok());
    QCOMPARE(counted.value.description, description);
    QCOMPARE(counted.value.count, count);
    QCOMPARE(counted.value.heights, (Heights{question, answer, fit}));
}

// Numbers that name no record: past the last, up to INT_MAX, as well as 0 and negative.
void TestDataFile::fetchBeyondTheRecordsIsAProblem_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("one beyond the last") << 3;
    QTest::newRow("far beyond") << 1000;
    QTest::newRow("largest int") << INT_MAX;
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -1;
}

// A record the file does not hold (the file changed since it was counted) is a problem, and
// no text of a record fetched before stands in for it.
void TestDataFile::fetchBeyondTheRecordsIsAProblem()
{
    QFETCH(int, n);
    tqtest::Sandbox box;
    const QByteArray original = crlf({kDataHeader, "[d]", "[ 1* 2] 0", "a*b", "c*d"});
    const QString path = useFile(box, "f.tqd", original);
    // A fetch that works comes first, so its text is at hand to be wrongly reused.
    QCOMPARE(fetched(path, 2), QStringLiteral("c*d"));
    const tq::Result<Record> beyond = df::fetch(path, n);
    QVERIFY(!beyond.ok());
    QVERIFY2(beyond.problem.text().contains(path), qPrintable(beyond.problem.text()));
    // The value comes back empty, not the c*d just fetched, and the file is left untouched.
    QCOMPARE(beyond.value, Record{});
    QCOMPARE(box.read("f.tqd"), original);

    // A rewrite of a record that does not exist changes only lines 2 and 3.
    const tq::Result<int> written
        = df::rewrite(path, {.description = "e", .heights = {1, 2, 0}, .count = 2, .record = n, .text = {"x", "y"}});
    QVERIFY(written.ok());
    // The value is the count after the write: the 2 given, since nothing was appended.
    QCOMPARE(written.value, 2);
    QCOMPARE(box.read("f.tqd"), crlf({kDataHeader, "[e]", "[ 1* 2] 0", "a*b", "c*d"}));
}

// Records among lines that are none (blank, "*", bracketed, too short), with every kind of
// line end and a long record: each number fetches its own record, the last one too.
void TestDataFile::everyRecordFetchedAmongOtherLines()
{
    tqtest::Sandbox box;
    QByteArray bytes = crlf({kDataHeader, "[d]", "[ 1116* 372] 0"});
    const char* ends[] = {"\r\n", "\r", "\n"};
    QStringList records;
    // Seventy records whose line ends cycle through CR, LF and CR LF by i % 3. After each fourth
    // record come a blank line, "*", "[x*y]", "a*" and "漢*", none of them records. Record 33 has
    // 5000 characters before its asterisk.
    for (int i = 1; i <= 70; ++i) {
        const QString record = i == 33 ? QString(u'長').repeated(5000) + QStringLiteral("*%1").arg(i)
                                       : QStringLiteral("問%1*答%1").arg(i);
        records << record;
        bytes += sjis(record) + ends[i % 3];
        if (i % 4 == 0)
            bytes += QByteArray("\r\n*\r\n[x*y]\r\na*\n") + sjis("漢*") + "\r";
    }
    // Record 70 ends in CR (70 % 3 is 1) and gets no trailer (70 % 4 is 2), so chopping one byte
    // removes its line end.
    bytes.chop(1); // the last record without a line end
    const QString path = useFile(box, "o.tqd", bytes);
    QCOMPARE(df::count(path).value.count, 70);
    // Fetched from last to first, so no fetch relies on an earlier one having walked the file.
    for (int i = 70; i >= 1; --i)
        QCOMPARE(fetched(path, i), records[i - 1]);
}

void TestDataFile::crOnlyFileReadsLikeCrLf()
{
    tqtest::Sandbox box;
    const QStringList lines{kDataHeader, "[説明]", "[ 900* 400] 1", "一*いち", "", "二*に", "三*さん"};
    // Lines joined by bare CR, with no end after the last; the empty line between 一 and 二 is no
    // record, so three are counted.
    const QString path = useFile(box, "cr.tqd", sjis(lines.join(u'\r')));
    const tq::Result<df::Summary> counted = df::count(path);
    QVERIFY(counted.ok());
    QCOMPARE(counted.value.count, 3);
    QCOMPARE(counted.value.description, QStringLiteral("説明"));
    QCOMPARE(counted.value.heights, (Heights{900, 400, 1}));
    QCOMPARE(fetched(path, 3), QStringLiteral("三*さん"));

    QVERIFY(
        df::rewrite(
            path,
            {.description = "説明", .heights = counted.value.heights, .count = 3, .record = 2, .text = {"二", "ふた"}})
            .ok());
    // The rewrite writes every line with CR LF, the empty one included.
    QCOMPARE(box.read("cr.tqd"), crlf({kDataHeader, "[説明]", "[ 900* 400] 1", "一*いち", "", "二*ふた", "三*さん"}));
}

void TestDataFile::rewriteChangesOnlyRecordAndHeaderLines()
{
    tqtest::Sandbox box;
    // Odd but legal lines around the records must come back byte for byte, trailing
    // blanks and a bracketed comment after line 3 included.
    const QByteArray original = sjis(kDataHeader) + "\r\n" + sjis("[古い説明]") + "\r\n" + "[ 1116* 372]\r\n"
        + sjis("一*いち ") + "\r\n" + "[note*x]\r\n" + sjis("二*に") + "\r\n" + "*\r\n" + sjis("三*さん*ｻﾝ") + "\r\n";
    const QString path = useFile(box, "w.tqd", original);
    // Record 2 is "二*に", since "[note*x]" is a comment and does not count.
    const tq::Result<int> written = df::rewrite(
        path, {.description = "新しい説明", .heights = {1500, 0, 0}, .count = 3, .record = 2, .text = {"弐", "ニ"}});
    QVERIFY(written.ok());
    // Only the description line, the heights line (which gains its flag) and record 2 change;
    // "三*さん*ｻﾝ" stays a record whose answer holds the second asterisk.
    const QByteArray expected = sjis(kDataHeader) + "\r\n" + sjis("[新しい説明]") + "\r\n" + "[ 1500* 0] 0\r\n"
        + sjis("一*いち ") + "\r\n" + "[note*x]\r\n" + sjis("弐*ニ") + "\r\n" + "*\r\n" + sjis("三*さん*ｻﾝ") + "\r\n";
    QCOMPARE(box.read("w.tqd"), expected);
    QCOMPARE(written.value, 3); // without an append nothing is added
}

void TestDataFile::appendPutsPlaceholderBeforeTrailingEmptyLine()
{
    tqtest::Sandbox box;
    const QString path
        = useFile(box, "p.tqd", crlf({kDataHeader, "[d]", "[ 1* 2] 1", "1*a", "2*b", "3*c", "4*d", "5*e", ""}));
    // append rewrites record 5 and then adds a placeholder record, four blanks on each side, after
    // the last record but before the file's trailing empty line; the result is the new count, 6.
    const tq::Result<int> appended = df::rewrite(
        path, {.description = "d", .heights = {1, 2, 1}, .count = 5, .record = 5, .text = {"5", "E"}, .append = true});
    QVERIFY(appended.ok());
    QCOMPARE(box.read("p.tqd"),
             crlf({kDataHeader, "[d]", "[ 1* 2] 1", "1*a", "2*b", "3*c", "4*d", "5*E", "    *    ", ""}));
    QCOMPARE(appended.value, 6);

    // The new record is the next one to fetch and to fill.
    QCOMPARE(df::fetch(path, 6).value, (Record{"    ", "    "}));
    const tq::Result<int> filled
        = df::rewrite(path, {.description = "d", .heights = {1, 2, 1}, .count = 6, .record = 6, .text = {"6", "f"}});
    QVERIFY(filled.ok());
    QCOMPARE(filled.value, 6);
    QCOMPARE(df::count(path).value.count, 6);
    QCOMPARE(df::fetch(path, 6).value.answer, QStringLiteral("f"));
}

void TestDataFile::handMadeFileKeepsEveryRecord_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("append");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("before"); // the editor's count before the write
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("countAfter"); // records when the file is counted again

    const QStringList headerAndRecords{kDataHeader, "a*1", "b*2", "c*3", "d*4"};
    // Counting numbers the records on lines 2 and 3; the description and heights lines go
    // in before them, and every record keeps its number.
    QTest::newRow("header, then records: first corrected")
        << headerAndRecords << false << 1 << 4
        << QStringList{kDataHeader, "[説明]", "[ 1116* 372] 0", "Q*A", "b*2", "c*3", "d*4"} << 4;
    QTest::newRow("header, then records: third corrected")
        << headerAndRecords << false << 3 << 4
        << QStringList{kDataHeader, "[説明]", "[ 1116* 372] 0", "a*1", "b*2", "Q*A", "d*4"} << 4;
    QTest::newRow("header, then records: appended")
        << headerAndRecords << true << 4 << 4
        << QStringList{kDataHeader, "[説明]", "[ 1116* 372] 0", "a*1", "b*2", "c*3", "Q*A", "    *    "} << 5;
    QTest::newRow("description, no heights line")
        << QStringList{kDataHeader, "[古い]", "a*1", "b*2"} << false << 2 << 2
        << QStringList{kDataHeader, "[説明]", "[ 1116* 372] 0", "a*1", "Q*A"} << 2;
    // With no header, all three header lines go in before the records; record 2 is still c*d,
    // which becomes Q*A.
    QTest::newRow("no header at all") << QStringList{"a*b", "c*d", "e*f", "g*h"} << false << 2 << 4
                                      << QStringList{kDataHeader, "[説明]", "[ 1116* 372] 0", "a*b", "Q*A",
                                                     "e*f",       "g*h"}
                                      << 4;
    // The only record emptied in the editor ("*" is no record), so it counts 0: the new
    // record goes after the heights line, and is the one the editor fills next.
    QTest::newRow("no records left: appended")
        << QStringList{kDataHeader, "[d]", "[ 1116* 372] 0", "*"} << true << 0 << 0
        << QStringList{kDataHeader, "[説明]", "[ 1116* 372] 0", "    *    ", "*"} << 1;
    // With only a header, or a header and a description, the placeholder goes right after them: no
    // line is added for a missing description or heights line, though a description that is there
    // is rewritten.
    QTest::newRow("header only: appended")
        << QStringList{kDataHeader} << true << 0 << 0 << QStringList{kDataHeader, "    *    "} << 1;
    QTest::newRow("header and description: appended")
        << QStringList{kDataHeader, "[d]"} << true << 0 << 0 << QStringList{kDataHeader, "[説明]", "    *    "} << 1;
}

void TestDataFile::handMadeFileKeepsEveryRecord()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, append);
    QFETCH(int, current);
    QFETCH(int, before);
    QFETCH(QStringList, after);
    QFETCH(int, countAfter);
    tqtest::Sandbox box;
    const QString path = useFile(box, "n.tqd", crlf(lines));
    const Heights heights{1116, 372, 0};
    const tq::Result<int> written = df::rewrite(path,
                                                {.description = "説明",
                                                 .heights = heights,
                                                 .count = before,
                                                 .record = current,
                                                 .text = {"Q", "A"},
                                                 .append = append});
    QVERIFY(written.ok());
    QCOMPARE(box.read("n.tqd"), crlf(after));
    // The result is the count after the write, one more when appending.
    QCOMPARE(written.value, append ? before + 1 : before);
    if (append) {
        // The editor shows the new record and stores what is typed into it.
        QVERIFY(df::rewrite(path,
                            {.description = "説明",
                             .heights = heights,
                             .count = written.value,
                             .record = written.value,
                             .text = {"新", "しん"}})
                    .ok());
    }
    // Counted again, the file must hold every record the editor thought it had.
    QCOMPARE(df::count(path).value.count, countAfter);
    if (append)
        QCOMPARE(fetched(path, before + 1), QStringLiteral("新*しん"));
}

// Symbols such as the dashes, tilde, parallel sign and circled digit must round-trip through
// CP932; create with default heights writes CP932 with no byte-order mark.
void TestDataFile::cp932VectorsRoundTrip()
{
    tqtest::Sandbox box;
    const QString path = box.path("v.tqd");
    const QString question = QStringLiteral("―－～∥￢①");
    QVERIFY(df::create(path, "記号", {}, {question, "ダッシュ"}).ok());
    const QByteArray bytes = box.read("v.tqd");
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.contains("\x81\x5C\x81\x7C")); // U+2015, U+FF0D
    QCOMPARE(df::fetch(path, 1).value.question, question);

    QVERIFY(
        df::rewrite(path, {.description = "記号", .heights = {}, .count = 1, .record = 1, .text = {"－―", "ー"}}).ok());
    // Heights given as {} are written as zeros, with the flag.
    QCOMPARE(box.read("v.tqd"), crlf({kDataHeader, "[記号]", "[ 0* 0] 0", "－―*ー"}));
    // The swapped pair comes out in swapped order, so each character keeps its own code.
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
    const QStringList before{kDataHeader, "[記号]", "[ 1* 2] 0", "―*ダッシュ", "円*en", "ｶﾅ*kana"};
    const QString path = useFile(box, "u.tqd", crlf(before));
    // One character outside CP932, in the description and in record 2, makes the rewrite write the
    // whole file as UTF-8 after a byte-order mark, with the untouched CP932 lines decoded and
    // encoded again.
    const tq::Result<int> written = df::rewrite(
        path,
        {.description = "記号" + text, .heights = {1, 2, 0}, .count = 3, .record = 2, .text = {text, "x" + text}});
    QVERIFY2(written.ok(), qPrintable(written.problem.text()));
    const QByteArray bytes = box.read("u.tqd");
    const QStringList after{kDataHeader,  "[記号" + text + "]", "[ 1* 2] 0",
                            "―*ダッシュ", text + "*x" + text,   "ｶﾅ*kana"};
    QCOMPARE(bytes, "\xEF\xBB\xBF" + (after.join("\r\n") + "\r\n").toUtf8());

    const tq::Result<df::Summary> counted = df::count(path);
    QVERIFY(counted.ok());
    QCOMPARE(counted.value.count, 3);
    QCOMPARE(counted.value.description, "記号" + text);
    // Read back from UTF-8, both the new record and the untouched ones keep their text.
    QCOMPARE(df::fetch(path, 2).value, (Record{text, "x" + text}));
    QCOMPARE(df::fetch(path, 1).value.question, QStringLiteral("―"));
}

void TestDataFile::utf8FileStaysUtf8()
{
    tqtest::Sandbox box;
    // "漢*" is two characters in UTF-8 (no record), three read as CP932.
    const QByteArray original
        = QStringLiteral("[ヘッダー]\r\n[説明]\r\n[ 1116* 372] 0\r\n漢*\r\nりんご*apple\r\n𠮷*き\r\n").toUtf8();
    const QString path = useFile(box, "utf8.tqd", original);
    const tq::Result<df::Summary> counted = df::count(path);
    QVERIFY(counted.ok());
    // Count 2: "漢*" is two code points, while "𠮷*き" has three.
    QCOMPARE(counted.value.count, 2);
    QCOMPARE(counted.value.description, QStringLiteral("説明"));
    QCOMPARE(df::fetch(path, 2).value.question, QStringLiteral("𠮷"));
    QVERIFY(df::rewrite(path,
                        {.description = "説明",
                         .heights = counted.value.heights,
                         .count = 2,
                         .record = 1,
                         .text = {"みかん", "orange"}})
                .ok());
    // Still UTF-8 and still without a byte-order mark; only record 1 changes.
    QCOMPARE(box.read("utf8.tqd"),
             QStringLiteral("[ヘッダー]\r\n[説明]\r\n[ 1116* 372] 0\r\n漢*\r\nみかん*orange\r\n𠮷*き\r\n").toUtf8());
}

// Rows for detecting a file's encoding from its bytes, as they show. UTF-8 whose every multi-byte
// sequence could also be a pair of half-width katakana in CP932 is taken as CP932, one sequence
// that could not decides UTF-8, and a byte-order mark decides at once.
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
    QTest::newRow("UTF-8 with a pair that is no katakana")
        << QStringLiteral("Straße*street").toUtf8() << "Straße*street" << utf8;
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
    // The byte-order-mark row's bytes are only a marker; they are replaced with UTF-8, so
    // everything after the mark is UTF-8.
    const bool marked = record.startsWith("\xEF\xBB\xBF");
    if (marked)
        record = QStringLiteral("ﾃｽ*x").toUtf8();
    const QByteArray original
        = (marked ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + "[h]\r\n[d]\r\n[ 1* 2] 0\r\n" + record + "\r\nq*a\r\n";
    QCOMPARE(int(platform::detectEncoding(original)), encoding);
    const QString path = useFile(box, "e.tqd", original);
    QCOMPARE(fetched(path, 1), reads);
    // Another record rewritten: this one keeps its bytes, and still reads the same.
    const df::Change other{.description = "d", .heights = {1, 2, 0}, .count = 2, .record = 2, .text = {"q", "b"}};
    QVERIFY(df::rewrite(path, other).ok());
    // Record 1 is still there byte for byte, even where it was read as katakana.
    QVERIFY(box.read("e.tqd").contains(record));
    QCOMPARE(fetched(path, 1), reads);
}

void TestDataFile::badBytesRefuseOnlyWhereTheyMustBeWritten_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QString>("question"); // typed into record 2
    QTest::addColumn<QByteArray>("after"); // null: refused, the file unchanged

    // 0xA0 is no character in CP932 and no UTF-8 either.
    const QByteArray head = crlf({kDataHeader, "[d]", "[ 1116* 372] 0"});
    const QByteArray bad = "a\xA0*b\r\n";
    QTest::newRow("in another record: copied as it is") << head + bad + sjis("犬*いぬ") + "\r\n"
                                                        << "猫" << head + bad + sjis("猫*いぬ") + "\r\n";
    // The bad line is record 2; its answer "b" is fetched, so the rewritten line is "猫*b" and the
    // bad byte is gone.
    QTest::newRow("in the record typed over")
        << head + sjis("犬*いぬ") + "\r\n" + bad << "猫" << head + sjis("犬*いぬ") + "\r\n" + sjis("猫*b") + "\r\n";
    // The description that counting gave back is passed in unchanged, and the line keeps its
    // bytes.
    QTest::newRow("in the description line, unchanged")
        << crlf({kDataHeader}) + "[\xA0]\r\n[ 1116* 372] 0\r\n" + sjis("犬*いぬ\r\n猫*ねこ\r\n") << "馬"
        << crlf({kDataHeader}) + "[\xA0]\r\n[ 1116* 372] 0\r\n" + sjis("犬*いぬ\r\n馬*ねこ\r\n");
    // A character outside CP932 makes the whole file UTF-8: every line is decoded again.
    QTest::newRow("the file becomes UTF-8") << head + bad + sjis("犬*いぬ") + "\r\n"
                                            << "☃" << QByteArray();
}

void TestDataFile::badBytesRefuseOnlyWhereTheyMustBeWritten()
{
    QFETCH(QByteArray, original);
    QFETCH(QString, question);
    QFETCH(QByteArray, after);
    tqtest::Sandbox box;
    const QString path = useFile(box, "bad.tqd", original);
    // As the editor does: the record is fetched, the description and heights come from counting.
    const tq::Result<Record> shown = df::fetch(path, 2);
    QVERIFY(shown.ok());
    const tq::Result<df::Summary> counted = df::count(path);
    QVERIFY(counted.ok());
    QCOMPARE(counted.value.count, 2);
    // Rewritten as the editor would do it: the answer fetched, the question typed.
    const tq::Result<int> written = df::rewrite(path,
                                                {.description = counted.value.description,
                                                 .heights = counted.value.heights,
                                                 .count = 2,
                                                 .record = 2,
                                                 .text = {question, shown.value.answer}});
    // A refusal leaves the original bytes and gives a problem text; a write that goes through
    // gives none.
    QCOMPARE(written.ok(), !after.isNull());
    QCOMPARE(box.read("bad.tqd"), after.isNull() ? original : after);
    QCOMPARE(written.problem.text().isEmpty(), !after.isNull());
}

void TestDataFile::indexFollowsTheFileOnDisk_data()
{
    QTest::addColumn<bool>("old"); // the file is older than the timestamp granularity
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("rescanned");

    // Each change is tried on a file just written and on one more than two seconds old.
    for (bool old : {false, true}) {
        const char* age = old ? "old file" : "new file";
        // An unchanged new file is still read again, since its time is too recent to trust.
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
    const QByteArray before = crlf({kDataHeader, "[d]", "[ 1* 2] 0", "犬*いぬ", "猫*ねこ", "鳥*とり"});
    const QByteArray after = crlf({kDataHeader, "[e]", "[ 3* 4] 1", "馬*うま", "牛*うし"}) + "*\r\n" + "xxxxxx";
    // The same size, so the size alone cannot reveal the change.
    QCOMPARE(after.size(), before.size());
    const QString file = useFile(box, "i.tqd", before);
    const QByteArray path = QFile::encodeName(file);
    // Waits past the timestamp granularity so that the file counts as old.
    if (old)
        QTest::qWait(2100);
    // This count and fetch build the index that later calls may reuse.
    QCOMPARE(df::count(file).value.count, 3);
    QCOMPARE(df::fetch(file, 3).value.question, QStringLiteral("鳥"));
    struct stat was {};
    QCOMPARE(stat(path.constData(), &was), 0);

    if (change.startsWith("in place")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QCOMPARE(f.write(after), after.size());
        f.close();
        if (change.endsWith("time back")) {
            // Puts back the access and modification times; the change time still moves, as the
            // call cannot set it.
            const timespec times[2] = {was.st_atim, was.st_mtim};
            QCOMPARE(utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        }
    } else if (change == "renamed") {
        box.write("j.tqd", after);
        // The renamed-in file is another inode carrying the new bytes under the same path.
        QVERIFY(::rename(QFile::encodeName(box.path("j.tqd")).constData(), path.constData()) == 0);
    }
    const bool changed = change != "none";

    // scans() counts full reads of a file; a rise shows the index was not used.
    const quint64 scans = tq::recordindex::scans();
    const tq::Result<df::Summary> counted = df::count(file);
    QVERIFY(counted.ok());
    QCOMPARE(counted.value.count, changed ? 2 : 3);
    QCOMPARE(counted.value.description, changed ? QStringLiteral("e") : QStringLiteral("d"));
    QCOMPARE(counted.value.heights.fit, changed ? 1 : 0);
    // The changed file has no third record.
    QCOMPARE(fetched(file, 3), changed ? QString() : QStringLiteral("鳥*とり"));
    QCOMPARE(df::fetch(file, 2).value.question, changed ? QStringLiteral("牛") : QStringLiteral("猫"));
    // An unchanged old file is counted and fetched from its index; anything else is read again.
    QCOMPARE(tq::recordindex::scans() > scans, rescanned);
}

// Started again by storedIndexFollowsTheFileOnDisk as "the next run of the program": counts
// the file named in the environment and prints the count and whether it was read through.
void TestDataFile::initTestCase()
{
    const QString path = qEnvironmentVariable("TQ_TEST_COUNT_AND_EXIT");
    // Empty unless a parent test set it, so a normal run goes on to the tests.
    if (path.isEmpty())
        return;
    const tq::Result<df::Summary> counted = df::count(path);
    // Prints -1 for a failed count, then "scanned" if this process read the file through, or
    // "stored" if the count came from the kept index.
    std::printf("%d %s\n", counted.ok() ? counted.value.count : -1,
                tq::recordindex::scans() > 0 ? "scanned" : "stored");
    std::fflush(stdout);
    // _Exit ends the child at once, without running the tests or exit handlers; stdout is flushed
    // first because _Exit does not flush it.
    std::_Exit(0);
}

void TestDataFile::storedIndexFollowsTheFileOnDisk_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("rescanned");
    // Rows: an unchanged file reuses the stored index, while a changed file, a damaged entry or
    // another file's entry must be read again.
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
    QStringList lines = {kDataHeader, "[大きなデータ―]", "[ 1116* 372] 0"};
    // 60000 records put the file over kStoredIndexMinBytes (checked below), so its index is
    // stored.
    const int n = 60000;
    for (int i = 1; i <= n; ++i)
        lines << QStringLiteral("第%1問*答え%1").arg(i);
    const QByteArray before = crlf(lines);
    QVERIFY(before.size() >= tq::recordindex::kStoredIndexMinBytes);
    // The same size, the last record turned into a comment line.
    QByteArray after = before;
    // The search starts before the final CR LF, so it finds the end of the line before the last;
    // two past it is where the last line starts.
    const qsizetype last = after.lastIndexOf("\r\n", after.size() - 3) + 2;
    // The last line, without its CR LF, becomes '[', then x up to two bytes short of its length,
    // then ']'; a line of L bytes stays L bytes and is now a comment.
    after.replace(last, after.size() - last - 2, "[" + QByteArray(after.size() - last - 4, 'x') + "]");
    QCOMPARE(after.size(), before.size());

    const QString big = useFile(box, "big.tqd", before);
    const QByteArray path = QFile::encodeName(big);
    QTest::qWait(2100); // older than the timestamp granularity: its index may be kept
    // Counting the old big file builds its index and stores it on disk.
    QCOMPARE(df::count(big).value.count, n);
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
        env.insert(QStringLiteral("TQ_TEST_COUNT_AND_EXIT"), big);
        next.setProcessEnvironment(env);
        // Runs this same test binary; its initTestCase sees the variable, counts the file and
        // exits.
        next.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(next.waitForFinished(60000));
        // Lines of test output may come before the child's own, so only the last is compared, e.g.
        // "60000 stored".
        QCOMPARE(next.readAllStandardOutput().trimmed().split('\n').last(), QByteArray::number(n) + " stored");
    }
    tq::recordindex::forget(); // as the next run of the program

    if (change.startsWith("in place")) {
        QFile f(big);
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
        // Four bytes overwritten in the middle of the entry; it must be rejected and the file read
        // again, with the count still n.
        QVERIFY(f.write("\xff\xff\xff\xff") == 4);
    } else if (change == "foreign") {
        // A well-formed entry, made from another file, under the big file's name.
        const QString other = useFile(box, "other.tqd", after);
        QTest::qWait(2100);
        QVERIFY(df::count(other).ok());
        struct stat otherStat {};
        QCOMPARE(stat(QFile::encodeName(other).constData(), &otherStat), 0);
        QFile f(storedFor(otherStat));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray entry = f.readAll();
        f.close();
        // It names the big file's device and inode; the rest of its version tells it apart.
        QVERIFY(entry.size() > 56);
        // Bytes 16 to 31 get the big file's st_dev and st_ino, 8 bytes each, so the entry's
        // version differs from the big file's only in its other fields.
        std::memcpy(entry.data() + 16, &was.st_dev, 8);
        std::memcpy(entry.data() + 24, &was.st_ino, 8);
        box.write("entry", entry);
        // Removed and then renamed over, so the stored name holds the other file's entry; forget
        // drops what other.tqd's count left in memory.
        QFile::remove(stored);
        QVERIFY(QFile::rename(box.path("entry"), stored));
        tq::recordindex::forget();
    }
    // A damaged or foreign entry leaves the file's content as it was, so the count stays n even
    // though a read is needed.
    const bool changed = change == "renamed" || change.startsWith("in place");

    // Taken just before the calls that must, or must not, read the file again.
    const quint64 scans = tq::recordindex::scans();
    QCOMPARE(df::count(big).value.count, changed ? n - 1 : n);
    // Record n-1 reads the same in every case.
    QCOMPARE(df::fetch(big, n - 1).value.question, QStringLiteral("第%1問").arg(n - 1));
    // The changed file's last record is a comment now.
    const tq::Result<Record> lastRecord = df::fetch(big, n);
    QCOMPARE(lastRecord.ok(), !changed);
    QCOMPARE(lastRecord.value.question, changed ? QString() : QStringLiteral("第%1問").arg(n));
    QCOMPARE(tq::recordindex::scans() > scans, rescanned);
}

// Rows of same-size changes, each made while the kept entry's version stamp is set to the file's
// new version, so only checks against the content can find them.
void TestDataFile::keptIndexCheckedAgainstTheContent_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a fine file") << "none";
    QTest::newRow("a record rewritten in place, its lines where they were") << "in place";
    // Records of one length: every offset past the new line starts a line, one record off.
    QTest::newRow("a line in, the last record out: records shifted by one") << "shifted";
    QTest::newRow("lines shifted by a few bytes") << "shifted bytes";
    // Only the checkpoints between two sampled ones moved: the fetch finds it out.
    QTest::newRow("lines shifted between two sampled checkpoints") << "shifted between";
    QTest::newRow("truncated, then grown again to the same size") << "regrown";
}

void TestDataFile::keptIndexCheckedAgainstTheContent()
{
    QFETCH(QString, change);
    tqtest::Sandbox box;
    const int n = 60000;
    QStringList lines = {kDataHeader, "[大きなデータ―]", "[ 1116* 372] 0"};
    for (int i = 1; i <= n; ++i)
        lines << QStringLiteral("第%1問*答え%1").arg(i);
    const QByteArray before = crlf(lines);
    // List index of record q: the header, description and heights lines take 0 to 2, so record
    // 20000 sits at 20002.
    const auto recordLine = [](int q) { return 3 + q - 1; };
    if (change == "in place") {
        lines[recordLine(20000)] = QStringLiteral("第20000問*答え99999");
    } else if (change == "shifted") {
        // The inserted comment is as long as the removed last line, so the size stays the same
        // (checked below) while every record from 10000 on moves one line down.
        lines.insert(recordLine(10000), QStringLiteral("[第一万問の前の注!]"));
        lines.removeLast();
    } else if (change == "shifted bytes" || change == "shifted between") {
        const bool near = change == "shifted between";
        // Two bytes come off one record and two go onto a later one, so the lines between move by
        // two bytes and the file keeps its size.
        lines[recordLine(near ? 90 : 50)].chop(2);
        lines[recordLine(near ? 100 : 30000)] += QStringLiteral("xx");
    }
    QByteArray after = crlf(lines);
    if (change == "regrown") {
        // Cut inside a record, then blank lines up to the old size.
        after.truncate(before.size() / 2 + 3);
        // The added line feeds make empty lines, which count nothing.
        after += QByteArray(before.size() - after.size(), '\n');
    }
    QCOMPARE(after.size(), before.size());

    const QString big = useFile(box, "big.tqd", before);
    QTest::qWait(2100); // older than the timestamp granularity: its index is kept
    QCOMPARE(df::count(big).value.count, n);
    platform::File file;
    platform::FileVersion was;
    platform::FileType type;
    QCOMPARE(file.open(big), platform::File::Open::Opened);
    QVERIFY(file.describe(was, type));
    const QString kept = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/tqoboe/%1-%2.index").arg(was.device, 0, 16).arg(was.inode, 0, 16);
    QVERIFY(QFileInfo::exists(kept));

    {
        QFile f(big);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QCOMPARE(f.write(after), after.size());
    }
    platform::FileVersion now;
    QVERIFY(file.describe(now, type));
    // Any real change must alter the file's version; with no change the same bytes are written,
    // and the version may move or not.
    QVERIFY(!(now == was) || change == "none");
    {
        // The stamp follows the version in the entry's header.
        QFile f(kept);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(16));
        // With the current version written at offset 16, the entry claims to describe the file as
        // it is now; only a check against the content can show otherwise.
        QCOMPARE(f.write(reinterpret_cast<const char*>(&now), sizeof now), qint64(sizeof now));
    }
    tq::recordindex::forget(); // as the next run of the program

    // What the file holds, read independently of the index.
    QStringList records;
    // Splits on LF, drops a CR before it, decodes as CP932 and applies the record rule, with no
    // help from the index.
    for (QByteArray line : after.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString text = platform::decode(line, platform::Encoding::Cp932);
        if (df::isRecord(QStringView(text)))
            records << text;
    }
    const quint64 scans = tq::recordindex::scans();
    QCOMPARE(df::count(big).value.count, records.size());
    // Records around each change: 50 and 51, 97 and 100, 9999 to 10001, 20000 and 20001, 29999 and
    // 30000, and the last.
    for (const int q : {1, 50, 51, 97, 100, 9999, 10000, 10001, 20000, 20001, 29999, 30000, int(records.size())})
        QCOMPARE(fetched(big, q), records.at(q - 1));
    // One past the last record must fail.
    QCOMPARE(fetched(big, int(records.size()) + 1), QString());
    // A kept index that still holds is used as it is.
    if (change == "none" || change == "in place")
        QCOMPARE(tq::recordindex::scans(), scans);
}

void TestDataFile::storeRemovesOnlyItsOwnLeftovers()
{
    // storeIndex clears leftover .part files from the cache folder, but only those it could have
    // made: old, of its name shape, regular files, and the user's own.
    tqtest::Sandbox box;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/tqoboe";
    QVERIFY(QDir().mkpath(folder));
    const QStringList ours{"AbC123.part", "dEf456.part", "ghI789.part", "jkL012.part", "leftover.part", "target"};
    for (const QString& name : ours)
        QFile::remove(folder + u'/' + name); // a run of this test that failed halfway
    QDir(folder).rmdir("mnO345.part");
    const auto make = [&](const QString& name, bool old) {
        const QString path = folder + u'/' + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.close();
        // Old files are set 120 seconds back; new ones keep the current time.
        const qint64 age = old ? 120 : 0;
        const timespec times[2] = {{time(nullptr) - age, 0}, {time(nullptr) - age, 0}};
        return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
    };
    QVERIFY(make("AbC123.part", true)); // ours, left by a store killed halfway
    QVERIFY(make("dEf456.part", false)); // perhaps a store under way
    QVERIFY(make("ghI789.part", true));
    QVERIFY(::chown(QFile::encodeName(folder + "/ghI789.part").constData(), 65534, 65534) == 0); // another user's
    QVERIFY(make("leftover.part", true)); // not our pattern
    QVERIFY(make("target", true));
    // A symbolic link with a matching name, pointing at target.
    QVERIFY(QFile::link(folder + "/target", folder + "/jkL012.part"));
    // A folder with a matching name.
    QVERIFY(QDir().mkpath(folder + "/mnO345.part"));

    // A settled index for a file of exactly the minimum size with inode 1, stored as "0-1.index",
    // which is removed at the end.
    tq::recordindex::Index index;
    index.settled = true;
    index.version.size = tq::recordindex::kStoredIndexMinBytes;
    index.version.inode = 1;
    tq::recordindex::storeIndex(index);

    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    left.removeIf([](const QString& name) { return name.endsWith(".index"); });
    // Only AbC123.part is gone: it is old, of the store's name shape, a regular file, and the
    // user's own.
    QCOMPARE(left,
             (QStringList{"dEf456.part", "ghI789.part", "jkL012.part", "leftover.part", "mnO345.part", "target"}));
    for (const QString& name : left + QStringList{"0-1.index"})
        QFile::remove(folder + u'/' + name);
    QDir(folder).rmdir("mnO345.part");
}

void TestDataFile::unusableFile_data()
{
    QTest::addColumn<bool>("asFolder");
    // A path with nothing at it, and a folder bearing a data file's name.
    QTest::newRow("missing") << false;
    QTest::newRow("folder") << true;
}

void TestDataFile::unusableFile()
{
    QFETCH(bool, asFolder);
    tqtest::Sandbox box;
    if (asFolder)
        QVERIFY(QDir(box.folder()).mkdir("x.tqd"));
    const QString path = box.path("x.tqd");
    const tq::Result<df::Summary> counted = df::count(path);
    QVERIFY(!counted.ok());
    QVERIFY(counted.problem.text().contains("x.tqd"));
    // A failed count gives zero values, not what an earlier count found.
    QCOMPARE(counted.value.count, 0);
    QCOMPARE(counted.value.description, QString());
    QCOMPARE(counted.value.heights, Heights{});
    const tq::Result<Record> fetchedRecord = df::fetch(path, 1);
    QVERIFY(fetchedRecord.problem.text().contains("x.tqd"));
    QCOMPARE(fetchedRecord.value, Record{});

    for (bool append : {false, true}) {
        // With and without append, the rewrite fails and returns the given count, 42, untouched.
        const tq::Result<int> written = df::rewrite(
            path, {.description = "d", .heights = {}, .count = 42, .record = 1, .text = {"q", "a"}, .append = append});
        QVERIFY(!written.ok());
        QVERIFY(!written.problem.text().isEmpty());
        QCOMPARE(written.value, 42);
    }
    QCOMPARE(QFileInfo(path).isDir(), asFolder);
    // No file is created at the path or beside it, and the folder stays a folder.
    QCOMPARE(QDir(box.folder()).entryList(QDir::Files).size(), 0);
}

void TestDataFile::failedWriteLeavesOldFile()
{
    tqtest::Sandbox box;
    QStringList lines{kDataHeader, "[d]", "[ 1* 2] 0"};
    for (int i = 1; i <= 200; ++i)
        lines << QStringLiteral("問題%1*答え%1").arg(i);
    const QByteArray original = crlf(lines);
    const QString path = useFile(box, "big.tqd", original);

    // A file size limit makes the write fail half way, for root as for anyone.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Half the file's size, so a write of a file at least as big as the original stops part way.
    small.rlim_cur = static_cast<rlim_t>(original.size() / 2);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const tq::Result<int> written = df::rewrite(
        path, {.description = "d", .heights = {}, .count = 200, .record = 1, .text = {"x", "y"}, .append = true});
    // The old limit comes back right after the call, so later reads and tests are not limited.
    setrlimit(RLIMIT_FSIZE, &old);

    QVERIFY(!written.ok());
    // The reason, in words (not "Unknown error").
    QVERIFY2(written.problem.text().contains(QStringLiteral("ファイルの大きさの上限をこえます")),
             qPrintable(written.problem.text()));
    // The value is the count given, 200, not 201 from the append that failed.
    QCOMPARE(written.value, 200);
    QCOMPARE(box.read("big.tqd"), original);
    // Only big.tqd is left, hidden files included: no temporary from the failed write remains.
    QCOMPARE(QDir(box.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"big.tqd"});
}

// Runs the tests with a QCoreApplication only; the child started in
// storedIndexFollowsTheFileOnDisk is this same binary.
QTEST_GUILESS_MAIN(TestDataFile)
#include "tst_datafile.moc"
