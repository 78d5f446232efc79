/*
 * Tests the settings screen: what it shows when it opens, which settings and drill fields it
 * changes on its own, and what each control changes. Every test starts from resetForms() and its
 * own Sandbox. Helpers write grade files with a Shift-JIS header and put the settings and the
 * drill's lesson into a known state before the screen is shown. Later tests check that OK applies
 * or refuses an edited grade file name, that the input method's Return closes nothing, and that
 * the close box, when the screen is opened from the data selection screen, hands the chosen grade
 * file over just as OK does.
 */
#include "core/drillsession.h"
#include "core/settings.h"
#include "screens/drill/form2.h"
#include "screens/forms.h"
#include "screens/settings/form3.h"
#include "screens/startup/form1.h"
#include "support/sandbox.h"
#include "support/ui.h"
#include <QDir>
#include <QtTest>

using namespace tqtest;
using tq::currentDrill;
using tq::form1;
using tq::form2;
using tq::form3;
using tq::settings;

namespace {

// The user's name is the part before the first dot, for example "たろう" here.
const QString kTaro = QStringLiteral("たろう.obe");
const QString kHanako = QStringLiteral("はなこ.obe");

// Writes the two-line header in the sjis encoding with CRLF line ends. When the name has no dot,
// indexOf gives -1 and left(-1) keeps the whole name.
void writeGradeFile(const Sandbox& box, const QString& fileName)
{
    const QString user = fileName.left(fileName.indexOf(u'.'));
    box.write(fileName,
              sjis(QStringLiteral("[%1のＴＱおぼえ道場の成績]\r\n[これは【ＴＱおぼえ道場】の成績ファイルです。]\r\n")
                       .arg(user)));
}

// Linear search that returns the first entry equal to text, or -1 when there is none.
int comboEntry(const vb::ComboBox* combo, const QString& text)
{
    for (int i = 0; i < combo->ListCount(); ++i)
        if (combo->List(i) == text)
            return i;
    return -1;
}

// Settings a user would have after some use; the screen shows and keeps them.
void typicalSettings()
{
    // Option1 indices, as the rows below show: [3] is colour scheme 3, low indices pick the scheme
    // of the same number, [11] is 10 per lesson, [13] is 20, [15] is 30 and [16] is no limit
    // (stored as 77). Label6[n] is swatch n, so the two colours below put the marker on Label6[1]
    // for the question and on Label6[4] for the answer.
    auto& s = settings();
    s.soundOn = true;
    s.questionsPerLesson = 20;
    s.colourScheme = 3;
    s.questionFontSize = 14;
    s.answerFontSize = 20;
    s.questionFontColour = 0x00FF0000; // swatch 1
    s.answerFontColour = 0x00000080; // swatch 4
    // Question 7 is the current one; only mode 1 moves it back to 1 when the screen opens.
    currentDrill().setPosition(7);
}

// The drill's lesson as far as it went: `asked` questions answered rightly.
void lessonAsked(int asked)
{
    // Starts a lesson and counts asked questions into it, so lessonAsked() then reports asked.
    currentDrill().startLesson();
    for (int i = 0; i < asked; ++i)
        currentDrill().countAsked();
}

// Files only, sorted by name, so that comparing before with after reveals any file created,
// removed or renamed.
QStringList folderEntries(const Sandbox& box) { return QDir(box.folder()).entryList(QDir::Files, QDir::Name); }

} // namespace

class TestForm3 : public QObject {
    Q_OBJECT
private slots:
    void init() { resetForms(); }

