/*
 * Tests for the data editor form (Form4), each run against real files in a temporary sandbox
 * folder. Each test writes one or more data files with the helpers below and points the settings
 * at one with openEditor. It then presses buttons, types into boxes or sends input events, and
 * compares the file's bytes, the controls and the message boxes collected in box.shown against
 * expected values. Because init resets every form before each test, flags such as namingNewFile
 * and the edits in the boxes start fresh in every test and every data row.
 */
#include "core/datafile.h"
#include "core/settings.h"
#include "platform/program.h"
#include "screens/editor/form4.h"
#include "screens/forms.h"
#include "screens/startup/form1.h"
#include "screens/startup/form10.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"
#include "tests/support/ui.h"
#include <QDir>
#include <QImage>
#include <QListView>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QtTest>

using tq::Form4;
using tqtest::kDataHeader;
using tqtest::sjis;

// The data editor on real files in a temporary program folder.
class TestForm4 : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and before each data row, so no test sees
    // another's open form.
    void init() { tqtest::resetForms(); }
    void okWithoutTypingRewritesShownLines();
    void lineBreaksRemoved();
    void navigationWraps();
    void addToFileWithoutRecords_data();
    void addToFileWithoutRecords();
    void addTwiceThenOk();
    void addKeepsUntouchedDescription_data();
    void addKeepsUntouchedDescription();
    void newFiles();
    void existingNameRefused_data();
    void existingNameRefused();
    void unsafeNameRefused_data();
    void unsafeNameRefused();
    void emptyFolderStartsNewFile();
    void heightsBroughtIntoRange_data();
    void heightsBroughtIntoRange();
    void charactersBeyondCp932Kept();
    void unwritableFileKeepsEdits();
    void choosingPictureWritesName();
    void recordsReadBackAsTyped_data();
    void recordsReadBackAsTyped();
    void pictureNameWithAsteriskRefused();
    void fitFlagWritten();
    void unloadablePictureShownAsText();
    void layout_data();
    void layout();
    void enterActsAsNext();
    void inputMethodTypesWithoutNaming();
    void pictureNamedWithoutRegardToCase();
    void clickBesideThumbTakesLargeStep();
    void changingFileStoresCorrection_data();
    void changingFileStoresCorrection();
    void registrationKeepsCorrection_data();
    void registrationKeepsCorrection();
};

namespace {

// Joins the lines with CRLF, adds a trailing CRLF and encodes through sjis, the non-UTF-8 form the
// editor writes, so expected and written files compare byte for byte.
QByteArray dataFile(const QStringList& lines)
{
    return sjis(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// Header, description, heights line, then the given lines.
QStringList fileLines(const QString& heights, const QStringList& rest)
{
    // The third line holds the question height, the answer height and the fit-to-picture flag: "[
    // 1116* 372] 0" opens with HScroll1 at 1116, HScroll2 at 372 and Check1 clear.
    return QStringList{kDataHeader, QStringLiteral("[説明文]"), heights} + rest;
}

// Three question*answer records used by most tests; opened, they show the counter " 1/ 3" with 北海道
// in the question box.
const QStringList kThree
    = {QStringLiteral("北海道*札幌市"), QStringLiteral("青森県*青森市"), QStringLiteral("岩手県*盛岡市")};

// Every test uses this one shared editor instance, which is why init has to reset it.
Form4& editor() { return tq::form4(); }

// The path is set before the form is shown, so the file is read when the form shows; an empty name
// clears the path, which makes the editor start a new file. settle lets pending events run before
// the test checks anything.
void openEditor(const tqtest::Sandbox& box, const QString& name)
{
    tq::settings().dataFilePath = name.isEmpty() ? QString() : box.path(name);
    editor().show();
    tqtest::settle();
}

// Pictures go into the tqpic folder beside the data files, which is where the picture list and the
// "%name" records look for them.
void picture(const tqtest::Sandbox& box, const QString& name, int width, int height)
{
    QDir(box.folder()).mkpath(QStringLiteral("tqpic"));
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QVERIFY(img.save(box.path(QStringLiteral("tqpic/") + name)));
}

// 新規 and a name typed into the name box.
void startNewFile(const QString& name)
{
    // Command5 is 新規; the name goes into Text1, the box that only shows while a new file is being
    // named.
    editor().Command5->press();
    editor().Text1->setTextValue(name);
}

// Compared exactly, including the "\n\r" order of the line break.
const QString kExistsMessage = QStringLiteral("同じ名前のデータ―ファイルがあります。\n\r別の名前を入力してください。");

} // namespace

// Opening counts only lines of the form question*answer as records: here the blank line, メモ and
// [注] are left out, so the counter reads " 1/ 2". editsPending is already set, so ＯＫ writes even
// though nothing was typed.
void TestForm4::okWithoutTypingRewritesShownLines()
{
    tqtest::Sandbox box;
    // Lines that are no records stay as they are; the heights line gets its flag.
    const QStringList rest = {QStringLiteral("北海道*札幌市"), QString(), QStringLiteral("メモ"),
                              QStringLiteral("[注]"), QStringLiteral("青森県*青*森市")};
    box.write("県.tqd", dataFile(fileLines(QStringLiteral("[ 1500* 400]"), rest)));
    openEditor(box, "県.tqd");

    Form4& f = editor();
    QCOMPARE(f.Combo1->Text(), QStringLiteral("県"));
    QCOMPARE(f.Text4->Text(), QStringLiteral("説明文"));
    QCOMPARE(f.Text2->Text(), QStringLiteral("北海道"));
    QCOMPARE(f.Text3->Text(), QStringLiteral("札幌市"));
    // The counter pads each number to two characters, so 1 of 2 reads " 1/ 2".
    QCOMPARE(f.Label10->Caption(), QStringLiteral(" 1/ 2"));
    QCOMPARE(f.Label4->Caption(), QStringLiteral("1500"));
    QCOMPARE(f.Label6->Caption(), QStringLiteral("400"));
    QCOMPARE(f.Command7->Caption(), QStringLiteral("画像の読みこみ"));
    QVERIFY(f.editsPending);

    f.Command3->press();
    tqtest::settle();
    QVERIFY(!f.isLoaded());
    // Only the heights line changes, gaining its " 0" flag; the lines that are not records, and
    // the second record with its extra "*", keep their text.
    QCOMPARE(box.read("県.tqd"), dataFile(fileLines(QStringLiteral("[ 1500* 400] 0"), rest)));
}

// Line breaks typed into the description, question or answer, either "\n" or "\r\n", are dropped
// when the record is stored. 次の問題 (Command2) stores the record and moves on, so the question box
// then shows 青森県.
void TestForm4::lineBreaksRemoved()
{
    tqtest::Sandbox box;
    box.write("県.tqd", dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), kThree)));
    openEditor(box, "県.tqd");
    Form4& f = editor();
    f.Text4->setTextValue(QStringLiteral("新しい\n説明"));
    f.Text2->setTextValue(QStringLiteral("北\n海道"));
    f.Text3->setTextValue(QStringLiteral("札幌\r\n市"));
    f.Command2->press();

    // The record has moved on, so the store has already happened by the time the file is read
    // below.
    QCOMPARE(f.Text2->Text(), QStringLiteral("青森県"));
    QCOMPARE(box.read("県.tqd"),
             dataFile({kDataHeader, QStringLiteral("[新しい説明]"), QStringLiteral("[ 1116* 372] 0"),
                       QStringLiteral("北海道*札幌市"), kThree[1], kThree[2]}));
}

