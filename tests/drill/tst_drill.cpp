/*
 * Drives the drill screen offscreen as a learner would, each test in a fresh sandbox folder
 * holding a data file and a grade file written just before. The helpers copy what the selection
 * screen does: paths and layout settings go into the shared settings, the shared session prepares
 * the data file, and only then is the screen shown and the event queue settled, after which the
 * record holds the grade file's progress. Assertions read the screen's controls, the session's
 * record and counters, the message boxes the sandbox captured, and the bytes left in the grade and
 * settings files.
 */
#include "core/datafile.h"
#include "core/drillsession.h"
#include "core/settings.h"
#include "platform/program.h"
#include "platform/textfile.h"
#include "screens/drill/form2.h"
#include "screens/forms.h"
#include "screens/report/form5.h"
#include "screens/settings/colourschemes.h"
#include "screens/startup/form1.h"
#include "tests/support/fixtures.h"
#include "tests/support/noaudio.h"
#include "tests/support/sandbox.h"
#include "tests/support/ui.h"
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QtTest>

using tqtest::crlf;
using tqtest::numberedQuestions;
using tqtest::sjis;

// The drill screen, driven offscreen as a user drives it, in a fresh program folder.
class TestDrill : public QObject {
    Q_OBJECT

private slots:
    void init();
    void answering_data();
    void answering();
    void lessonEnd_data();
    void lessonEnd();
    void allAchieved_data();
    void allAchieved();
    void allAchievedAfterLessonEnd();
    void selection_data();
    void selection();
    void candidatesInTheirRows();
    void loadRepair_data();
    void loadRepair();
    void soundThatCannotOpenStopsTheEvaluation_data();
    void soundThatCannotOpenStopsTheEvaluation();
    void noSoundDeviceStillCountsAnswers();
    void keysOnlyWhileCandidatesEnabled();
    void saving_data();
    void saving();
    void failedSaveKeepsAnswers_data();
    void failedSaveKeepsAnswers();
    void refusedAtLoad_data();
    void refusedAtLoad();
    void dataFileLostWhileDrilling();
    void layoutFigures_data();
    void layoutFigures();
    void pictures_data();
    void pictures();
    void stretchedPictureFollowsWindowHeight();
    void pointerHighlights_data();
    void pointerHighlights();
    void colourSchemeTable();
};

