/*
 * Runs a KVTML-to-data-file conversion tool through `tool()` inside a throwaway sandbox and checks
 * its exit code, its error text and the lines it writes. The tool is expected to exit with 0 or 1
 * when it writes a file and with 2 when it refuses, in which case no output file may exist. With
 * `--pictures`, images named by the vocabulary file are copied into a `tqpic` folder beside the
 * output, and each question that uses one becomes "%name". The tests then read some outputs back
 * through `tq::datafile` to confirm that the drill accepts them.
 */
#include "core/datafile.h"
#include "core/names.h"
#include "tests/support/sandbox.h"
#include "tooltest.h"
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>
#include <QtTest>

using namespace tqimporttest;

class TestKvtml : public QObject {
    Q_OBJECT

private slots:
    void translations_data();
    void translations();
    void pictures();
    void pictureConflictsAndUnsafeNames();
    void picturesStayInTheirFolder();
    void refusedFiles_data();
    void refusedFiles();
    void realVocabularyFiles();
};

namespace {

// Fixture directory inside the source tree, fixed at build time through TQ_SOURCE_DIR, so the
// tests can run from any build directory.
const QString kFixtures = QStringLiteral(TQ_SOURCE_DIR "/tests/import/fixtures");

// Keeps the fixtures' relative layout under src/, so image paths such as "pics/neko.gif" resolve
// against the folder of the copied .kvtml. A failed QVERIFY here returns only from this helper,
// not from the calling test.
void copyFixtures(const tqtest::Sandbox& box)
{
    QDir().mkpath(box.path("src/pics"));
    for (const char* f : {"three.kvtml", "two.kvtml", "pics/neko.gif", "pics/inu.gif"})
        QVERIFY(QFile::copy(kFixtures + u'/' + f, box.path(QStringLiteral("src/") + f)));
}

} // namespace

// Each row gives the input file, extra arguments, the expected exit code and the expected
// description line followed by the records; rows expecting code 2 give no lines.
void TestKvtml::translations_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("lines"); // description line, then the records

    // With no choice made, the first identifier becomes the question and the second the answer;
    // the double space in "to  run" must come through unchanged.
    QTest::newRow("two: first to second")
        << "two.kvtml" << QStringList{} << 1 << QStringList{"[English & Japanese]", "apple*りんご", "to  run*走る"};
    // Languages are matched by locale, so "en_GB" selects English; in this direction a fourth
    // record, "かっこ*[bracket]", appears that the forward rows lack.
    QTest::newRow("two: by language, reversed")
        << "two.kvtml" << QStringList{"-q", "ja", "-a", "en_GB"} << 1
        << QStringList{"[English & Japanese]", "りんご*apple", "走る*to  run", "かっこ*[bracket]"};
    // "EN" differs in case and has no region, yet still matches the en_GB identifier; "1" picks
    // the answer by index.
    QTest::newRow("two: language without region")
        << "two.kvtml" << QStringList{"-q", "EN", "-a", "1"} << 1
        << QStringList{"[English & Japanese]", "apple*りんご", "to  run*走る"};
    QTest::newRow("three: first two by default")
        << "three.kvtml" << QStringList{} << 1
        << QStringList{"[どうぶつ 三か国語]", "cat*Katze", "dog*Hund", "bird*Vogel"};
    QTest::newRow("three: by language") << "three.kvtml" << QStringList{"-q", "de", "-a", "ja"} << 1
                                        << QStringList{"[どうぶつ 三か国語]", "Katze*ねこ", "Hund*いぬ", "Vogel*とり"};
    // Choosing by index is the only row here expecting code 0, and it yields a fourth record
    // (さかな*fish) that the language-based rows for three.kvtml do not.
    QTest::newRow("three: by index") << "three.kvtml" << QStringList{"-q", "2", "-a", "0"} << 0
                                     << QStringList{"[どうぶつ 三か国語]", "ねこ*cat", "いぬ*dog", "とり*bird",
                                                    "さかな*fish"};
    // "language:part" takes the comment or pronunciation field instead of the text, and
    // `--description` replaces the description line.
    QTest::newRow("three: other parts of a translation")
        << "three.kvtml" << QStringList{"-q", "en:comment", "-a", "ja:pronunciation", "--description", "ヒント"} << 1
        << QStringList{"[ヒント]", "purrs*neko", "barks*inu", "sings*tori"};
    // Languages can also be given by their name in any case, such as "日本語" or "deutsch".
    QTest::newRow("three: language by name")
        << "three.kvtml" << QStringList{"-q", "日本語", "-a", "deutsch"} << 1
        << QStringList{"[どうぶつ 三か国語]", "ねこ*Katze", "いぬ*Hund", "とり*Vogel"};
    // The three error rows cover an unknown locale, an unknown part after the colon, and the same
    // identifier chosen for both sides ("en" and index 0).
    QTest::newRow("unknown language") << "three.kvtml" << QStringList{"-q", "fr"} << 2 << QStringList{};
    QTest::newRow("unknown part") << "three.kvtml" << QStringList{"-q", "en:bogus"} << 2 << QStringList{};
    QTest::newRow("same for both") << "three.kvtml" << QStringList{"-q", "en", "-a", "0"} << 2 << QStringList{};
}