// 前の問題 (Command4) from record 1 wraps to record 3, and 次の問題 from record 3 wraps back to 1. Since
// nothing was typed and the flag was already present, moving around leaves the file's bytes as
// they were.
void TestForm4::navigationWraps()
{
    tqtest::Sandbox box;
    const QByteArray bytes = dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), kThree));
    box.write("県.tqd", bytes);
    openEditor(box, "県.tqd");
    Form4& f = editor();

    f.Command4->press();
    QCOMPARE(f.Label10->Caption(), QStringLiteral(" 3/ 3"));
    QCOMPARE(f.Text2->Text(), QStringLiteral("岩手県"));
    QCOMPARE(f.Text3->Text(), QStringLiteral("盛岡市"));
    f.Command2->press();
    QCOMPARE(f.Label10->Caption(), QStringLiteral(" 1/ 3"));
    QCOMPARE(f.Text2->Text(), QStringLiteral("北海道"));
    f.Command2->press();
    QCOMPARE(f.Label10->Caption(), QStringLiteral(" 2/ 3"));
    QCOMPARE(box.read("県.tqd"), bytes);
}

void TestForm4::addToFileWithoutRecords_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");
    // True where the kept text holds a character CP932 lacks, so the whole file is expected as a
    // UTF-8 byte-order mark followed by UTF-8.
    QTest::addColumn<bool>("utf8"); // the file takes UTF-8 for a character beyond CP932
    QTest::newRow("emptied") << QString() << QString() << false;
    // Three UTF-16 units with the "*", but two characters: no record either.
    QTest::newRow("one character beyond the BMP left") << QStringLiteral("𠮷") << QString() << true;
}

// The only record emptied below a record's three characters (so the file counts no record),
// then 追加: the new record goes after the heights line, and what is typed into it is stored
// there.
void TestForm4::addToFileWithoutRecords()
{
    QFETCH(QString, question);
    QFETCH(QString, answer);
    QFETCH(bool, utf8);
    tqtest::Sandbox box;
    box.write("県.tqd", dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), {QStringLiteral("北海道*札幌市")})));
    openEditor(box, "県.tqd");
    Form4& f = editor();
    f.Text2->setTextValue(question);
    f.Text3->setTextValue(answer);
    // 追加 (Command6) on a file that no longer counts any record starts record 1 of 1 instead of
    // appending after the emptied one.
    f.Command6->press();
    QCOMPARE(f.Label10->Caption(), QStringLiteral(" 1/ 1"));
    f.Text2->setTextValue(QStringLiteral("宮城県"));
    f.Text3->setTextValue(QStringLiteral("仙台市"));
    f.Command2->press();
    f.Command3->press();
    // The added record lands straight after the heights line, ahead of the emptied line, which is
    // still written as question*answer with its short text.
    const QStringList lines
        = fileLines(QStringLiteral("[ 1116* 372] 0"), {QStringLiteral("宮城県*仙台市"), question + u'*' + answer});
    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    QCOMPARE(box.read("県.tqd"), utf8 ? "\xEF\xBB\xBF" + text.toUtf8() : sjis(text));
    // No message box appears on either path, the UTF-8 one included.
    QVERIFY(box.shown.isEmpty());
}

// Two presses of 追加 in a row, then ＯＫ: the first press adds record 4 with empty boxes, and the
// second stays at " 4/ 4" because the empty record 4 is no record to count past.
void TestForm4::addTwiceThenOk()
{
    tqtest::Sandbox box;
    box.write("県.tqd", dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), kThree)));
    openEditor(box, "県.tqd");
    Form4& f = editor();

    f.Command6->press();
    QCOMPARE(f.Label10->Caption(), QStringLiteral(" 4/ 4"));
    QVERIFY(f.Text2->Text().isEmpty());
    QVERIFY(f.Text3->Text().isEmpty());
    f.Command6->press();
    QCOMPARE(f.Label10->Caption(), QStringLiteral(" 4/ 4"));
    f.Command3->press();

    // The first added record, left empty, is stored as "*" (no record any more); the second
    // placeholder goes in after the last real record, so the count still matches the file.
    const QStringList added = kThree + QStringList{QStringLiteral("    *    "), QStringLiteral("*")};
    QCOMPARE(box.read("県.tqd"), dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), added)));

    // What is typed into that second added record lands in it.
    openEditor(box, "県.tqd");
    f.Command4->press();
    QCOMPARE(f.Label10->Caption(), QStringLiteral(" 4/ 4"));
    f.Text2->setTextValue(QStringLiteral("宮城県"));
    f.Text3->setTextValue(QStringLiteral("仙台市"));
    f.Command3->press();
    const QStringList typed = kThree + QStringList{QStringLiteral("宮城県*仙台市"), QStringLiteral("*")};
    QCOMPARE(box.read("県.tqd"), dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), typed)));
}

void TestForm4::addKeepsUntouchedDescription_data()
{
    // Raw bytes of the second line, so the file can carry a description that is kept as bytes
    // instead of being encoded again from text.
    QTest::addColumn<QByteArray>("description"); // line 2 as the file holds it
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("position"); // of the added record
    const QStringList one = {QStringLiteral("鎌倉幕府*源頼朝")};
    // Every box empty: nothing is pending, so 追加 stores nothing before it adds.
    QTest::newRow("empty, no records") << sjis(QStringLiteral("[]")) << QStringList{} << QStringLiteral(" 1/ 1");
    QTest::newRow("with records") << sjis(QStringLiteral("[歴史の問題]")) << one << QStringLiteral(" 2/ 2");
    QTest::newRow("a byte that is no text")
        << QByteArray("[\x97\xf0\x8e\x6a\x85\x20]") << one << QStringLiteral(" 2/ 2");
}