namespace {

const QString kData = QStringLiteral("テスト.tqd");
const QString kGrade = QStringLiteral("たろう.obe");
// Lines in these captions are split by \n\r, in that order; the tests compare the screen's caption
// with them exactly.
const QString kLessonEnd = QStringLiteral("お疲れ様でした。\n\r続ける場合は[続行]ボタンを\n\r押してください。");
const QString kAllAchieved
    = QStringLiteral("おめでとうございます\n\rすべての問題を達成しました。\n\r別の問題に挑戦してみましょう。");

// Short names for the process-wide settings, session and drill screen; every test shares these
// objects, and init only resets the forms.
tq::Settings& settings() { return tq::settings(); }
tq::DrillSession& drill() { return tq::currentDrill(); }
tq::Form2& f() { return tq::form2(); }

// Writes the header line, the title line, the heights line and then one line per question; the
// default heights are 1116 for the question field and 372 for each answer row, as layoutFigures
// shows.
void writeData(const tqtest::Sandbox& box, const QStringList& records, const QString& heights = "[ 1116* 372] 0")
{
    box.write(kData,
              crlf(QStringList{"[これは【ＴＱおぼえ道場】のデータ―ファイルです。]", "[テスト]", heights} + records));
}

// A grade file with the data file's record, or only the two header lines.
void writeGrade(const tqtest::Sandbox& box, const QString& progress = {}, int position = 1)
{
    QStringList lines{"[たろうのＴＱおぼえ道場の成績]", "[これは【ＴＱおぼえ道場】の成績ファイルです。]"};
    if (!progress.isEmpty())
        lines << u'[' + kData + u']' << progress + QStringLiteral("* %1").arg(position);
    box.write(kGrade, crlf(lines));
}

// What the selection screen sets and prepares before it shows the drill.
void prepareAsSelectionDoes(const tqtest::Sandbox& box)
{
    settings().dataFilePath = box.path(kData);
    settings().gradeFilePath = box.path(kGrade);
    // Prepare is given only the data file; on a problem this helper returns with the problem's
    // text, the test is already failed, and the settings below stay unset.
    const tq::Problem p = drill().prepare(box.path(kData));
    QVERIFY2(p.ok(), qPrintable(p.text()));
    // Ten questions a lesson, 11-point fonts, a width of 4536 and no sound are the baseline every
    // test starts from; tests change them after this call.
    settings().questionsPerLesson = 10;
    settings().questionFontSize = 11;
    settings().answerFontSize = 11;
    settings().windowWidth = 4536;
    settings().soundOn = false;
}

void startDrill(const tqtest::Sandbox& box)
{
    prepareAsSelectionDoes(box);
    // Showing loads the screen; settle lets queued events run so the first question is up before
    // the test looks.
    f().show();
    tqtest::settle();
}

int row(bool right)
{
    // Only rows 0 to 2 hold candidates, Label2[3] being the progress caption. Returns the first
    // row whose caption is the right answer (or, for a wrong one, is not), or -1 when none fits.
    for (int i = 0; i < 3; ++i)
        if ((f().Label2[i]->Caption() == drill().rightAnswer()) == right)
            return i;
    return -1;
}

void answer(bool right)
{
    // A failing check returns from this helper only; the test is already marked failed when the
    // caller goes on.
    const int i = row(right);
    QVERIFY(i >= 0);
    tqtest::click(f().Label2[i]);
}

// Each question has three characters in the record, question q at offset 3q−3: question 5 is
// characters 12 to 14.
QString tripleOf(int q) { return drill().record().mid(3 * q - 3, 3); }

void moveOver(QWidget* w)
{
    // Sent straight to the widget with no button held, at (3, 3) in its own coordinates, so the
    // screen's mouse-move handling runs before this returns.
    QMouseEvent e(QEvent::MouseMove, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// With TQ_DRILL_SHOTS set to a folder, the screen's states are saved there for a look.
void saveShot(const QString& name)
{
    // Empty unless set, so ordinary runs save nothing.
    const QString folder = qEnvironmentVariable("TQ_DRILL_SHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        f().window()->grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

void writePicture(const tqtest::Sandbox& box, const QString& name, int widthPx, int heightPx)
{
    // Pictures live in the tqpic subfolder; a solid BMP of the given pixel size is all the layout
    // needs to measure.
    QDir(box.folder()).mkpath("tqpic");
    QImage img(widthPx, heightPx, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QVERIFY(img.save(box.path("tqpic/" + name), "BMP"));
}

} // namespace

void TestDrill::init() { tqtest::resetForms(); }

// What the screen does with an answer; what the answer does to the record is the progress rules' business.
void TestDrill::answering_data()
{
    QTest::addColumn<QList<bool>>("answers"); // each after the retry of a wrong one
    QTest::addColumn<QString>("after"); // question 1's triple
    QTest::newRow("right") << QList<bool>{true} << "100";
    QTest::newRow("wrong") << QList<bool>{false} << "001";
    // A right answer on the retry leaves the triple the wrong one made.
    QTest::newRow("right after a wrong one") << QList<bool>{false, true} << "001";
    // A second wrong answer counts again: 001 becomes 002.
    QTest::newRow("wrong after a wrong one") << QList<bool>{false, false} << "002";
}

void TestDrill::answering()
{
    QFETCH(QList<bool>, answers);
    QFETCH(QString, after);

    tqtest::Sandbox box;
    writeData(box, numberedQuestions(5));
    writeGrade(box);
    startDrill(box);
    QCOMPARE(drill().position(), 1);
    QVERIFY(!drill().retrying());

    for (const bool right : answers) {
        // The retry button appears only after a wrong answer, so the first pass skips this.
        if (f().Command6->Visible()) {
            // The retry presents the same question again, and it still counts as a retry.
            f().Command6->press();
            QVERIFY(!f().Command6->Visible());
            QCOMPARE(drill().position(), 1);
            QVERIFY(f().Label2[0]->isEnabled());
            QCOMPARE(f().Label1->Caption(), QStringLiteral("問1"));
            QVERIFY(drill().retrying());
        }
        if (QTest::currentDataTag() == QLatin1String("wrong"))
            saveShot("asking");
        answer(right);
        if (QTest::currentDataTag() == QLatin1String("wrong"))
            saveShot("wrong");

        // A wrong answer keeps the question and sets retrying; a right one moves to question 2 and
        // clears it.
        QCOMPARE(drill().retrying(), !right);
        QCOMPARE(drill().position(), right ? 2 : 1);
        QCOMPARE(f().Command6->Visible(), !right);
        // The report follows every answer that does not end a lesson.
        QCOMPARE(drill().reportRecord(), drill().record());
        if (right) {
            QCOMPARE(f().Label1->Caption(), QStringLiteral("問2"));
            QVERIFY(f().Label2[0]->isEnabled() && f().Label3[2]->isEnabled());
        } else {
            // The feedback names question 1's right answer, 答1, and every candidate stays disabled
            // until the retry.
            QCOMPARE(f().Label1->Caption(), QStringLiteral("× 答え＝答1\n\rもう一度しましょう！"));
            QCOMPARE(f().Label1->ForeColor(), 0x008000FFu);
            QVERIFY(!f().Label2[0]->isEnabled() && !f().Label3[2]->isEnabled());
        }
    }
    QCOMPARE(tripleOf(1), after);
}

void TestDrill::lessonEnd_data()
{
    QTest::addColumn<int>("perLesson");
    // 77 is more than the twelve questions this test answers, so the lesson never ends.
    QTest::newRow("5 a lesson") << 5;
    QTest::newRow("no limit") << 77;
}

void TestDrill::lessonEnd()
{
    QFETCH(int, perLesson);
    tqtest::Sandbox box;
    writeData(box, numberedQuestions(30));
    writeGrade(box);
    startDrill(box);
    // Set after the screen is shown; the lesson end below still follows the new value.
    settings().questionsPerLesson = perLesson;

    // Even steps answer wrong, retry and then answer right, so each step completes exactly one
    // question. With 5 a lesson, step 5 shows the continue button and the loop stops with question
    // 6 next.
    for (int i = 1; i <= 12; ++i) {
        if (i % 2 == 0) { // wrong answers do not count towards the lesson
            answer(false);
            f().Command6->press();
        }
        answer(true);
        if (f().Command4->Visible())
            break;
    }
    if (perLesson == 77) {
        QVERIFY(!f().Command4->Visible());
        // Retried questions count once, so twelve steps make twelve.
        QCOMPARE(drill().lessonAsked(), 12);
        return;
    }
    QVERIFY(f().Command4->Visible());
    saveShot("lesson-end");
    // The lesson counter starts again from 0 at the lesson end, while the position has moved past
    // question 5 to 6.
    QCOMPARE(drill().lessonAsked(), 0);
    QCOMPARE(drill().position(), 6);
    QCOMPARE(f().Label1->Caption(), kLessonEnd);
    QCOMPARE(f().Label1->BackColor(), 0x0088FF00u);
    QCOMPARE(f().Label1->ForeColor(), 0x008000FFu);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(f().Label2[i]->Caption().isEmpty());
        QVERIFY(!f().Label2[i]->isEnabled());
    }
    // The report still sees the lesson's last answer as not given, until the next answer.
    QCOMPARE(tripleOf(5), QStringLiteral("100"));
    // Offset 12 is question 5's triple, 3×5−3; every other triple already matches the record.
    QCOMPARE(drill().reportRecord(), QString(drill().record()).replace(12, 3, QStringLiteral("000")));
    // A click on the background goes on, and the next lesson starts with the next question.
    tqtest::clickAt(f().window(), QPoint(2, 2));
    QVERIFY(!f().Command4->Visible());
    QCOMPARE(f().Label1->Caption(), QStringLiteral("問6"));
    QCOMPARE(f().Label1->BackColor(), 0x00FFFFFFu);
    QVERIFY(f().Label2[1]->isEnabled());
    answer(true);
    QCOMPARE(tripleOf(6), QStringLiteral("100"));
    QCOMPARE(drill().reportRecord(), drill().record());
}

void TestDrill::allAchieved_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("shown");
    // Modes 0 and 1 congratulate; modes 2 to 4 go on to another question.
    for (int mode = 0; mode <= 4; ++mode)
        QTest::addRow("mode %d", mode) << mode << (mode <= 1);
}

void TestDrill::allAchieved()
{
    QFETCH(int, mode);
    QFETCH(bool, shown);
    tqtest::Sandbox box;
    writeData(box, numberedQuestions(4));
    // Questions 1, 3 and 4 are achieved; question 2, where the drill starts, is the only one left,
    // so one right answer makes four.
    writeGrade(box, "300203300300", 2);
    settings().questionMode = mode;
    startDrill(box);
    QCOMPARE(drill().position(), 2); // mode 1 starts at 1 and walks past the achieved one
    answer(true);
    QCOMPARE(drill().achievedCount(), 4);
    QCOMPARE(f().Command7->Visible(), shown);
    if (!shown) {
        QVERIFY(f().Label2[0]->isEnabled());
        return;
    }
    // Nothing of a next question replaces the congratulation.
    saveShot("all-achieved");
    QCOMPARE(f().Label1->Caption(), kAllAchieved);
    QCOMPARE(f().Label1->BackColor(), 0x0088FF00u);
    for (int i = 0; i < 3; ++i)
        QVERIFY(f().Label2[i]->Caption().isEmpty() && !f().Label2[i]->isEnabled());
    // Queued events run once more, and still no question replaces the congratulation.
    tqtest::settle();
    QCOMPARE(f().Label1->Caption(), kAllAchieved);

    f().Command7->press();
    tqtest::settle();
    // OK returns to the selection screen without ending the program.
    QVERIFY(!f().isLoaded());
    QVERIFY(tq::form1().isLoaded());
    QVERIFY(!box.ended());
}

void TestDrill::allAchievedAfterLessonEnd()
{
    tqtest::Sandbox box;
    writeData(box, numberedQuestions(5));
    writeGrade(box, "300300300300200", 5);
    startDrill(box);
    // Five a lesson, with four counted straight on the session, makes the next right answer both
    // the lesson's fifth and the last achievement.
    settings().questionsPerLesson = 5;
    for (int i = 0; i < 4; ++i) // four questions of the lesson answered
        drill().countAsked();
    answer(true); // ends the lesson and achieves the last question at once
    QVERIFY(f().Command4->Visible());
    QCOMPARE(f().Label1->Caption(), kLessonEnd);

    // Continue then shows the congratulation, with no question and every candidate empty and
    // disabled.
    f().Command4->press();
    QVERIFY(!f().Command4->Visible());
    QVERIFY(f().Command7->Visible());
    QCOMPARE(f().Label1->Caption(), kAllAchieved);
    QCOMPARE(f().Label1->BackColor(), 0x0088FF00u);
    for (int i = 0; i < 3; ++i)
        QVERIFY(f().Label2[i]->Caption().isEmpty() && !f().Label2[i]->isEnabled());
}

void TestDrill::selection_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("presented");
    QTest::addColumn<bool>("noMatch");

    // Which question each mode picks is tested without the screen (tst_drillsession); here what
    // the screen adds: the thorough mode's start, the question shown, the notice and the settings.
    QTest::newRow("0 skips achieved") << 0 << "300300300000000" << 2 << 4 << false;
    // Mode 1 ignores the stored position 4 and starts at question 1.
    QTest::newRow("1 starts at 1") << 1 << "000000000000000" << 4 << 1 << false;
    QTest::newRow("2 wrong once") << 2 << "000001000000000" << 1 << 2 << false;
    QTest::newRow("3 once is not enough") << 3 << "001000000000000" << 1 << 2 << true;
    // Mode 2 finds nothing to ask, falls back to mode 0 with one notice, and from position 5
    // reaches question 1 even though it is achieved.
    QTest::newRow("2 none, wraps to an achieved one") << 2 << "300000000000000" << 5 << 1 << true;
}

void TestDrill::selection()
{
    QFETCH(int, mode);
    QFETCH(QString, progress);
    QFETCH(int, start);
    QFETCH(int, presented);
    QFETCH(bool, noMatch);

    tqtest::Sandbox box;
    writeData(box, numberedQuestions(5));
    writeGrade(box, progress, start);
    settings().questionMode = mode;
    prepareAsSelectionDoes(box);
    // Set before showing, so a mode that changes it shows: mode 1 ends with 10, every other mode
    // keeps 77.
    settings().questionsPerLesson = 77;
    f().show();
    tqtest::settle();

    QCOMPARE(drill().position(), presented);
    QCOMPARE(f().Label1->Caption(), QStringLiteral("問%1").arg(presented));
    QCOMPARE(drill().rightAnswer(), QStringLiteral("答%1").arg(presented));
    QVERIFY(row(true) >= 0);
    // A mode with no match is replaced by mode 0 in the settings as well.
    QCOMPARE(settings().questionMode, noMatch ? 0 : mode);
    QCOMPARE(settings().questionsPerLesson, mode == 1 ? 10 : 77);
    QCOMPARE(box.shown.size(), noMatch ? 1 : 0);
    if (noMatch) {
        QCOMPARE(box.shown[0].text, QStringLiteral("該当する問題がありませんので,「順番に出題」方式に切り替えます。"));
        QCOMPARE(box.shown[0].title, QStringLiteral("お知らせ！"));
        QCOMPARE(box.shown[0].style, int(platform::vbOKOnly));
    }
}

// Which row gets which answer is tested without the screen (tst_drillsession); the screen
// shows the dealt candidates in their rows.
void TestDrill::candidatesInTheirRows()
{
    tqtest::Sandbox box;
    writeData(box, numberedQuestions(5));
    writeGrade(box, "000000000000000", 3);
    // The right answer in row 2, question x's in row 1; x and y: 5 and 1.
    box.scriptRandom({0.5, 0.0, 0.9, 0.1});
    startDrill(box);
    QCOMPARE(f().Label1->Caption(), QStringLiteral("問3"));
    QCOMPARE(f().Label2[0]->Caption(), QStringLiteral("答5"));
    QCOMPARE(f().Label2[1]->Caption(), QStringLiteral("答3"));
    QCOMPARE(f().Label2[2]->Caption(), QStringLiteral("答1"));
    QCOMPARE(drill().position(), 3);
    QCOMPARE(drill().rightAnswer(), QStringLiteral("答3"));
}

void TestDrill::loadRepair_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<int>("reply"); // answer to the clear-or-switch question; 0 = no question
    QTest::addColumn<QString>("progressAfter");
    QTest::addColumn<int>("modeAfter");
    QTest::addColumn<int>("achievedAfter");
    QTest::addColumn<bool>("toldAfresh"); // the notice that the progress starts afresh

    // Which records fit, grow or start afresh is tested without the screen (tst_progress); here
    // what the screen tells about each.
    QTest::newRow("too short") << 0 << "30030030" << 0 << "000000000000" << 0 << 0 << true;
    // Five triples for a four-question file are not cut down: the record starts afresh and the
    // learner is told.
    QTest::newRow("record of an older file") << 0 << "300300300300300" << 0 << "000000000000" << 0 << 0 << true;
    QTest::newRow("questions added") << 0 << "301102" << 0 << "301102000000" << 0 << 1 << false;
    // The third triple, 309, counts as achieved, so three of four are achieved and nothing is
    // asked, question 4 being new.
    QTest::newRow("questions added, all achieved before") << 0 << "300300309" << 0 << "300300309000" << 0 << 3 << false;
    // Every question achieved: yes to the question clears the record.
    QTest::newRow("all achieved, clear") << 0 << "300300300300" << int(platform::vbYes) << "000000000000" << 0 << 0
                                         << false;
    // No keeps the record, 301 counting as achieved, and turns mode 1 into mode 2 with a second
    // box.
    QTest::newRow("all achieved, switch")
        << 1 << "301300300300" << int(platform::vbNo) << "301300300300" << 2 << 4 << false;
    // Mode 3 asks nothing even with every question achieved.
    QTest::newRow("all achieved in mode 3") << 3 << "300300302300" << 0 << "300300302300" << 3 << 4 << false;
    // An unknown mode becomes mode 0 without a word.
    QTest::newRow("mode out of range") << 9 << "000000000000" << 0 << "000000000000" << 0 << 0 << false;
}

void TestDrill::loadRepair()
{
    QFETCH(int, mode);
    QFETCH(QString, progress);
    QFETCH(int, reply);
    QFETCH(QString, progressAfter);
    QFETCH(int, modeAfter);
    QFETCH(int, achievedAfter);
    QFETCH(bool, toldAfresh);

    tqtest::Sandbox box;
    writeData(box, numberedQuestions(4));
    writeGrade(box, progress, 1);
    const QByteArray gradeBefore = box.read(kGrade);
    settings().questionMode = mode;
    // The scripted reply answers the yes/no box the screen raises while loading.
    if (reply)
        box.answer(reply);
    startDrill(box);

    QCOMPARE(drill().record(), progressAfter);
    QCOMPARE(settings().questionMode, modeAfter);
    QCOMPARE(drill().achievedCount(), achievedAfter);
    QCOMPARE(drill().reportRecord(), progressAfter);
    QCOMPARE(box.read(kGrade), gradeBefore); // nothing is written at load
    if (toldAfresh) {
        QCOMPARE(box.shown.size(), 1);
        QCOMPARE(box.shown[0].title, QStringLiteral("お知らせ"));
        QVERIFY2(box.shown[0].text.contains(QStringLiteral("「%1」").arg(kData)), qPrintable(box.shown[0].text));
        QVERIFY(box.shown[0].text.contains(QStringLiteral("最初から")));
        return;
    }
    if (!reply) {
        QCOMPARE(box.shown.size(), 0);
        return;
    }
    QVERIFY(box.shown.size() >= 1);
    QCOMPARE(box.shown[0].text,
             QStringLiteral("これはすべてを達成したデータ―です。\n\r成績ファイルをクリアしてもう一度挑戦しますか？"));
    QCOMPARE(box.shown[0].title, QStringLiteral("どうしますか？"));
    QCOMPARE(box.shown[0].style, int(platform::vbYesNo));
    // No brings a second box naming the switch to mode 2.
    if (reply == platform::vbNo) {
        QCOMPARE(box.shown[1].text, QStringLiteral("「誤解答問題のみ」方式に切り替えます。"));
        QCOMPARE(box.shown[1].title, QStringLiteral("お知らせ"));
    }
}

void TestDrill::soundThatCannotOpenStopsTheEvaluation_data()
{
    QTest::addColumn<bool>("right");
    QTest::newRow("right") << true;
    QTest::newRow("wrong") << false;
}

void TestDrill::soundThatCannotOpenStopsTheEvaluation()
{
    QFETCH(bool, right);
    tqtest::Sandbox box;
    writeData(box, numberedQuestions(5));
    writeGrade(box);
    // Both answer sounds exist but hold text, so opening either fails.
    QDir(box.folder()).mkpath("サウンド");
    box.write("サウンド/PINPON.WAV", "not a sound at all");
    box.write("サウンド/PASS.WAV", "not a sound at all");
    startDrill(box);
    // Sound goes on only once the screen is up, so only the answer tries to play.
    settings().soundOn = true;
    const QString progress = drill().record();
    const QString question = f().Label1->Caption();

    answer(right);

    // One critical box, and the answer leaves the record, position and question as they were; only
    // the lesson counter (for a right answer) and the retry flag (for a wrong one) have moved, and
    // no retry button shows.
    QCOMPARE(box.shown.size(), 1);
    QCOMPARE(box.shown[0].style & platform::vbCritical, int(platform::vbCritical));
    QCOMPARE(drill().record(), progress);
    QCOMPARE(drill().position(), 1);
    QCOMPARE(drill().lessonAsked(), right ? 1 : 0);
    QCOMPARE(drill().retrying(), !right);
    QCOMPARE(f().Label1->Caption(), question);
    QVERIFY(f().Label2[0]->isEnabled());
    QVERIFY(!f().Command6->Visible());
}

// Sound on, but no audio device: one notice, then the drill goes on in silence.
void TestDrill::noSoundDeviceStillCountsAnswers()
{
    tqtest::Sandbox box;
    box.copyAsset("サウンド");
    writeData(box, numberedQuestions(5));
    writeGrade(box);
    // Lives to the end of the test, so every sound in it finds no device.
    tqtest::NoAudioDevice none;
    startDrill(box);
    settings().soundOn = true;

    answer(true);
    // The notice is information, not critical, and the answer still counts in the record.
    QCOMPARE(box.shown.size(), 1);
    QCOMPARE(box.shown[0].style & platform::vbCritical, 0);
    QCOMPARE(tripleOf(1), QStringLiteral("100"));
    QCOMPARE(drill().position(), 2);

    answer(false);
    QCOMPARE(tripleOf(2), QStringLiteral("001"));
    QVERIFY(f().Command6->Visible());
    f().Command6->press();
    answer(true);
    QCOMPARE(drill().position(), 3);
    // Two questions completed this lesson, the retried one counted once, and no second notice.
    QCOMPARE(drill().lessonAsked(), 2);
    QCOMPARE(box.shown.size(), 1);
}

void TestDrill::keysOnlyWhileCandidatesEnabled()
{
    tqtest::Sandbox box;
    writeData(box, numberedQuestions(5));
    writeGrade(box);
    // Question 1 dealt twice (first try and retry) as 答1, 答2, 答4: key 1 is right, key 2 wrong.
    box.scriptRandom({0.1, 0.5, 0.3, 0.7, 0.1, 0.5, 0.3, 0.7});
    startDrill(box);
    QCOMPARE(f().Label2[1]->Caption(), QStringLiteral("答2"));

    // Key 2 picks the second row, 答2, a wrong answer.
    tqtest::key(f(), Qt::Key_2, true);
    QVERIFY(f().Command6->Visible());
    QCOMPARE(tripleOf(1), QStringLiteral("001"));

    // While the wrong answer is shown, keys choose nothing.
    const QString progress = drill().record();
    const QString feedback = f().Label1->Caption();
    // Keys 2 and 3 while the feedback shows change neither record, position nor caption.
    tqtest::key(f(), Qt::Key_2, true);
    tqtest::key(f(), Qt::Key_3);
    QCOMPARE(drill().record(), progress);
    QCOMPARE(drill().position(), 1);
    QCOMPARE(f().Label1->Caption(), feedback);
    QVERIFY(f().Command6->Visible());

    f().Command6->press();
    QCOMPARE(f().Label2[0]->Caption(), QStringLiteral("答1"));
    tqtest::key(f(), Qt::Key_1);
    QCOMPARE(drill().position(), 2);
    // Right on the retry: the triple stays 001, so the record still equals the one taken after the
    // wrong answer.
    QCOMPARE(tripleOf(1), QStringLiteral("001"));
    // The progress caption is part of the array but never an answer.
    tqtest::click(f().Label2[3]);
    QCOMPARE(drill().position(), 2);
    QCOMPARE(drill().record(), progress);
    QVERIFY(!f().Command6->Visible());
    QVERIFY(box.shown.isEmpty());
}

void TestDrill::saving_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("fullPath"); // s203 holds the full path, else the bare name
    QTest::addColumn<bool>("ends");
    // Only 終了 stores the data file's full path; the other commands leave the bare name.
    QTest::newRow("終了") << "Command5" << true << true;
    QTest::newRow("選択") << "Command8" << false << false;
    QTest::newRow("ＯＫ") << "Command7" << false << false;
    QTest::newRow("成績") << "Command2" << false << false;
    QTest::newRow("close box") << "close" << false << true;
}

