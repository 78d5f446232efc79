/*
 * Drives the import tool over CSV, TSV and flashcard-export text, over the export of data files
 * back to tables, and through the built tqd-import program, each test in its own Sandbox, checking
 * written bytes, record lines, messages on err and exit codes. Most tests call tool() in this
 * process; executable and tooFewQuestionsToDrill start the real program from TQ_PROGRAM_DIR with
 * QProcess and --dir. Direct calls to stripHtml and fittingHeights check the text and height rules
 * alone, and tq::datafile::count shows the export skips exactly the lines the drill skips. Exit
 * code 0 means written, 1 written with rows skipped, 2 refused with nothing written.
 */
#include "import/importcore.h"
#include "platform/vbtext.h"
#include "tests/support/sandbox.h"
#include "tooltest.h"
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QtTest>

using namespace tqimporttest;
using tqtest::sjis;

class TestImport : public QObject {
    Q_OBJECT

private slots:
    void csvRows_data();
    void csvRows();
    void encodings_data();
    void encodings();
    void badBytesNameTheLine_data();
    void badBytesNameTheLine();
    void exportHeaderLines_data();
    void exportHeaderLines();
    void htmlRemoval_data();
    void htmlRemoval();
    void outsideCp932BecomesUtf8();
    void writtenShapeAndOptions();
    void refusesToOverwrite();
    void unsafeOutputNames_data();
    void unsafeOutputNames();
    void nothingUsableWritesNothing();
    void roundTrip_data();
    void roundTrip();
    void executable_data();
    void executable();
    void detectedEncodings_data();
    void detectedEncodings();
    void headerRow_data();
    void headerRow();
    void htmlWithoutHtmlLine();
    void duplicateAnswersNamed();
    void heightsFitTheLongestTexts();
    void measuredHeights_data();
    void measuredHeights();
    void exportForSpreadsheets();
    void exportReadsRecordsAsTheDrill_data();
    void exportReadsRecordsAsTheDrill();
    void exportSkipsARecordBeforeTheDescription();
    void tooFewQuestionsToDrill_data();
    void tooFewQuestionsToDrill();
};

// ---- CSV and TSV rows ----

void TestImport::csvRows_data()
{
    // skippedLines are the 1-based input lines that must be reported as skipped, counted in lines
    // of the file rather than in rows.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QList<int>>("skippedLines");

    QTest::newRow("plain comma") << QByteArray("cat,ねこ\r\ndog,いぬ\r\n") << QStringList{"cat*ねこ", "dog*いぬ"}
                                 << QList<int>{};
    QTest::newRow("embedded delimiter and quotes") << QByteArray("\"a, b\",\"say \"\"hi\"\"\"\r\n\"\"\"x\"\"\",y\r\n")
                                                   << QStringList{"a, b*say \"hi\"", "\"x\"*y"} << QList<int>{};
    // A CR LF pair and a lone CR or LF inside a quoted field each become one blank.
    QTest::newRow("line breaks inside fields become a blank")
        << QByteArray("\"two\nlines\",\"three\r\nlines\rhere\"\r\nnext,row\r\n")
        << QStringList{"two lines*three lines here", "next*row"} << QList<int>{};
    QTest::newRow("line numbers after a multi-line field")
        << QByteArray("\"a\nb\nc\",x\n,empty question\nq,\n[q,bracket\nq*,star\nok,fine\n")
        << QStringList{"a b c*x", "ok*fine"} << QList<int>{4, 5, 6, 7};
    // The tab is taken as delimiter although commas appear in both lines.
    QTest::newRow("tab detected") << QByteArray("a, b\tc\nd\te, f\n") << QStringList{"a, b*c", "d*e, f"}
                                  << QList<int>{};
    QTest::newRow("semicolon detected") << QByteArray("a;b\nc;\"d;e\"\n") << QStringList{"a*b", "c*d;e"}
                                        << QList<int>{};
    // \r\r leaves an empty line and ",\r" a row of two empty fields; both are passed over without
    // being reported.
    QTest::newRow("lone CR line ends, blank rows passed over")
        << QByteArray("a,b\r\r,\rc,d\r") << QStringList{"a*b", "c*d"} << QList<int>{};
    // The only row is refused, so nothing is usable: code 2 and no file, though the row is still
    // named.
    QTest::newRow("question holding an asterisk") << QByteArray("2*3,6\n") << QStringList{} << QList<int>{1};
    QTest::newRow("missing answer column")
        << QByteArray("a,b\nalone\nc,d\n") << QStringList{"a*b", "c*d"} << QList<int>{2};
    QTest::newRow("text after a closing quote is kept")
        << QByteArray("\"ab\"cd,e\n") << QStringList{"abcd*e"} << QList<int>{};
    // UTF-16LE with the first half of a surrogate pair alone on line 2 (D800, then ",").
    QTest::newRow("lone UTF-16 surrogate") << QByteArray("\xFF\xFE"
                                                         "a\0,\0b\0\n\0"
                                                         "\0\xD8,\0x\0\n\0"
                                                         "c\0,\0d\0\n\0",
                                                         26)
                                           << QStringList{"a*b", "c*d"} << QList<int>{2};
}

