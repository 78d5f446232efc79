/*
 * Tests the data selection screen by driving it the way a user would. Each test builds a Sandbox
 * folder of data files and grade files, then shows the screen through showSelection. It then
 * clicks or presses buttons and checks the shared settings, the current drill, the message boxes
 * recorded in box.shown, and whether the drill screen loaded or the program ended. Random choices
 * are queued with scriptRandom before the press that draws them. Each data-driven test pairs a
 * _data method that adds rows with a test that fetches them by column name.
 */
#include "core/drillsession.h"
#include "core/settings.h"
#include "platform/program.h"
#include "platform/textfile.h"
#include "screens/drill/form2.h"
#include "screens/editor/form4.h"
#include "screens/forms.h"
#include "screens/startup/form1.h"
#include "tests/support/fixtures.h"
#include "tests/support/ui.h"
#include <QDir>
#include <QFile>
#include <QtTest>

using tqtest::sjis;

// The data selection screen: picking, refusing, the automatic choice, the editor,
// help, the picture folder and the ways out.
class TestSelection : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init before every test function and every data row, so forms left loaded by one
    // case never reach the next.
    void init() { tqtest::resetForms(); }
    void listFollowsQuestionColour();
    void recordCountAtPick_data();
    void recordCountAtPick();
    void vanishedFileIsReported();
    void automaticChoice_data();
    void automaticChoice();
    void automaticOverEmptyListStays();
    void inputWithoutSelectionActsAutomatic();
    void minimumOnEveryPath_data();
    void minimumOnEveryPath();
    void fileWithoutDescriptionShowsNone();
    void clickOnTheBlankKeepsTheChoice();
    void editorTakesSelectedOrFirst();
    void help_data();
    void help();
    void pictureFolder_data();
    void pictureFolder();
    void closeBoxSavesAndEnds();
};

namespace {

// The text expected in tqpic/tqpic.txt, compared after Shift-JIS encoding; the CR LF line ends are
// part of the expected bytes.
const QString kNotice = QStringLiteral("このフォルダーは,問題に画像を用いる際に使用します。\r\n"
                                       "用いられる画像形式は,bmp,gif,jpgです。\r\n");

// A registered user and the selection screen shown.
tq::Form1& showSelection(tqtest::Sandbox& box)
{
    // A grade file in the folder makes the start-up open this screen; without one the registration
    // screen comes up instead (see firstRunRegistersAndGreets in the start-up tests).
    box.write("はな.obe", tqtest::gradeFile(QStringLiteral("はな")));
    tq::form1().show();
    // The screen is returned only after settle, so the caller sees it with its start-up work done.
    tqtest::settle();
    return tq::form1();
}

// A click on the entry of the list, as the mouse does it.
void pick(tq::Form1& f, const QString& name)
{
    // QVERIFY2 returns only from this helper, so after a failed lookup the caller runs on, with
    // the test already marked failed.
    const auto items = f.File1->findItems(name, Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), qPrintable(name));
    // A real mouse click on the centre of the item's rectangle goes through the viewport's event
    // handling; setting the index directly, as minimumOnEveryPath does for a keyboard choice, does
    // not count as a pick.
    tqtest::clickAt(f.File1->viewport(), f.File1->visualItemRect(items.first()).center());
}

} // namespace

// b.tqd is written before a.tqd and a .txt file is added, so the test shows both the file filter
// and the sort order; the L109 value from settings must reach the list's text colour.
void TestSelection::listFollowsQuestionColour()
{
    tqtest::Sandbox box;
    box.write("b.tqd", tqtest::dataFile(QStringLiteral("b"), 4));
    box.write("a.tqd", tqtest::dataFile(QStringLiteral("a"), 4));
    box.write("notes.txt", "x");
    box.write(tq::kSettingsFileName, tqtest::settingsLines({QStringLiteral("L109= 32768 ")}));
    tq::Form1& f = showSelection(box);
    // Two entries: notes.txt is left out, and a.tqd comes first although written second, so the
    // list is sorted by name rather than by creation.
    QCOMPARE(f.File1->ListCount(), 2);
    QCOMPARE(f.File1->List(0), QStringLiteral("a.tqd"));
    QCOMPARE(f.File1->ForeColor(), quint32(32768));
    // Font size and height are fixed values; no settings line feeds them here.
    QCOMPARE(f.File1->FontSize(), 11.0);
    QCOMPARE(f.File1->Height(), 1512.0);
}