// 追加 writes the description as the box shows it: in a file whose description was never
// edited, the line keeps its bytes, whatever was typed as another file's description before.
void TestForm4::addKeepsUntouchedDescription()
{
    QFETCH(QByteArray, description);
    QFETCH(QStringList, records);
    QFETCH(QString, position);
    tqtest::Sandbox box;
    box.write("地理.tqd", dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), kThree)));
    const QByteArray bytes = sjis(kDataHeader + QStringLiteral("\r\n")) + description + "\r\n"
        + dataFile(QStringList{QStringLiteral("[ 1116* 372] 0")} + records);
    box.write("歴史.tqd", bytes);
    openEditor(box, "地理.tqd");
    Form4& f = editor();
    f.Text4->setTextValue(QStringLiteral("地理の新しい説明"));
    f.Command2->press();
    f.Command3->press();
    QVERIFY(!f.isLoaded());

    openEditor(box, "歴史.tqd");
    f.Command6->press();
    QCOMPARE(f.Label10->Caption(), position);
    QVERIFY(box.shown.isEmpty());
    QCOMPARE(box.read("歴史.tqd"), bytes + "    *    \r\n");
}

// 新規 on an open file shows the name box, resets the counter to an unpadded "1/1", and disables
// everything except ＯＫ and the boxes. The height bars return to 1116 and 372 even though the open
// file had 2000 and 500.
void TestForm4::newFiles()
{
    tqtest::Sandbox box;
    box.write("県.tqd", dataFile(fileLines(QStringLiteral("[ 2000* 500] 0"), kThree)));
    openEditor(box, "県.tqd");
    Form4& f = editor();

    f.Command5->press();
    QVERIFY(f.Text1->isVisible());
    QCOMPARE(f.Label10->Caption(), QStringLiteral("1/1"));
    QCOMPARE(f.Label11->Caption(), QStringLiteral("***データ－の新規作成***"));
    QVERIFY(f.namingNewFile);
    for (QWidget* w : std::initializer_list<QWidget*>{f.Command6, f.Command5, f.Command2, f.Command4, f.Label4,
                                                      f.Label6, f.HScroll1, f.HScroll2})
        QVERIFY(!w->isEnabled());
    QVERIFY(f.Command3->isEnabled());
    QCOMPARE(f.HScroll1->Value(), 1116);
    QCOMPARE(f.HScroll2->Value(), 372);

    f.Text1->setTextValue(QStringLiteral("地理"));
    // A typed name enables 次の問題, the first button to store the new file.
    QVERIFY(f.Command2->isEnabled());
    f.Text4->setTextValue(QStringLiteral("地\n理の問題"));
    f.Text3->setTextValue(QStringLiteral("答えだけ"));
    f.Command2->press();

    // With an empty question and only an answer typed, the new file is expected with the record
    // 問題１*問題１の答え. Its first lines are separated by a bare CR, its heights line has no flag yet,
    // and the description's line break is gone.
    QCOMPARE(box.read("地理.tqd"),
             sjis(kDataHeader + QStringLiteral("\r[地理の問題]\r[ 1116* 372]\r問題１*問題１の答え\r\n")));
    // Once stored, naming ends: the name box hides, the combo lists and shows the new file, and
    // Label11 keeps its 新規作成 caption.
    QVERIFY(!f.namingNewFile);
    QVERIFY(!f.Text1->isVisible());
    QCOMPARE(f.Combo1->Text(), QStringLiteral("地理"));
    QVERIFY(f.Combo1->findText(QStringLiteral("地理")) >= 0);
    QCOMPARE(f.Label11->Caption(), QStringLiteral("***データ－の新規作成***"));

    // A second new file in the same opening holds only its own record.
    startNewFile(QStringLiteral("歴史"));
    f.Text2->setTextValue(QStringLiteral("鎌倉幕府"));
    f.Text3->setTextValue(QStringLiteral("源頼朝"));
    f.Command2->press();
    // The second new file starts with an empty description "[]" and holds only its own record, not
    // 地理's.
    QCOMPARE(box.read("歴史.tqd"), sjis(kDataHeader + QStringLiteral("\r[]\r[ 1116* 372]\r鎌倉幕府*源頼朝\r\n")));

    // Editing goes on in the new file; the next store adds the flag.
    f.Text3->setTextValue(QStringLiteral("源 頼朝"));
    f.Command3->press();
    QCOMPARE(box.read("歴史.tqd"),
             dataFile({kDataHeader, QStringLiteral("[]"), QStringLiteral("[ 1116* 372] 0"),
                       QStringLiteral("鎌倉幕府*源 頼朝")}));
    QVERIFY(box.shown.isEmpty());
}

void TestForm4::existingNameRefused_data()
{
    // The name of a button found through control<>() by its object name, so each row presses a
    // different button with the same setup.
    QTest::addColumn<QString>("command");
    QTest::newRow("次の問題") << "Command2";
    QTest::newRow("追加") << "Command6";
    QTest::newRow("前の問題") << "Command4";
    QTest::newRow("ＯＫ") << "Command3";
}

// Naming a new file after an existing one is refused by each of the four buttons. One OK-only
// message box titled 無効です。 appears, neither file changes, the name box is emptied and 次の問題 is
// disabled again. The editor stays in naming mode and keeps the typed question.
void TestForm4::existingNameRefused()
{
    QFETCH(QString, command);
    tqtest::Sandbox box;
    const QByteArray existing = dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), kThree));
    box.write("既存.tqd", existing);
    const QByteArray other = dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), {QStringLiteral("犬*dog")}));
    box.write("別.tqd", other);
    openEditor(box, "別.tqd");
    Form4& f = editor();

    startNewFile(QStringLiteral("既存"));
    f.Text2->setTextValue(QStringLiteral("上書き"));
    f.Text3->setTextValue(QStringLiteral("されない"));
    f.control<vb::CommandButton>(command)->press();
    tqtest::settle();

    QCOMPARE(box.shown.size(), 1);
    QCOMPARE(box.shown[0].text, kExistsMessage);
    QCOMPARE(box.shown[0].title, QStringLiteral("無効です。"));
    QCOMPARE(box.shown[0].style, int(platform::vbOKOnly));
    QCOMPARE(box.read("既存.tqd"), existing);
    QCOMPARE(box.read("別.tqd"), other);
    QVERIFY(f.isVisible());
    QVERIFY(f.Text1->Text().isEmpty());
    QVERIFY(!f.Command2->isEnabled());
    QVERIFY(f.namingNewFile);
    QCOMPARE(f.Text2->Text(), QStringLiteral("上書き"));

    // ＯＫ with the emptied name leaves without writing, and ends the naming.
    f.Command3->press();
    QVERIFY(!f.isLoaded());
    QVERIFY(!f.namingNewFile);
    QCOMPARE(box.read("既存.tqd"), existing);
    QCOMPARE(box.read("別.tqd"), other);
}