void TestImport::csvRows()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, records);
    QFETCH(QList<int>, skippedLines);
    tqtest::Sandbox box;
    box.write("in.csv", input);
    const Result r = tool({"in.csv", "out.tqd"});
    // No expected records means every row was refused, and the run must not write a file.
    if (records.isEmpty()) {
        QCOMPARE(r.code, 2);
        QVERIFY(!box.exists("out.tqd"));
    } else {
        QCOMPARE(r.code, skippedLines.isEmpty() ? 0 : 1);
        QCOMPARE(recordLines(box.path("out.tqd")), records);
    }
    // Every skipped row is named with its own line, nothing else is.
    for (int line : skippedLines)
        QVERIFY2(r.err.contains(QStringLiteral("in.csv:%1: ").arg(line)), qPrintable(r.err));
    // The skip messages are counted too, so no other row was reported besides the listed ones.
    QCOMPARE(int(r.err.count(QStringLiteral("飛ばしました"))), int(skippedLines.size()));
}

// ---- encodings ----

void TestImport::encodings_data()
{
    // Full-width parentheses and ― all have CP932 codes, so every encoding below gives the same
    // records.
    const QString text = QStringLiteral("猫,ねこ（ネコ）\r\n―,ダッシュ\r\n");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("UTF-8") << text.toUtf8() << QStringList{};
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << QStringList{};
    QTest::newRow("CP932") << sjis(text) << QStringList{};
    // utf16() writes the byte order mark and then each UTF-16 unit as two bytes.
    QTest::newRow("UTF-16LE with BOM") << utf16(text, false) << QStringList{};
    QTest::newRow("UTF-16BE with BOM") << utf16(text, true) << QStringList{};
    QTest::newRow("CP932 named") << sjis(text) << QStringList{"--encoding", "sjis"};
}

void TestImport::encodings()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, extra);
    tqtest::Sandbox box;
    box.write("in.csv", input);
    const Result r = tool(QStringList{"in.csv"} + extra);
    QCOMPARE(r.code, 0);
    // Same records, always written in the program's own code page.
    QCOMPARE(box.read("in.tqd"),
             sjis(QStringLiteral("[これは【ＴＱおぼえ道場】のデータ―ファイルです。]\r\n[in]\r\n[ 1116* 372] 0\r\n"
                                 "猫*ねこ（ネコ）\r\n―*ダッシュ\r\n")));
}

void TestImport::badBytesNameTheLine_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("where");
    // 0x81 0x20 is a cut CP932 lead byte; the file is not UTF-8 either.
    QTest::newRow("CP932 named") << QByteArray("a,b\nc,d\ne,\x81 x\n") << QStringList{"--encoding", "cp932"}
                                 << "in.csv:3: ";
    QTest::newRow("UTF-8 named") << QByteArray("a,b\n\xE3\x81,x\n") << QStringList{"--encoding", "utf-8"}
                                 << "in.csv:2: ";
    QTest::newRow("UTF-16 without a mark") << QByteArray("a\0,\0b\0\n\0", 8) << QStringList{} << "in.csv:1: ";
}

void TestImport::badBytesNameTheLine()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, extra);
    QFETCH(QString, where);
    tqtest::Sandbox box;
    box.write("in.csv", input);
    const Result r = tool(QStringList{"in.csv"} + extra);
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(where), qPrintable(r.err));
    QVERIFY(!box.exists("in.tqd"));
}

// ---- header lines of flashcard exports ----

void TestImport::exportHeaderLines_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("records");

    // With #html:false the tags stay in the record as written.
    QTest::newRow("separator tab, html false keeps tags")
        << QByteArray("#separator:tab\n#html:false\na,b\t<b>c</b>\n") << QStringList{} << QStringList{"a,b*<b>c</b>"};
    QTest::newRow("separator by name, any case")
        << QByteArray("#separator:Semicolon\na,b;c\n") << QStringList{} << QStringList{"a,b*c"};
    QTest::newRow("separator as a character")
        << QByteArray("#separator:|\na|b,c\n") << QStringList{} << QStringList{"a*b,c"};
    // #html:true strips tags and decodes &amp;, and <br> becomes a blank.
    QTest::newRow("html true") << QByteArray("#separator:comma\n#html:true\n\"<i>a</i>&amp;b\",x<br>y\n")
                               << QStringList{} << QStringList{"a&b*x y"};
    // -q and -a pick columns by the names on the #columns line, without regard to case.
    QTest::newRow("columns named by the export")
        << QByteArray("#separator:tab\n#columns:Front\tBack\tNotes\nfr\tbk\tnt\n")
        << QStringList{"-q", "notes", "-a", "Front"} << QStringList{"nt*fr"};
    // The columns named by the notetype, deck and tags lines, counted from 1, are dropped, which
    // leaves q and a as the fields.
    QTest::newRow("note type and deck columns are not fields") << QByteArray(
        "#separator:tab\n#html:false\n#notetype column:1\n#deck column:2\n#tags column:5\nBasic\tDeck\tq\ta\ttag\n")
                                                               << QStringList{} << QStringList{"q*a"};
    QTest::newRow("unknown keys and comments are passed over")
        << QByteArray("#separator:comma\n#deck:Words\n#if matches:update current\n# a comment\nq,a\n") << QStringList{}
        << QStringList{"q*a"};
    // -q and -a also take 1-based column numbers, and --header drops the first row.
    QTest::newRow("header row by option") << QByteArray("英語,日本語\nred,赤\n")
                                          << QStringList{"--header", "-q", "2", "-a", "1"} << QStringList{"赤*red"};
    // Giving column names to -q or -a implies the first row is a header and must not become a
    // record.
    QTest::newRow("column names mean a header row")
        << QByteArray("英語,日本語\nred,赤\n") << QStringList{"-q", "日本語", "-a", "英語"} << QStringList{"赤*red"};
    QTest::newRow("furigana and cloze of a flashcard export")
        << QByteArray("#separator:tab\n#html:true\n日本[にほん]\tJapan\n{{c1::東京}}は 首都[しゅと]\tcapital\n")
        << QStringList{} << QStringList{"日本（にほん）*Japan", "［…］は首都（しゅと）*東京"};
    // --delimiter overrides the #separator line, so the comma stays inside the answer.
    QTest::newRow("option beats the header line")
        << QByteArray("#separator:comma\na;b,c\n") << QStringList{"--delimiter", ";"} << QStringList{"a*b,c"};
}