    void loadShowsTheSettingsAndChangesOnlyTheNotedFields_data()
    {
        // expectedListIndex equals the mode for the modes in the list and is -1 for 7, which lies
        // outside it.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("resume");
        QTest::addColumn<bool>("requestedBefore");
        QTest::addColumn<int>("expectedListIndex");
        QTest::addColumn<int>("expectedCurrentQuestion");
        QTest::addColumn<bool>("expectedRequested");

        QTest::newRow("mode 0 keeps the question") << 0 << false << false << 0 << 7 << false;
        QTest::newRow("mode 1 starts from the first question") << 1 << false << false << 1 << 1 << false;
        QTest::newRow("mode 4 keeps the question") << 4 << false << false << 4 << 7 << false;
        // Turning resume on sets form2's request; turning it off leaves whatever request was
        // already there.
        QTest::newRow("resume on is requested") << 2 << true << false << 2 << 7 << true;
        QTest::newRow("resume off leaves the request") << 2 << false << true << 2 << 7 << true;
        QTest::newRow("mode outside the list selects nothing") << 7 << false << false << -1 << 7 << false;
    }
    void loadShowsTheSettingsAndChangesOnlyTheNotedFields()
    {
        QFETCH(int, mode);
        QFETCH(bool, resume);
        QFETCH(bool, requestedBefore);
        QFETCH(int, expectedListIndex);
        QFETCH(int, expectedCurrentQuestion);
        QFETCH(bool, expectedRequested);
        Sandbox box;
        typicalSettings();
        settings().questionMode = mode;
        settings().resumeAtStartup = resume;
        form2().resumeRequested = requestedBefore;
        // 4 asked against 20 per lesson is under the cap, so the count stays 4.
        lessonAsked(4);
        settings().windowLeft = 1500;
        settings().windowTop = 900;

        auto& f = form3();
        f.show();

        QCOMPARE(f.Caption(), QStringLiteral("設定画面"));
        QCOMPARE(f.Left(), 1500.0);
        QCOMPARE(f.Top(), 900.0);
        // The question font is the first target; clicking Option3 switches to the answer font
        // (target 3).
        QCOMPARE(f.fontTarget, 2);
        QVERIFY(f.Option2->Value());
        QCOMPARE(f.Check1->Value(), 1);
        QCOMPARE(f.Check2->Value(), resume ? 1 : 0);
        QCOMPARE(f.Combo3->ListIndex(), expectedListIndex);
        // Combo2 shows the chosen target's font size, 14 for the question.
        QCOMPARE(f.Combo2->Text(), QStringLiteral("14"));
        QVERIFY(f.Option1[13]->Value());
        QVERIFY(f.Option1[3]->Value());
        QCOMPARE(f.Shape2->Left(), f.Label6[1]->Left());

        // Apart from questionMode's effect on the position and resume's effect on the request,
        // opening the screen leaves every field typicalSettings set.
        QCOMPARE(settings().questionMode, mode);
        QCOMPARE(currentDrill().position(), expectedCurrentQuestion);
        QCOMPARE(settings().resumeAtStartup, resume);
        QCOMPARE(form2().resumeRequested, expectedRequested);
        QCOMPARE(settings().soundOn, true);
        QCOMPARE(settings().questionsPerLesson, 20);
        QCOMPARE(settings().colourScheme, 3);
        QCOMPARE(currentDrill().lessonAsked(), 4);
        QCOMPARE(settings().questionFontSize, 14);
        QCOMPARE(settings().answerFontSize, 20);
        QCOMPARE(settings().questionFontColour, 0x00FF0000);
        QCOMPARE(settings().answerFontColour, 0x00000080);
    }

    void gradeFileListAndName_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("expectedList");
        QTest::addColumn<QString>("expectedText");