// The boundary rows: three records are refused, four accepted.
void TestSelection::recordCountAtPick_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("3 refused") << 3 << false;
    QTest::newRow("4 accepted") << 4 << true;
}

void TestSelection::recordCountAtPick()
{
    QFETCH(int, records);
    QFETCH(bool, accepted);
    tqtest::Sandbox box;
    box.write("短い.tqd", tqtest::dataFile(QStringLiteral("短い問題"), records));
    tq::Form1& f = showSelection(box);
    // The greeting is saved before the pick so the refused case can show that the caption was left
    // untouched.
    const QString greeting = f.Label1->Caption();
    pick(f, QStringLiteral("短い.tqd"));

    // The pick stores the path in the settings even when the file is then refused.
    QCOMPARE(tq::settings().dataFilePath, box.path("短い.tqd"));
    if (!accepted) {
        QCOMPARE(box.shown.size(), 1);
        // Exactly one box, with the too-few-records text and the 無効です。 title.
        QCOMPARE(box.shown[0].text, QStringLiteral("データ－数が少ない問題データ－ですので、読みこみません。"));
        QCOMPARE(box.shown[0].title, QStringLiteral("無効です。"));
        QCOMPARE(f.Label1->Caption(), greeting);
        QCOMPARE(f.File1->FileName(), QStringLiteral("短い.tqd"));
        // 入力 does not drill a refused file: it says so again and stays.
        f.Command1->press();
        // The second press raises a second box rather than drilling the already refused file.
        QCOMPARE(box.shown.size(), 2);
        QVERIFY(f.isVisible());
        QVERIFY(!tq::form2().isLoaded());
        return;
    }
    QVERIFY(box.shown.isEmpty());
    // On acceptance the caption becomes the description given to dataFile, and the drill is
    // prepared with its four questions.
    QCOMPARE(f.Label1->Caption(), QStringLiteral("短い問題"));
    QCOMPARE(tq::currentDrill().dataPath(), box.path("短い.tqd"));
    QCOMPARE(tq::currentDrill().questionCount(), 4);
    QCOMPARE(tq::currentDrill().heights().question, 1116);
    // Focus moves to 入力 after a good pick, so the user can start with one key.
    QVERIFY(f.Command1->hasFocus());
    f.Command1->press();
    // 入力 unloads the selection screen and loads the drill screen without ending the program.
    QVERIFY(!f.isLoaded());
    QVERIFY(!box.ended());
    QVERIFY(tq::form2().isLoaded());
    // The progress is read by the drill at its load, no longer by the pick.
    QCOMPARE(tq::currentDrill().record(), QStringLiteral("000000000000"));
    // The settings file exists in the folder once the drill has started.
    QVERIFY(box.exists(tq::kSettingsFileName));
}

// The file is deleted after the list was filled, so the entry is still there to click but the file
// is gone; only the presence of a message is checked, not its wording.
void TestSelection::vanishedFileIsReported()
{
    tqtest::Sandbox box;
    box.write("消える.tqd", tqtest::dataFile(QStringLiteral("x"), 5));
    tq::Form1& f = showSelection(box);
    QFile::remove(box.path("消える.tqd"));
    pick(f, QStringLiteral("消える.tqd"));
    QCOMPARE(box.shown.size(), 1);
    QVERIFY(!box.shown[0].text.isEmpty());
    f.Command1->press();
    QVERIFY(f.isVisible());
    QVERIFY(!box.ended());
}

// The rows fit picking the entry at index floor(r × count): with three files, r 0.5 gives 1.5, so
// index 1, f2.tqd; r 0.999 gives 2.997, so index 2, f3.tqd.
void TestSelection::automaticChoice_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<double>("r");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("one file, r near 1") << 1 << 0.999 << QStringLiteral("f1.tqd");
    QTest::newRow("one file, r 0") << 1 << 0.0 << QStringLiteral("f1.tqd");
    QTest::newRow("three files, r 0") << 3 << 0.0 << QStringLiteral("f1.tqd");
    QTest::newRow("three files, r 0.5") << 3 << 0.5 << QStringLiteral("f2.tqd");
    QTest::newRow("three files, r near 1") << 3 << 0.999 << QStringLiteral("f3.tqd");
}