void TestImport::exportHeaderLines()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, extra);
    QFETCH(QStringList, records);
    tqtest::Sandbox box;
    box.write("deck.txt", input);
    // An output name without extension is written as out.tqd.
    const Result r = tool(QStringList{"deck.txt", "out"} + extra);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(recordLines(box.path("out.tqd")), records);
}

void TestImport::htmlRemoval_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::newRow("inline tags") << "<b>bold</b> and <span style=\"color:red\">red</span>"
                                 << "bold and red";
    QTest::newRow("breaks and blocks are blanks") << "one<br>two<br/>three<div>four</div><p>five</p>"
                                                  << "one two three four five";
    QTest::newRow("named entities") << "&lt;tag&gt; &amp; &quot;q&quot; &apos;"
                                    << "<tag> & \"q\" '";
    QTest::newRow("numeric entities") << "&#x732B;&#29356;&#X3042;"
                                      << "猫犬あ";
    QTest::newRow("no-break space is a blank") << "a&nbsp;b\u00A0c"
                                               << "a b c";
    QTest::newRow("source line breaks fold") << "a\n  b\r\n\tc"
                                             << "a b c";
    // The content of style and script elements goes as well, including the < inside the script.
    QTest::newRow("style and script content goes") << "<style>b{x:y}</style>x<script>if(a<b)f()</script>y"
                                                   << "xy";
    // Entities outside the known set and brackets that form no tag are kept as written.
    QTest::newRow("unknown entity and lone brackets stay") << "a &bogus; 1 < 2 & 3"
                                                           << "a &bogus; 1 < 2 & 3";
}

void TestImport::htmlRemoval()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(tqimport::stripHtml(html), text);
}

// ---- output ----

void TestImport::outsideCp932BecomesUtf8()
{
    tqtest::Sandbox box;
    // U+2B0BA and a Korean syllable have no CP932 code; "〜" (wave dash) maps, "～" does.
    box.write("in.csv", QStringLiteral("ねこ,cat\r\n𠮷野家,Yoshinoya\r\n한,Korean\r\n").toUtf8());
    const Result r = tool({"in.csv"});
    QCOMPARE(r.code, 0);
    // The first character without a CP932 code is named with its record number, its input line and
    // its code point, yet the run succeeds.
    QVERIFY2(r.err.contains(QStringLiteral("2 問目 (入力の 2 行) の「𠮷」(U+20BB7)")), qPrintable(r.err));
    const QByteArray bytes = box.read("in.tqd");
    // The data file is then written in UTF-8 with a byte order mark rather than in CP932.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF[これは"));
    platform::Encoding enc;
    // readLines reports the encoding it detected through enc.
    QCOMPARE(dataLines(box.path("in.tqd"), &enc).mid(3), (QStringList{"ねこ*cat", "𠮷野家*Yoshinoya", "한*Korean"}));
    QCOMPARE(enc, platform::Encoding::Utf8Bom);
}

void TestImport::writtenShapeAndOptions()
{
    tqtest::Sandbox box;
    box.write("w.tsv", "q1\ta1\n");
    // The line break in the description becomes a blank, and --heights with --fit give the heights
    // line [ 2000* 300] 1.
    const Result r = tool({"w.tsv", "x.tqd", "--description", "説明\nです", "--heights", "2000*300", "--fit"});
    QCOMPARE(r.code, 0);
    QCOMPARE(box.read("x.tqd"),
             sjis(QStringLiteral("[これは【ＴＱおぼえ道場】のデータ―ファイルです。]\r\n[説明 です]\r\n"
                                 "[ 2000* 300] 1\r\nq1*a1\r\n")));
    // Heights the editor cannot set are refused before anything is written.
    QCOMPARE(tool({"w.tsv", "y.tqd", "--heights", "100,300"}).code, 2);
    QVERIFY(!box.exists("y.tqd"));
}

