/*
 * Checks the help file readers loadindex and loadchapter, and the file test Ffee, against small
 * help files each test writes into its own sandbox, and then against the shipped help file copied
 * in. Every test makes a Sandbox first and writes kFile before calling a reader with
 * tqhelp::helpFilePath(), which the expected results require to reach that sandboxed copy. The
 * expected list and body texts are single strings whose lines are joined with CR LF.
 */
#include "help/helpfile.h"
#include "platform/textfile.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"
#include <QDir>
#include <QFile>
#include <QtTest>

using tqtest::crlf;
using tqtest::sjis;

// The help file readers on small files written by the test, and our own help file.
class TestHelpFile : public QObject {
    Q_OBJECT

private slots:
    void readers_data();
    void readers();
    void Ffee_data();
    void Ffee();
    void missingFile();
    void ourHelpFile();
};

namespace {

// Every sandboxed help file goes to this path, so writeHelp makes its folder before writing.
const QString kFile = QStringLiteral("ヘルプ2/Tqoboe.tqh");

void writeHelp(tqtest::Sandbox& sb, const QByteArray& bytes)
{
    QDir().mkpath(sb.path(QStringLiteral("ヘルプ2")));
    sb.write(kFile, bytes);
}

// The readers return each text with CR LF between lines, so expected values are built the same
// way: joined({"a", ""}) gives "a\r\n".
QString joined(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")); }

// Chapter 1 lines that chapter 2 must skip, three sections 021 to 023, a "[" line outside a text
// and one inside, an empty text line, and a chapter 3 section at the end.
const QStringList kChapter2 = {
    QStringLiteral("01:はじめに"), QStringLiteral("02:使い方"),  QStringLiteral("021:一つ目"),
    QStringLiteral("本文一"),      QStringLiteral("]"),          QStringLiteral("[説明の行"),
    QStringLiteral("022:二つ目"),  QStringLiteral("本文二の１"), QStringLiteral(""),
    QStringLiteral("[これも本文"), QStringLiteral("]"),          QStringLiteral("023:三つ目"),
    QStringLiteral("]"),           QStringLiteral("031:別の章"), QStringLiteral("]"),
};

} // namespace

// reader: "index" or "chapter,section". The index reader starts from an empty bodyText,
// as the viewer does at start-up.
void TestHelpFile::readers_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("listText");
    QTest::addColumn<QString>("bodyText");

    // Only the index rows keep the body empty before the call; the 011 title of chapter 1 and its
    // text lines fill the body.
    QTest::newRow("four-line file") << crlf({"01:目次", "011:はじめに", "ふつうの行", "]"}) << "index"
                                    << "目次" << joined({"はじめに", "ふつうの行"});
    // In the index list a blank line follows each chapter title except the last, so titles sit on
    // even lines.
    QTest::newRow("five-line index") << crlf({"01:第一章", "[注釈", "02:第二章", "021:項目", "]", "03:第三章"})
                                     << "index" << joined({"第一章", "", "第二章", "", "第三章"}) << "";
    QTest::newRow("comment and end lines outside a text")
        << crlf({"[01:注釈", "]", "01:一", "08:八"}) << "index" << joined({"一", "", "八"}) << "";
    QTest::newRow("011: inside the introduction is text")
        << crlf({"01:一", "011:ようこそ", "本文", "011:まだ本文", "]", "02:二"}) << "index" << joined({"一", "", "二"})
        << joined({"ようこそ", "本文", "011:まだ本文"});
    // Each byte that decodes in neither encoding becomes one U+FFFD, and the rest of the line
    // still shows.
    QTest::newRow("bytes valid in neither encoding are still shown")
        << QByteArray("01:A\xfd"
                      "B\r\n011:\x82\xa0\xff\r\n]\r\n")
        << "index" << QStringLiteral("A\uFFFDB") << QStringLiteral("\u3042\uFFFD");
    QTest::newRow("UTF-8 file") << QStringLiteral("01:目次\r\n011:はじめに\r\n本文\r\n]\r\n").toUtf8() << "index"
                                << "目次" << joined({"はじめに", "本文"});