void TestSelection::automaticChoice()
{
    QFETCH(int, files);
    QFETCH(double, r);
    QFETCH(QString, chosen);
    tqtest::Sandbox box;
    for (int i = 1; i <= files; ++i)
        box.write(QStringLiteral("f%1.tqd").arg(i), tqtest::dataFile(QStringLiteral("説明%1").arg(i), 5));
    tq::Form1& f = showSelection(box);
    // The scripted value is queued before the press so that 自動 draws it.
    box.scriptRandom({r});
    f.Command5->press();
    QCOMPARE(tq::settings().dataFilePath, box.path(chosen));
    QCOMPARE(tq::currentDrill().dataPath(), box.path(chosen));
    QCOMPARE(tq::currentDrill().questionCount(), 5);
    // 自動 starts the drill at once, unlike a click, which waits for 入力.
    QVERIFY(!f.isLoaded());
    QVERIFY(tq::form2().isLoaded());
}

// With no data file listed, 自動 only reports that none exists; the wording is matched by one word.
void TestSelection::automaticOverEmptyListStays()
{
    tqtest::Sandbox box;
    tq::Form1& f = showSelection(box);
    f.Command5->press();
    QCOMPARE(box.shown.size(), 1);
    QVERIFY(box.shown[0].text.contains(QStringLiteral("ありません")));
    QVERIFY(f.isVisible());
    QVERIFY(!tq::form2().isLoaded());
}

// With nothing selected, 入力 takes the automatic path.
void TestSelection::inputWithoutSelectionActsAutomatic()
{
    tqtest::Sandbox box;
    // A file that can be drilled: smaller ones are refused on this path too (minimumOnEveryPath).
    box.write("f1.tqd", tqtest::dataFile(QStringLiteral("x"), 4));
    tq::Form1& f = showSelection(box);
    box.scriptRandom({0.3});
    f.Command1->press();
    QCOMPARE(tq::settings().dataFilePath, box.path("f1.tqd"));
    // The queue being empty proves that 入力 drew the scripted number, so the automatic path really
    // ran.
    QVERIFY(box.randoms.empty());
    QVERIFY(!f.isLoaded());
}

// Each row is one way a file can reach the drill, with the expected prepared file and the one box
// shown, if any.
void TestSelection::minimumOnEveryPath_data()
{
    QTest::addColumn<QString>("way"); // click, 入力, 自動, resume, command line
    QTest::addColumn<QList<int>>("sizes"); // questions in a.tqd, b.tqd, ...
    QTest::addColumn<QString>("target"); // the file clicked, selected or resumed; "" none
    QTest::addColumn<double>("r"); // the dice of 自動
    QTest::addColumn<QString>("prepared"); // the file the drill gets; "" none
    QTest::addColumn<QString>("message"); // the one box shown, titled 無効です。; "" none

    const QString tooFew = QStringLiteral("データ－数が少ない問題データ－ですので、読みこみません。");
    const QString noneLeft = QStringLiteral("練習できる問題データ－（問題が4問以上あるもの）がありません。\n\r"
                                            "「作成」で問題を追加してください。");
    const QString a = QStringLiteral("a.tqd");
    const QString b = QStringLiteral("b.tqd");
    const QString c = QStringLiteral("c.tqd");
    const QString none;
    // way is passed as a UTF-8 char pointer because some values are Japanese literals.
    const auto row = [](const char* name, const char* way, const QList<int>& sizes, const QString& target, double r,
                        const QString& prepared, const QString& message) {
        QTest::newRow(name) << QString::fromUtf8(way) << sizes << target << r << prepared << message;
    };
    row("click on a 3", "click", {3}, a, 0.0, none, tooFew);
    row("click on a 4", "click", {4}, a, 0.0, a, none);
    row("入力 on a selected 3", "入力", {3}, a, 0.0, none, tooFew);
    row("入力 on a selected 4", "入力", {4}, a, 0.0, a, none);
    // Nothing selected: 入力 is 自動.
    row("入力 on nothing, only a 3", "入力", {3}, none, 0.0, none, noneLeft);
    // Nothing selected, so the choice is automatic: r 0 lands on a.tqd (3), which is passed over
    // for b.tqd (4).
    row("入力 on nothing, 3 and 4", "入力", {3, 4}, none, 0.0, b, none);
    // All three files are below four, so no drill is prepared and the none-left box appears.
    row("自動, only small files", "自動", {3, 2, 0}, none, 0.5, none, noneLeft);
    row("自動, only a 4", "自動", {4}, none, 0.999, a, none);
    // Whatever the dice say, a small file is passed over for the next one, round the end.
    row("自動 on the first of 4, 3, 5", "自動", {4, 3, 5}, none, 0.0, a, none);
    // r 0.5 over three gives index 1, b.tqd with 3 questions, so the choice moves on to c.tqd.
    row("自動 on the 3 of 4, 3, 5", "自動", {4, 3, 5}, none, 0.5, c, none);
    row("自動 on the last of 4, 3, 5", "自動", {4, 3, 5}, none, 0.999, c, none);
    // r 0.999 gives index 2, c.tqd with 3 questions; the search wraps round the end to a.tqd.
    row("自動 on the 3 of 5, 4, 3", "自動", {5, 4, 3}, none, 0.999, a, none);
    // a.tqd and b.tqd are both too small, so two steps lead to c.tqd.
    row("自動 on the first 3 of 3, 3, 4", "自動", {3, 3, 4}, none, 0.0, c, none);
    // The resume rows start from settings that name the target file; the command-line rows also
    // pass the grade file on the command line.
    row("resume of a 3", "resume", {3}, a, 0.0, none, tooFew);
    row("resume of a 4", "resume", {4}, a, 0.0, a, none);
    row("command line resume of a 3", "command line", {3}, a, 0.0, none, tooFew);
    row("command line resume of a 4", "command line", {4}, a, 0.0, a, none);
}