void TestImport::refusesToOverwrite()
{
    tqtest::Sandbox box;
    box.write("in.csv", "a,b\n");
    box.write("in.tqd", "old data");
    // An existing data file is refused with code 2, the message points to --force, and the old
    // contents stay.
    Result r = tool({"in.csv"});
    QCOMPARE(r.code, 2);
    QVERIFY(r.err.contains(QStringLiteral("--force")));
    QCOMPARE(box.read("in.tqd"), QByteArray("old data"));

    r = tool({"in.csv", "--force"});
    QCOMPARE(r.code, 0);
    QCOMPARE(recordLines(box.path("in.tqd")), QStringList{"a*b"});

    // A link in the folder is never written through, forced or not.
    QDir().mkpath(box.path("elsewhere"));
    // The link points at a file that does not exist yet; the check is that it still does not after
    // a forced run.
    QVERIFY(QFile::link(box.path("elsewhere/target.tqd"), box.path("link.tqd")));
    r = tool({"in.csv", "link.tqd", "--force"});
    QCOMPARE(r.code, 2);
    QVERIFY(!QFileInfo::exists(box.path("elsewhere/target.tqd")));
}

void TestImport::unsafeOutputNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent folder") << "../out.tqd";
    QTest::newRow("sub folder") << "sub/out.tqd";
    QTest::newRow("backslash") << "sub\\out.tqd";
    QTest::newRow("two dots inside") << "a..tqd";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("colon") << "c:out.tqd";
    QTest::newRow("asterisk") << "a*.tqd";
    QTest::newRow("question mark") << "a?.tqd";
    QTest::newRow("quote") << "a\".tqd";
    QTest::newRow("angle brackets") << "<a>.tqd";
    QTest::newRow("bar") << "a|b.tqd";
    QTest::newRow("control character") << "a\x01.tqd";
    // Device names are refused on every platform the tests run on.
    QTest::newRow("device name") << "con.tqd";
    QTest::newRow("absolute") << "/tmp/out.tqd";
}

void TestImport::unsafeOutputNames()
{
    QFETCH(QString, name);
    tqtest::Sandbox box;
    // Told to write into out/: neither the sandbox around it nor out/sub may change.
    QDir().mkpath(box.path("out/sub"));
    box.write("in.csv", "a,b\n");
    const auto entries = [&box](const QString& folder) {
        return QDir(box.path(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    };
    const QStringList before = entries(".");
    // --dir is given as an absolute path, and name is taken relative to it.
    const Result r = tool({"in.csv", name, "--dir", box.path("out")});
    QCOMPARE(r.code, 2);
    QVERIFY(r.err.contains(QStringLiteral("エラー")));
    QCOMPARE(entries("."), before);
    // out/ keeps only sub, and sub stays empty, so no name was written through a separator.
    QCOMPARE(entries("out"), QStringList{"sub"});
    QCOMPARE(entries("out/sub"), QStringList{});
}

void TestImport::nothingUsableWritesNothing()
{
    tqtest::Sandbox box;
    // Each row is refused: one starts with [, one has an empty question and one a question with *.
    box.write("in.csv", "[a,b\n,c\nd*,e\n");
    Result r = tool({"in.csv"});
    QCOMPARE(r.code, 2);
    QVERIFY(!box.exists("in.tqd"));
    box.write("q.csv", "\"open,b\nc,d\n");
    r = tool({"q.csv"});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(QStringLiteral("q.csv:1: ")), qPrintable(r.err));
    QVERIFY(!box.exists("q.tqd"));
}

// ---- data file -> CSV/TSV -> data file ----

void TestImport::roundTrip_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("table");
    const QString header = QStringLiteral("[これは【ＴＱおぼえ道場】のデータ―ファイルです。]\r\n");
    // Lines chosen to need care in CSV and TSV: commas, quotes, a tab, a leading # or quote, a *
    // in the answer, a picture question, leading and trailing blanks, and characters that must map
    // back to the same CP932 bytes.
    const QString body = QStringLiteral("[英単語, \"基本\" 500]\r\n[ 1404* 660] 1\r\n"
                                        "apple*りんご\r\n"
                                        "a, b*\"quoted\", and\ttab\r\n"
                                        "#hash first*x\r\n"
                                        "\"starts with quote*ok\r\n"
                                        "2+3*5 (not 2*3)\r\n"
                                        "%neko.gif*ねこ\r\n"
                                        " spaced *  both  \r\n"
                                        "―～＼*CP932 only\r\n");
    const QByteArray cp932 = sjis(header + body);
    QTest::newRow("CP932 to CSV") << cp932 << "t.csv";
    QTest::newRow("CP932 to TSV") << cp932 << "t.tsv";
    // A UTF-8 data file can hold an emoji, which must come back with the file still in UTF-8 with
    // its mark.
    QTest::newRow("UTF-8 with BOM to CSV")
        << QByteArray("\xEF\xBB\xBF") + (header + body + QStringLiteral("😀*emoji\r\n")).toUtf8() << "t.csv";
}