void TestDrill::saving()
{
    QFETCH(QString, command);
    QFETCH(bool, fullPath);
    QFETCH(bool, ends);

    tqtest::Sandbox box;
    writeData(box, numberedQuestions(5));
    writeGrade(box);
    settings().resumeAtStartup = true;
    startDrill(box);
    // Wrong, retry, right: question 1's triple is 001 and the position 2, which every command
    // below must store.
    answer(false);
    f().Command6->press();
    answer(true);
    QCOMPARE(drill().position(), 2);

    if (command == "close") {
        f().close();
    } else if (command == "Command2") {
        // Queued before the press, it unloads the report screen the press brings up, so the press
        // returns to the drill.
        tqtest::later([] { tq::form5().unload(); });
        f().Command2->press();
        QCOMPARE(settings().dataFilePath, box.path(kData)); // back to the full path after the report
        QVERIFY(f().isLoaded());
    } else {
        f().control<vb::CommandButton>(command)->press();
    }

    const QByteArray grade = box.read(kGrade);
    // The expected text is encoded with sjis before the byte compare, with CRLF as the files have
    // it.
    QVERIFY2(grade.contains(sjis(u'[' + kData + QStringLiteral("]\r\n001000000000000"))), grade.constData());
    if (command == "Command7" || command == "Command8") // the command and the closing both store it
        QVERIFY(grade.endsWith("001000000000000* 2\r\n"));
    const QByteArray ini = box.read(tq::kSettingsFileName);
    const QString expected = fullPath ? box.path(kData) : kData;
    QVERIFY2(ini.contains(sjis("s203=" + expected + "\r\n")), ini.constData());
    // Leaving for the selection screen writes b101=False; every other command keeps True.
    const bool leftForSelection = command == "Command7" || command == "Command8";
    QVERIFY(ini.contains(sjis(leftForSelection ? "b101=False" : "b101=True")));
    QCOMPARE(box.ended(), ends);
}

