/*
 * Checks what the drill screen shows after its settings screen closes: the colours of each of the
 * nine schemes, pointer highlights, fonts, the lesson-end highlight, and a switch to another grade
 * file. Each test builds a Sandbox folder and opens the drill with openDrill. It then goes through
 * inSettings, which hands a closure to later before pressing 設定, so the closure acts on the
 * settings screen while it is shown and ＯＫ follows. inSettings and chooseScheme press buttons on
 * form2, so openDrill must come first. Results are read back from form2's controls, from
 * settings() and from the sandbox's files.
 */
#include "core/drillsession.h"
#include "core/settings.h"
#include "platform/textfile.h"
#include "screens/drill/form2.h"
#include "screens/forms.h"
#include "screens/settings/form3.h"
#include "screens/startup/form1.h"
#include "support/sandbox.h"
#include "support/ui.h"
#include <QtTest>
#include <array>
#include <functional>

// The settings screen opened from the drill screen: what the drill shows when it
// closes, and the hand-over of another grade file.
using namespace tqtest;
using tq::currentDrill;
using tq::form1;
using tq::form2;
using tq::form3;
using tq::settings;

namespace {

const QString kData = QStringLiteral("都道府県と県庁所在地.tqd");
const QString kTaro = QStringLiteral("たろう.obe");
const QString kHanako = QStringLiteral("はなこ.obe");
constexpr qint64 K = -1; // the scheme leaves the colour as it was
// Background the question field keeps while the lesson-end text is shown;
// theLessonEndHighlightSurvivesARelayout waits for it.
constexpr quint32 kHighlight = 0x0088FF00;
// QTest keeps the column names by pointer.
constexpr const char* kSchemeColumns[]
    = {"scheme0", "scheme1", "scheme2", "scheme3", "scheme4", "scheme5", "scheme6", "scheme7", "scheme8"};

void writeGradeFile(const Sandbox& box, const QString& fileName)
{
    // The user is the part before the first dot, so "たろう.obe" gives "たろう"; with no dot, indexOf
    // gives -1 and left returns the whole name.
    const QString user = fileName.left(fileName.indexOf(u'.'));
    // Two bracketed header lines, each ending in CRLF, with the user's name in the first.
    box.write(fileName,
              sjis(QStringLiteral("[%1のＴＱおぼえ道場の成績]\r\n[これは【ＴＱおぼえ道場】の成績ファイルです。]\r\n")
                       .arg(user)));
}

// The data selection screen's 自動 over a folder with one data file: the drill opens
// with たろう as the user (and はなこ registered too).
void openDrill(const Sandbox& box)
{
    // The files are written before the selection screen is shown, so its list already holds the
    // data file and both grade files.
    box.copyAsset(QStringLiteral("data/") + kData);
    writeGradeFile(box, kTaro);
    writeGradeFile(box, kHanako);
    form1().show();
    settle();
    form1().Command5->press();
    settle();
    QVERIFY(form2().isVisible());
}

// Opens the settings screen with 設定 on the drill screen, lets `act` work in it and
// closes it with ＯＫ.
void inSettings(const std::function<void(tq::Form3&)>& act)
{
    // act is captured by copy, so the closure owns its callable whenever later runs it; the
    // visibility check fails the test rather than pressing buttons on a settings screen that is
    // not up.
    later([act] {
        auto& f = form3();
        QVERIFY(f.isVisible());
        act(f);
        // act may already have closed or unloaded the settings screen, so ＯＫ is pressed only while
        // it is still loaded.
        if (f.isLoaded())
            f.Command1->press();
    });
    // Command3 is 設定; after settle the settings screen must be unloaded, which fails the test if
    // the closure never got it closed.
    form2().Command3->press();
    settle();
    QVERIFY(!form3().isLoaded());
}

void chooseScheme(int n)
{
    // Option1[0] to Option1[8] are the scheme buttons, the nine the out-of-range test checks;
    // higher indexes are other settings, such as Option1[9] for five questions a lesson.
    inSettings([n](tq::Form3& f) { click(f.Option1[static_cast<size_t>(n)]); });
}

// Looks a control up by the name the scheme table uses, such as "Label2(0)"; the form's own name
// stands for form2 itself.
quint32 backOf(const QString& control)
{
    if (control == form2().name())
        return form2().BackColor();
    auto* c = dynamic_cast<vb::Control*>(form2().control<QWidget>(control));
    // An unknown name is a mistake in the table, not a result, so qFatal stops the whole run
    // instead of failing one row.
    if (!c)
        qFatal("no control %s on the drill screen", qPrintable(control));
    return c->BackColor();
}

void answerRight()
{
    // Clicks whichever of the three candidates shows currentDrill's right answer, then settles so
    // the drill has moved on before the caller looks; if none matches, the test fails.
    for (vb::Label* l : {form2().Label2[0], form2().Label2[1], form2().Label2[2]})
        if (l->Caption() == currentDrill().rightAnswer()) {
            click(l);
            settle();
            return;
        }
    QFAIL("the right answer is not among the candidates");
}

} // namespace

