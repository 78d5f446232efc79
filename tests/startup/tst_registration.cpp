/*
 * Exercises the registration screen that start-up shows in a folder without grade files, and the
 * about panel. Each test opens a fresh Sandbox, reaches Form10 by showing form1, types or presses,
 * then judges by what the sandbox recorded: message boxes, beeps, whether the program ended, the
 * folder's entries and the settings file's bytes. A refused name must leave the folder and the
 * settings file as they were and keep the screen open. An accepted one writes a grade file and
 * returns to the selection screen.
 */
#include "core/settings.h"
#include "platform/program.h"
#include "screens/forms.h"
#include "screens/startup/form1.h"
#include "screens/startup/form10.h"
#include "screens/startup/form6.h"
#include "tests/support/fixtures.h"
#include "tests/support/ui.h"
#include <QDir>
#include <QtTest>

// Name registration and the about panel.
class TestRegistration : public QObject {
    Q_OBJECT

private slots:
    // Fresh forms for each test, so showing form1 leads to the registration screen again.
    void init() { tqtest::resetForms(); }
    void typingEnablesInput();
    void inputMethodTypesWithoutRegistering();
    void enterRegisters();
    void duplicateNameRefused();
    void unsafeNameRefused_data();
    void unsafeNameRefused();
    void waysOutEndTheProgram_data();
    void waysOutEndTheProgram();
    void aboutTexts();
};