void TestForm4::unsafeNameRefused_data()
{
    // Names that would reach outside the program folder or could not be a plain file name there: a
    // parent or sub folder, backslash, colon, wildcard, line break, "..", or 200 characters.
    QTest::addColumn<QString>("name");
    QTest::newRow("parent folder") << "../外";
    QTest::newRow("sub folder") << "tqpic/中";
    QTest::newRow("backslash") << "a\\b";
    QTest::newRow("colon") << "a:b";
    QTest::newRow("wildcard") << "県*";
    QTest::newRow("line break") << "改\n行";
    QTest::newRow("dots") << "..";
    QTest::newRow("too long") << QString(200, QChar(u'あ'));
}

// 追加 with any of these names shows one refusal whose text ends with 別の名前を入力してください。. The sandbox
// keeps the same files, nothing appears in its parent or in tqpic, the open file and the settings
// path are unchanged, and naming goes on.
void TestForm4::unsafeNameRefused()
{
    QFETCH(QString, name);
    tqtest::Sandbox box;
    QDir(box.folder()).mkpath(QStringLiteral("tqpic"));
    const QByteArray bytes = dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), kThree));
    box.write("県.tqd", bytes);
    openEditor(box, "県.tqd");
    // Taken after opening, so any file created by the refused name would show up as a difference.
    const QStringList before = QDir(box.folder()).entryList(QDir::Files);

    startNewFile(name);
    editor().Text2->setTextValue(QStringLiteral("問"));
    editor().Command6->press();

    QCOMPARE(box.shown.size(), 1);
    QCOMPARE(box.shown[0].title, QStringLiteral("無効です。"));
    QVERIFY(box.shown[0].text.endsWith(QStringLiteral("別の名前を入力してください。")));
    QCOMPARE(QDir(box.folder()).entryList(QDir::Files), before);
    QVERIFY(!QFile::exists(box.folder() + QStringLiteral("/../外.tqd")));
    QVERIFY(QDir(box.path("tqpic")).isEmpty());
    QCOMPARE(box.read("県.tqd"), bytes);
    QCOMPARE(tq::settings().dataFilePath, box.path("県.tqd"));
    QVERIFY(editor().namingNewFile);
}

// With no data file set, the editor opens straight into naming a new file, with no message. Return
// then stores the typed record as the first record of はじめて.tqd, with the same bare-CR layout as in
// newFiles.
void TestForm4::emptyFolderStartsNewFile()
{
    tqtest::Sandbox box;
    openEditor(box, QString());
    Form4& f = editor();
    QVERIFY(f.isVisible());
    QVERIFY(f.Text1->isVisible());
    QVERIFY(f.namingNewFile);
    QCOMPARE(f.Label10->Caption(), QStringLiteral("1/1"));
    QVERIFY(box.shown.isEmpty());

    f.Text1->setTextValue(QStringLiteral("はじめて"));
    f.Text2->setTextValue(QStringLiteral("いぬ"));
    f.Text3->setTextValue(QStringLiteral("犬"));
    tqtest::key(f, Qt::Key_Return);
    QCOMPARE(box.read("はじめて.tqd"), sjis(kDataHeader + QStringLiteral("\r[]\r[ 1116* 372]\rいぬ*犬\r\n")));
}

void TestForm4::heightsBroughtIntoRange_data()
{
    QTest::addColumn<QString>("heights");
    QTest::addColumn<int>("question");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("written");
    // Out-of-range heights are clamped: the question height to at least 372 and at most 7000, the
    // answer height to at least 288 and at most 7000. 100/100 becomes 372/288, and 9000/8000
    // becomes 7000/7000.
    QTest::newRow("too small") << "[ 100* 100] 0" << 372 << 288 << "[ 372* 288] 0";
    QTest::newRow("too large") << "[ 9000* 8000] 0" << 7000 << 7000 << "[ 7000* 7000] 0";
    // Zero heights mean not set and take the defaults 1116 and 372; the flag missing from this
    // line is written as " 0".
    QTest::newRow("not set") << "[ 0* 0]" << 1116 << 372 << "[ 1116* 372] 0";
    QTest::newRow("edges") << "[ 372* 288] 0" << 372 << 288 << "[ 372* 288] 0";
}

// The clamped height is checked on the bar, in Label4's text and in the question box's height,
// then written back by ＯＫ with the flag.
void TestForm4::heightsBroughtIntoRange()
{
    QFETCH(QString, heights);
    QFETCH(int, question);
    QFETCH(int, answer);
    QFETCH(QString, written);
    tqtest::Sandbox box;
    box.write("県.tqd", dataFile(fileLines(heights, kThree)));
    openEditor(box, "県.tqd");
    Form4& f = editor();
    QCOMPARE(f.HScroll1->Value(), question);
    QCOMPARE(f.HScroll2->Value(), answer);
    QCOMPARE(f.Label4->Caption(), QString::number(question));
    QCOMPARE(f.Text2->Height(), double(question));
    f.Command3->press();
    QCOMPARE(box.read("県.tqd"), dataFile(fileLines(written, kThree)));
}

// A question with characters CP932 lacks survives a store, a reopen and moving to the next record,
// and the description is read back unchanged. A new file whose records hold such characters also
// reads back as typed, with no message box shown.
void TestForm4::charactersBeyondCp932Kept()
{
    tqtest::Sandbox box;
    box.write("県.tqd", dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), kThree)));
    openEditor(box, "県.tqd");
    Form4& f = editor();
    const QString question = QStringLiteral("𠮷野家 😀");
    f.Text2->setTextValue(question);
    f.Command3->press();

    openEditor(box, "県.tqd");
    QCOMPARE(f.Text2->Text(), question);
    QCOMPARE(f.Text4->Text(), QStringLiteral("説明文"));
    f.Command2->press();
    QCOMPARE(f.Text2->Text(), QStringLiteral("青森県"));

    startNewFile(QStringLiteral("絵文字"));
    f.Text2->setTextValue(QStringLiteral("☃"));
    f.Text3->setTextValue(question);
    f.Command3->press();
    openEditor(box, "絵文字.tqd");
    QCOMPARE(f.Text2->Text(), QStringLiteral("☃"));
    QCOMPARE(f.Text3->Text(), question);
    QVERIFY(box.shown.isEmpty());
}