void TestKvtml::translations()
{
    QFETCH(QString, file);
    QFETCH(QStringList, extra);
    QFETCH(int, code);
    QFETCH(QStringList, lines);
    tqtest::Sandbox box;
    copyFixtures(box);
    // The fixture is read from src/ and written as out.tqd in the sandbox, with the row's
    // arguments appended.
    const Result r = tool(QStringList{"src/" + file, "out.tqd"} + extra);
    QVERIFY2(r.code == code, qPrintable(r.err));
    // A refusal must leave no partial output behind and must report an error in Japanese ("エラー").
    if (code == 2) {
        QVERIFY(!box.exists("out.tqd"));
        QVERIFY(r.err.contains(QStringLiteral("エラー")));
        return;
    }
    const QStringList written = dataLines(box.path("out.tqd"));
    // Index 1 of the data lines is the description and records start at index 3; the lines in
    // between are not part of this comparison.
    QCOMPARE(QStringList{written.value(1)} + written.mid(3), lines);
    // Without `--pictures`, no picture folder may be created.
    QVERIFY(!box.exists("tqpic"));
}

void TestKvtml::pictures()
{
    tqtest::Sandbox box;
    copyFixtures(box);
    // Japanese questions with English answers, so the pictures attached to the English side must
    // be carried over to the questions.
    const Result r = tool({"src/three.kvtml", "pic.tqd", "--pictures", "-q", "ja", "-a", "en", "--fit"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The answer language's picture serves when the question's has none; a missing
    // picture leaves a text question and says so.
    QCOMPARE(recordLines(box.path("pic.tqd")),
             (QStringList{"%neko.gif*cat", "%inu.gif*dog", "とり*bird", "さかな*fish"}));
    // Index 2 of the data lines is the bracketed heights line; with `--fit` and pictures it is
    // expected to read exactly "[ 1116* 372] 1".
    QCOMPARE(dataLines(box.path("pic.tqd")).value(2), QStringLiteral("[ 1116* 372] 1"));
    QVERIFY2(r.err.contains(QStringLiteral("missing.gif")), qPrintable(r.err));
    // Pictures are copied byte for byte, and only the two that exist end up in tqpic.
    QCOMPARE(box.read("tqpic/neko.gif"), fileBytes(kFixtures + "/pics/neko.gif"));
    QCOMPARE(box.read("tqpic/inu.gif"), fileBytes(kFixtures + "/pics/inu.gif"));
    QCOMPARE(QDir(box.path("tqpic")).entryList(QDir::Files), (QStringList{"inu.gif", "neko.gif"}));

    // The drill's picture test: "%" and a file of that name in tqpic.
    const tq::Result<tq::datafile::Record> first = tq::datafile::fetch(box.path("pic.tqd"), 1);
    QVERIFY2(first.ok(), qPrintable(first.problem.text()));
    QCOMPARE(first.value.question, QStringLiteral("%neko.gif"));
    // The drill resolves "%neko.gif" to the tqpic folder beside the data file in the sandbox.
    QCOMPARE(tq::picturePath(first.value.question), box.folder() + "/tqpic/neko.gif");
}

void TestKvtml::pictureConflictsAndUnsafeNames()
{
    tqtest::Sandbox box;
    copyFixtures(box);
    // tqpic is set up in advance with a different inu.gif and an identical neko.gif, to test both
    // outcomes of a name clash.
    QDir().mkpath(box.path("tqpic"));
    box.write("tqpic/inu.gif", "someone else's picture");
    box.write("tqpic/neko.gif", fileBytes(kFixtures + "/pics/neko.gif"));
    // A picture whose name contains a colon; it exists on disk but must not be copied.
    QVERIFY(QFile::copy(kFixtures + "/pics/neko.gif", box.path("src/pics/a:b.gif")));
    // An absolute file URL, a name no file system of the program may hold, a web picture.
    const QString url = QUrl::fromLocalFile(box.path("src/pics/neko.gif")).toString();
    box.write("src/links.kvtml",
              QStringLiteral(R"(<?xml version="1.0"?><kvtml version="2.0">
<identifiers><identifier id="0"><locale>en</locale></identifier><identifier id="1"><locale>ja</locale></identifier></identifiers>
<entries>
<entry id="0"><translation id="0"><text>cat</text><image>%1</image></translation><translation id="1"><text>ねこ</text></translation></entry>
<entry id="1"><translation id="0"><text>colon</text><image>pics/a:b.gif</image></translation><translation id="1"><text>コロン</text></translation></entry>
<entry id="2"><translation id="0"><text>web</text><image>https://example.org/x.gif</image></translation><translation id="1"><text>ウェブ</text></translation></entry>
<entry id="3"><translation id="0"><text>dog</text><image>pics/inu.gif</image></translation><translation id="1"><text>いぬ</text></translation></entry>
</entries></kvtml>)")
                  .arg(url)
                  .toUtf8());

    // The question side defaults to the first identifier (English), which holds every image.
    Result r = tool({"src/links.kvtml", "l.tqd", "--pictures", "-a", "ja"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // Same picture already there: used. Different one there: kept, the new one gets a name of its own.
    QCOMPARE(recordLines(box.path("l.tqd")),
             (QStringList{"%neko.gif*ねこ", "colon*コロン", "web*ウェブ", "%inu_2.gif*いぬ"}));
    QCOMPARE(box.read("tqpic/inu.gif"), QByteArray("someone else's picture"));
    QCOMPARE(box.read("tqpic/inu_2.gif"), fileBytes(kFixtures + "/pics/inu.gif"));
    QVERIFY(!box.exists("tqpic/a:b.gif"));

    // Forced again: the data file is replaced, never someone else's picture; the copy made
    // the first time is used again.
    r = tool({"src/links.kvtml", "l.tqd", "--pictures", "-a", "ja", "--force"});
    QCOMPARE(r.code, 0);
    // The second run finds inu_2.gif identical to its source and reuses it instead of making an
    // inu_3.
    QCOMPARE(recordLines(box.path("l.tqd")).last(), QStringLiteral("%inu_2.gif*いぬ"));
    QCOMPARE(box.read("tqpic/inu.gif"), QByteArray("someone else's picture"));
    QCOMPARE(QDir(box.path("tqpic")).entryList(QDir::Files), (QStringList{"inu.gif", "inu_2.gif", "neko.gif"}));

    // A tqpic that is a link would lead the copies elsewhere: no pictures then.
    tqtest::Sandbox other;
    copyFixtures(other);
    QDir().mkpath(other.path("away"));
    // tqpic is created as a symbolic link to away before the tool runs.
    QVERIFY(QFile::link(other.path("away"), other.path("tqpic")));
    r = tool({"src/three.kvtml", "t.tqd", "--pictures", "-q", "ja", "-a", "en"});
    QCOMPARE(r.code, 0);
    // The output is read from other, the sandbox created last, where the conversion ran; the
    // question stays plain text.
    QCOMPARE(recordLines(other.path("t.tqd")).first(), QStringLiteral("ねこ*cat"));
    QCOMPARE(QDir(other.path("away")).entryList(QDir::Files), QStringList{});
}

void TestKvtml::refusedFiles_data()
{
    // Each row gives the raw file bytes and a fragment that must appear in the error output,
    // prefixed with "file:line" where a line is known.
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("message");
    QTest::newRow("KVTML 1") << QByteArray(
        "<?xml version=\"1.0\"?>\n<kvtml encoding=\"UTF-8\">\n<e><o>a</o><t>b</t></e>\n</kvtml>\n")
                             << "x.kvtml:2: KVTML 2 ではありません";
    QTest::newRow("broken XML") << QByteArray("<kvtml version=\"2.0\">\n<entries>\n<entry id=\"0\">\n</entries>\n")
                                << "x.kvtml:4: XML の誤り";
    QTest::newRow("no identifiers") << QByteArray("<kvtml version=\"2.0\"><entries/></kvtml>")
                                    << "言語 (identifier) が一つもありません";
}

void TestKvtml::refusedFiles()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, message);
    tqtest::Sandbox box;
    box.write("x.kvtml", xml);
    // Only the input is given; the default output name, x.tqd, is checked afterwards and must not
    // exist.
    const Result r = tool({"x.kvtml"});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(!box.exists("x.tqd"));
}

// Debian's kdeedu-kvtml-data: every KVTML 2 file becomes a data file the drill reads.
void TestKvtml::realVocabularyFiles()
{
    // Installed system data that the test skips when absent; nothing in it is changed.
    const QString root = QStringLiteral("/usr/share/apps/kvtml");
    if (!QFileInfo(root).isDir())
        QSKIP("kdeedu-kvtml-data is not installed");
    tqtest::Sandbox box;
    int converted = 0, refused = 0, empty = 0, misdeclared = 0;
    QDirIterator it(root, {"*.kvtml"}, QDir::Files, QDirIterator::Subdirectories);
    QMap<QString, QString> outputs; // language/name -> data file
    while (it.hasNext()) {
        const QString file = it.next();
        const QString key = QDir(root).relativeFilePath(file);
        // Outputs are numbered by how many files were handled before: after 3 converted, 1 refused
        // and 0 empty, the next is f4.tqd.
        const QString out = QStringLiteral("f%1.tqd").arg(outputs.size() + refused + empty);
        // The version is read from the raw bytes, so the tool's verdict can be checked against it
        // independently.
        const bool v2 = fileBytes(file).contains("<kvtml version=\"2");
        Result r = tool({file, out, "--quiet"});
        if (!v2) {
            QVERIFY2(r.code == 2 && r.err.contains(QStringLiteral("KVTML 2 ではありません")), qPrintable(key));
            ++refused;
            continue;
        }
        // A file that declares UTF-8 and holds Latin-1 is named with its line; told
        // how to read it, it converts.
        if (r.code == 2 && r.err.contains(QStringLiteral("--encoding latin1"))) {
            // The error must point to a line of the .kvtml before the retry with `--encoding
            // latin1` is accepted.
            QVERIFY2(QRegularExpression(QStringLiteral("kvtml:\\d+: UTF-8 と書かれていますが")).match(r.err).hasMatch(),
                     qPrintable(r.err));
            r = tool({file, out, "--quiet", "--encoding", "latin1"});
            ++misdeclared;
        }
        // Some word lists hold words without any hint: nothing to ask, and it says so.
        if (r.code == 2 && r.err.contains(QStringLiteral("問題にできる行がない"))) {
            QVERIFY(!box.exists(out));
            ++empty;
            continue;
        }
        // Error output is cut to 2000 characters so that a failure message stays readable.
        QVERIFY2(r.code == 0 || r.code == 1, qPrintable(key + u'\n' + r.err.left(2000)));
        QVERIFY2(!recordLines(box.path(out)).isEmpty(), qPrintable(key));
        outputs.insert(key, box.path(out));
        ++converted;
    }
    // A floor on the count, so that a tool refusing most real files cannot pass just by refusing
    // them cleanly.
    QVERIFY2(converted >= 250, qPrintable(QStringLiteral("%1 converted, %2 without hints").arg(converted).arg(empty)));
    qInfo("%d converted (%d of them Latin-1 declared as UTF-8), %d without anything to ask, %d KVTML 1 refused",
          converted, misdeclared, empty, refused);

    // Drill two of them: one that fits CP932, one that needs UTF-8 (umlauts).
    struct Drill {
        QString key;
        QString description, question, answer;
        platform::Encoding encoding;
    };
    // The expected description and first record of each file, and the encoding the tool must
    // choose: English fits CP932, while German umlauts need UTF-8 with a BOM.
    const QList<Drill> drills = {
        {"en/animals.kvtml", "Animals", "Large heavy animal with thick fur", "bear", platform::Encoding::Cp932},
        {"de/animals.kvtml", "Tiere", "Dieses beliebte Haustier schnurrt.", "Katze", platform::Encoding::Utf8Bom},
    };
    for (const Drill& d : drills) {
        QVERIFY2(outputs.contains(d.key), qPrintable(d.key));
        const QString path = outputs.value(d.key);
        platform::Encoding enc;
        // Every data line from index 3 on is a record, so subtracting the three lines before them
        // gives the record count.
        const int records = int(dataLines(path, &enc).size()) - 3;
        QCOMPARE(enc, d.encoding);
        const tq::Result<tq::datafile::Summary> summary = tq::datafile::count(path);
        QVERIFY2(summary.ok(), qPrintable(summary.problem.text()));
        QCOMPARE(summary.value.count, records);
        QCOMPARE(summary.value.description, d.description);
        // The default heights, 1116 for the question and 372 for the answer, must be what the
        // drill reads.
        QCOMPARE(summary.value.heights.question, 1116);
        QCOMPARE(summary.value.heights.answer, 372);
        const tq::Result<tq::datafile::Record> first = tq::datafile::fetch(path, 1);
        QVERIFY2(first.ok(), qPrintable(first.problem.text()));
        QCOMPARE(first.value.question, d.question);
        QCOMPARE(first.value.answer, d.answer);
    }
}

void TestKvtml::picturesStayInTheirFolder()
{
    tqtest::Sandbox box;
    copyFixtures(box);
    // A 6x4 transparent PNG, which the tool is expected to turn into a JPEG.
    QImage png(6, 4, QImage::Format_ARGB32);
    png.fill(Qt::transparent);
    QVERIFY(png.save(box.path("src/pics/photo.png"), "PNG"));
    // Text behind a GIF signature, which must be rejected as unreadable.
    box.write("src/pics/fake.gif", "GIF89a but nothing after");
    QVERIFY(QFile::copy(kFixtures + "/pics/inu.gif", box.path("secret.gif")));
    // A link inside src/pics whose target, secret.gif, lies outside the vocabulary file's folder.
    QVERIFY(QFile::link(box.path("secret.gif"), box.path("src/pics/link.gif")));
    // Builds an entry whose first translation carries the image and whose second reads "<word>
    // ja".
    const auto entry = [](const QString& word, const QString& image) {
        return QStringLiteral("<entry><translation id=\"0\"><text>%1</text><image>%2</image></translation>"
                              "<translation id=\"1\"><text>%1 ja</text></translation></entry>")
            .arg(word, image);
    };
    box.write("src/p.kvtml",
              (QStringLiteral("<?xml version=\"1.0\"?><kvtml version=\"2.0\"><identifiers>"
                              "<identifier id=\"0\"><locale>en</locale></identifier>"
                              "<identifier id=\"1\"><locale>ja</locale></identifier></identifiers><entries>")
               + entry("photo", "pics/photo.png") + entry("env", "/proc/self/environ") + entry("up", "../secret.gif")
               + entry("link", "pics/link.gif") + entry("fake", "pics/fake.gif") + QStringLiteral("</entries></kvtml>"))
                  .toUtf8());
    // No languages are given, so English is the question side and carries the images.
    const Result r = tool({"src/p.kvtml", "p.tqd", "--pictures"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // A PNG becomes a JPEG the editor can pick; nothing outside the file's folder, and
    // nothing that is no picture, is copied.
    QCOMPARE(recordLines(box.path("p.tqd")),
             (QStringList{"%photo.jpg*photo ja", "env*env ja", "up*up ja", "link*link ja", "fake*fake ja"}));
    QCOMPARE(QDir(box.path("tqpic")).entryList(QDir::Files), QStringList{"photo.jpg"});
    QVERIFY(!QImage(box.path("tqpic/photo.jpg")).isNull());
    // Exactly three pictures lie outside the folder: /proc/self/environ, ../secret.gif and the
    // link.
    QCOMPARE(int(r.err.count(QStringLiteral("単語帳のフォルダーの外にある"))), 3);
    QVERIFY2(r.err.contains(QStringLiteral("「fake.gif」は画像として読めない")), qPrintable(r.err));

    // Told to, pictures from elsewhere come too; a device file is still no picture.
    const Result anywhere = tool({"src/p.kvtml", "q.tqd", "--pictures", "--pictures-anywhere"});
    QVERIFY2(anywhere.code == 0, qPrintable(anywhere.err));
    // Records 1 to 3 are env, up and link; both up and link reach secret.gif and are named after
    // it, while environ is still not a picture.
    QCOMPARE(recordLines(box.path("q.tqd")).mid(1, 3),
             (QStringList{"env*env ja", "%secret.gif*up ja", "%secret.gif*link ja"}));
}

QTEST_MAIN(TestKvtml)
#include "tst_kvtml.moc"