    QTest::newRow("chapter 2, no section") << crlf(kChapter2) << "2,0" << joined({"一つ目", "二つ目", "三つ目"}) << "";
    // A selected section's text opens with an empty line, so the body begins with CR LF; its "["
    // lines are text, not comments.
    QTest::newRow("chapter 2, section 2") << crlf(kChapter2) << "2,2" << joined({"一つ目", "二つ目", "三つ目"})
                                          << joined({"", "本文二の１", "", "[これも本文"});
    // A section number past the last section leaves the body empty but still lists the titles.
    QTest::newRow("section 10 selects nothing")
        << crlf(kChapter2) << "2,10" << joined({"一つ目", "二つ目", "三つ目"}) << "";
    QTest::newRow("] ends a text, \" ]\" does not")
        << crlf({"021:一", "行一", " ]", "行二", "]", "行三", "022:二", "]"}) << "2,1" << joined({"一", "二"})
        << joined({"", "行一", " ]", "行二"});
    QTest::newRow("011: inside a section text is text") << crlf({"021:一", "011:本文です", "]"}) << "2,1"
                                                        << "一" << joined({"", "011:本文です"});
    QTest::newRow("missing ] swallows the rest") << crlf({"021:一", "行一", "022:二", "行二"}) << "2,1"
                                                 << "一" << joined({"", "行一", "022:二", "行二"});
    QTest::newRow("missing first section title")
        << crlf({"022:二", "]", "023:三", "]"}) << "2,0" << joined({"", "二", "三"}) << "";
    // Chapter 3's only section has no text lines, so its body stays empty even though section 1 is
    // chosen.
    QTest::newRow("chapter 3 ignores chapter 2's titles") << crlf(kChapter2) << "3,1"
                                                          << "別の章"
                                                          << "";

    const QStringList chapter1
        = {"01:はじめに", "011:ようこそ", "本文", "]", "012:二", "説明二", "]", "013:三", "]", "016:六", "]"};
    // Chapter 1 lists its section texts among the titles, and the 016 title does not appear in the
    // expected list.
    QTest::newRow("chapter 1 list") << crlf(chapter1) << "1,0" << joined({"ようこそ", "本文", "二", "三"}) << "";
    // For chapter 1 the chosen section's text goes into the list, not the body.
    QTest::newRow("chapter 1 section text joins its list")
        << crlf(chapter1) << "1,2" << joined({"ようこそ", "本文", "二", "説明二", "三"}) << "";

    const QByteArray chapter7 = crlf({"07:版", "071:項目", "本文", "]", "081:項目", "]", "091:項目", "]"});
    // Chapters 7 and 8, and any chapter whose sections are absent, give an empty list and body.
    QTest::newRow("chapter 7") << chapter7 << "7,1"
                               << ""
                               << "";
    QTest::newRow("chapter 8") << chapter7 << "8,0"
                               << ""
                               << "";
    QTest::newRow("below the last chapter") << chapter7 << "9,1"
                                            << ""
                                            << "";
}

void TestHelpFile::readers()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reader);
    QFETCH(QString, listText);
    QFETCH(QString, bodyText);
    tqtest::Sandbox sb;
    writeHelp(sb, file);

    // The list, and for the chapter reader the body, start with leftover text, so each comparison
    // shows that the reader replaces it rather than adding to it.
    QString list = QStringLiteral("前の一覧");
    QString body;
    if (reader == u"index") {
        QVERIFY(tqhelp::loadindex(tqhelp::helpFilePath(), list, body));
    } else {
        // "2,10" splits into chapter 2 and section 10, both narrowed to qint16.
        const QStringList cs = reader.split(u',');
        body = QStringLiteral("前の本文");
        QVERIFY(tqhelp::loadchapter(tqhelp::helpFilePath(), qint16(cs[0].toInt()), qint16(cs[1].toInt()), list, body));
    }
    QCOMPARE(list, listText);
    QCOMPARE(body, bodyText);
}