// The appended line makes the file count four records, so the counter shows " 1/ 4". Storing the
// typed change is refused, and the file keeps its bytes while the editor keeps the typing and
// stays open.
void TestForm4::unwritableFileKeepsEdits()
{
    tqtest::Sandbox box;
    // A byte that is neither CP932 nor UTF-8, and a typed character outside CP932 that makes
    // the whole file UTF-8: that line would have to be written anew and would lose its byte,
    // so the core refuses.
    QByteArray bytes = dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), kThree));
    bytes += "\x85\x20*x\r\n";
    box.write("県.tqd", bytes);
    openEditor(box, "県.tqd");
    Form4& f = editor();
    f.Text2->setTextValue(QStringLiteral("変更☃"));
    f.Command2->press();

    // What the core says about this file is shown, not a general failure.
    tq::datafile::Change change;
    change.description = QStringLiteral("説明文");
    change.heights = {1116, 372, 0};
    // Three kThree records plus the appended line give 4; record 1 is the first record, the one
    // edited through Text2.
    change.count = 4;
    change.record = 1;
    change.text = {QStringLiteral("変更☃"), QStringLiteral("札幌市")};
    // Calling the core directly with the same change gives the problem whose text the editor must
    // show word for word.
    const tq::Problem problem = tq::datafile::rewrite(box.path("県.tqd"), change).problem;
    QVERIFY(!problem.ok());
    QCOMPARE(box.shown.size(), 1);
    QCOMPARE(box.shown[0].text, problem.text());
    QCOMPARE(box.read("県.tqd"), bytes);
    QCOMPARE(f.Text2->Text(), QStringLiteral("変更☃"));
    QCOMPARE(f.Label10->Caption(), QStringLiteral(" 1/ 4"));
    QVERIFY(f.isVisible());
}

// 画像の読みこみ (Command7) switches the question to picture mode. The list shows the two pictures in
// tqpic, and the button's caption and tooltip switch to text input. Double-clicking a picture
// writes "%" plus its name into the question, hides the list and shows the picture at its 40-pixel
// width.
void TestForm4::choosingPictureWritesName()
{
    tqtest::Sandbox box;
    picture(box, "inu.bmp", 40, 20);
    picture(box, "neko.jpg", 40, 20);
    box.write("県.tqd", dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), kThree)));
    openEditor(box, "県.tqd");
    Form4& f = editor();

    f.Command7->press();
    QVERIFY(f.File2->isVisible());
    QVERIFY(f.Image1->isVisible());
    QVERIFY(f.Check1->isVisible());
    QVERIFY(!f.Text2->isVisible());
    QCOMPARE(f.Command7->Caption(), QStringLiteral("テキストの入力"));
    QCOMPARE(f.Command7->ToolTipText(), QStringLiteral("テキストを入力します…"));
    QCOMPARE(f.File2->ListCount(), 2);

    QTest::mouseDClick(f.File2->viewport(), Qt::LeftButton, {}, f.File2->visualItemRect(f.File2->item(1)).center());
    QCOMPARE(f.Text2->Text(), QStringLiteral("%neko.jpg"));
    QVERIFY(!f.File2->isVisible());
    QVERIFY(f.Image1->isVisible());
    QCOMPARE(f.Image1->picture().width(), 40);
    f.Command3->press();

    // Only the first record's question changes, to the picture reference, and the answer stays.
    const QStringList records = {QStringLiteral("%neko.jpg*札幌市"), kThree[1], kThree[2]};
    QCOMPARE(box.read("県.tqd"), dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), records)));

    // Opened again, the record shows as a picture; 画像の読みこみ goes back to the text.
    openEditor(box, "県.tqd");
    QVERIFY(f.Image1->isVisible());
    QVERIFY(!f.Text2->isVisible());
    f.Command7->press();
    QVERIFY(f.Text2->isVisible());
    QCOMPARE(f.Text2->Text(), QStringLiteral("%neko.jpg"));
    QCOMPARE(f.Command7->Caption(), QStringLiteral("画像の読みこみ"));
    QCOMPARE(f.Command7->ToolTipText(), QStringLiteral("「 tqpic 」フォルダーを開きます…"));
}

void TestForm4::recordsReadBackAsTyped_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("action"); // next, add, ok, close, new
    // Set where the question cannot be stored as typed: it has a "*" anywhere in it, or it starts
    // with "[". A "*" in the answer and a "[" inside the question are stored.
    QTest::addColumn<bool>("refused");

    QTest::newRow("asterisk in the question, 次の問題") << "北海*道"
                                                        << "札幌市"
                                                        << "next" << true;
    QTest::newRow("asterisk in the question, 追加") << "北海道*"
                                                    << "札幌市"
                                                    << "add" << true;
    QTest::newRow("asterisk in the question, ＯＫ") << "*北海道"
                                                    << "札幌市"
                                                    << "ok" << true;
    QTest::newRow("asterisk in the question, close box") << "北海*道"
                                                         << "札幌市"
                                                         << "close" << true;
    QTest::newRow("asterisk in a new file's question") << "北海*道"
                                                       << "札幌市"
                                                       << "new" << true;
    QTest::newRow("bracket first in the question") << "[北海道]"
                                                   << "札幌市"
                                                   << "next" << true;
    QTest::newRow("bracket first in a new file's question") << "[北海道"
                                                            << "札幌市"
                                                            << "new" << true;
    QTest::newRow("asterisks in the answer") << "北海道"
                                             << "札*幌*市"
                                             << "next" << false;
    QTest::newRow("asterisk in a new file's answer") << "北海道"
                                                     << "*札幌市"
                                                     << "new" << false;
    QTest::newRow("bracket inside the question") << "北[海]道"
                                                 << "札幌市"
                                                 << "ok" << false;
}

