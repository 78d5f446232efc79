#include "core/drillsession.h"
#include "core/settings.h"
#include "platform/program.h"
#include "platform/textfile.h"
#include "screens/drill/form2.h"
#include "screens/editor/form4.h"
#include "screens/forms.h"
#include "screens/startup/form1.h"
#include "tests/startup/fixtures.h"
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
    void init() { tqtest::resetForms(); }
    void listFollowsQuestionColour();
    void recordCountAtPick_data();
    void recordCountAtPick();
    void vanishedFileIsReported();
    void automaticChoice_data();
    void automaticChoice();
    void automaticOverEmptyListStays();
    void inputWithoutSelectionActsAutomatic();
    void clickOnTheBlankKeepsTheChoice();
    void editorTakesSelectedOrFirst();
    void help_data();
    void help();
    void pictureFolder_data();
    void pictureFolder();
    void closeBoxSavesAndEnds();
};

namespace {

const QString kNotice = QStringLiteral("このフォルダーは,問題に画像を用いる際に使用します。\r\n"
                                       "用いられる画像形式は,bmp,gif,jpgです。\r\n");

// A registered user and the selection screen shown.
tq::Form1& showSelection(tqtest::Sandbox& box)
{
    box.write("はな.obe", tqtest::gradeFile(QStringLiteral("はな")));
    tq::form1().show();
    tqtest::settle();
    return tq::form1();
}

// A click on the entry of the list, as the mouse does it.
void pick(tq::Form1& f, const QString& name)
{
    const auto items = f.File1->findItems(name, Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), qPrintable(name));
    tqtest::clickAt(f.File1->viewport(), f.File1->visualItemRect(items.first()).center());
}

} // namespace

void TestSelection::listFollowsQuestionColour()
{
    tqtest::Sandbox box;
    box.write("b.tqd", tqtest::dataFile(QStringLiteral("b"), 4));
    box.write("a.tqd", tqtest::dataFile(QStringLiteral("a"), 4));
    box.write("notes.txt", "x");
    box.write(tq::kSettingsFileName, tqtest::settingsLines({QStringLiteral("L109= 32768 ")}));
    tq::Form1& f = showSelection(box);
    QCOMPARE(f.File1->ListCount(), 2);
    QCOMPARE(f.File1->List(0), QStringLiteral("a.tqd"));
    QCOMPARE(f.File1->ForeColor(), quint32(32768));
    QCOMPARE(f.File1->FontSize(), 11.0);
    QCOMPARE(f.File1->Height(), 1512.0);
}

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
    const QString greeting = f.Label1->Caption();
    pick(f, QStringLiteral("短い.tqd"));

    QCOMPARE(tq::settings().dataFilePath, box.path("短い.tqd"));
    if (!accepted) {
        QCOMPARE(box.shown.size(), 1);
        QCOMPARE(box.shown[0].text, QStringLiteral("データ－数が少ない問題データ－ですので、読みこみません。"));
        QCOMPARE(box.shown[0].title, QStringLiteral("無効です。"));
        QCOMPARE(f.Label1->Caption(), greeting);
        QCOMPARE(f.File1->FileName(), QStringLiteral("短い.tqd"));
        // 入力 does not drill a refused file: it says so again and stays.
        f.Command1->press();
        QCOMPARE(box.shown.size(), 2);
        QVERIFY(f.isVisible());
        QVERIFY(!tq::form2().isLoaded());
        return;
    }
    QVERIFY(box.shown.isEmpty());
    QCOMPARE(f.Label1->Caption(), QStringLiteral("短い問題"));
    QCOMPARE(tq::currentDrill().dataPath(), box.path("短い.tqd"));
    QCOMPARE(tq::currentDrill().questionCount(), 4);
    QCOMPARE(tq::currentDrill().heights().question, 1116);
    QVERIFY(f.Command1->hasFocus());
    f.Command1->press();
    QVERIFY(!f.isLoaded());
    QVERIFY(!box.ended());
    QVERIFY(tq::form2().isLoaded());
    // The progress is read by the drill at its load, no longer by the pick.
    QCOMPARE(tq::currentDrill().record(), QStringLiteral("000000000000"));
    QVERIFY(box.exists(tq::kSettingsFileName));
}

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
    box.scriptRandom({r});
    f.Command5->press();
    QCOMPARE(tq::settings().dataFilePath, box.path(chosen));
    QCOMPARE(tq::currentDrill().dataPath(), box.path(chosen));
    QCOMPARE(tq::currentDrill().questionCount(), 5);
    QVERIFY(!f.isLoaded());
    QVERIFY(tq::form2().isLoaded());
}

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