void TestHelpFile::Ffee_data()
{
    // Ffee is expected to be true only for an existing regular file that is not hidden.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    QTest::newRow("file") << "ヘルプ2/Tqoboe.tqh" << true;
    QTest::newRow("folder") << "ヘルプ2" << false;
    QTest::newRow("hidden file") << "ヘルプ2/.hidden" << false;
    QTest::newRow("absent") << "ヘルプ2/absent.tqh" << false;
    QTest::newRow("empty path") << "" << false;
}

void TestHelpFile::Ffee()
{
    QFETCH(QString, name);
    QFETCH(bool, expected);
    tqtest::Sandbox sb;
    writeHelp(sb, crlf({"01:一"}));
    sb.write(QStringLiteral("ヘルプ2/.hidden"), "x");
    // An empty name is passed as a null QString; sb.path("") would name the sandbox folder
    // instead.
    QCOMPARE(tqhelp::Ffee(name.isEmpty() ? QString() : sb.path(name)), expected);
}

void TestHelpFile::missingFile()
{
    tqtest::Sandbox sb;
    QString list = QStringLiteral("x"), body = QStringLiteral("y");
    // No file is written here, so both readers must report failure.
    QVERIFY(!tqhelp::loadindex(tqhelp::helpFilePath(), list, body));
    QVERIFY(!tqhelp::loadchapter(tqhelp::helpFilePath(), 2, 1, list, body));
    QVERIFY(sb.shown.isEmpty()); // the viewer, not the reader, tells the user
}

// Our own help file: CP932 with CR LF, an index of the six chapters that show text
// (chapters 7 and 8 never would), sections with texts for chapters 2 to 6.
void TestHelpFile::ourHelpFile()
{
    tqtest::Sandbox sb;
    sb.copyAsset(QStringLiteral("ヘルプ2"));

    const QByteArray bytes = sb.read(kFile);
    QVERIFY(!bytes.isEmpty());
    // Together with the next check, each LF and each CR must belong to a CR LF pair, so the file
    // has no lone line ends.
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
    QStringList lines;
    // Starting values other than the expected ones show that readLines itself reports CP932 and a
    // lossless read.
    platform::Encoding encoding = platform::Encoding::Utf8;
    bool lossless = false;
    QCOMPARE(platform::readLines(tqhelp::helpFilePath(), lines, &encoding, &lossless), platform::FileStatus::Ok);
    QCOMPARE(encoding, platform::Encoding::Cp932);
    QVERIFY(lossless);

    QString list, body;
    QVERIFY(tqhelp::loadindex(tqhelp::helpFilePath(), list, body));
    const QStringList index = list.split(QStringLiteral("\r\n"));
    // Eleven lines are six chapter titles with a blank between each two.
    QCOMPARE(index.size(), 11);
    for (int i = 0; i < index.size(); ++i)
        QCOMPARE(index[i].isEmpty(), i % 2 == 1);
    // The introduction must run to at least three lines.
    QVERIFY(body.count(QStringLiteral("\r\n")) >= 2);

    for (qint16 c = 2; c <= 6; ++c) {
        QVERIFY(tqhelp::loadchapter(tqhelp::helpFilePath(), c, 0, list, body));
        const QStringList titles = list.split(QStringLiteral("\r\n"));
        QVERIFY2(titles.size() >= 3 && titles.size() <= 6, qPrintable(list));
        // At section 0 the body must be empty.
        QVERIFY(body.isEmpty());
        for (qint16 s = 1; s <= titles.size(); ++s) {
            QVERIFY(!titles[s - 1].isEmpty());
            QVERIFY(tqhelp::loadchapter(tqhelp::helpFilePath(), c, s, list, body));
            // Every listed section must open its own text, which starts with CR LF as in the
            // readers rows and holds more than ten characters.
            QVERIFY2(body.startsWith(QStringLiteral("\r\n")) && body.size() > 10,
                     qPrintable(QStringLiteral("chapter %1 section %2").arg(c).arg(s)));
        }
    }
    for (qint16 c = 7; c <= 8; ++c) {
        // Chapters 7 and 8 still load without failing, yet show nothing.
        QVERIFY(tqhelp::loadchapter(tqhelp::helpFilePath(), c, 1, list, body));
        QVERIFY(list.isEmpty() && body.isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestHelpFile)
#include "tst_helpfile.moc"