// A record is stored only in a form that reads back as typed; a refused question stays in
// its box to be corrected, and nothing is written until it is.
void TestForm4::recordsReadBackAsTyped()
{
    QFETCH(QString, question);
    QFETCH(QString, answer);
    QFETCH(QString, action);
    QFETCH(bool, refused);
    tqtest::Sandbox box;
    const QByteArray before = dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), kThree));
    box.write("県.tqd", before);
    openEditor(box, "県.tqd");
    Form4& f = editor();
    const bool newFile = action == u"new";
    const QString file = newFile ? QStringLiteral("新しい.tqd") : QStringLiteral("県.tqd");
    if (newFile)
        startNewFile(QStringLiteral("新しい"));

    f.Text2->setTextValue(question);
    f.Text3->setTextValue(answer);
    if (action == u"add")
        f.Command6->press();
    else if (action == u"ok")
        f.Command3->press();
    else if (action == u"close")
        f.close();
    else
        f.Command2->press();
    tqtest::settle();

    const QString line = question + u'*' + answer;
    if (!refused) {
        QVERIFY(box.shown.isEmpty());
        // Forms are reset before reopening so the boxes show what was read from the file, not what
        // stayed in the form.
        QVERIFY(box.read(file).contains(sjis(line + QStringLiteral("\r\n"))));
        tqtest::resetForms();
        openEditor(box, file);
        QCOMPARE(f.Text2->Text(), question);
        QCOMPARE(f.Text3->Text(), answer);
        return;
    }
    // The one refusal names the offending character, "*" or "[". The editor stays open with the
    // typing, 県.tqd keeps its bytes and no new file exists.
    QCOMPARE(box.shown.size(), 1);
    QCOMPARE(box.shown[0].title, QStringLiteral("無効です。"));
    QVERIFY2(box.shown[0].text.contains(question.contains(u'*') ? u'*' : u'['), qPrintable(box.shown[0].text));
    QVERIFY(f.isVisible());
    QCOMPARE(f.Text2->Text(), question);
    QCOMPARE(f.Text3->Text(), answer);
    QCOMPARE(box.read("県.tqd"), before);
    QVERIFY(!box.exists(QStringLiteral("新しい.tqd")));

    // Corrected, it is stored and the editor can be left.
    f.Text2->setTextValue(QStringLiteral("北海道"));
    f.Command3->press();
    tqtest::settle();
    QVERIFY(!f.isLoaded());
    // Still one message: the corrected question is stored without a further box, and the editor
    // unloads.
    QCOMPARE(box.shown.size(), 1);
    QVERIFY(box.read(file).contains(sjis(QStringLiteral("北海道*") + answer + QStringLiteral("\r\n"))));
}

// A picture whose file name holds "*" is listed, but choosing it is refused with a message naming
// the file. The question keeps 北海道, so ＯＫ leaves the file's bytes as they were.
void TestForm4::pictureNameWithAsteriskRefused()
{
    tqtest::Sandbox box;
    picture(box, "a*b.bmp", 40, 20);
    const QByteArray before = dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), kThree));
    box.write("県.tqd", before);
    openEditor(box, "県.tqd");
    Form4& f = editor();

    f.Command7->press();
    QCOMPARE(f.File2->ListCount(), 1);
    QTest::mouseDClick(f.File2->viewport(), Qt::LeftButton, {}, f.File2->visualItemRect(f.File2->item(0)).center());
    QCOMPARE(box.shown.size(), 1);
    QCOMPARE(box.shown[0].title, QStringLiteral("無効です。"));
    QVERIFY(box.shown[0].text.contains(QStringLiteral("a*b.bmp")));
    QCOMPARE(f.Text2->Text(), QStringLiteral("北海道"));

    f.Command3->press();
    tqtest::settle();
    QVERIFY(!f.isLoaded());
    QCOMPARE(box.read("県.tqd"), before);
}

// Checking Check1 sets fitToPicture to 1 and disables the question height bar, and ＯＫ writes the
// flag as 1. Reopened, the box is checked; cleared, the picture takes 3972 by 1116 twips, the
// height being the question height 1116.
void TestForm4::fitFlagWritten()
{
    tqtest::Sandbox box;
    picture(box, "inu.bmp", 40, 20);
    const QStringList records = {QStringLiteral("%inu.bmp*いぬ"), QStringLiteral("猫*ねこ")};
    box.write("絵.tqd", dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), records)));
    openEditor(box, "絵.tqd");
    Form4& f = editor();
    QVERIFY(f.Check1->isVisible());
    QCOMPARE(f.Check1->Value(), 0);
    f.Check1->setValue(1);
    QCOMPARE(f.fitToPicture, 1);
    QVERIFY(!f.HScroll1->isEnabled());
    f.Command3->press();
    QCOMPARE(box.read("絵.tqd"), dataFile(fileLines(QStringLiteral("[ 1116* 372] 1"), records)));

    openEditor(box, "絵.tqd");
    QCOMPARE(f.Check1->Value(), 1);
    f.Check1->setValue(0);
    QCOMPARE(f.Image1->Width(), 3972.0);
    QCOMPARE(f.Image1->Height(), 1116.0);
    f.Command3->press();
    QCOMPARE(box.read("絵.tqd"), dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), records)));
}

// A picture that does not load, one that is missing, and a reference leaving tqpic are each shown
// as text. The picture, its list and the fit box stay hidden even with the fit flag at 1, and the
// two boxes rejoined with "*" give back each record.
void TestForm4::unloadablePictureShownAsText()
{
    tqtest::Sandbox box;
    QDir(box.folder()).mkpath(QStringLiteral("tqpic"));
    box.write("tqpic/broken.jpg", "not a picture");
    const QStringList records
        = {QStringLiteral("%broken.jpg*壊れ"), QStringLiteral("%nothere.gif*無い"), QStringLiteral("%../県.tqd*外")};
    box.write("絵.tqd", dataFile(fileLines(QStringLiteral("[ 1116* 372] 1"), records)));
    openEditor(box, "絵.tqd");
    Form4& f = editor();
    for (int i = 0; i < records.size(); ++i) {
        QVERIFY(f.Text2->isVisible());
        QVERIFY(!f.Image1->isVisible());
        QVERIFY(!f.Check1->isVisible());
        QCOMPARE(f.Text2->Text() + u'*' + f.Text3->Text(), records[i]);
        f.Command2->press();
    }
}