// A grade file that cannot be written keeps the visit's answers: the learner is told, and
// asked before the program ends (はい ends with the answers in the journal, いいえ stays);
// the next drill of the file has them, and the next store that succeeds writes them.
void TestDrill::failedSaveKeepsAnswers_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("reply"); // to the question before the end (0: none is asked)
    QTest::newRow("終了, はい") << "Command5" << int(platform::vbYes);
    QTest::newRow("終了, いいえ") << "Command5" << int(platform::vbNo);
    QTest::newRow("close box, いいえ") << "close" << int(platform::vbNo);
    QTest::newRow("選択") << "Command8" << 0;
}

void TestDrill::failedSaveKeepsAnswers()
{
    QFETCH(QString, command);
    QFETCH(int, reply);
    tqtest::Sandbox box;
    writeData(box, numberedQuestions(5));
    writeGrade(box, "000000000000000");
    startDrill(box);
    answer(true);
    const QByteArray grade = box.read(kGrade);
    platform::refuseWrites(QStringLiteral("試験のため書きこめません。"));
    // Writes stay refused until the guard lifts them as the test ends, even when a check fails
    // early.
    const auto lift = qScopeGuard([] { platform::refuseWrites(QString()); });
    if (reply)
        box.answer(reply);

    if (command == "close")
        f().close();
    else
        f().control<vb::CommandButton>(command)->press();

    QCOMPARE(box.read(kGrade), grade);
    // The refused store leaves the grade file's bytes as before and a .jnl file beside it.
    QVERIFY(box.exists(kGrade + QStringLiteral(".jnl")));
    // The first message is the grade file's (the settings file cannot be written either).
    QVERIFY(!box.shown.isEmpty());
    const platform::MsgBoxCall& told = box.shown.first();
    QVERIFY2(told.text.contains(QStringLiteral("試験のため書きこめません。")), qPrintable(told.text));
    if (reply) {
        // The low three style bits hold the button set, here yes/no.
        QCOMPARE(told.style & 7, int(platform::vbYesNo));
        QVERIFY2(told.text.contains(QStringLiteral("控えに残り")), qPrintable(told.text));
        QCOMPARE(box.ended(), reply == platform::vbYes);
        // Writes are allowed again so the final store below can succeed.
        platform::refuseWrites(QString());
        if (reply == platform::vbYes)
            return;
        QVERIFY(f().isLoaded()); // stays with the answers
    } else {
        QVERIFY2(told.text.contains(QStringLiteral("今回の解答は覚えていて")), qPrintable(told.text));
        QVERIFY(!box.ended());
        platform::refuseWrites(QString());
        f().unload();
        startDrill(box); // the same file again: the kept answers, not the file's
    }
    // The kept answer is question 1's 100, though the grade file on disk still holds 000.
    QCOMPARE(tripleOf(1), QStringLiteral("100"));
    f().Command5->press();
    QVERIFY(box.ended());
    QVERIFY(box.read(kGrade).contains("100000000000000* 2\r\n"));
    QVERIFY(!box.exists(kGrade + QStringLiteral(".jnl")));
}