void TestImport::roundTrip()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, table);
    tqtest::Sandbox box;
    box.write("orig.tqd", data);
    // --exact writes a table starting with a byte order mark and a #separator line, which the
    // import reads again.
    Result r = tool({"--export", "--exact", "orig.tqd", table});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(box.read(table).startsWith("\xEF\xBB\xBF#separator:"));
    r = tool({table, "back.tqd"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // Comparing bytes covers the description, the heights line, the encoding and the line ends as
    // well as the records.
    QCOMPARE(box.read("back.tqd"), data);
}

// ---- the real executable ----

void TestImport::executable_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("written");
    // Each row gives the input, the arguments after --dir, the exit code expected and whether
    // data/out.tqd must exist.
    QTest::newRow("done") << QByteArray("a,b\nc,d\n") << QStringList{"in.csv", "out.tqd"} << 0 << true;
    QTest::newRow("done with a skipped row")
        << QByteArray("a,b\n,d\n") << QStringList{"in.csv", "out.tqd"} << 1 << true;
    QTest::newRow("nothing usable") << QByteArray(",b\n") << QStringList{"in.csv", "out.tqd"} << 2 << false;
    QTest::newRow("unsafe name") << QByteArray("a,b\n") << QStringList{"in.csv", "../out.tqd"} << 2 << false;
    QTest::newRow("missing input") << QByteArray() << QStringList{"none.csv", "out.tqd"} << 2 << false;
    QTest::newRow("unknown option") << QByteArray("a,b\n") << QStringList{"--nonsense", "in.csv"} << 2 << false;
    QTest::newRow("help") << QByteArray() << QStringList{"--help"} << 0 << false;
}

void TestImport::executable()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(bool, written);
    tqtest::Sandbox box;
    if (!input.isEmpty())
        box.write("in.csv", input);
    QDir().mkpath(box.path("data"));
    QProcess p;
    p.setWorkingDirectory(box.folder());
    // --dir sends the output to data/, so written is checked there; ../out.tqd must not land in it
    // either.
    p.start(QStringLiteral(TQ_PROGRAM_DIR "/tqd-import"), QStringList{"--dir", box.path("data")} + args);
    // Wait at most 30 seconds; a hang fails with QProcess's error text.
    QVERIFY2(p.waitForFinished(30000), qPrintable(p.errorString()));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitCode() == code, qPrintable(err));
    QCOMPARE(QFileInfo::exists(box.path("data/out.tqd")), written);
    if (args.contains("--help")) {
        const QString help = QString::fromUtf8(p.readAllStandardOutput());
        // The help goes to standard output, not to err.
        QVERIFY(help.contains(QStringLiteral("使い方")) && help.contains("Exit status"));
        // Both ways in: the dialog opened by a drop, and the command line with its Anki options.
        QVERIFY(help.contains(QStringLiteral("データ―選択画面にファイルを落とす")) && help.contains("--deck"));
    } else if (code != 0) {
        // Every failing exit must explain itself on standard error.
        QVERIFY(!err.isEmpty());
    }
}

// ---- what real material gives ----

void TestImport::detectedEncodings_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("records");
    // notice is compared with err only when it is not empty; otherwise err must hold no encoding
    // message at all.
    QTest::addColumn<QString>("notice"); // "" when the encoding was certain
    const QString french = QStringLiteral("être,mère\r\nlà-bas,où\r\n");
    QStringEncoder w1252("windows-1252");
    const QByteArray latin = w1252.encode(french);
    // Bytes that decode only as a Western single-byte code page are taken as Windows-1252, and the
    // user is told how to choose another.
    QTest::newRow("Windows-1252 guessed, and said so")
        << latin << QStringList{} << QStringList{"être*mère", "là-bas*où"}
        << "文字コードを Windows-1252 (西欧) と判断しました。文字化けしていたら、別の文字コードを選んでください "
           "(--encoding)";
    QTest::newRow("Windows-1252 named") << latin << QStringList{"--encoding", "windows-1252"}
                                        << QStringList{"être*mère", "là-bas*où"} << "";
    QStringEncoder euc("EUC-JP");
    // EUC-JP and CP932 are told apart from the bytes alone, with no notice.
    QTest::newRow("EUC-JP") << QByteArray(euc.encode(QStringLiteral("猫,ねこ\n犬,いぬ\n鳥,とり\n"))) << QStringList{}
                            << QStringList{"猫*ねこ", "犬*いぬ", "鳥*とり"} << "";
    QTest::newRow("CP932") << sjis(QStringLiteral("猫,ねこ\n犬,いぬ\n鳥,とり\n")) << QStringList{}
                           << QStringList{"猫*ねこ", "犬*いぬ", "鳥*とり"} << "";
}

void TestImport::detectedEncodings()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, extra);
    QFETCH(QStringList, records);
    QFETCH(QString, notice);
    tqtest::Sandbox box;
    box.write("in.csv", input);
    const Result r = tool(QStringList{"in.csv"} + extra);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(recordLines(box.path("in.tqd")), records);
    if (notice.isEmpty())
        QVERIFY2(!r.err.contains(QStringLiteral("文字コードを")), qPrintable(r.err));
    else
        QVERIFY2(r.err.contains(notice), qPrintable(r.err));
}