void TestForm4::layout_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("heights");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    // The shared left edge of Label4, HScroll1 and Check1, which moves right when the window is
    // widened.
    QTest::addColumn<double>("heightControlsLeft");
    QTest::addColumn<double>("answerTop");
    QTest::addColumn<bool>("questionHeightEnabled");
    // Pictures: small.bmp 100 x 50 px = 1500 x 750 twips, wide.bmp 400 x 60 px = 6000 x 900.
    QTest::newRow("text") << "北海道*札幌市"
                          << "[ 1116* 372] 0" << 5304.0 << 5748.0 << 4320.0 << 4206.0 << true;
    QTest::newRow("text tall") << "北海道*札幌市"
                               << "[ 2000* 600] 1" << 5304.0 << 6860.0 << 4320.0 << 5090.0 << true;
    QTest::newRow("stretched picture") << "%wide.bmp*横"
                                       << "[ 1500* 372] 0" << 5304.0 << 6132.0 << 4320.0 << 4590.0 << true;
    QTest::newRow("fitted picture") << "%small.bmp*小"
                                    << "[ 1500* 372] 1" << 5304.0 << 5382.0 << 4320.0 << 3840.0 << false;
    QTest::newRow("fitted wide picture") << "%wide.bmp*横"
                                         << "[ 1500* 500] 1" << 7332.0 << 5660.0 << 6348.0 << 3990.0 << false;
}

// Window size, the height controls' left edge, and the answer column placed relative to answerTop.
// The labels sit 250 above, the answer bar 240 below, and the buttons at answerTop + answerHeight
// + 250. For the "text" row, 4206 + 372 + 250 puts the buttons at 4828.
void TestForm4::layout()
{
    QFETCH(QString, record);
    QFETCH(QString, heights);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, heightControlsLeft);
    QFETCH(double, answerTop);
    QFETCH(bool, questionHeightEnabled);
    tqtest::Sandbox box;
    picture(box, "small.bmp", 100, 50);
    picture(box, "wide.bmp", 400, 60);
    box.write("絵.tqd", dataFile(fileLines(heights, {record, QStringLiteral("猫*ねこ")})));
    openEditor(box, "絵.tqd");
    Form4& f = editor();

    QCOMPARE(f.Width(), width);
    QCOMPARE(f.Height(), height);
    // The inner height is the outer height less the frame height.
    QCOMPARE(f.ScaleHeight(), height - vb::kFrameHeight);
    for (vb::Control* c : std::initializer_list<vb::Control*>{f.Label4, f.HScroll1, f.Check1})
        QCOMPARE(c->Left(), heightControlsLeft);
    QCOMPARE(f.Text3->Top(), answerTop);
    QCOMPARE(f.Label3->Top(), answerTop - 250);
    QCOMPARE(f.Label6->Top(), answerTop);
    QCOMPARE(f.Label7->Top(), answerTop - 250);
    QCOMPARE(f.HScroll2->Top(), answerTop + 240);
    const double buttons = answerTop + f.answerHeight + 250;
    for (vb::Control* c : std::initializer_list<vb::Control*>{f.Command1, f.Command2, f.Command3, f.Command4})
        QCOMPARE(c->Top(), buttons);
    QCOMPARE(f.HScroll1->isEnabled(), questionHeightEnabled);
    // Nothing falls off the bottom of the window.
    QVERIFY(buttons + f.Command2->Height() <= f.ScaleHeight());

    // A larger answer moves only the buttons and the window's bottom.
    f.HScroll2->setValue(f.answerHeight + 288);
    QCOMPARE(f.Height(), height + 288);
    QCOMPARE(f.Command2->Top(), buttons + 288);
    QCOMPARE(f.Text3->Top(), answerTop);
    QCOMPARE(f.Text3->Height(), double(f.answerHeight));
}

// Return in the answer box acts as 次の問題 and moves to " 2/ 3".
void TestForm4::enterActsAsNext()
{
    tqtest::Sandbox box;
    box.write("県.tqd", dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), kThree)));
    openEditor(box, "県.tqd");
    Form4& f = editor();
    f.Text3->SetFocus();
    tqtest::key(f, Qt::Key_Return);
    QCOMPARE(f.Label10->Caption(), QStringLiteral(" 2/ 3"));
    QCOMPARE(f.Text3->Text(), QStringLiteral("青森市"));

    // Without a name the key is not 次の問題: nothing is named or written.
    f.Command5->press();
    QVERIFY(!f.Command2->isEnabled());
    tqtest::key(f, Qt::Key_Return);
    QCOMPARE(f.Label10->Caption(), QStringLiteral("1/1"));
    QVERIFY(f.Text1->Text().isEmpty()); // no line break went into the name box
    QVERIFY(!f.Command2->isEnabled());
    QVERIFY(f.namingNewFile);
    QCOMPARE(QDir(box.folder()).entryList({QStringLiteral("*.tqd")}), QStringList{QStringLiteral("県.tqd")});
}

// The Return that confirms a conversion belongs to the input method: no naming, no move.
void TestForm4::inputMethodTypesWithoutNaming()
{
    tqtest::Sandbox box;
    box.write("県.tqd", dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), kThree)));
    openEditor(box, "県.tqd");
    Form4& f = editor();
    f.Command5->press();
    tqtest::typeWithInputMethod(f.Text1, QStringLiteral("ちり"), QStringLiteral("地理"));
    tqtest::typeWithInputMethod(f.Text2, QStringLiteral("とうきょう"), QStringLiteral("東京"));
    tqtest::settle();
    QCOMPARE(f.Text1->Text(), QStringLiteral("地理"));
    QCOMPARE(f.Text2->Text(), QStringLiteral("東京"));
    QVERIFY(f.Command2->isEnabled());
    QVERIFY(f.namingNewFile);
    QCOMPARE(QDir(box.folder()).entryList({QStringLiteral("*.tqd")}), QStringList{QStringLiteral("県.tqd")});
}

// Data files made on the desktop name their pictures without regard to case.
void TestForm4::pictureNamedWithoutRegardToCase()
{
    tqtest::Sandbox box;
    picture(box, QStringLiteral("flag-japan.bmp"), 30, 20);
    const QStringList records
        = {QStringLiteral("%FLAG-JAPAN.BMP*日本"), QStringLiteral("北海道*札幌市"), QStringLiteral("青森県*青森市")};
    box.write("旗.tqd", dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), records)));
    openEditor(box, "旗.tqd");
    Form4& f = editor();
    QVERIFY(f.Image1->isVisible());
    QVERIFY(!f.Text2->isVisible());
    QCOMPARE(f.Image1->picture().size(), QSize(30, 20));
}

