/*
 * Tests the program start. Each test prepares a Sandbox with grade files (.obe), data files
 * (.tqd), a settings file and sometimes a command line, then shows the selection screen. It checks
 * which screen came up, the settings in memory and on disk, and whether the program ended. The
 * settings file and the command line have to be in place before form1().show(), because the
 * start-up reads them while the screen loads. settingsFileLines and settingsValue read the written
 * file back, and newRun resets the forms and the run state so a second program start can happen in
 * the same process.
 */
#include "core/drillsession.h"
#include "core/settings.h"
#include "platform/program.h"
#include "platform/textfile.h"
#include "screens/drill/form2.h"
#include "screens/forms.h"
#include "screens/startup/form1.h"
#include "screens/startup/form10.h"
#include "tests/support/fixtures.h"
#include "tests/support/ui.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using tqtest::sjis;

// The start-up sequence: first run, later starts, the grade file choice, the command
// line, the defaults and the resume.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void init() { tqtest::resetForms(); }
    void firstRunRegistersAndGreets();
    void launchCountGrowsOncePerRun();
    void launchCountSaturates_data();
    void launchCountSaturates();
    void savedGradeFileReplaced_data();
    void savedGradeFileReplaced();
    void greetingName_data();
    void greetingName();
    void commandLine_data();
    void commandLine();
    void defaults_data();
    void defaults();
    void resumeWithoutDataFileStays();
    void outsideGradeFileForOneRun();
};

namespace {

QStringList settingsFileLines(const tqtest::Sandbox& box)
{
    QStringList lines;
    platform::readLines(box.path(tq::kSettingsFileName), lines);
    return lines;
}

// Returns the text after the first five characters of the first line that starts with key, so keys
// are expected to be five characters long; "i304= 1 " gives " 1 ", spaces kept. An absent key
// returns "<missing>", so a comparison fails plainly instead of matching an empty string.
QString settingsValue(const tqtest::Sandbox& box, const QString& key)
{
    for (const QString& l : settingsFileLines(box))
        if (l.startsWith(key))
            return l.mid(5);
    return QStringLiteral("<missing>");
}

// A later program start in the same process: the run state starts as at program start again.
void newRun()
{
    // Both resets are needed: forms alone would leave the run state, such as whether this run was
    // already counted, in place.
    tqtest::resetForms();
    tq::resetRunState();
}

} // namespace

void TestStartup::firstRunRegistersAndGreets()
{
    tqtest::Sandbox box;
    tq::form1().show();
    tqtest::settle();

    // With no grade file, the start writes a full settings file, counts this start as the first,
    // and shows the registration screen instead of the selection screen.
    QCOMPARE(settingsFileLines(box).size(), 31);
    QCOMPARE(settingsValue(box, "i304="), QStringLiteral(" 1 "));
    QVERIFY(!tq::form1().isLoaded());
    QVERIFY(tq::form10().isVisible());
    QVERIFY(!box.ended());

    tq::Form10& reg = tq::form10();
    // Registering a name creates the grade file named after it and leads on to the selection
    // screen with a greeting that uses the name.
    reg.Text1->setTextValue(QStringLiteral("たろう"));
    reg.Command1->press();
    tqtest::settle();

    QCOMPARE(box.read("たろう.obe"), tqtest::gradeFile(QStringLiteral("たろう")));
    QVERIFY(tq::form1().isVisible());
    QCOMPARE(tq::form1().Label1->Caption(), QStringLiteral("たろうさん、\n\rどのデータ―を暗記しますか？"));
    QCOMPARE(tq::settings().gradeFilePath, box.path("たろう.obe"));
    QCOMPARE(settingsValue(box, "s204="), box.path("たろう.obe"));
    // Registering within the same run does not count the start a second time.
    QCOMPARE(settingsValue(box, "i304="), QStringLiteral(" 1 "));
}

void TestStartup::launchCountGrowsOncePerRun()
{
    tqtest::Sandbox box;
    box.write("はな.obe", tqtest::gradeFile(QStringLiteral("はな")));
    box.write("a.tqd", tqtest::dataFile(QStringLiteral("a"), 5));

    // Three runs: each one loads the selection screen twice, and the count must equal the run
    // number, so it grows once per run and not once per load.
    for (int run = 1; run <= 3; ++run) {
        newRun();
        tq::form1().show();
        tqtest::settle();
        QVERIFY(tq::form1().isVisible());
        // Returning from another screen loads the selection screen again in the same run.
        tq::form1().leavingScreen = true;
        tq::form1().unload();
        tq::form1().show();
        tqtest::settle();
        QCOMPARE(tq::settings().launchCount, run);
        // 終了 (Command2) ends the program and writes the count to the settings file.
        tq::form1().Command2->press();
        QVERIFY(box.ended());
        QCOMPARE(settingsValue(box, "i304="), QStringLiteral(" %1 ").arg(run));
    }
}