// Four questions at least, however a file reaches the drill: a smaller one is refused with
// the reason, never started, and the selection screen stays.
void TestSelection::minimumOnEveryPath()
{
    QFETCH(QString, way);
    QFETCH(QList<int>, sizes);
    QFETCH(QString, target);
    QFETCH(double, r);
    QFETCH(QString, prepared);
    QFETCH(QString, message);
    tqtest::Sandbox box;
    for (int i = 0; i < sizes.size(); ++i) {
        // The file names a, b, c… come from the row index, so sizes[i] belongs to the i-th letter.
        const QString name = QChar(u'a' + i) + QStringLiteral(".tqd");
        box.write(name, tqtest::dataFile(QStringLiteral("説明") + name, sizes[i]));
    }
    // The grade file lets the start-up reach the selection screen, and it is also the file the
    // resume rows name.
    box.write("はな.obe", tqtest::gradeFile(QStringLiteral("はな")));
    const bool resumes = way == u"resume" || way == u"command line";
    if (resumes) {
        // b101=True together with s203 naming the target and s204 naming the grade file sets up a
        // resume at start-up.
        box.write(tq::kSettingsFileName,
                  tqtest::settingsLines({QStringLiteral("b101=True"), QStringLiteral("s203=") + box.path(target),
                                         QStringLiteral("s204=") + box.path("はな.obe")}));
    }
    if (way == u"command line")
        platform::setCommandLine(box.path("はな.obe"));
    // The number is queued before the screen shows, so whichever path draws one gets r.
    box.scriptRandom({r});
    tq::form1().show();
    tqtest::settle();
    tq::Form1& f = tq::form1();

    if (way == u"click") {
        pick(f, target);
    } else if (way == u"入力") {
        // Selected with the keyboard (never counted) or not at all.
        if (!target.isEmpty()) {
            const auto items = f.File1->findItems(target, Qt::MatchExactly);
            QVERIFY(!items.isEmpty());
            // setListIndex selects without a click, so no record check happens at selection; any
            // refusal has to come from 入力.
            f.File1->setListIndex(f.File1->row(items.first()));
        }
        f.Command1->press();
    } else if (way == u"自動") {
        f.Command5->press();
    }
    tqtest::settle();

    if (message.isEmpty()) {
        QVERIFY(box.shown.isEmpty());
    } else {
        QCOMPARE(box.shown.size(), 1);
        QCOMPARE(box.shown[0].text, message);
        QCOMPARE(box.shown[0].title, QStringLiteral("無効です。"));
    }
    // A refused file never becomes the current drill: its data path stays empty.
    QCOMPARE(tq::currentDrill().dataPath(), prepared.isEmpty() ? QString() : box.path(prepared));
    if (!prepared.isEmpty())
        QCOMPARE(tq::settings().dataFilePath, box.path(prepared));
    // Only a click stays to wait for 入力; every other way starts the drill of an accepted file.
    const bool drills = !prepared.isEmpty() && way != u"click";
    // A drill that started replaces the selection screen; otherwise the selection screen stays
    // visible.
    QCOMPARE(tq::form2().isLoaded(), drills);
    QCOMPARE(f.isVisible(), !drills);
    QVERIFY(!box.ended());
    if (resumes)
        QCOMPARE(tq::settings().resumeAtStartup, drills);
}