// The data file changed after the selection screen prepared it: the drill refuses it before
// the lesson starts. The drill asks for as many questions as the selection screen (four), in
// the same words; a file it cannot read is refused with the file's problem alone.
void TestDrill::refusedAtLoad_data()
{
    QTest::addColumn<int>("records"); // -1: the data file is a folder
    QTest::newRow("two questions") << 2;
    QTest::newRow("three questions") << 3;
    QTest::newRow("a folder") << -1;
}

void TestDrill::refusedAtLoad()
{
    QFETCH(int, records);
    tqtest::Sandbox box;
    writeData(box, numberedQuestions(5));
    writeGrade(box);
    prepareAsSelectionDoes(box);
    settings().resumeAtStartup = true;
    // Two and three questions both fail with the same too-few text the selection screen uses.
    QString message = tq::datafile::tooFewQuestions();
    if (records < 0) {
        QVERIFY(QFile::remove(box.path(kData)));
        QVERIFY(QDir(box.folder()).mkdir(kData));
        // For a folder, the expected text is whatever datafile::count reports for that path.
        message = tq::datafile::count(box.path(kData)).problem.text();
        QVERIFY(!message.isEmpty());
    } else {
        writeData(box, numberedQuestions(records));
    }
    const QByteArray grade = box.read(kGrade);

    f().show();
    tqtest::settle();

    QCOMPARE(box.shown.size(), 1);
    QCOMPARE(box.shown[0].text, message);
    QCOMPARE(box.shown[0].style & platform::vbExclamation, int(platform::vbExclamation));
    // The drill never loads: the selection screen is back, and the grade file keeps its bytes.
    QVERIFY(!f().isLoaded());
    QVERIFY(tq::form1().isLoaded());
    QCOMPARE(box.read(kGrade), grade);
    // Otherwise the selection screen would resume straight into the refused file again.
    QVERIFY(!settings().resumeAtStartup);
    QVERIFY(!box.ended());
}