void TestStartup::launchCountSaturates_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("written");
    // A count one below the int maximum moves up to the maximum, and a stored maximum stays there.
    QTest::newRow("one below the largest") << " 2147483646 "
                                           << " 2147483647 ";
    QTest::newRow("the largest") << " 2147483647 "
                                 << " 2147483647 ";
}

// A settings file may already hold the largest count; a further start must not turn it
// negative.
void TestStartup::launchCountSaturates()
{
    QFETCH(QString, stored);
    QFETCH(QString, written);
    tqtest::Sandbox box;
    box.write("はな.obe", tqtest::gradeFile(QStringLiteral("はな")));
    box.write(tq::kSettingsFileName, tqtest::settingsLines({QStringLiteral("i304=") + stored}));
    tq::form1().show();
    tqtest::settle();
    QVERIFY(tq::form1().isVisible());
    tq::form1().Command2->press();
    QVERIFY(box.ended());
    QCOMPARE(settingsValue(box, "i304="), written);
}

void TestStartup::savedGradeFileReplaced_data()
{
    QTest::addColumn<QString>("saved");
    QTest::newRow("missing") << QStringLiteral("gone.obe");
    // b.OBE exists on disk, yet a saved path with an upper-case extension is not accepted; in
    // every row the start falls back to a.obe silently.
    QTest::newRow("not ending in obe") << QStringLiteral("b.OBE");
    QTest::newRow("none saved") << QString();
}

void TestStartup::savedGradeFileReplaced()
{
    QFETCH(QString, saved);
    tqtest::Sandbox box;
    box.write("b.OBE", tqtest::gradeFile(QStringLiteral("b")));
    box.write("a.obe", tqtest::gradeFile(QStringLiteral("a")));
    box.write(tq::kSettingsFileName,
              tqtest::settingsLines({QStringLiteral("s204=") + (saved.isEmpty() ? QString() : box.path(saved))}));
    tq::form1().show();
    tqtest::settle();
    QCOMPARE(tq::settings().gradeFilePath, box.path("a.obe"));
    QVERIFY(box.shown.isEmpty());
}

void TestStartup::greetingName_data()
{
    QTest::addColumn<QString>("gradeFile");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("ねこ.obe") << QStringLiteral("ねこ");
    // The name stops at the first dot: ねこ.2024.obe greets ねこ. With no dot, as in the next row, the
    // whole file name is used.
    QTest::newRow("further dot") << QStringLiteral("ねこ.2024.obe") << QStringLiteral("ねこ");
    QTest::newRow("no dot") << QStringLiteral("ねこobe") << QStringLiteral("ねこobe");
}

void TestStartup::greetingName()
{
    QFETCH(QString, gradeFile);
    QFETCH(QString, name);
    tqtest::Sandbox box;
    // zz.obe is also on disk, so the greeting has to come from the file named in s204 and not from
    // some other grade file.
    box.write("zz.obe", tqtest::gradeFile(QStringLiteral("zz")));
    box.write(gradeFile, tqtest::gradeFile(name));
    box.write(tq::kSettingsFileName, tqtest::settingsLines({QStringLiteral("s204=") + box.path(gradeFile)}));
    tq::form1().show();
    tqtest::settle();
    QCOMPARE(tq::form1().Label1->Caption(), name + QStringLiteral("さん、\n\rどのデータ―を暗記しますか？"));
}

void TestStartup::commandLine_data()
{
    // The rows show which command lines are accepted: an unquoted path to an existing .obe or .OBE
    // file resumes; quotes or surrounding spaces keep the run going without a resume; a mixed-case
    // extension, a missing file or another extension ends the program.
    QTest::addColumn<QString>("line"); // %1 = the grade file's full path
    QTest::addColumn<QString>("fileName"); // the grade file on disk
    QTest::addColumn<bool>("ends");
    QTest::addColumn<bool>("resumes");

    QTest::newRow("unquoted resumes") << QStringLiteral("%1") << QStringLiteral("ゆき.obe") << false << true;
    QTest::newRow("quoted never resumes") << QStringLiteral("\"%1\"") << QStringLiteral("ゆき.obe") << false << false;
    QTest::newRow("spaces around never resume")
        << QStringLiteral("  %1 ") << QStringLiteral("ゆき.obe") << false << false;
    QTest::newRow("upper-case OBE") << QStringLiteral("%1") << QStringLiteral("ゆき.OBE") << false << true;
    QTest::newRow("mixed-case Obe ends") << QStringLiteral("%1") << QStringLiteral("ゆき.Obe") << true << false;
    // %1.obe applied to the file ゆき names a path that does not exist on disk.
    QTest::newRow("missing file ends") << QStringLiteral("%1.obe") << QStringLiteral("ゆき") << true << false;
    QTest::newRow("other extension ends") << QStringLiteral("%1") << QStringLiteral("ゆき.txt") << true << false;
}