// The height bars are only a few pixels high; a click in the bar beside the thumb must
// still move by one large step.
void TestForm4::clickBesideThumbTakesLargeStep()
{
    tqtest::Sandbox box;
    box.write("県.tqd", dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), kThree)));
    openEditor(box, "県.tqd");
    Form4& f = editor();
    for (vb::HScrollBar* bar : {f.HScroll1, f.HScroll2}) {
        const int before = bar->Value();
        QStyleOptionSlider opt;
        opt.initFrom(bar);
        opt.orientation = Qt::Horizontal;
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.sliderPosition = opt.sliderValue = bar->value();
        opt.pageStep = bar->pageStep();
        const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
        const QRect page = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarAddPage, bar);
        QVERIFY2(page.width() > 0, "no room beside the thumb");
        QVERIFY(!page.intersects(thumb));
        QTest::mouseClick(bar, Qt::LeftButton, {}, page.center());
        QCOMPARE(bar->Value(), before + 288);
    }
    QCOMPARE(f.Label4->Caption(), QStringLiteral("1404"));
}

void TestForm4::changingFileStoresCorrection_data()
{
    QTest::addColumn<QString>("way"); // how the other file is chosen in データ―名
    QTest::addColumn<QString>("question"); // typed over the second record's question
    // True where the other file is shown afterwards; false where the change is refused and the
    // editor stays on 県.
    QTest::addColumn<bool>("changes"); // the other file is shown afterwards
    QTest::newRow("picked from the list") << "list" << QStringLiteral("青森（訂正）") << true;
    QTest::newRow("arrow key") << "key" << QStringLiteral("青森（訂正）") << true;
    QTest::newRow("mouse wheel") << "wheel" << QStringLiteral("青森（訂正）") << true;
    // A question that cannot be stored keeps its file and its typing.
    QTest::newRow("refused question stays") << "key" << QStringLiteral("[青森") << false;
}

// Whichever way the file changes, the record being corrected is stored first.
void TestForm4::changingFileStoresCorrection()
{
    QFETCH(QString, way);
    QFETCH(QString, question);
    QFETCH(bool, changes);
    tqtest::Sandbox box;
    const QByteArray bytes = dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), kThree));
    box.write("県.tqd", bytes);
    box.write("都.tqd", dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), {QStringLiteral("東京都*新宿区")})));
    openEditor(box, "県.tqd");
    Form4& f = editor();
    f.Command2->press();
    f.Text2->setTextValue(question);

    // The wheel turns a combo box only when it has the focus, as on the desktop.
    f.Combo1->SetFocus();
    QVERIFY(f.Combo1->hasFocus());
    QCOMPARE(f.Combo1->currentIndex(), 0);
    if (way == u"list") {
        f.Combo1->showPopup();
        QAbstractItemView* list = f.Combo1->view();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    } else if (way == u"key") {
        QTest::keyClick(f.Combo1, Qt::Key_Down);
    } else {
        const QPointF at = QRectF(f.Combo1->rect()).center();
        // An angle delta of -120 is one wheel notch toward the user, which moves a combo box to
        // its next item.
        QWheelEvent notch(at, f.Combo1->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.Combo1, &notch);
    }
    tqtest::settle();

    const QStringList stored = {kThree[0], question + QStringLiteral("*青森市"), kThree[2]};
    if (changes) {
        QCOMPARE(box.read("県.tqd"), dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), stored)));
        QCOMPARE(f.Combo1->Text(), QStringLiteral("都"));
        QCOMPARE(f.Text2->Text(), QStringLiteral("東京都"));
        QCOMPARE(tq::settings().dataFilePath, box.path("都.tqd"));
    } else {
        QCOMPARE(box.read("県.tqd"), bytes);
        QCOMPARE(box.shown.size(), 1);
        QCOMPARE(f.Combo1->Text(), QStringLiteral("県"));
        QCOMPARE(f.Combo1->currentIndex(), 0);
        QCOMPARE(f.Text2->Text(), question);
        QCOMPARE(f.Label10->Caption(), QStringLiteral(" 2/ 3"));
        QCOMPARE(tq::settings().dataFilePath, box.path("県.tqd"));
    }
}

void TestForm4::registrationKeepsCorrection_data()
{
    QTest::addColumn<QString>("way"); // how the registration screen is left
    QTest::newRow("close box: back in the editor") << "close";
    QTest::newRow("終了 ends the program") << "end";
    QTest::newRow("a new user: the selection screen") << "register";
}

// 成績ファイルの新規作成 opens the registration screen, which may end the program or hand
// over to the selection screen: the record being corrected is in the file before it opens.
void TestForm4::registrationKeepsCorrection()
{
    QFETCH(QString, way);
    tqtest::Sandbox box;
    box.write("はな.obe", tqtest::gradeFile(QStringLiteral("はな")));
    box.write("県.tqd", dataFile(fileLines(QStringLiteral("[ 1116* 372] 0"), kThree)));
    openEditor(box, "県.tqd");
    Form4& f = editor();
    f.Command2->press();
    f.Text2->setTextValue(QStringLiteral("青森（訂正）"));
    const QByteArray corrected = dataFile(
        fileLines(QStringLiteral("[ 1116* 372] 0"), {kThree[0], QStringLiteral("青森（訂正）*青森市"), kThree[2]}));

    QByteArray whileOpen;
    tqtest::later([&] {
        tq::Form10& reg = tq::form10();
        whileOpen = box.read("県.tqd");
        if (way == u"close") {
            reg.close();
        } else if (way == u"end") {
            reg.Command2->press();
        } else {
            reg.Text1->setTextValue(QStringLiteral("じろう"));
            reg.Command1->press();
        }
    });
    f.Command1->press();
    tqtest::settle();

    QCOMPARE(whileOpen, corrected);
    QCOMPARE(box.read("県.tqd"), corrected);
    // The program ends only when 終了 is pressed on the registration screen.
    QCOMPARE(box.ended(), way == u"end");
    if (way == u"close") {
        // The editor is as it was left, at the same record.
        QVERIFY(f.isVisible());
        QVERIFY(!tq::form10().isLoaded());
        QCOMPARE(f.Label10->Caption(), QStringLiteral(" 2/ 3"));
        QCOMPARE(f.Text2->Text(), QStringLiteral("青森（訂正）"));
        // ＯＫ after returning rewrites the file with the same bytes and goes back to the selection
        // screen.
        f.Command3->press();
        tqtest::settle();
        QVERIFY(tq::form1().isVisible());
        QCOMPARE(box.read("県.tqd"), corrected);
    } else if (way == u"register") {
        QVERIFY(!f.isLoaded());
        QVERIFY(tq::form1().isVisible());
        QVERIFY(box.exists("じろう.obe"));
    }
    QVERIFY(box.shown.isEmpty());
}

QTEST_MAIN(TestForm4)
#include "tst_form4.moc"