void TestDrill::dataFileLostWhileDrilling()
{
    tqtest::Sandbox box;
    writeData(box, numberedQuestions(5));
    writeGrade(box);
    startDrill(box);
    // Removed once the first question is on screen.
    QVERIFY(QFile::remove(box.path(kData)));

    // Answering then raises one message and leaves the candidates disabled.
    answer(true);
    QCOMPARE(box.shown.size(), 1);
    QVERIFY(!f().Label2[0]->isEnabled());
    // A click on the background does not raise the message again.
    tqtest::clickAt(f().window(), QPoint(2, 2));
    tqtest::settle();
    QCOMPARE(box.shown.size(), 1);
    // The progress made so far is kept.
    f().Command8->press();
    QVERIFY(box.read(kGrade).contains("100000000000000"));
}

void TestDrill::layoutFigures_data()
{
    QTest::addColumn<int>("questionHeight");
    QTest::addColumn<int>("answerHeight");
    QTest::addColumn<int>("windowHeight");
    // 1116 + 3×372 + 1896 = 4128.
    QTest::newRow("designed") << 1116 << 372 << 4128;
    // Three rows 128 taller add 384: 4128 + 384 = 4512.
    QTest::newRow("taller answers") << 1116 << 500 << 4512;
    // The smallest heights a data file can give (the editor's bars) keep the window's minimum.
    QTest::newRow("smallest fields keep the minimum") << 372 << 288 << 3336;
}