void TestStartup::commandLine()
{
    QFETCH(QString, line);
    QFETCH(QString, fileName);
    QFETCH(bool, ends);
    QFETCH(bool, resumes);
    tqtest::Sandbox box;
    box.write(fileName, tqtest::gradeFile(QStringLiteral("ゆき")));
    box.write("a.obe", tqtest::gradeFile(QStringLiteral("a")));
    box.write("英単語.tqd", tqtest::dataFile(QStringLiteral("英単語の練習"), 6));
    // The settings ask for a resume of 英単語.tqd; they are kept as bytes so an ended start can be
    // shown to leave the file unchanged.
    const QByteArray settings
        = tqtest::settingsLines({QStringLiteral("b101=True"), QStringLiteral("s203=") + box.path("英単語.tqd"),
                                 QStringLiteral("s204=") + box.path("a.obe")});
    box.write(tq::kSettingsFileName, settings);
    platform::setCommandLine(line.arg(box.path(fileName)));

    tq::form1().show();
    tqtest::settle();

    QCOMPARE(box.ended(), ends);
    QVERIFY(box.shown.isEmpty());
    if (ends) {
        QCOMPARE(box.read(tq::kSettingsFileName), settings); // not written
        QVERIFY(!tq::form1().isLoaded());
        return;
    }
    // The command-line file replaces the s204 file for this run, and the start counts once.
    QCOMPARE(tq::settings().gradeFilePath, box.path(fileName));
    QCOMPARE(tq::settings().launchCount, 1);
    if (resumes) {
        QVERIFY(!tq::form1().isLoaded());
        QVERIFY(tq::form2().isLoaded());
        QCOMPARE(tq::currentDrill().dataPath(), box.path("英単語.tqd"));
        QCOMPARE(tq::currentDrill().questionCount(), 6);
        // A resume prepares the drill from the saved data path, with all six questions.
        QCOMPARE(tq::currentDrill().heights().question, 1116);
    } else {
        QVERIFY(tq::form1().isVisible());
        QVERIFY(!tq::settings().resumeAtStartup);
        // The drill's position comes with the progress when the drill loads; a start that
        // does not resume prepares no drill at all.
        QVERIFY(tq::currentDrill().dataPath().isEmpty());
        // Later loads in the run follow the normal path and do not resume either.
        tq::form1().leavingScreen = true;
        tq::form1().unload();
        tq::form1().show();
        tqtest::settle();
        QVERIFY(tq::form1().isVisible());
        QCOMPARE(tq::settings().launchCount, 1);
    }
}

// Font sizes 8 and 40 are kept while 7 and 41 become 11; a per-lesson count of 0 becomes 10, and
// 77 is kept.
void TestStartup::defaults_data()
{
    QTest::addColumn<int>("perLesson");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<int>("expectedPerLesson");
    QTest::addColumn<int>("expectedFontSize");
    QTest::newRow("0 and 7") << 0 << 7 << 10 << 11;
    QTest::newRow("77 and 41") << 77 << 41 << 77 << 11;
    QTest::newRow("5 and 8") << 5 << 8 << 5 << 8;
    QTest::newRow("20 and 40") << 20 << 40 << 20 << 40;
}

void TestStartup::defaults()
{
    QFETCH(int, perLesson);
    QFETCH(int, fontSize);
    QFETCH(int, expectedPerLesson);
    QFETCH(int, expectedFontSize);
    tqtest::Sandbox box;
    box.write("a.obe", tqtest::gradeFile(QStringLiteral("a")));
    // One value goes into both i108 and i118, because the question and answer font sizes are
    // expected to match.
    box.write(
        tq::kSettingsFileName,
        tqtest::settingsLines({QStringLiteral("i104= %1 ").arg(perLesson), QStringLiteral("i108= %1 ").arg(fontSize),
                               QStringLiteral("i118= %1 ").arg(fontSize), QStringLiteral("i110= 1500 "),
                               QStringLiteral("i111= 3000 ")}));
    tq::form1().show();
    tqtest::settle();
    QCOMPARE(tq::settings().questionsPerLesson, expectedPerLesson);
    QCOMPARE(tq::settings().questionFontSize, expectedFontSize);
    QCOMPARE(tq::settings().answerFontSize, expectedFontSize);
    // The screen's left comes from i111 and its top from i110.
    QCOMPARE(tq::form1().Left(), 3000.0);
    QCOMPARE(tq::form1().Top(), 1500.0);
}