// A file made by hand, with records only: no description to show, not the last one's.
void TestSelection::fileWithoutDescriptionShowsNone()
{
    // b.tqd holds four question*answer records in Shift-JIS with no description line; a.tqd is
    // picked first so that a stale caption would show.
    tqtest::Sandbox box;
    box.write("a.tqd", tqtest::dataFile(QStringLiteral("説明a"), 4));
    box.write("b.tqd", sjis(QStringLiteral("q1*a1\r\nq2*a2\r\nq3*a3\r\nq4*a4\r\n")));
    tq::Form1& f = showSelection(box);
    pick(f, QStringLiteral("a.tqd"));
    QCOMPARE(f.Label1->Caption(), QStringLiteral("説明a"));
    pick(f, QStringLiteral("b.tqd"));
    // Four records are enough, so b.tqd is accepted without a box and its caption is empty.
    QVERIFY(box.shown.isEmpty());
    QCOMPARE(tq::currentDrill().dataPath(), box.path("b.tqd"));
    QCOMPARE(f.Label1->Caption(), QString());
}

// A click below the last file keeps the file chosen and its description: 入力 drills it,
// never a random one.
void TestSelection::clickOnTheBlankKeepsTheChoice()
{
    tqtest::Sandbox box;
    for (int i = 1; i <= 3; ++i)
        box.write(QStringLiteral("f%1.tqd").arg(i), tqtest::dataFile(QStringLiteral("説明%1").arg(i), 5));
    tq::Form1& f = showSelection(box);
    pick(f, QStringLiteral("f2.tqd"));
    QCOMPARE(f.Label1->Caption(), QStringLiteral("説明2"));
    // A point 3 pixels above the bottom of the viewport, below the three entries, where no item
    // lies.
    tqtest::clickAt(f.File1->viewport(), QPoint(10, f.File1->viewport()->height() - 3));
    QCOMPARE(f.File1->FileName(), QStringLiteral("f2.tqd"));
    QCOMPARE(f.Label1->Caption(), QStringLiteral("説明2"));
    // If 入力 took the automatic path, 0.0 would choose f1.tqd, so ending on f2.tqd shows the kept
    // choice was used.
    box.scriptRandom({0.0});
    f.Command1->press();
    QCOMPARE(tq::settings().dataFilePath, box.path("f2.tqd"));
    QVERIFY(tq::form2().isLoaded());
}

// With nothing selected, 作成 (Command4) opens the first listed file; after a pick it opens the
// picked one.
void TestSelection::editorTakesSelectedOrFirst()
{
    tqtest::Sandbox box;
    box.write("a.tqd", tqtest::dataFile(QStringLiteral("a"), 5));
    box.write("b.tqd", tqtest::dataFile(QStringLiteral("b"), 5));
    tq::Form1& f = showSelection(box);
    f.Command4->press();
    QCOMPARE(tq::settings().dataFilePath, box.path("a.tqd"));
    QVERIFY(!f.isLoaded());
    QVERIFY(!box.ended());

    // The forms are reset and the screen is shown afresh so the second case starts from a clean
    // state.
    tqtest::resetForms();
    f.show();
    tqtest::settle();
    pick(f, QStringLiteral("b.tqd"));
    f.Command4->press();
    QCOMPARE(tq::settings().dataFilePath, box.path("b.tqd"));
}