void TestImport::headerRow_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<bool>("told");
    QTest::newRow("spreadsheet column names skipped")
        << QByteArray("Front,Back\ncat,ねこ\n") << QStringList{} << QStringList{"cat*ねこ"} << true;
    QTest::newRow("Japanese column names skipped")
        << QByteArray("英語,日本語\nred,赤\n") << QStringList{} << QStringList{"red*赤"} << true;
    QTest::newRow("kept when told") << QByteArray("Front,Back\ncat,ねこ\n") << QStringList{"--no-header"}
                                    << QStringList{"Front*Back", "cat*ねこ"} << false;
    // --header drops the first row even when it looks like data, and no notice follows since the
    // user asked for it.
    QTest::newRow("skipped when told") << QByteArray("cat,ねこ\ndog,いぬ\n") << QStringList{"--header"}
                                       << QStringList{"dog*いぬ"} << false;
    QTest::newRow("ordinary first row stays")
        << QByteArray("cat,ねこ\ndog,いぬ\n") << QStringList{} << QStringList{"cat*ねこ", "dog*いぬ"} << false;
}

void TestImport::headerRow()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, extra);
    QFETCH(QStringList, records);
    QFETCH(bool, told);
    tqtest::Sandbox box;
    box.write("in.csv", input);
    const Result r = tool(QStringList{"in.csv"} + extra);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(recordLines(box.path("in.tqd")), records);
    QCOMPARE(r.err.contains(QStringLiteral("in.csv:1: 列名のようなので、問題にしません")), told);
}