void TestStartup::resumeWithoutDataFileStays()
{
    tqtest::Sandbox box;
    box.write("a.obe", tqtest::gradeFile(QStringLiteral("a")));
    box.write(tq::kSettingsFileName,
              tqtest::settingsLines({QStringLiteral("b101=True"), QStringLiteral("s203=") + box.path("gone.tqd")}));
    tq::form1().show();
    tqtest::settle();
    QVERIFY(tq::form1().isVisible());
    QVERIFY(!tq::form2().isLoaded());
    tq::form1().close();
    QVERIFY(box.ended());
    // Closing writes the resume flag back as False, with no padding spaces, unlike the integer
    // values.
    QCOMPARE(settingsValue(box, "b101="), QStringLiteral("False"));
}

// A grade file opened from outside the program folder (a backup double-clicked in a file
// manager) is used for its run only: the settings keep naming the folder's own user, so a
// plain start later is that user's again and writes nothing into the other folder.
void TestStartup::outsideGradeFileForOneRun()
{
    tqtest::Sandbox box;
    // The outside folder is a QTemporaryDir, removed when the test ends; the file's presence there
    // is checked at the end.
    QTemporaryDir downloads;
    const QString outside = downloads.filePath(QStringLiteral("ゆき.obe"));
    QFile backup(outside);
    QVERIFY(backup.open(QIODevice::WriteOnly));
    backup.write(tqtest::gradeFile(QStringLiteral("ゆき")));
    backup.close();
    box.write("a.obe", tqtest::gradeFile(QStringLiteral("a")));
    box.write("英単語.tqd", tqtest::dataFile(QStringLiteral("英単語の練習"), 6));
    box.write(tq::kSettingsFileName,
              tqtest::settingsLines(
                  {QStringLiteral("s203=") + box.path("英単語.tqd"), QStringLiteral("s204=") + box.path("a.obe")}));
    const QString greeting = QStringLiteral("さん、\n\rどのデータ―を暗記しますか？");

    platform::setCommandLine(outside);
    tq::form1().show();
    tqtest::settle();
    QCOMPARE(tq::settings().gradeFilePath, outside);
    // The run uses the outside file, but the settings file on disk still names a.obe.
    QCOMPARE(settingsValue(box, "s204="), box.path("a.obe"));
    // Back at the selection screen later in the run (it reads the settings again): still
    // the file of this run.
    tq::form1().leavingScreen = true;
    tq::form1().unload();
    tq::form1().show();
    tqtest::settle();
    // After the selection screen reloads and re-reads the settings, the run keeps the outside
    // file.
    QCOMPARE(tq::settings().gradeFilePath, outside);
    QCOMPARE(tq::form1().Label1->Caption(), QStringLiteral("ゆき") + greeting);
    tq::form1().Command2->press();
    QVERIFY(box.ended());
    QCOMPARE(settingsValue(box, "s204="), box.path("a.obe"));

    newRun();
    // The command line is cleared so this start is a plain one.
    platform::setCommandLine(QString());
    tq::form1().show();
    tqtest::settle();
    QCOMPARE(tq::settings().gradeFilePath, box.path("a.obe"));
    QCOMPARE(tq::form1().Label1->Caption(), QStringLiteral("a") + greeting);
    tq::form1().Command2->press();
    QCOMPARE(settingsValue(box, "s204="), box.path("a.obe"));

    // A settings file that an older version left naming the outside file: a plain start
    // is the folder's user's too.
    newRun();
    // Settings that name the outside file are overridden: the start uses a.obe and writes it back
    // to s204.
    box.write(tq::kSettingsFileName, tqtest::settingsLines({QStringLiteral("s204=") + outside}));
    tq::form1().show();
    tqtest::settle();
    QCOMPARE(tq::settings().gradeFilePath, box.path("a.obe"));
    tq::form1().Command2->press();
    QCOMPARE(settingsValue(box, "s204="), box.path("a.obe"));
    // The outside folder still holds only the one grade file, so nothing was written there.
    QCOMPARE(QDir(downloads.path()).entryList(QDir::Files), QStringList{QStringLiteral("ゆき.obe")});
}

// QTEST_MAIN supplies main; the moc include is required for the Q_OBJECT class declared in this
// file.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