void TestDrill::layoutFigures()
{
    QFETCH(int, questionHeight);
    QFETCH(int, answerHeight);
    QFETCH(int, windowHeight);
    tqtest::Sandbox box;
    writeData(box, numberedQuestions(5), QStringLiteral("[ %1* %2] 0").arg(questionHeight).arg(answerHeight));
    writeGrade(box);
    startDrill(box);

    QCOMPARE(f().Height(), double(windowHeight));
    QCOMPARE(f().Width(), 4536.0);
    // The inner height is the window height less the frame.
    QCOMPARE(f().ScaleHeight(), windowHeight - vb::kFrameHeight);
    const double H = questionHeight;
    for (int i = 0; i < 3; ++i) {
        // Rows start 320 below the question field: row 0 at 1116 + 320 = 1436, row 2 at 1116 + 744
        // + 320 = 2180, within 30 of the designed 1440 and 2160.
        QCOMPARE(f().Label2[i]->Top(), i * answerHeight + H + 320);
        QCOMPARE(f().Label2[i]->Height(), double(answerHeight));
        QCOMPARE(f().Label3[i]->Top(), i * answerHeight + H + 344);
    }
    // With the designed heights Command5 sits at 1116 + 1116 + 1010 = 3242 and the picture box at
    // 2852.
    QCOMPARE(f().Command5->Top(), H + 3 * answerHeight + 1010);
    QCOMPARE(f().Picture1->Top(), H + 3 * answerHeight + 620);
    if (questionHeight != 1116 || answerHeight != 372)
        return;
    // The designed heights put every control within a few twips of its designed place.
    auto near = [](double got, double designed) { return std::abs(got - designed) <= 30; };
    QVERIFY(near(f().Label2[0]->Top(), 1440) && near(f().Label2[2]->Top(), 2160));
    QVERIFY(near(f().Label3[0]->Top(), 1452));
    QVERIFY(near(f().Label2[3]->Top(), 2640) && near(f().Picture1->Top(), 2880));
    QVERIFY(near(f().Command1->Top(), 3240) && near(f().Command6->Top(), 840));
    QCOMPARE(f().Label2[0]->Width(), 3372.0);
    QCOMPARE(f().Command5->Left(), 3600.0);
    QCOMPARE(f().Command7->Left(), 3120.0);
    QCOMPARE(f().Picture1->Width(), 3972.0);
    QCOMPARE(f().Picture1->ToolTipText(), QStringLiteral("出題方式=「順番に出題する」"));
}

void TestDrill::pictures_data()
{
    QTest::addColumn<int>("widthPx");
    QTest::addColumn<bool>("loadable");
    QTest::addColumn<double>("windowWidth");
    // 300 px at 15 twips each is 4500, and the window is 504 wider.
    QTest::newRow("wide natural picture") << 300 << true << 4500.0 + 504;
    // A 100 px picture (1500 twips) gives 4070, not 1500 + 504.
    QTest::newRow("narrow natural picture") << 100 << true << 4070.0;
    // A file that does not load leaves the width at the 4536 setting.
    QTest::newRow("not a picture") << 300 << false << 4536.0;
}