class TestSettingsDrill : public QObject {
    Q_OBJECT
private slots:
    // resetForms gives each test and each data row fresh forms, so colours and flags from one row
    // do not carry into the next.
    void init() { resetForms(); }

    // One row per control, one column per scheme, as the scheme table gives them.
    void everySchemeColoursTheDrillScreen_data()
    {
        // The control column names what backOf reads; the nine qint64 columns are its background
        // under schemes 0 to 8, and qint64 lets K (-1) sit beside every 32-bit colour.
        QTest::addColumn<QString>("control");
        for (const char* column : kSchemeColumns)
            QTest::addColumn<qint64>(column);
        const auto row = [](const char* control, std::array<qint64, 9> backs) {
            auto& r = QTest::newRow(control) << QString::fromLatin1(control);
            for (qint64 b : backs)
                r << b;
        };
        row("Command1",
            {0x002BF99C, 0x00D8C583, 0x00FF80FF, 0x00F299B1, 0x0080FF80, 0x00C0C0C0, 0x000080FF, 0x004ECFFA,
             0x0080C0FF});
        row("Command2",
            {0x002BF99C, 0x00D8C583, 0x00FF80FF, 0x00F299B1, 0x0080FF80, 0x00C0C0C0, 0x000080FF, 0x00FF00FF,
             0x0000FFFF});
        row("Command3",
            {0x002BF99C, 0x00D8C583, 0x00FF80FF, 0x00F299B1, 0x0080FF80, 0x00C0C0C0, 0x000080FF, 0x00F299B1,
             0x008080FF});
        row("Command4",
            {0x002BF99C, 0x00D8C583, 0x00FF80FF, 0x00F299B1, 0x0080FF80, 0x00C0C0C0, 0x000080FF, 0x00F299B1,
             0x008080FF});
        row("Command7",
            {0x002BF99C, 0x00D8C583, 0x00FF80FF, 0x00F299B1, 0x0080FF80, 0x00C0C0C0, 0x000080FF, 0x00FFFF00,
             0x0000FF00});
        row("Command8",
            {0x002BF99C, 0x00D8C583, 0x00FF80FF, 0x00F299B1, 0x0080FF80, 0x00C0C0C0, 0x000080FF, 0x00FFFF00,
             0x0000FF00});
        row("Command5",
            {0x00F299B1, 0x0025B7D6, 0x0000C000, 0x000080FF, 0x008080FF, 0x00C0C0C0, 0x00FFC0FF, 0x000000FF,
             0x000080FF});
        row("Command6",
            {0x000080FF, 0x000080FF, 0x003764A6, 0x0000FF00, 0x00FFFF80, 0x00C0C0C0, 0x0000FFFF, 0x00C000C0,
             0x00FF00FF});
        row("Label2(0)",
            {0x0064EFFB, 0x0064EFFB, 0x0064EFFB, 0x00FFFF80, 0x00E0E0E0, 0x00E0E0E0, 0x00FFC0FF, 0x00FF8080,
             0x00C0C0FF});
        row("Label2(1)",
            {0x0064EFFB, 0x0064EFFB, 0x0064EFFB, 0x00FFFF80, 0x00E0E0E0, 0x00E0E0E0, 0x00FFC0FF, 0x008080FF,
             0x00C0FFC0});
        row("Label2(2)",
            {0x0064EFFB, 0x0064EFFB, 0x0064EFFB, 0x00FFFF80, 0x00E0E0E0, 0x00E0E0E0, 0x00FFC0FF, 0x0064EFFB,
             0x00FFC0C0});
        // Under scheme 1 the three ovals keep whatever colour they had;
        // schemeOneAfterEightKeepsTheOvals checks this on its own.
        row("Shape1(0)",
            {0x0064EFFB, K, 0x0064EFFB, 0x00FFFF80, 0x00E0E0E0, 0x00E0E0E0, 0x00FFC0FF, 0x0064EFFB, 0x00FFC0C0});
        row("Shape1(1)",
            {0x0064EFFB, K, 0x0064EFFB, 0x00FFFF80, 0x00E0E0E0, 0x00E0E0E0, 0x00FFC0FF, 0x008080FF, 0x00C0FFC0});
        row("Shape1(2)",
            {0x0064EFFB, K, 0x0064EFFB, 0x00FFFF80, 0x00E0E0E0, 0x00E0E0E0, 0x00FFC0FF, 0x00FF8080, 0x00C0C0FF});
        row("Picture1",
            {0x0064EFFB, 0x0064EFFB, 0x0064EFFB, 0x00FFFF80, 0x00E0E0E0, 0x00C0C0C0, 0x000080FF, 0x0064EFFB,
             0x00FFC0C0});
        row("Form2",
            {0x00FFFF80, 0x0080FF80, 0x00FF8080, 0x0080FFFF, 0x004ECFFA, 0x00C0C0C0, 0x008080FF, 0x0000FF00,
             0x00D8C583});
        row("Label1",
            {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
             0x00FFFFC0});
    }
    void everySchemeColoursTheDrillScreen()
    {
        QFETCH(QString, control);
        Sandbox box;
        openDrill(box);
        // Start from the last scheme so that every column changes something.
        chooseScheme(8);
        for (int n = 0; n < 9; ++n) {
            // QFETCH needs a fixed name, so the column for scheme n is read through qData, the
            // call QFETCH is built on, with the qint64 type id the column was declared with.
            const qint64 want = *static_cast<qint64*>(QTest::qData(kSchemeColumns[n], qMetaTypeId<qint64>()));
            // This is read before the switch, so a K column can be compared with what the previous
            // scheme left.
            const quint32 before = backOf(control);
            chooseScheme(n);
            QCOMPARE(settings().colourScheme, n);
            // Example: for Shape1(0) going from scheme 0 to 1, want is K, so expected is the
            // 0x0064EFFB that scheme 0 set.
            const quint32 expected = want == K ? before : static_cast<quint32>(want);
            // QVERIFY2 lets a failure name the scheme and print both colours as eight hex digits,
            // e.g. 0064effb.
            QVERIFY2(backOf(control) == expected,
                     qPrintable(QStringLiteral("scheme %1: %2 instead of %3")
                                    .arg(n)
                                    .arg(backOf(control), 8, 16, QChar(u'0'))
                                    .arg(expected, 8, 16, QChar(u'0'))));
        }
    }