// With the help file missing, the box names both files; with only the viewer missing, it names
// just the viewer; with both present the viewer starts and nothing is shown.
void TestSelection::help_data()
{
    QTest::addColumn<bool>("helpFile");
    QTest::addColumn<bool>("viewer");
    QTest::addColumn<QString>("message");
    const QString missing = QStringLiteral("必要なファイルがありません・・・\r\n");
    QTest::newRow("nothing") << false << false
                             << missing + QStringLiteral("ヘルプ.exeと ヘルプ2\\Tqoboe.tqh があるか確認して下さい。");
    QTest::newRow("viewer only") << false << true
                                 << missing
            + QStringLiteral("ヘルプ.exeと ヘルプ2\\Tqoboe.tqh があるか確認して下さい。");
    QTest::newRow("help file only") << true << false << missing + QStringLiteral("ヘルプ.exe があるか確認して下さい。");
    QTest::newRow("both start the viewer") << true << true << QString();
}

void TestSelection::help()
{
    QFETCH(bool, helpFile);
    QFETCH(bool, viewer);
    QFETCH(QString, message);
    tqtest::Sandbox box;
    tq::Form1& f = showSelection(box);
    if (helpFile) {
        // The help file lives in the ヘルプ2 subfolder of the program folder.
        QDir(box.folder()).mkdir(QStringLiteral("ヘルプ2"));
        box.write(QStringLiteral("ヘルプ2/Tqoboe.tqh"), "x");
    }
    if (viewer) {
        // A stand-in viewer that leaves a mark in the folder it was started in.
        QFile script(tq::Form1::helpViewerPath());
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes its argument count into a file named started in its working directory;
        // finding that file in the sandbox shows the viewer ran there.
        script.write("#!/bin/sh\necho \"$#\" > started\n");
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
    }
    f.Command6->press();
    if (message.isEmpty()) {
        QVERIFY(box.shown.isEmpty());
        // The viewer runs as a separate process, so the test polls for up to 5000 ms; a file that
        // exists but is still empty is not yet ready.
        QTRY_VERIFY_WITH_TIMEOUT(box.exists("started") && !box.read("started").isEmpty(), 5000);
        QCOMPARE(box.read("started"), QByteArray("0\n")); // no arguments
        return;
    }
    QCOMPARE(box.shown.size(), 1);
    QCOMPARE(box.shown[0].text, message);
    // Missing-file boxes carry the program title and an OK button only.
    QCOMPARE(box.shown[0].title, platform::kAppTitle);
    QCOMPARE(box.shown[0].style, int(platform::vbOKOnly));
}

void TestSelection::pictureFolder_data()
{
    // The three rows cover a missing folder, an empty one and one that already holds a picture.
    QTest::addColumn<int>("state"); // 0 missing, 1 empty, 2 holds a picture
    QTest::addColumn<bool>("noticeWritten");
    QTest::newRow("missing") << 0 << true;
    QTest::newRow("empty") << 1 << true;
    QTest::newRow("holds a file") << 2 << false;
}

void TestSelection::pictureFolder()
{
    QFETCH(int, state);
    QFETCH(bool, noticeWritten);
    tqtest::Sandbox box;
    if (state > 0)
        QDir(box.folder()).mkdir(QStringLiteral("tqpic"));
    if (state > 1)
        box.write(QStringLiteral("tqpic/a.bmp"), "BM");
    showSelection(box);
    // The notice is written only when the folder was missing or empty; a folder that already holds
    // a picture is left as it was, with no notice added.
    QCOMPARE(box.exists(QStringLiteral("tqpic/tqpic.txt")), noticeWritten);
    if (noticeWritten)
        QCOMPARE(box.read(QStringLiteral("tqpic/tqpic.txt")), sjis(kNotice));
    else
        QCOMPARE(QDir(box.path("tqpic")).entryList(QDir::Files), QStringList{QStringLiteral("a.bmp")});
}

void TestSelection::closeBoxSavesAndEnds()
{
    tqtest::Sandbox box;
    tq::Form1& f = showSelection(box);
    // Moving to x 1200, y 900 and then closing should leave those coordinates in the settings
    // file.
    f.move(1200, 900);
    f.close();
    QVERIFY(box.ended());
    QStringList lines;
    platform::readLines(box.path(tq::kSettingsFileName), lines);
    // i110 holds the y and i111 the x, each written with a space on both sides.
    QVERIFY(lines.contains(QStringLiteral("i110= 900 ")));
    QVERIFY(lines.contains(QStringLiteral("i111= 1200 ")));
}

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(TestSelection)
#include "tst_selection.moc"
