/*
 * Builds Anki packages in a sandbox with the tqapkg writer, one per collection schema, then runs
 * the import tool on them in this process through tool(), or asks planImport for the plan, and
 * checks the data files written, the pictures copied to tqpic, the messages and the exit codes.
 * Each test owns its own Sandbox, so no file from one data row reaches the next. The helpers make
 * a two-field note, encode a small solid image in a chosen format, and list the folder so that a
 * refused run can be shown to leave it unchanged. Throughout, exit code 0 means written cleanly, 1
 * written with notes skipped or noticed, and 2 refused.
 */
#include "apkgfixture.h"
#include "import/importcore.h"
#include "tests/support/sandbox.h"
#include "tooltest.h"
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QtTest>

using namespace tqimporttest;
using tqapkg::Schema;

// Anki packages of every kind, made here, through the tool as a user runs it.
class TestApkg : public QObject {
    Q_OBJECT

private slots:
    void everyKind_data();
    void everyKind();
    void fieldText_data();
    void fieldText();
    void decks();
    void pictures_data();
    void pictures();
    void refused_data();
    void refused();
    void zipBombByDeclaredAndRealSize();
};

namespace {

// A note of note type 1001 with a front and a back field, in deck 1 unless another deck id is
// given.
tqapkg::Note basic(const QString& front, const QString& back, qint64 deck = 1) { return {1001, deck, {front, back}}; }

// Encodes an 8 by 6 image of one colour in the named Qt image format; the bytes go into the
// package as media, so a test can compare them with what lands in tqpic.
QByteArray picture(const char* format, Qt::GlobalColor colour = Qt::red)
{
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(colour);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    image.save(&b, format);
    return b.data();
}

// The folder's files, tqpic included, to show that nothing was written.
QStringList everything(const tqtest::Sandbox& box)
{
    // Top-level names come first, then the tqpic entries with the folder as prefix, so a picture
    // written during a refused run shows up as a difference.
    QStringList all;
    for (const QString& name : QDir(box.folder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        all << name;
    for (const QString& name : QDir(box.path("tqpic")).entryList(QDir::Files))
        all << QStringLiteral("tqpic/") + name;
    return all;
}

} // namespace

void TestApkg::everyKind_data()
{
    QTest::addColumn<int>("schema");
    QTest::newRow("collection.anki2") << int(Schema::Anki2);
    QTest::newRow("collection.anki21") << int(Schema::Anki21);
    QTest::newRow("collection.anki21b (zstd, tables, protobuf media)") << int(Schema::Anki21b);
}

void TestApkg::everyKind()
{
    QFETCH(int, schema);
    tqtest::Sandbox box;
    tqapkg::Contents contents;
    contents.schema = Schema(schema);
    // One note type with three named fields; planImport must report them in this same order.
    contents.types = {{1001, "Japanese", {"Kanji", "Reading", "Meaning"}}};
    for (const auto& [k, r, m] :
         {std::tuple{"猫", "ねこ", "cat"}, {"犬", "いぬ", "dog"}, {"鳥", "とり", "bird"}, {"魚", "さかな", "fish"}})
        contents.notes << tqapkg::Note{1001, 1, {k, r, m}};
    // The fifth note's first field is only a picture, so its question is written as %cat.jpg, the
    // PNG being converted to JPEG in tqpic.
    contents.media = {{"cat.png", picture("PNG")}};
    contents.notes << tqapkg::Note{1001, 1, {"<img src=\"cat.png\">", "ねこ (画像)", "cat"}};
    QVERIFY(tqapkg::write(box.path("words.apkg"), contents));

    // Fields are listed by name, in their order; the first two are the default.
    tqimport::ImportRequest rq;
    rq.input = box.path("words.apkg");
    rq.pictureFolder = box.path("tqpic");
    const tqimport::ImportPlan plan = tqimport::planImport(rq);
    QVERIFY2(plan.fatal.isEmpty(), qPrintable(plan.fatal));
    QCOMPARE(plan.columns, (QStringList{"Kanji", "Reading", "Meaning"}));
    QCOMPARE(plan.outputs.size(), 1);

    // With no output name the data file is named after the package, and the second line is the
    // deck name in brackets, here Default.
    Result r = tool({"words.apkg"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(recordLines(box.path("words.tqd")),
             (QStringList{"猫*ねこ", "犬*いぬ", "鳥*とり", "魚*さかな", "%cat.jpg*ねこ (画像)"}));
    QCOMPARE(dataLines(box.path("words.tqd")).at(1), QStringLiteral("[Default]"));
    QVERIFY(!QImage(box.path("tqpic/cat.jpg")).isNull());

    // Fields picked by name; a picture cannot be an answer, so that note is left out.
    r = tool({"words.apkg", "meaning.tqd", "-q", "Meaning", "-a", "kanji"});
    QCOMPARE(r.code, 1);
    QCOMPARE(recordLines(box.path("meaning.tqd")), (QStringList{"cat*猫", "dog*犬", "bird*鳥", "fish*魚"}));
    QVERIFY2(r.err.contains(QStringLiteral("words.apkg:5: 解答が空です")), qPrintable(r.err));
    // An unknown field refuses the run with code 2, and the message lists every field of the note
    // type.
    r = tool({"words.apkg", "x.tqd", "-q", "Notes"});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(QStringLiteral("フィールド「Notes」がありません (フィールド: Kanji, Reading, Meaning)")),
             qPrintable(r.err));
}

void TestApkg::fieldText_data()
{
    // Each row is one basic note's two fields, extra options, the expected record lines, and a
    // text err must contain, or empty to check nothing on err.
    QTest::addColumn<QString>("front");
    QTest::addColumn<QString>("back");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("notice");
    QTest::newRow("entities of the full set")
        << "&eacute;t&eacute; &Omega;&hellip;"
        << "caf&eacute;&nbsp;au&nbsp;lait" << QStringList{} << QStringList{"été Ω…*café au lait"} << "";
    QTest::newRow("line breaks and blocks")
        << "one<br>two<div>three</div>"
        << "<ul><li>a</li><li>b</li></ul>" << QStringList{} << QStringList{"one two three*a b"} << "";
    // Sound tags are removed from the field, wherever they stand, and counted in a single notice.
    QTest::newRow("sound dropped with a notice") << "犬[sound:inu.mp3]"
                                                 << "[sound:x.mp3]いぬ" << QStringList{} << QStringList{"犬*いぬ"}
                                                 << "音声 ([sound:…]) は使えないので、2 か所から";
    // Furigana in square brackets becomes full-width parentheses and the blank before 行
    // disappears; with --no-furigana only the base text is kept.
    QTest::newRow("furigana in brackets")
        << "日本[にほん]に 行[い]く"
        << "to go to Japan" << QStringList{} << QStringList{"日本（にほん）に行（い）く*to go to Japan"} << "";
    QTest::newRow("furigana as base text")
        << "日本[にほん]に 行[い]く"
        << "to go to Japan" << QStringList{"--no-furigana"} << QStringList{"日本に行く*to go to Japan"} << "";
    // Each cloze number gives its own record: that cloze hidden as ［…］ with its hint, the other
    // shown as plain text, and the hidden text as the answer, so the empty back field does not
    // matter.
    QTest::newRow("cloze with a hint, one record per number")
        << "{{c1::猫::動物}}は{{c2::魚}}が好き"
        << "" << QStringList{} << QStringList{"［…（動物）］は魚が好き*猫", "猫は［…］が好き*魚"} << "";
    QTest::newRow("tags and markup of the editor") << "<b>bold</b> <span style=\"color:red\">red</span>"
                                                   << "<i>x</i>" << QStringList{} << QStringList{"bold red*x"} << "";
}

void TestApkg::fieldText()
{
    QFETCH(QString, front);
    QFETCH(QString, back);
    QFETCH(QStringList, extra);
    QFETCH(QStringList, records);
    QFETCH(QString, notice);
    tqtest::Sandbox box;
    tqapkg::Contents contents;
    // Contents is left at its defaults except for the one note.
    contents.notes = {basic(front, back)};
    QVERIFY(tqapkg::write(box.path("f.apkg"), contents));
    const Result r = tool(QStringList{"f.apkg"} + extra);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(recordLines(box.path("f.tqd")), records);
    if (!notice.isEmpty())
        QVERIFY2(r.err.contains(notice), qPrintable(r.err));
}

void TestApkg::decks()
{
    tqtest::Sandbox box;
    tqapkg::Contents contents;
    // Deck names use :: for nesting; the notes go to decks 20 and 30 and none to Default.
    contents.decks = {{1, "Default"}, {20, "言葉::動物"}, {30, "言葉::食べ物"}};
    contents.notes = {basic("cat", "ねこ", 20), basic("apple", "りんご", 30), basic("dog", "いぬ", 20)};
    QVERIFY(tqapkg::write(box.path("w.apkg"), contents));

    // One data file per deck, named after it; the deck is the description.
    Result r = tool({"w.apkg"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(recordLines(box.path("w-言葉・動物.tqd")), (QStringList{"cat*ねこ", "dog*いぬ"}));
    QCOMPARE(recordLines(box.path("w-言葉・食べ物.tqd")), (QStringList{"apple*りんご"}));
    QCOMPARE(dataLines(box.path("w-言葉・動物.tqd")).at(1), QStringLiteral("[言葉::動物]"));

    // Or the deck chosen, by its full name or its last part.
    r = tool({"w.apkg", "food.tqd", "--deck", "食べ物"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(recordLines(box.path("food.tqd")), (QStringList{"apple*りんご"}));
    // The unknown-deck message lists only the decks that hold notes, so Default is not among them.
    r = tool({"w.apkg", "x.tqd", "--deck", "Plants"});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(QStringLiteral("デッキ「Plants」がありません (デッキ: 言葉::動物, 言葉::食べ物)")),
             qPrintable(r.err));
}

void TestApkg::pictures_data()
{
    QTest::addColumn<int>("schema");
    QTest::newRow("JSON media map") << int(Schema::Anki21);
    QTest::newRow("zstd protobuf media map, zstd media") << int(Schema::Anki21b);
}

void TestApkg::pictures()
{
    QFETCH(int, schema);
    tqtest::Sandbox box;
    // A file of the user's already holds tqpic/dog.jpg; it must stay untouched, and the package's
    // dog.jpg is written as dog_2.jpg beside it.
    QDir().mkpath(box.path("tqpic"));
    box.write("tqpic/dog.jpg", "someone's own picture");
    tqapkg::Contents contents;
    contents.schema = Schema(schema);
    // owl.gif holds no image data, and gone.png is referred to below without being in the package
    // at all.
    contents.media = {{"cat.png", picture("PNG")},
                      {"dog.jpg", picture("JPEG", Qt::blue)},
                      {"owl.gif", "not a picture"},
                      {"fox.bmp", picture("BMP", Qt::green)}};
    // References in double, single and no quotes, one inside a div, one in an answer next to text,
    // one missing, and one after text.
    contents.notes = {basic("<img src=\"cat.png\">", "ねこ"),
                      basic("<img src='dog.jpg'>", "いぬ"),
                      basic("<img src=owl.gif>", "ふくろう"),
                      basic("<div><img src=\"fox.bmp\"></div>", "きつね <img src=\"cat.png\">"),
                      basic("<img src=\"gone.png\">", "ない"),
                      basic("a bird <img src=\"owl.gif\">", "とり")};
    QVERIFY(tqapkg::write(box.path("p.apkg"), contents));
    // The owl-only and gone.png notes are skipped, and the picture in the fox note's answer is
    // dropped while its text stays; skipping is why the code is 1, and the last note keeps only
    // its text.
    const Result r = tool({"p.apkg"});
    QCOMPARE(r.code, 1);
    // PNG becomes JPEG; JPEG and BMP are kept as they are; a name taken by another
    // picture gets its own; what is no picture is never copied; text beats a picture.
    QCOMPARE(recordLines(box.path("p.tqd")),
             (QStringList{"%cat.jpg*ねこ", "%dog_2.jpg*いぬ", "%fox.bmp*きつね", "a bird*とり"}));
    // Comparing bytes shows that the JPEG and BMP were copied unchanged, while the user's own file
    // kept its contents.
    QCOMPARE(box.read("tqpic/dog.jpg"), QByteArray("someone's own picture"));
    QCOMPARE(box.read("tqpic/dog_2.jpg"), contents.media["dog.jpg"]);
    QCOMPARE(box.read("tqpic/fox.bmp"), contents.media["fox.bmp"]);
    // QImageReader judges the format by the content, so this proves the PNG was really re-encoded
    // and not just renamed.
    QCOMPARE(QImageReader(box.path("tqpic/cat.jpg")).format(), QByteArray("jpeg"));
    QVERIFY(!box.exists("tqpic/owl.gif"));
    QVERIFY2(r.err.contains(QStringLiteral("「owl.gif」は画像として読めないので")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("画像「gone.png」がパッケージにありません")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("解答の画像は表示できないので、1 問")), qPrintable(r.err));
}

void TestApkg::refused_data()
{
    // Each kind names one way to build a broken package; message is the part of the error it must
    // produce.
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a zip") << QByteArray("text") << "Anki のパッケージ (.apkg) ではないか、壊れています";
    QTest::newRow("zip without a collection") << QByteArray("nocollection") << "collection.anki2 がありません";
    QTest::newRow("damaged collection") << QByteArray("damaged") << "データベースが読めません";
    QTest::newRow("no notes") << QByteArray("empty") << "ノートが一つもありません";
    // Entry names reaching out of the folder, or absolute ones, are refused; the folder snapshot
    // below shows nothing was extracted.
    QTest::newRow("name leading out of the folder") << QByteArray("dotdot") << "危険な名前「../../evil.sh」";
    QTest::newRow("absolute name") << QByteArray("absolute") << "危険な名前「/etc/cron.d/x」";
    QTest::newRow("huge field") << QByteArray("huge") << "大きすぎるフィールド";
}

void TestApkg::refused()
{
    QFETCH(QByteArray, kind);
    QFETCH(QString, message);
    tqtest::Sandbox box;
    tqapkg::Contents contents;
    contents.media = {{"cat.png", picture("PNG")}};
    contents.notes = {basic("<img src=\"cat.png\">", "ねこ"), basic("a", "b")};
    if (kind == "text") {
        box.write("bad.apkg", "just some text");
    } else if (kind == "nocollection") {
        // A valid zip built directly with libzip, holding only a text entry and no collection
        // database.
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(box.path("bad.apkg")).constData(), ZIP_CREATE, &err);
        static const char text[] = "hello";
        zip_file_add(z, "readme.txt", zip_source_buffer(z, text, 5, 0), 0);
        zip_close(z);
    } else {
        if (kind == "damaged")
            contents.extraEntries = {{"collection.anki2", "SQLite format 3 but not really"}};
        if (kind == "empty")
            contents.notes.clear();
        if (kind == "dotdot")
            contents.extraEntries = {{"../../evil.sh", "rm -rf"}};
        if (kind == "absolute")
            contents.extraEntries = {{"/etc/cron.d/x", "* * * * * x"}};
        // A field one character over kMaxFieldChars.
        if (kind == "huge")
            contents.notes << basic(QString(tqimport::kMaxFieldChars + 1, u'x'), "big");
        // The damaged kind uses the zstd-compressed Anki21b schema; every other kind uses Anki21.
        contents.schema = kind == "damaged" ? Schema::Anki21b : Schema::Anki21;
        if (kind == "damaged") {
            // The newest collection decompresses to something no database.
            contents.extraEntries.clear();
        }
        QVERIFY(tqapkg::write(box.path("bad.apkg"), contents));
        // After writing a proper package, its collection.anki21b entry is replaced in place by
        // zstd data that unpacks fine but is no database.
        if (kind == "damaged") {
            // Replace the collection by zstd bytes of junk, keeping the rest.
            zip_t* z = zip_open(QFile::encodeName(box.path("bad.apkg")).constData(), 0, nullptr);
            static const QByteArray junk = tqapkg::zstd(QByteArray(4096, 'j'));
            zip_file_add(z, "collection.anki21b", zip_source_buffer(z, junk.constData(), zip_uint64_t(junk.size()), 0),
                         ZIP_FL_OVERWRITE);
            zip_close(z);
        }
    }
    // Snapshot taken before the run: a refused package must leave neither a data file nor a
    // picture behind.
    const QStringList before = everything(box);
    const Result r = tool({"bad.apkg"});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(everything(box), before);
}

void TestApkg::zipBombByDeclaredAndRealSize()
{
    tqtest::Sandbox box;
    tqapkg::Contents contents;
    contents.notes = {basic("a", "b")};
    // A megabyte of zeros packs into a kilobyte or two.
    contents.extraEntries = {{"0", QByteArray(1024 * 1024, '\0')}};
    QVERIFY(tqapkg::write(box.path("bomb.apkg"), contents));
    tqimport::ImportRequest rq;
    rq.input = box.path("bomb.apkg");
    rq.pictureFolder = box.path("tqpic");
    // A 256 KB limit per entry: the megabyte entry named 0 is over it, and planImport reports the
    // entry by name as fatal.
    rq.apkg.maxEntryBytes = 256 * 1024;
    QVERIFY(tqimport::planImport(rq).fatal.contains(QStringLiteral("「0」が大きすぎる")));

    // The collection's headers claim a kilobyte and it unpacks to far more than the
    // limit: the real size counts, and the package is refused.
    tqapkg::Contents big;
    // 2000 notes with eight-fold repeated questions give a collection that packs small but unpacks
    // to far more than 64 KB.
    for (int i = 0; i < 2000; ++i)
        big.notes << basic(QStringLiteral("question %1 ").arg(i).repeated(8), QStringLiteral("answer %1").arg(i));
    QVERIFY(tqapkg::write(box.path("liar.apkg"), big));
    QByteArray bytes = box.read("liar.apkg");
    int patched = 0;
    // Walks the central directory headers (PK 1 2) and the local file headers (PK 3 4); in the ZIP
    // format these hold the name length at offset 28 or 26, the name at 46 or 30, and the
    // uncompressed size at 24 or 22.
    for (const QByteArray& sig : {QByteArray("PK\x01\x02", 4), QByteArray("PK\x03\x04", 4)}) {
        const bool central = sig[2] == 1;
        // Searching again from four bytes on finds the next signature; matches inside compressed
        // data are passed over unless the expected name follows.
        for (qsizetype at = bytes.indexOf(sig); at >= 0; at = bytes.indexOf(sig, at + 4)) {
            const qsizetype lengthAt = at + (central ? 28 : 26);
            const int len = quint8(bytes[lengthAt]) | quint8(bytes[lengthAt + 1]) << 8;
            if (bytes.mid(at + (central ? 46 : 30), len) != "collection.anki21")
                continue;
            const qsizetype sizeAt = at + (central ? 24 : 22);
            // Written little-endian, the four bytes 0, 4, 0, 0 read as 0x400.
            bytes[sizeAt] = 0;
            bytes[sizeAt + 1] = 4; // 1024
            bytes[sizeAt + 2] = bytes[sizeAt + 3] = 0;
            ++patched;
        }
    }
    // Exactly one local and one central header name the collection, and both are patched so
    // neither can give away the real size.
    QCOMPARE(patched, 2);
    box.write("liar.apkg", bytes);
    rq.input = box.path("liar.apkg");
    // The 64 KB limit is above the 1024 bytes the headers claim, so only counting the bytes really
    // unpacked can refuse the collection.
    rq.apkg.maxEntryBytes = 64 * 1024;
    QVERIFY(!tqimport::planImport(rq).fatal.isEmpty());
    QVERIFY(!box.exists("liar.tqd"));
}

QTEST_MAIN(TestApkg)
#include "tst_apkg.moc"