void TestDrill::pictures()
{
    QFETCH(int, widthPx);
    QFETCH(bool, loadable);
    QFETCH(double, windowWidth);
    tqtest::Sandbox box;
    QStringList records;
    for (int i = 1; i <= 4; ++i)
        records << QStringLiteral("%p%1.bmp*答%1").arg(i);
    // With 1 the picture keeps its pixel size; with 0, as in stretchedPictureFollowsWindowHeight,
    // it fills the question field.
    writeData(box, records, "[ 1116* 372] 1");
    for (int i = 1; i <= 4; ++i) {
        if (loadable) {
            writePicture(box, QStringLiteral("p%1.bmp").arg(i), widthPx, 60);
        } else {
            QDir(box.folder()).mkpath("tqpic");
            box.write(QStringLiteral("tqpic/p%1.bmp").arg(i), "BM not really a bitmap");
        }
    }
    writeGrade(box);
    startDrill(box);

    QCOMPARE(f().Image1->Visible(), loadable);
    QCOMPARE(f().Width(), windowWidth);
    // The new width is stored in the settings, rounded.
    QCOMPARE(settings().windowWidth, qRound(windowWidth));
    if (!loadable) {
        // An unloadable picture leaves the question's own text as the caption.
        QCOMPARE(f().Label1->Caption(), QStringLiteral("%p1.bmp"));
        return;
    }
    saveShot(QStringLiteral("picture-%1px").arg(widthPx));
    QCOMPARE(f().Image1->Width(), widthPx * 15.0);
    // The 60 px picture, 900 twips, takes the question field's place: rows start at 900 + 320 =
    // 1220.
    QCOMPARE(f().Label2[0]->Top(), 60 * 15.0 + 320);
    // The wrong-answer text needs room: the question field is at least 1116 high.
    answer(false);
    QVERIFY(!f().Image1->Visible());
    // The designed window height, 4128, comes back with the field.
    QCOMPARE(f().Label1->Height(), 1116.0);
    QCOMPARE(f().Height(), 4128.0);
}

void TestDrill::stretchedPictureFollowsWindowHeight()
{
    tqtest::Sandbox box;
    QStringList records;
    for (int i = 1; i <= 4; ++i)
        records << QStringLiteral("%p%1.bmp*答%1").arg(i);
    writeData(box, records, "[ 2000* 372] 0");
    for (int i = 1; i <= 4; ++i)
        writePicture(box, QStringLiteral("p%1.bmp").arg(i), 40, 40);
    writeGrade(box);
    startDrill(box);
    QVERIFY(f().Image1->Visible());
    // A 40 px picture is stretched to the 2000 field, and the window is 2000 + 1116 + 1896.
    QCOMPARE(f().Image1->Height(), 2000.0);
    QCOMPARE(f().Height(), 2000.0 + 3 * 372 + 1896);

    // All 600 of the extra height goes to the picture; rows and buttons move down by the same
    // amount.
    f().setHeight(f().Height() + 600);
    QCOMPARE(f().Image1->Height(), 2600.0);
    QCOMPARE(f().Label2[0]->Top(), 2600.0 + 320);
    QCOMPARE(f().Command1->Top(), 2600.0 + 3 * 372 + 1010);
}

void TestDrill::pointerHighlights_data()
{
    QTest::addColumn<int>("scheme");
    QTest::addColumn<quint32>("rowBack");
    QTest::addColumn<bool>("highlights");
    QTest::newRow("standard") << 0 << 0x0064EFFBu << true;
    QTest::newRow("grey") << 5 << 0x00E0E0E0u << true;
    // Scheme 7 has no pointer highlight.
    QTest::newRow("scramble") << 7 << 0x008080FFu << false;
}

void TestDrill::pointerHighlights()
{
    QFETCH(int, scheme);
    QFETCH(quint32, rowBack);
    QFETCH(bool, highlights);
    tqtest::Sandbox box;
    writeData(box, numberedQuestions(5));
    writeGrade(box);
    settings().colourScheme = scheme;
    startDrill(box);
    QCOMPARE(f().Label2[1]->BackColor(), rowBack);

    const quint32 first = f().Label2[0]->BackColor();
    moveOver(f().Label2[0]); // hoverAnswer starts at 0: the first move over row 0 does nothing
    QCOMPARE(f().Label2[0]->BackColor(), first);
    moveOver(f().Label2[1]);
    QCOMPARE(f().Label2[1]->BackColor(), highlights ? 0x00904CFFu : rowBack);
    QCOMPARE(f().hoverAnswer, 1);
    moveOver(f().Label3[2]);
    // Pointing at Label3[2] recolours the oval Shape1[2].
    QCOMPARE(f().Shape1[2]->BackColor(), highlights ? 0x0098FF90u : 0x00FF8080u);
    moveOver(f().window());
    QCOMPARE(f().Label2[1]->BackColor(), rowBack);
    // Leaving the rows restores row 1; with highlighting hoverAnswer becomes 3, without it stays
    // at 1.
    QCOMPARE(f().hoverAnswer, highlights ? 3 : 1);
}

void TestDrill::colourSchemeTable()
{
    tqtest::Sandbox box;
    writeData(box, numberedQuestions(5));
    writeGrade(box);
    startDrill(box);

    // Scheme 8 gives the ovals the row colours in reverse order: oval 0 takes row 2's, oval 2 row
    // 0's.
    QVERIFY(tq::applyColourScheme(8, f()));
    QCOMPARE(f().BackColor(), 0x00D8C583u);
    QCOMPARE(f().Shape1[0]->BackColor(), f().Label2[2]->BackColor());
    QCOMPARE(f().Shape1[2]->BackColor(), f().Label2[0]->BackColor());
    // Scheme 1 leaves the ovals as they were.
    QVERIFY(tq::applyColourScheme(1, f()));
    QCOMPARE(f().Shape1[0]->BackColor(), 0x00FFC0C0u);
    QCOMPARE(f().Command5->BackColor(), 0x0025B7D6u);
    // 9 and -1 are refused and change nothing.
    QVERIFY(!tq::applyColourScheme(9, f()));
    QVERIFY(!tq::applyColourScheme(-1, f()));
    QCOMPARE(f().Command5->BackColor(), 0x0025B7D6u);
    // Every control the table names exists on the drill screen.
    for (const tq::ColourSchemeRow& r : tq::colourSchemeTable())
        QVERIFY(r.control == f().name() || f().control<QWidget>(r.control.toString()));
}

QTEST_MAIN(TestDrill)
#include "tst_drill.moc"