void TestImport::htmlWithoutHtmlLine()
{
    tqtest::Sandbox box;
    box.write("in.txt", "#separator:tab\n<b>gr&uuml;n</b>\tmidori<br>green\nplain\ttext\n");
    Result r = tool({"in.txt"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(recordLines(box.path("in.tqd")), (QStringList{"grün*midori green", "plain*text"}));
    QVERIFY2(r.err.contains(QStringLiteral("in.txt:2: 欄に HTML のタグがあるので、HTML として読みます")),
             qPrintable(r.err));
    // --no-html keeps the tags and entities as written.
    r = tool({"in.txt", "raw.tqd", "--no-html"});
    QCOMPARE(recordLines(box.path("raw.tqd")).first(), QStringLiteral("<b>gr&uuml;n</b>*midori<br>green"));
}

void TestImport::duplicateAnswersNamed()
{
    tqtest::Sandbox box;
    box.write("in.csv", QStringLiteral("猫,ねこ\n犬,いぬ\nキャット,ねこ\n鳥,とり\ncat,ねこ\n").toUtf8());
    // All five records are kept; the repeated answer ねこ is reported once, at its first line,
    // listing every line that holds it.
    const Result r = tool({"in.csv"});
    QCOMPARE(r.code, 0);
    QCOMPARE(recordLines(box.path("in.tqd")).size(), 5);
    QVERIFY2(r.err.contains(QStringLiteral(
                 "in.csv:1: 解答「ねこ」が 3 行にあります (1, 3, 5 行目)。選択肢に同じ答えが二つ並ぶことがあります")),
             qPrintable(r.err));
    // Only one answer is repeated, so only one such message appears.
    QCOMPARE(int(r.err.count(QStringLiteral("解答「"))), 1);
}

void TestImport::heightsFitTheLongestTexts()
{
    tqtest::Sandbox box;
    // Writes in.csv again each time under --force and returns the heights line, or err when the
    // run failed so the comparison shows why.
    const auto heightsOf = [&box](const QString& csv, const QStringList& extra = {}) {
        box.write("in.csv", csv.toUtf8());
        const Result r = tool(QStringList{"in.csv", "--force"} + extra);
        return r.code == 0 ? dataLines(box.path("in.tqd")).value(2) : r.err;
    };
    // Short texts keep the designed heights.
    QCOMPARE(heightsOf(QStringLiteral("猫,ねこ\n")), QStringLiteral("[ 1116* 372] 0"));
    // An answer longer than a line gets the lines it needs, a longer one more.
    const QString twoLines = heightsOf(QStringLiteral("猫,%1\n").arg(QString(30, u'ね')));
    const QString fourLines = heightsOf(QStringLiteral("猫,%1\n").arg(QString(60, u'ね')));
    // leadingNumber reads the answer height after the star.
    const int two = platform::leadingNumber(QStringView(twoLines).mid(twoLines.indexOf(u'*') + 1));
    const int four = platform::leadingNumber(QStringView(fourLines).mid(fourLines.indexOf(u'*') + 1));
    QVERIFY2(two > 372 && four > two + 300, qPrintable(twoLines + u' ' + fourLines));
    QVERIFY2(twoLines.startsWith(QStringLiteral("[ 1116*")), qPrintable(twoLines));
    // A question too long for the designed field grows it; nothing goes past the editor's range.
    const QString tall = heightsOf(QStringLiteral("%1,a\n").arg(QString(400, u'問')));
    // Reads the question height after the opening bracket, which must pass the designed 1116.
    QVERIFY2(platform::leadingNumber(QStringView(tall).mid(1)) > 1116, qPrintable(tall));
    const QString huge = heightsOf(QStringLiteral("%1,%1\n").arg(QString(5000, u'長')));
    // Both heights stop at 7000 however long the texts are.
    QCOMPARE(huge, QStringLiteral("[ 7000* 7000] 0"));
    // Given heights win.
    QCOMPARE(heightsOf(QStringLiteral("猫,%1\n").arg(QString(60, u'ね')), {"--heights", "1200,400"}),
             QStringLiteral("[ 1200* 400] 0"));
}

void TestImport::measuredHeights_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("questionHeight");
    QTest::addColumn<int>("answerHeight");
    // As the import measured them with the program's fonts (IPA明朝, scripts/setup.sh)
    // before the measuring was handed in by its callers.
    QTest::newRow("short texts keep the designed heights") << "猫"
                                                           << "ねこ" << 1116 << 372;
    QTest::newRow("an answer of 30 characters") << "猫" << QString(30, u'ね') << 1116 << 840;
    QTest::newRow("an answer of 60 characters") << "猫" << QString(60, u'ね') << 1116 << 1350;
    QTest::newRow("words wrap at their blanks")
        << "fox"
        << "The quick brown fox jumps over the lazy dog, then runs far away into the woods" << 1116 << 1095;
    QTest::newRow("question of many lines") << QString(400, u'問') << "a" << 6960 << 372;
    QTest::newRow("mixed question, long answer")
        << QStringLiteral("漢字とかなとLatin、%1").arg(QString(100, u'字')) << QString(50, u'x') << 2115 << 585;
    // A question starting with % is a picture, so its length does not count.
    QTest::newRow("a picture question shows no text") << u'%' + QString(400, u'a') << "b" << 1116 << 372;
    QTest::newRow("never beyond the editor's range") << QString(5000, u'長') << QString(5000, u'長') << 7000 << 7000;
}

void TestImport::measuredHeights()
{
    QFETCH(QString, question);
    QFETCH(QString, answer);
    QFETCH(int, questionHeight);
    QFETCH(int, answerHeight);
    // The short first record sits beside the measured one, so the heights come from the larger of
    // the two.
    const QList<tqimport::Record> records = {{1, QStringLiteral("犬"), QStringLiteral("いぬ")}, {2, question, answer}};
    const tqimport::Heights h = tqimport::fittingHeights(records, tq::fieldMeasurer());
    QCOMPARE(h.question, questionHeight);
    QCOMPARE(h.answer, answerHeight);
    // fittingHeights leaves the fit flag at 0 for every row here.
    QCOMPARE(h.fit, 0);
}

void TestImport::exportForSpreadsheets()
{
    tqtest::Sandbox box;
    box.write("d.tqd",
              sjis(QStringLiteral("[これは【ＴＱおぼえ道場】のデータ―ファイルです。]\r\n[説明]\r\n[ 1116* 372] 0\r\n"
                                  "猫*ねこ\r\n#tag*a, b\r\n")));
    // Plain columns, nothing of ours: what a spreadsheet or another card program opens.
    Result r = tool({"--export", "d.tqd"});
    QCOMPARE(r.code, 0);
    QCOMPARE(box.read("d.csv"),
             QByteArray("\xEF\xBB\xBF") + QStringLiteral("猫,ねこ\r\n\"#tag\",\"a, b\"\r\n").toUtf8());
    // In the TSV, #tag is still quoted, while a, b needs no quotes because commas are not the
    // delimiter there.
    r = tool({"--export", "d.tqd", "d.tsv", "--encoding", "cp932"});
    QCOMPARE(r.code, 0);
    QCOMPARE(box.read("d.tsv"), sjis(QStringLiteral("猫\tねこ\r\n\"#tag\"\ta, b\r\n")));
    // Windows-1252 cannot hold 猫, so the export is refused, naming that text, and no file is left.
    r = tool({"--export", "d.tqd", "w.csv", "--encoding", "windows-1252"});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(QStringLiteral("「猫」は windows-1252 で書けない")), qPrintable(r.err));
    QVERIFY(!box.exists("w.csv"));
}

// ---- the rules the import shares with the program ----

void TestImport::exportReadsRecordsAsTheDrill_data()
{
    // A line needs at least three characters to be a record, counted in code points rather than
    // UTF-16 units, as the rows below show.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("row"); // "" when the line is no record
    // Characters, not UTF-16 units: 𠮷 is one character in two units.
    QTest::newRow("two characters, one beyond the BMP") << "𠮷*"
                                                        << "";
    QTest::newRow("three characters, one beyond the BMP") << "𠮷*a"
                                                          << "𠮷,a";
    QTest::newRow("three characters, all beyond the BMP") << "𠮷*𠮷"
                                                          << "𠮷,𠮷";
    QTest::newRow("two characters") << "a*"
                                    << "";
    QTest::newRow("an empty answer is still a record") << "ab*"
                                                       << "ab,";
    // Only the first * splits; any later one stays in the answer, which CSV leaves unquoted.
    QTest::newRow("the question ends at the first star") << "2*3*6"
                                                         << "2,3*6";
    QTest::newRow("no star") << "𠮷𠮷𠮷"
                             << "";
    // A line starting with [ is never a record.
    QTest::newRow("a bracket first") << "[a*b"
                                     << "";
}