void TestSelection::inputWithoutSelectionActsAutomatic()
{
    tqtest::Sandbox box;
    // A file that can be drilled: smaller ones are now refused on this path too.
    box.write("f1.tqd", tqtest::dataFile(QStringLiteral("x"), 4));
    tq::Form1& f = showSelection(box);
    box.scriptRandom({0.3});
    f.Command1->press();
    QCOMPARE(tq::settings().dataFilePath, box.path("f1.tqd"));
    QVERIFY(box.randoms.empty());
    QVERIFY(!f.isLoaded());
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
    tqtest::clickAt(f.File1->viewport(), QPoint(10, f.File1->viewport()->height() - 3));
    QCOMPARE(f.File1->FileName(), QStringLiteral("f2.tqd"));
    QCOMPARE(f.Label1->Caption(), QStringLiteral("説明2"));
    box.scriptRandom({0.0});
    f.Command1->press();
    QCOMPARE(tq::settings().dataFilePath, box.path("f2.tqd"));
    QVERIFY(tq::form2().isLoaded());
}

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

    tqtest::resetForms();
    f.show();
    tqtest::settle();
    pick(f, QStringLiteral("b.tqd"));
    f.Command4->press();
    QCOMPARE(tq::settings().dataFilePath, box.path("b.tqd"));
}

void TestSelection::help_data()
{
    QTest::addColumn<bool>("helpFile");
    QTest::addColumn<bool>("viewer");
    QTest::addColumn<QString>("message");
    const QString missing = QStringLiteral("必要なファイルがありません・・・\r\n");
    QTest::newRow("nothing") << false << false
                             << missing + QStringLiteral("ヘルプ.exeと ヘルプ2\\Tqoboe.tqh があるか確認して下さい。");
    QTest::newRow("viewer only") << false << true
                                 << missing + QStringLiteral("ヘルプ.exeと ヘルプ2\\Tqoboe.tqh があるか確認して下さい。");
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
        QDir(box.folder()).mkdir(QStringLiteral("ヘルプ2"));
        box.write(QStringLiteral("ヘルプ2/Tqoboe.tqh"), "x");
    }
    if (viewer) {
        // A stand-in viewer that leaves a mark in the folder it was started in.
        QFile script(tq::Form1::helpViewerPath());
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$#\" > started\n");
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
    }
    f.Command6->press();
    if (message.isEmpty()) {
        QVERIFY(box.shown.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(box.exists("started") && !box.read("started").isEmpty(), 5000);
        QCOMPARE(box.read("started"), QByteArray("0\n")); // no arguments
        return;
    }
    QCOMPARE(box.shown.size(), 1);
    QCOMPARE(box.shown[0].text, message);
    QCOMPARE(box.shown[0].title, platform::kAppTitle);
    QCOMPARE(box.shown[0].style, int(platform::vbOKOnly));
}

void TestSelection::pictureFolder_data()
{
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
    f.move(1200, 900);
    f.close();
    QVERIFY(box.ended());
    QStringList lines;
    platform::readLines(box.path(tq::kSettingsFileName), lines);
    QVERIFY(lines.contains(QStringLiteral("i110= 900 ")));
    QVERIFY(lines.contains(QStringLiteral("i111= 1200 ")));
}

QTEST_MAIN(TestSelection)
#include "tst_selection.moc"