        // data.tqd is not listed; the expected order puts たろう before はなこ, which is not the order
        // the files were written in.
        QTest::newRow("the current user among others") << QStringList{kHanako, kTaro, QStringLiteral("data.tqd")}
                                                       << kHanako << QStringList{kTaro, kHanako} << kHanako;
        // The current path names a file that does not exist, so the box is empty and shows no
        // text.
        QTest::newRow("no grade files, the current one gone") << QStringList{} << kTaro << QStringList{} << QString();
    }
    void gradeFileListAndName()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, current);
        QFETCH(QStringList, expectedList);
        QFETCH(QString, expectedText);
        Sandbox box;
        for (const QString& name : files)
            writeGradeFile(box, name);
        settings().gradeFilePath = box.path(current);

        auto& f = form3();
        f.show();

        QStringList list;
        for (int i = 0; i < f.Combo1->ListCount(); ++i)
            list << f.Combo1->List(i);
        QCOMPARE(list, expectedList);
        QCOMPARE(f.Combo1->Text(), expectedText);
        // Showing the screen alone does not count as a grade file choice.
        QCOMPARE(f.gradeFileChosen, 0);
    }

    void lessonCap_data()
    {
        QTest::addColumn<int>("perLesson");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("option");
        QTest::addColumn<int>("expectedPerLesson");
        QTest::addColumn<int>("expectedAsked");
        QTest::addColumn<int>("expectedScheme");

        // When a new limit is no more than the lesson's count, the count becomes the limit minus
        // one: 12 of 20 then 10 gives 9, and 10 of 20 then 10 also gives 9.
        QTest::newRow("12 of 20, then 10") << 20 << 12 << 11 << 10 << 9 << 0;
        QTest::newRow("10 of 20, then 10") << 20 << 10 << 11 << 10 << 9 << 0;
        // Raising the limit, or choosing no limit (77), leaves the count as it was; scheme 0 is
        // the value left in place.
        QTest::newRow("12 of 20, then 30") << 20 << 12 << 15 << 30 << 12 << 0;
        QTest::newRow("12 of 20, then no limit") << 20 << 12 << 16 << 77 << 12 << 0;
        // Choosing a colour scheme applies the same cap with the current limit: 12 asked against
        // 10 becomes 9, while 77 caps nothing, so 120 stays.
        QTest::newRow("a scheme caps with the current count") << 10 << 12 << 5 << 10 << 9 << 5;
        QTest::newRow("a scheme under no limit caps nothing") << 77 << 120 << 8 << 77 << 120 << 8;
    }
    void lessonCap()
    {
        QFETCH(int, perLesson);
        QFETCH(int, asked);
        QFETCH(int, option);
        QFETCH(int, expectedPerLesson);
        QFETCH(int, expectedAsked);
        QFETCH(int, expectedScheme);
        Sandbox box;
        settings().questionsPerLesson = perLesson;
        auto& f = form3();
        f.show();
        // The lesson's count as the drill left it (set after the load, whose own
        // selections also cap it).
        lessonAsked(asked);

        click(f.Option1[option]);

        QVERIFY(f.Option1[option]->Value());
        QCOMPARE(settings().questionsPerLesson, expectedPerLesson);
        QCOMPARE(currentDrill().lessonAsked(), expectedAsked);
        QCOMPARE(settings().colourScheme, expectedScheme);
    }

    void openingCapsALessonPastANewLimit()
    {
        Sandbox box;
        settings().questionsPerLesson = 5;
        lessonAsked(8);
        form3().show();
        // Opening applies the cap on its own: 8 asked against a limit of 5 becomes 4.
        QCOMPARE(currentDrill().lessonAsked(), 4);
    }

    void sizesAndSwatchesActOnTheChosenField()
    {
        Sandbox box;
        typicalSettings();
        auto& f = form3();
        f.show();
        // The target option is drawn black and the other grey.
        QCOMPARE(f.Option2->ForeColor(), 0x00000000u);
        QCOMPARE(f.Option3->ForeColor(), 0x00808080u);

        click(f.Option3);
        QCOMPARE(f.fontTarget, 3);
        QCOMPARE(f.Combo2->Text(), QStringLiteral("20"));
        QCOMPARE(f.Shape2->Left(), f.Label6[4]->Left());
        QCOMPARE(f.Option2->ForeColor(), 0x00808080u);
        QCOMPARE(f.Option3->ForeColor(), 0x00000000u);

        // Swatch 5 and size 26 both go to the answer font; the question's fields keep their
        // values.
        click(f.Label6[5]);
        f.Combo2->setListIndex(f.Combo2->findText(QStringLiteral("26")));
        QCOMPARE(settings().answerFontColour, 0x00800080);
        QCOMPARE(settings().answerFontSize, 26);
        QCOMPARE(settings().questionFontColour, 0x00FF0000);
        QCOMPARE(settings().questionFontSize, 14);
        QCOMPARE(f.Shape2->Left(), f.Label6[5]->Left());
        QCOMPARE(f.Shape2->Top(), f.Label6[5]->Top());

        // Going back to the question shows its size again and moves the marker to its swatch; the
        // first size entry is 8.
        click(f.Option2);
        QCOMPARE(f.Combo2->Text(), QStringLiteral("14"));
        QCOMPARE(f.Shape2->Left(), f.Label6[1]->Left());
        click(f.Label6[6]);
        f.Combo2->setListIndex(0);
        QCOMPARE(settings().questionFontColour, 0x00C00000);
        QCOMPARE(settings().questionFontSize, 8);
        QCOMPARE(settings().answerFontColour, 0x00800080);
        QCOMPARE(settings().answerFontSize, 26);

        // Typing a size is not a choice.
        f.Combo2->setTextValue(QStringLiteral("33"));
        // The size stays at the last chosen value, 8.
        QCOMPARE(settings().questionFontSize, 8);
    }

    void aColourOutsideThePaletteLeavesTheMarker()
    {
        Sandbox box;
        typicalSettings();
        settings().answerFontColour = 0x00123456;
        auto& f = form3();
        f.show();
        click(f.Option3);
        // 0x00123456 matches no swatch, so the marker stays on the question's swatch 1 and the
        // colour is not changed.
        QCOMPARE(f.Shape2->Left(), f.Label6[1]->Left());
        QCOMPARE(settings().answerFontColour, 0x00123456);
    }

    void okWithoutAGradeFileChoiceOnlyCloses()
    {
        Sandbox box;
        typicalSettings();
        writeGradeFile(box, kTaro);
        writeGradeFile(box, kHanako);
        settings().gradeFilePath = box.path(kTaro);
        const QStringList before = folderEntries(box);
        auto& f = form3();
        f.show();
        // Sound was on, so this click turns it off; that change is kept after OK.
        click(f.Check1);
        settle();

        // With no grade file chosen, OK only closes: no file is made or renamed, form1 does not
        // open, and no message is shown.
        click(f.Command1);
        settle();

        QVERIFY(!f.isLoaded());
        QVERIFY(!form1().isLoaded());
        QCOMPARE(settings().soundOn, false);
        QCOMPARE(settings().gradeFilePath, box.path(kTaro));
        QCOMPARE(form1().pendingGradeFilePath, QString());
        QCOMPARE(folderEntries(box), before);
        QVERIFY(box.shown.isEmpty());
        QVERIFY(!box.ended());
    }

    void anEditedGradeFileNameIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        // A path into another folder, a name starting with a dot and a name containing a line
        // feed.
        QTest::newRow("other folder") << QStringLiteral("..\\じろう.obe");
        QTest::newRow("hidden") << QStringLiteral(".x.obe");
        QTest::newRow("line feed") << QStringLiteral("はな\nこ.obe");
    }

    void anEditedGradeFileNameIsRefused()
    {
        QFETCH(QString, name);
        Sandbox box;
        writeGradeFile(box, kTaro);
        writeGradeFile(box, kHanako);
        // The hidden file exists, so it is not merely a missing file that gets ".x.obe" refused.
        writeGradeFile(box, QStringLiteral(".x.obe"));
        settings().gradeFilePath = box.path(kTaro);
        auto& f = form3();
        f.show();
        // A real choice is made first and then the text is edited, so it is the edited text that
        // OK receives.
        f.Combo1->setListIndex(comboEntry(f.Combo1, kHanako));
        f.Combo1->setTextValue(name);

        click(f.Command1);
        settle();

        // Exactly one message, and it names the refused text; the screen still closes and the
        // current grade file stays たろう.
        QCOMPARE(box.shown.size(), 1);
        QVERIFY(box.shown[0].text.contains(name));
        QVERIFY(!f.isLoaded());
        QVERIFY(!form1().isLoaded());
        QCOMPARE(form1().pendingGradeFilePath, QString());
        QCOMPARE(settings().gradeFilePath, box.path(kTaro));
    }

    // The Return that confirms a conversion belongs to the input method: it closes nothing.
    void inputMethodTypesIntoTheGradeFileName()
    {
        Sandbox box;
        writeGradeFile(box, kTaro);
        settings().gradeFilePath = box.path(kTaro);
        auto& f = form3();
        f.show();
        settle();
        // Types the reading はなこ and commits it as 花子.
        typeWithInputMethod(f.Combo1->lineEdit(), QStringLiteral("はなこ"), QStringLiteral("花子"));
        settle();
        // Only the committed text at the end is checked.
        QVERIFY(f.Combo1->Text().endsWith(QStringLiteral("花子")));
        // The screen is still open and no message was shown, so the commit's Return did not act as
        // OK.
        QVERIFY(f.isVisible());
        QVERIFY(box.shown.isEmpty());
        QCOMPARE(settings().gradeFilePath, box.path(kTaro));
    }

    // From the data selection screen: every showing of the settings screen starts
    // afresh, so its close box hands the choice over each time.
    void closeBoxAfterAGradeFileChoiceActsAsOkEveryTime()
    {
        Sandbox box;
        writeGradeFile(box, kTaro);
        writeGradeFile(box, kHanako);
        form1().show();
        settle();
        // Showing the data selection screen with both files present leaves たろう as the current
        // grade file.
        QCOMPARE(settings().gradeFilePath, box.path(kTaro));

        // The choices alternate, so each round is a real change and the last one repeats an
        // earlier choice.
        for (const QString& next : {kHanako, kTaro, kHanako}) {
            // Queued with later so that it runs while the settings screen opened by the press is
            // showing.
            later([&] {
                auto& f = form3();
                QVERIFY(f.isVisible());
                f.Combo1->setListIndex(comboEntry(f.Combo1, next));
                f.close();
            });
            form1().Command3->press();
            settle();

            QVERIFY(!form3().isLoaded());
            QVERIFY(form1().isVisible());
            // The close box applied the choice as OK does: the path changed, nothing is left
            // pending, and the greeting starts with the new user's name.
            QCOMPARE(settings().gradeFilePath, box.path(next));
            QCOMPARE(form1().pendingGradeFilePath, QString());
            const QString user = next.left(next.indexOf(u'.'));
            QVERIFY2(form1().Label1->Caption().startsWith(user + QStringLiteral("さん、")),
                     qPrintable(form1().Label1->Caption()));
        }
        QVERIFY(!box.ended());
        QVERIFY(box.shown.isEmpty());
    }
};

QTEST_MAIN(TestForm3)
#include "tst_form3.moc"