void TestImport::exportReadsRecordsAsTheDrill()
{
    QFETCH(QString, line);
    QFETCH(QString, row);
    tqtest::Sandbox box;
    // UTF-8 with a mark, the only way a data file holds 𠮷.
    box.write("d.tqd",
              QByteArray("\xEF\xBB\xBF")
                  + QStringLiteral("[これは【ＴＱおぼえ道場】のデータ―ファイルです。]\r\n[説明]\r\n[ 1116* 372] 0\r\n"
                                   "猫*ねこ\r\n%1\r\n")
                        .arg(line)
                        .toUtf8());
    const Result r = tool({"--export", "d.tqd"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The 猫 row is always exported, followed by the tested line's row when it is a record.
    const QString rows = QStringLiteral("猫,ねこ\r\n") + (row.isEmpty() ? QString() : row + QStringLiteral("\r\n"));
    QCOMPARE(box.read("d.csv"), QByteArray("\xEF\xBB\xBF") + rows.toUtf8());
    // The notice about one line that is no question appears exactly when that line is no record.
    QCOMPARE(r.err.contains(QStringLiteral("問題でない行が 1 行あり")), row.isEmpty());
    // The drill counts the same questions.
    const tq::Result<tq::datafile::Summary> counted = tq::datafile::count(box.path("d.tqd"));
    QVERIFY(counted.ok());
    QCOMPARE(counted.value.count, row.isEmpty() ? 1 : 2);
}

// A file made by hand with a record before its description: the drill never asks it.
void TestImport::exportSkipsARecordBeforeTheDescription()
{
    tqtest::Sandbox box;
    // The file begins with 猫*ねこ instead of the fixed first line, followed by the description and
    // heights lines.
    box.write("d.tqd", tqtest::sjis(QStringLiteral("猫*ねこ\r\n[説明]\r\n[ 1116* 372] 0\r\n犬*いぬ\r\n鳥*とり\r\n")));
    const Result r = tool({"--export", "d.tqd"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(box.read("d.csv"), QByteArray("\xEF\xBB\xBF") + QStringLiteral("犬,いぬ\r\n鳥,とり\r\n").toUtf8());
    const tq::Result<tq::datafile::Summary> counted = tq::datafile::count(box.path("d.tqd"));
    QVERIFY(counted.ok());
    QCOMPARE(counted.value.count, 2);
}

void TestImport::tooFewQuestionsToDrill_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<bool>("warned");
    // Fewer than four rows always warn, even under --quiet; four rows give no warning.
    QTest::newRow("one") << 1 << QStringList{} << true;
    QTest::newRow("three") << 3 << QStringList{} << true;
    QTest::newRow("two, quiet: said all the same") << 2 << QStringList{"--quiet"} << true;
    QTest::newRow("four, as many as a drill needs") << 4 << QStringList{} << false;
}

// The real command: the drill would refuse the file, which is still written for the
// editor to complete, and the user is told before.
void TestImport::tooFewQuestionsToDrill()
{
    QFETCH(int, rows);
    QFETCH(QStringList, extra);
    QFETCH(bool, warned);
    tqtest::Sandbox box;
    QString csv;
    QStringList records;
    // The expected record lines are built alongside the CSV, one per row.
    for (int i = 1; i <= rows; ++i) {
        csv += QStringLiteral("問%1,答%1\n").arg(i);
        records << QStringLiteral("問%1*答%1").arg(i);
    }
    box.write("in.csv", csv.toUtf8());
    QDir().mkpath(box.path("data"));
    QProcess p;
    p.setWorkingDirectory(box.folder());
    // The real program is run so the warning shows the full path under data/ and the exit code
    // stays 0.
    p.start(QStringLiteral(TQ_PROGRAM_DIR "/tqd-import"),
            QStringList{"--dir", box.path("data"), "in.csv", "few.tqd"} + extra);
    QVERIFY2(p.waitForFinished(30000), qPrintable(p.errorString()));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(err));
    // The exact warning, with the written file's path and the number of questions.
    const QString warning
        = QStringLiteral("%1: 注意: 問題が %2 問しかありません。ドリルは問題が 4 問より少ない問題データ―を"
                         "読みこみません。このまま書き出しますので、データ―選択画面の「作成」で問題を"
                         "追加するか、入力に行を足して読みこみなおしてください\n")
              .arg(box.path("data/few.tqd"))
              .arg(rows);
    QVERIFY2(err.contains(warning) == warned, qPrintable(err));
    // With four rows or more, no other 注意 message appears either.
    QVERIFY2(err.contains(QStringLiteral("注意")) == warned, qPrintable(err));
    // The file is written whether or not there are enough questions to drill.
    QCOMPARE(recordLines(box.path("data/few.tqd")), records);
}

QTEST_MAIN(TestImport)
#include "tst_import.moc"