namespace {

// The registration screen as the start-up opens it in a folder without grade files.
tq::Form10& showRegistration()
{
    tq::form1().show();
    tqtest::settle();
    return tq::form10();
}

QStringList folderEntries(const tqtest::Sandbox& box)
{
    // Hidden entries are included, so a stray dot file such as one made from ".x" would show up.
    return QDir(box.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

void TestRegistration::typingEnablesInput()
{
    tqtest::Sandbox box;
    tq::Form10& f = showRegistration();
    QVERIFY(f.isVisible());
    // Command1 is enabled only while the text box holds something; clearing it disables it again.
    QVERIFY(!f.Command1->isEnabled());
    QTest::keyClicks(f.Text1, QStringLiteral("ab"));
    QVERIFY(f.Command1->isEnabled());
    f.Text1->setTextValue(QString());
    QVERIFY(!f.Command1->isEnabled());
    f.Command1->press(); // nothing typed: nothing happens
    QVERIFY(f.isVisible());
    // The settings file is the only entry, so the press on a disabled Command1 created nothing.
    QCOMPARE(folderEntries(box), QStringList{tq::kSettingsFileName});
}

// The Return that confirms a conversion belongs to the input method: it registers nothing.
void TestRegistration::inputMethodTypesWithoutRegistering()
{
    tqtest::Sandbox box;
    tq::Form10& f = showRegistration();
    tqtest::typeWithInputMethod(f.Text1, QStringLiteral("はなこ"), QStringLiteral("花子"));
    tqtest::settle();
    // Once the conversion is confirmed the box holds 花子 and Command1 is enabled, yet no message
    // and no grade file has appeared.
    QCOMPARE(f.Text1->Text(), QStringLiteral("花子"));
    QVERIFY(f.Command1->isEnabled());
    QVERIFY(f.isVisible());
    QVERIFY(box.shown.isEmpty());
    QCOMPARE(folderEntries(box), QStringList{tq::kSettingsFileName});
}

void TestRegistration::enterRegisters()
{
    tqtest::Sandbox box;
    tq::Form10& f = showRegistration();
    f.Text1->setTextValue(QStringLiteral("じろう"));
    tqtest::key(f, Qt::Key_Return);
    tqtest::settle();
    // The new grade file holds exactly the two header lines gradeFile builds, and settings now
    // name it.
    QCOMPARE(box.read("じろう.obe"), tqtest::gradeFile(QStringLiteral("じろう")));
    QVERIFY(!f.isLoaded());
    QVERIFY(tq::form1().isVisible());
    QCOMPARE(tq::settings().gradeFilePath, box.path("じろう.obe"));
    // No grade file is left waiting for form1 once registration has set it.
    QVERIFY(tq::form1().pendingGradeFilePath.isEmpty());
}

void TestRegistration::duplicateNameRefused()
{
    tqtest::Sandbox box;
    tq::Form10& f = showRegistration();
    // Written after the screen is up; the "old" content shows the clash is refused without
    // overwriting.
    box.write("たろう.obe", "old");
    f.Text1->setTextValue(QStringLiteral("たろう"));
    f.Command1->press();
    QCOMPARE(box.beeps, 1);
    QCOMPARE(box.shown.size(), 1);
    QCOMPARE(box.shown[0].text,
             QStringLiteral("同じ名前の成績ファイルがあります\n\r別名を入力しなおしてください・・・"));
    QCOMPARE(box.shown[0].title, QStringLiteral("無効です"));
    // The text box is emptied for another name, unlike an unsafe name, which is kept for
    // correcting.
    QCOMPARE(f.Text1->Text(), QString());
    QCOMPARE(box.read("たろう.obe"), QByteArray("old"));
    QVERIFY(f.isVisible());
}

void TestRegistration::unsafeNameRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("slash") << QStringLiteral("a/b");
    QTest::newRow("backslash") << QStringLiteral("a\\b");
    QTest::newRow("parent") << QStringLiteral("..");
    QTest::newRow("parent inside") << QStringLiteral("a..b");
    QTest::newRow("colon") << QStringLiteral("c:x");
    QTest::newRow("star") << QStringLiteral("a*");
    QTest::newRow("question") << QStringLiteral("a?");
    QTest::newRow("quote") << QStringLiteral("a\"b");
    QTest::newRow("angles") << QStringLiteral("<a>");
    QTest::newRow("bar") << QStringLiteral("a|b");
    QTest::newRow("tab") << QStringLiteral("a\tb");
    QTest::newRow("line feed") << QStringLiteral("a\nb");
    QTest::newRow("hidden") << QStringLiteral(".x");
    QTest::newRow("device") << QStringLiteral("con");
    QTest::newRow("device with extension") << QStringLiteral("LPT1.x");
    QTest::newRow("too long") << QString(85, QChar(u'あ')); // 255 bytes, 259 with ".obe"
}

void TestRegistration::unsafeNameRefused()
{
    QFETCH(QString, name);
    tqtest::Sandbox box;
    tq::Form10& f = showRegistration();
    const QStringList before = folderEntries(box);
    const QByteArray settings = box.read(tq::kSettingsFileName);
    f.Text1->setTextValue(name);
    f.Command1->press();
    QCOMPARE(box.shown.size(), 1);
    QCOMPARE(box.shown[0].title, QStringLiteral("無効です"));
    // Each unsafe-name refusal uses the 無効です title and a text starting with 名前.
    QVERIFY(box.shown[0].text.startsWith(QStringLiteral("名前")));
    QCOMPARE(folderEntries(box), before);
    QCOMPARE(box.read(tq::kSettingsFileName), settings);
    // A name such as ".." must not put a grade file in the parent folder.
    QVERIFY(QDir(box.folder() + QStringLiteral("/..")).entryList({QStringLiteral("*.obe")}).isEmpty());
    QVERIFY(f.isVisible());
    QCOMPARE(f.Text1->Text(), name); // kept for correcting
}

void TestRegistration::waysOutEndTheProgram_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("終了") << false;
    QTest::newRow("close box") << true;
}

void TestRegistration::waysOutEndTheProgram()
{
    QFETCH(bool, closeBox);
    tqtest::Sandbox box;
    tq::Form10& f = showRegistration();
    const QByteArray settings = box.read(tq::kSettingsFileName);
    // The close box and 終了 (Command2) both end the program, with no settings change and no new
    // file.
    if (closeBox)
        f.close();
    else
        f.Command2->press();
    QVERIFY(box.ended());
    QCOMPARE(box.read(tq::kSettingsFileName), settings);
    QCOMPARE(folderEntries(box), QStringList{tq::kSettingsFileName});
}

void TestRegistration::aboutTexts()
{
    tqtest::Sandbox box;
    tq::settings().launchCount = 5;
    tq::Form6& f = tq::form6();
    f.show();
    tqtest::settle();
    // The panel shows the version text and the launchCount of 5 set above.
    QCOMPARE(f.Label3->Caption(), QStringLiteral("バージョン：1.24"));
    QCOMPARE(f.Label6->Caption(), QStringLiteral("起動回数：5"));
    QCOMPARE(f.Width(), 4608.0);
    QCOMPARE(f.Height(), 1788.0);
    f.Command3->press();
    // Command3 unloads the panel without ending the program.
    QVERIFY(!f.isLoaded());
    QVERIFY(!box.ended());
}

QTEST_MAIN(TestRegistration)
#include "tst_registration.moc"