    void schemeOneAfterEightKeepsTheOvals()
    {
        Sandbox box;
        openDrill(box);
        chooseScheme(8);
        chooseScheme(1);
        // Scheme 1 leaves the ovals with scheme 8's values from the table (0x00FFC0C0, 0x00C0FFC0,
        // 0x00C0C0FF), while the answers take scheme 1's 0x0064EFFB.
        QCOMPARE(form2().Shape1[0]->BackColor(), 0x00FFC0C0u);
        QCOMPARE(form2().Shape1[1]->BackColor(), 0x00C0FFC0u);
        QCOMPARE(form2().Shape1[2]->BackColor(), 0x00C0C0FFu);
        QCOMPARE(form2().Label2[0]->BackColor(), 0x0064EFFBu);

        // The first pointer highlight in scheme 1 gives them the answers' colour again.
        emit form2().Label3[1]->mouseMove(30, 30);
        // After the move over Label3[1], oval 1 gets 0x0098FF90, the hovered-oval value
        // pointerHighlights also expects, and the other two get the answers' 0x0064EFFB.
        QCOMPARE(form2().Shape1[0]->BackColor(), 0x0064EFFBu);
        QCOMPARE(form2().Shape1[1]->BackColor(), 0x0098FF90u);
        QCOMPARE(form2().Shape1[2]->BackColor(), 0x0064EFFBu);
    }

    void pointerHighlights_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<bool>("highlights");
        // Schemes 0 and 6 turn pointer highlighting on and 7 and 8 leave it off; no other scheme
        // has a row here.
        QTest::newRow("scheme 0") << 0 << true;
        QTest::newRow("scheme 6") << 6 << true;
        QTest::newRow("scheme 7") << 7 << false;
        QTest::newRow("scheme 8") << 8 << false;
    }
    void pointerHighlights()
    {
        QFETCH(int, scheme);
        QFETCH(bool, highlights);
        Sandbox box;
        openDrill(box);
        chooseScheme(scheme);
        // These are taken before the pointer moves, so the rows without highlighting can check
        // that nothing changed.
        const quint32 answer1 = form2().Label2[1]->BackColor();
        const quint32 oval2 = form2().Shape1[2]->BackColor();

        // One move over answer 1 and one over Label3[2], whose oval is Shape1[2].
        emit form2().Label2[1]->mouseMove(30, 30);
        emit form2().Label3[2]->mouseMove(30, 30);

        QCOMPARE(form2().Label2[1]->BackColor(), highlights ? 0x00904CFFu : answer1);
        QCOMPARE(form2().Shape1[2]->BackColor(), highlights ? 0x0098FF90u : oval2);
        // hoverAnswer and hoverNumber record where the pointer is in each of these schemes,
        // including those where no colour changes.
        QCOMPARE(form2().hoverAnswer, 1);
        QCOMPARE(form2().hoverNumber, 2);
    }

    // A hand-edited settings file can hold any number; the settings screen keeps it.
    void aSchemeOutsideTheNineAppliesNothing_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::newRow("9") << 9;
        QTest::newRow("-1") << -1;
    }
    void aSchemeOutsideTheNineAppliesNothing()
    {
        QFETCH(int, scheme);
        Sandbox box;
        openDrill(box);
        chooseScheme(3);
        // Set directly, as a hand-edited settings file would hold it, after scheme 3 has coloured
        // the drill.
        settings().colourScheme = scheme;
        // With the value outside 0 to 8, none of the nine scheme buttons may come up checked.
        inSettings([](tq::Form3& f) {
            for (int i = 0; i <= 8; ++i)
                QVERIFY(!f.Option1[static_cast<size_t>(i)]->Value());
        });
        // ＯＫ keeps the odd value, and the drill keeps scheme 3's table colours: Form2 0x0080FFFF,
        // Command1 0x00F299B1, Label2(0) 0x00FFFF80.
        QCOMPARE(settings().colourScheme, scheme);
        QCOMPARE(form2().BackColor(), 0x0080FFFFu);
        QCOMPARE(form2().Command1->BackColor(), 0x00F299B1u);
        QCOMPARE(form2().Label2[0]->BackColor(), 0x00FFFF80u);
    }

    void fontsAndColoursReachTheDrillWhenTheSettingsClose()
    {
        Sandbox box;
        openDrill(box);
        inSettings([](tq::Form3& f) {
            // The first colour label and size 16 land on the question field Label1; after Option3,
            // the next label and size 9 land on all three answers, as the checks below show.
            click(f.Label6[5]);
            f.Combo2->setListIndex(f.Combo2->findText(QStringLiteral("16")));
            click(f.Option3);
            click(f.Label6[2]);
            f.Combo2->setListIndex(f.Combo2->findText(QStringLiteral("9")));
        });
        QCOMPARE(form2().Label1->ForeColor(), 0x00800080u);
        QCOMPARE(form2().Label1->FontSize(), 16.0);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(form2().Label2[i]->ForeColor(), 0x00008000u);
            QCOMPARE(form2().Label2[i]->FontSize(), 9.0);
        }
        // Closing the settings screen leaves the drill open and does not set leavingScreen.
        QVERIFY(form2().isVisible());
        QVERIFY(!form2().leavingScreen);
    }

    // While the lesson-end text is shown the question field keeps its highlight and the
    // new scheme waits for the next question.
    void theLessonEndHighlightSurvivesARelayout()
    {
        Sandbox box;
        openDrill(box);
        inSettings([](tq::Form3& f) { click(f.Option1[9]); }); // five questions a lesson
        // Right answers are given until the question field shows the lesson-end highlight; the
        // limit of 20 keeps a drill that never gets there from looping forever.
        for (int i = 0; i < 20 && form2().Label1->BackColor() != kHighlight; ++i)
            answerRight();
        QCOMPARE(form2().Label1->BackColor(), kHighlight);
        QVERIFY(form2().Command4->Visible());

        // During the lesson end the new scheme waits: the form still shows 0x00FFFF80, scheme 0's
        // Form2 value in the table, and scheme 5's 0x00C0C0C0 arrives only after Command4,
        // together with the question field's 0x00FFFFFF.
        chooseScheme(5);
        QCOMPARE(form2().Label1->BackColor(), kHighlight);
        QCOMPARE(form2().BackColor(), 0x00FFFF80u);

        form2().Command4->press();
        settle();
        QCOMPARE(form2().Label1->BackColor(), 0x00FFFFFFu);
        QCOMPARE(form2().BackColor(), 0x00C0C0C0u);
    }

    // ＯＫ after picking another grade file closes the drill screen, which stores the
    // first user's progress, and the data selection screen greets the other user.
    void anotherGradeFileFromTheDrillScreen()
    {
        Sandbox box;
        openDrill(box);
        answerRight();
        // An untouched record is three '0' per question, so the comparison proves the one right
        // answer changed it.
        const QString progress = currentDrill().record();
        QVERIFY(progress != QString(3 * currentDrill().questionCount(), u'0'));

        inSettings([](tq::Form3& f) {
            for (int i = 0; i < f.Combo1->ListCount(); ++i)
                if (f.Combo1->List(i) == kHanako)
                    f.Combo1->setListIndex(i);
        });

        QVERIFY(!form2().isLoaded());
        QVERIFY(form1().isVisible());
        QVERIFY(!box.ended());
        QCOMPARE(settings().gradeFilePath, box.path(kHanako));
        QVERIFY2(form1().Label1->Caption().startsWith(QStringLiteral("はなこさん、")),
                 qPrintable(form1().Label1->Caption()));

        // In たろう's file, the third line is the "[data file name]" key and the fourth starts with
        // the record captured above, so the progress was stored before the switch.
        const QStringList taro = platform::decodeCp932(box.read(kTaro)).split(QStringLiteral("\r\n"));
        QVERIFY(taro.size() >= 4);
        QCOMPARE(taro[2], QStringLiteral("[%1]").arg(kData));
        QVERIFY2(taro[3].startsWith(progress), qPrintable(taro[3]));
        const QString hanako = platform::decodeCp932(box.read(kHanako));
        // はなこ has not drilled this data, so her file holds no key for it.
        QVERIFY(!hanako.contains(kData));
        QVERIFY(platform::decodeCp932(box.read(tq::kSettingsFileName)).contains(QStringLiteral("s203=") + kData));
    }

    // Not a check: pictures of the settings screen and of the drill screen in every
    // scheme, written when TQ_SCREENSHOT_DIR names a folder.
    void screenshots()
    {
        // Without the variable the test is skipped, so ordinary runs write no pictures.
        const QString dir = qEnvironmentVariable("TQ_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("TQ_SCREENSHOT_DIR is not set");
        Sandbox box;
        openDrill(box);
        inSettings([dir](tq::Form3& f) {
            click(f.Option1[11]);
            QVERIFY(f.window()->grab().save(dir + QStringLiteral("/form3.png")));
        });
        for (int n = 0; n < 9; ++n) {
            chooseScheme(n);
            QVERIFY(form2().window()->grab().save(dir + QStringLiteral("/form2-scheme%1.png").arg(n)));
        }
    }
};

QTEST_MAIN(TestSettingsDrill)
#include "tst_settingsdrill.moc"
