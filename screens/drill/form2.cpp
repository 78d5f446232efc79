/*
 * Runs the drill screen. Loading prepares the chosen data file and the grade record, and mondai
 * deals a question with three candidate answers. A click or number key on a row goes through
 * choose and kotae, which play a sound, record the outcome, and either deal the next question or
 * show feedback with the 続行, もう一度 or ＯＫ button. layoutscreen and Form_Resize share firstLayout,
 * layoutSetsWidth and questionHeight to size the question field, rows and buttons from the data
 * file's heights. The leaving paths store the record and settings, and leavingScreen decides
 * whether closing also ends the program.
 */
#include "screens/drill/form2.h"
#include "core/drillgeometry.h"
#include "core/drillsession.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/sound.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/rnd.h"
#include "platform/sessionend.h"
#include "platform/vbtext.h"
#include "screens/forms.h"
#include "screens/report/form5.h"
#include "screens/screenparts.h"
#include "screens/settings/colourschemes.h"
#include "screens/settings/form3.h"
#include "screens/startup/form1.h"
#include "screens/startup/form6.h"
#include "screens/tell.h"
#include <QTimer>
#include <cmath>

namespace tq {

namespace {

// Line break inside captions and messages: LF then CR, in that order.
const QString kLfCr = QStringLiteral("\n\r");
// Label1's background while feedback stands; layoutscreen compares against it so that it leaves
// the feedback colours and font alone.
constexpr quint32 kHighlightBack = 0x0088FF00;
constexpr quint32 kFeedbackFore = 0x008000FF;
constexpr quint32 kHoverAnswerBack = 0x00904CFF;
constexpr quint32 kHoverNumberBack = 0x0098FF90;
using drillgeometry::kMinHeight;
using drillgeometry::kMinWidth;
// Added to a failed store's message only in saveProgress; storeBeforeEnd words its own message.
const QString kAnswersKept = QStringLiteral("今回の解答は覚えていて、次に保存するときにもう一度保存します。");

// Read afresh on every call, so a mode written to the settings takes effect at once.
progress::Mode currentMode() { return progress::modeFromSetting(settings().questionMode); }

} // namespace

Form2::Form2() : vb::Form(QStringLiteral("Form2")) {}

Form2& form2()
{
    // Created on first use and never deleted; every caller shares this one form.
    static Form2* f = new Form2;
    return *f;
}

// --- Controls ------------------------------------------------------------------

void Form2::createControls()
{
    designWindow(Border::Sizable, 4440, 3756, 0x00FFFF80, QStringLiteral("おぼえ道場"), true);
    QWidget* w = window();
    const QFont bold12 = parts::mincho(12);

    Label1 = parts::label(w, QStringLiteral("Label1"), QStringLiteral("Label1"), 240, 120, 3972, 1116, bold12,
                          0x00000000, 0x00FFFFFF);
    Label1->setBorder(true);
    Label1->setCursor(vb::programPointer());
    Label1->setToolTipText(QStringLiteral("ダブルクリックでバージョン情報・・・"));

    // The picture takes Label1's place when the question is a picture, and it starts hidden.
    Image1 = new vb::Image(w, QStringLiteral("Image1"), 240, 120, 4008, 1188);
    Image1->setStretch(true);
    Image1->setBorder(true);
    Image1->hide();

    // Design positions in twips; layoutscreen later recomputes every row's top from the heights,
    // so only the lefts and sizes last.
    const double rowTop[3] = {1440, 1800, 2160};
    const double numberLeft[3] = {264, 252, 264}, numberTop[3] = {1452, 1800, 2196};
    const double ovalLeft[3] = {240, 240, 252}, ovalTop[3] = {1440, 1800, 2184};
    const QString numbers[3] = {QStringLiteral("１"), QStringLiteral("２"), QStringLiteral("３")};
    for (int i = 0; i < 3; ++i)
        Shape1[i] = parts::filledShape(w, QStringLiteral("Shape1(%1)").arg(i), ovalLeft[i], ovalTop[i], 492, 336,
                                       0x0064EFFB, vb::Shape::Oval);
    for (int i = 0; i < 3; ++i) {
        Label3[i] = parts::label(w, QStringLiteral("Label3(%1)").arg(i), numbers[i], numberLeft[i], numberTop[i], 480,
                                 288, bold12, 0x000000FF, std::nullopt, vb::Label::AlignCenter);
        // A click on a number answers just as a click on its row does; hovering highlights the
        // oval rather than the row.
        connect(Label3[i], &vb::Label::click, this, [this, i] { Label3_Click(i); });
        connect(Label3[i], &vb::Label::mouseMove, this, [this, i] { Label3_MouseMove(i); });
    }
    for (int i = 0; i < 3; ++i) {
        Label2[i] = parts::label(w, QStringLiteral("Label2(%1)").arg(i), QStringLiteral("Label2"), 840, rowTop[i], 3372,
                                 372, bold12, 0x00000000, 0x0064EFFB);
        Label2[i]->setBorder(true);
        Label2[i]->setCursor(vb::programPointer());
    }
    // Label2(3) is the progress caption, not an answer, yet it shares the array, so the handlers
    // check for index 3.
    Label2[3] = parts::label(w, QStringLiteral("Label2(3)"), QStringLiteral("ただいまの進行状況"), 1320, 2640, 1812,
                             252, parts::mincho(9), 0x00000000);
    // All four get handlers, so Label2_Click and Label2_MouseMove also receive index 3.
    for (int i = 0; i < 4; ++i) {
        connect(Label2[i], &vb::Label::click, this, [this, i] { Label2_Click(i); });
        connect(Label2[i], &vb::Label::mouseMove, this, [this, i] { Label2_MouseMove(i); });
    }

    Picture1 = new vb::PictureBox(w, QStringLiteral("Picture1"), 240, 2880, 3972, 252, 0x0064EFFB);
    // Shape4 is the progress bar inside Picture1; updateProgressBar sets its width.
    Shape4 = parts::filledShape(Picture1->inner(), QStringLiteral("Shape4"), 0, 0, 12, 252, 0x00FF0000);

    // Label4 stays hidden, although Form_Load still writes the greeting into it.
    Label4 = parts::label(w, QStringLiteral("Label4"), QStringLiteral("Label4"), 240, 2640, 912, 252,
                          parts::mincho(10.2), 0x00000000);
    Label4->hide();

    // One table row per command button: its member pointer, caption, place, colour, tip, handler
    // and whether it starts shown. Command4, Command6 and Command7 start hidden at the top right,
    // and kotae shows them as feedback.
    struct ButtonDesign {
        vb::CommandButton** button;
        const char16_t* name;
        const char16_t* caption;
        double left, top, width;
        quint32 back;
        const char16_t* tip;
        void (Form2::*handler)();
        bool visible;
    };
    const ButtonDesign buttons[] = {
        {&Command3, u"Command3", u"設定", 240, 3240, 612, 0x002BF99C, u"各種設定をします・・・", &Form2::Command3_Click,
         true},
        {&Command1, u"Command1", u"音", 960, 3240, 612, 0x002BF99C, u"効果音のＯＮ・ＯＦＦをします・・・",
         &Form2::Command1_Click, true},
        {&Command2, u"Command2", u"成績", 1680, 3240, 612, 0x002BF99C, u"成績表を表示します・・・",
         &Form2::Command2_Click, true},
        {&Command8, u"Command8", u"選択", 2400, 3240, 612, 0x002BF99C, u"選択画面を表示します・・・",
         &Form2::Command8_Click, true},
        {&Command5, u"Command5", u"終了", 3600, 3240, 612, 0x00F299B1, u"終了します・・・", &Form2::Command5_Click,
         true},
        {&Command4, u"Command4", u"続行", 3120, 840, 1092, 0x002BF99C, u"続きをします・・・", &Form2::Command4_Click,
         false},
        {&Command6, u"Command6", u"もう一度", 3000, 840, 1212, 0x000080FF, u"もう一度します・・・",
         &Form2::Command6_Click, false},
        {&Command7, u"Command7", u"ＯＫ", 3120, 840, 1092, 0x002BF99C, u"選択画面へ・・・", &Form2::Command7_Click,
         false},
    };
    for (const ButtonDesign& d : buttons) {
        auto* b = parts::button(w, QString::fromUtf16(d.name), QString::fromUtf16(d.caption), d.left, d.top, d.width,
                                372, d.back, QString::fromUtf16(d.tip));
        b->setVisible(d.visible);
        connect(b, &vb::CommandButton::clicked, this, d.handler);
        *d.button = b;
    }

    // The question label and the picture both open form6 on a double click, and both clear the
    // hover highlights on a mouse move.
    for (vb::MouseSource* question : {static_cast<vb::MouseSource*>(Label1), static_cast<vb::MouseSource*>(Image1)}) {
        connect(question, &vb::MouseSource::dblClick, this, &Form2::Question_DblClick);
        connect(question, &vb::MouseSource::mouseMove, this, [this] { Question_MouseMove(); });
    }
}

// --- Load, activate, resize ------------------------------------------------------

void Form2::Form_Load()
{
    Settings& s = settings();
    DrillSession& drill = currentDrill();
    // The form object outlives each load, so these flags are reset first; otherwise they would
    // carry the last drill's state.
    firstLayout = true;
    leavingScreen = false;
    drill.clearRetry();
    abandoned_ = false;
    dataLostShown_ = false;
    lastProblemShown_.clear();
    // A refused file unloads the form and stops the load here.
    if (refuseDataFile())
        return;

    // resumeRequested and the setting are made to agree: if either one is set, both end up set.
    if (resumeRequested)
        s.resumeAtStartup = true;
    if (s.resumeAtStartup)
        resumeRequested = true;
    // An out-of-range mode index falls back to 0 before currentMode reads it.
    if (s.questionMode < 0 || s.questionMode >= progress::kModeCount)
        s.questionMode = 0;
    s.windowWidth = acceptedWindowWidth(s.windowWidth);
    // Read before mondai and read again after it, because kotae can replace it with the feedback
    // height.
    questionHeight = drill.heights().question;
    // The caption holds only the data file's name, and the commands later store Caption() as the
    // data file path.
    setCaption(platform::lastComponent(drill.dataPath()));
    Label4->setCaption(userName(s.gradeFilePath) + QStringLiteral("さん、") + kLfCr
                       + QStringLiteral("どのデータ―を暗記しますか？"));
    move(s.windowLeft, s.windowTop);
    // A grade file that cannot be read gives a fresh record here; saving reports the problem.
    if (drill.loadProgress(s.gradeFilePath) == progress::Fit::Reset)
        tellRecordReset();
    // Questions that had progress were taken out of the data file since the last drill (the
    // others kept theirs, wherever they moved). One call of arg: a "%2" in the name stays.
    if (const int dropped = drill.droppedProgress(); dropped > 0)
        platform::msgbox(
            QStringLiteral("データ―ファイル「%1」が書きかえられ、成績のついていた問題が%2問なくなりました。"
                           "\nその%2問の成績は消しました。ほかの問題の成績はそのまま残っています。")
                .arg(platform::lastComponent(drill.dataPath()), QString::number(dropped)),
            platform::vbOKOnly, QStringLiteral("お知らせ"));
    // With everything achieved, outside a mode that asks only wrong answers, the user chooses: No
    // switches to the wrong-only mode and Yes restarts the record.
    if (drill.allAchieved() && !progress::asksOnlyWrong(currentMode())) {
        const int choice = platform::msgbox(QStringLiteral("これはすべてを達成したデータ―です。") + kLfCr
                                                + QStringLiteral("成績ファイルをクリアしてもう一度挑戦しますか？"),
                                            platform::vbYesNo, QStringLiteral("どうしますか？"));
        if (choice == platform::vbNo) {
            platform::msgbox(QStringLiteral("「誤解答問題のみ」方式に切り替えます。"), platform::vbOKOnly,
                             QStringLiteral("お知らせ"));
            s.questionMode = progress::settingOf(progress::Mode::WrongOnly);
        } else {
            drill.restart();
        }
    }
    updateProgressBar();
    // The rows' background is kept as decimal text, which restoreAnswerColours parses back.
    answerBackColour = QString::number(Label2[0]->BackColor());
    // Thorough mode starts at position 1 on every load and on every 続行.
    if (currentMode() == progress::Mode::Thorough)
        drill.setPosition(1);
    mondai();
    questionHeight = drill.heights().question;
    layoutscreen();
    setKeyPreview(true);
}

// The stored record did not fit the data file (fewer questions now, a length that is no
// whole number of triples, a triple that progress never holds): earned progress goes, so
// the user is told.
void Form2::tellRecordReset()
{
    const DrillSession& drill = currentDrill();
    platform::msgbox(
        QStringLiteral("成績ファイルにある「%1」の記録は、いまのデータ―（%2問）と合わないため使えません。\n"
                       "このデータ―の成績は最初から記録し直します。")
            .arg(platform::lastComponent(drill.dataPath()))
            .arg(drill.questionCount()),
        platform::vbInformation, QStringLiteral("お知らせ"));
}

// A data file that cannot be read, or can no longer be drilled (it changed since it was
// chosen), is refused before the lesson starts: the user is told and goes back to the
// selection screen, and nothing is saved (no record for a file that was never drilled).
bool Form2::refuseDataFile()
{
    // prepare reads the data file named in the settings, and its Problem says whether drilling may
    // start.
    const Problem problem = currentDrill().prepare(settings().dataFilePath);
    if (problem.ok())
        return false;
    platform::msgbox(problem.text(), platform::vbExclamation);
    // With abandoned_ set, Form_QueryUnload returns at once, so the unload below stores nothing.
    abandoned_ = true;
    leavingScreen = true;
    // Otherwise the selection screen would resume straight into the refused file again.
    settings().resumeAtStartup = false;
    unload();
    backToSelection();
    return true;
}

// After the handler that refused the file has returned: the selection screen may still be
// unloading itself after it showed this screen.
void Form2::backToSelection()
{
    // The timer fires once the current handlers have returned. It does nothing if the program is
    // ending or the drill was loaded again in the meantime.
    QTimer::singleShot(0, this, [] {
        if (!platform::endRequested() && !form2().isLoaded())
            form1().show();
    });
}

void Form2::Form_Activate()
{
    currentDrill().keepPositionInRange();
    layoutscreen();
}

// Heights below the window's minimum would make this handler and layoutscreen set the
// height back and forth for ever (a question field under 324 twips, a tiny picture): the
// minimum wins.
void Form2::enforceHeight(double h) { setHeight(std::max(h, kMinHeight)); }

void Form2::Form_Resize()
{
    if (isMinimized())
        return;
    const datafile::Heights& heights = currentDrill().heights();
    // The height below the question field: three answer rows plus kBelowQuestion.
    const double rows = 3.0 * heights.answer + drillgeometry::kBelowQuestion;
    if (Height() < kMinHeight)
        setHeight(kMinHeight);
    // With fit 1 the picture keeps its natural size and layoutscreen sets the width. With fit 0,
    // after the first layout, the picture takes whatever height the user drags the window to.
    if (Image1->Visible() && heights.fit == 1) {
        layoutscreen();
        return;
    }
    if (!firstLayout && Image1->Visible() && heights.fit == 0) {
        Image1->setHeight(Height() - rows);
        layoutscreen();
    } else {
        // Otherwise the height is forced to the question label plus the rows, so dragging the
        // height of a text question has no effect.
        enforceHeight(Label1->Height() + rows);
    }
    // The user's width stays within the program's limits (only a picture at its natural
    // size makes the window wider); it is the width the settings keep.
    if (Width() < kMinWidth)
        setWidth(kMinWidth);
    else if (!layoutSetsWidth && Width() > drillgeometry::kMaxWidth)
        setWidth(drillgeometry::kMaxWidth);
    if (!layoutSetsWidth)
        settings().windowWidth = acceptedWindowWidth(Width());
    Image1->setWidth(Width() - drillgeometry::kQuestionInset);
    Label1->setWidth(Width() - drillgeometry::kQuestionInset);
    followWidth();
}

// The answer rows, the right-hand buttons and the progress bar follow the window's width.
void Form2::followWidth()
{
    const double W = Width();
    for (int i = 0; i < 3; ++i)
        Label2[i]->setWidth(W - drillgeometry::kAnswerInset);
    // The right-hand buttons keep fixed distances from the right edge: at a width of 4440 twips
    // the 終了 button's left is 3504.
    Command5->setLeft(W - 936);
    Command4->setLeft(W - 1536);
    Command6->setLeft(W - 1536);
    Command7->setLeft(W - 1416);
    Picture1->setWidth(W - 564);
    // The bar's width depends on Picture1's width, so it is recomputed after Picture1 is resized.
    updateProgressBar();
}

// --- Presentation ----------------------------------------------------------------

void Form2::mondai()
{
    DrillSession& drill = currentDrill();
    // kotae runs here in place of selectQuestion. Once it has shown the ＯＫ button, mondai returns
    // without dealing a question.
    if (drill.allAchieved() && !progress::asksOnlyWrong(currentMode())) {
        kotae();
        // Decided: once the all-achieved screen stands, no next question replaces its text
        // or refills the rows; ＯＫ leads back. (Only a failed sound leaves it unshown.)
        if (Command7->Visible())
            return;
    } else {
        selectQuestion();
    }
    // A failed deal leaves the screen showing only the commands, with no candidates.
    const Result<DrillSession::Question> question = drill.deal();
    if (!question.ok()) {
        fetchFailed(question.problem);
        return;
    }
    showQuestion(question.value.text);
    for (int i = 0; i < 3; ++i)
        Label2[i]->setCaption(question.value.candidates[size_t(i)]);
    layoutscreen();
}

void Form2::selectQuestion()
{
    Settings& s = settings();
    progress::Mode mode = currentMode();
    if (currentDrill().selectNext(mode, s.questionsPerLesson))
        return;
    platform::msgbox(QStringLiteral("該当する問題がありませんので,「順番に出題」方式に切り替えます。"),
                     platform::vbOKOnly, QStringLiteral("お知らせ！"));
    s.questionMode = progress::settingOf(mode);
}

// The data file vanished or became unreadable while drilling: say so once, and leave the
// screen without candidates, so that only the commands (選択, 終了 …) remain.
void Form2::fetchFailed(const Problem& problem)
{
    // dataLostShown_ limits the message to once per load; Form_Load clears it.
    if (!dataLostShown_) {
        dataLostShown_ = true;
        platform::msgbox(QStringLiteral("データ―ファイルを読めなくなりました。\n") + problem.text(),
                         platform::vbExclamation);
    }
    Image1->hide();
    Label1->setHeight(questionHeight);
    Label1->show();
    Label1->setCaption(QStringLiteral("データ―ファイルを読めません。") + kLfCr
                       + QStringLiteral("[選択]で選び直してください。"));
    clearRows();
    // Disabled rows also stop the number keys, because Form_KeyUp checks the first row.
    setRowsEnabled(false);
    layoutscreen();
}

void Form2::showQuestion(const QString& text)
{
    // A picture that exists but cannot be loaded is shown as its question text.
    if (const QString path = picturePath(text); !path.isEmpty() && Image1->loadPicture(path)) {
        Image1->show();
        return;
    }
    Image1->hide();
    // The text path restores questionHeight, which feedback may have enlarged.
    Label1->setHeight(questionHeight);
    Label1->show();
    Label1->setCaption(text);
}

// --- Evaluation ------------------------------------------------------------------

int Form2::feedbackQuestionHeight() const { return std::max(1116, static_cast<int>(qRound(Image1->Height()))); }

bool Form2::applyHeightRule()
{
    // Compares the label height with 32 twips per point of the question font. With a 12-point font
    // and a 1116-twip label the ratio is about 2.9, so the size becomes 1116/70, about 15.9
    // points. A NaN ratio also returns false.
    const double ratio = Label1->Height() / (settings().questionFontSize * 32.0);
    if (!(ratio < 3))
        return false;
    Label1->setFontSize(Label1->Height() / 70.0);
    return true;
}

void Form2::showFeedback(const QString& text)
{
    Image1->hide();
    Label1->show();
    Label1->setCaption(text);
}

void Form2::kotae()
{
    const Settings& s = settings();
    DrillSession& drill = currentDrill();
    if (drill.chosenIsRight()) {
        drill.countAsked();
        // A failed sound stops here, after countAsked but before answerRight records the outcome.
        if (!tell::playSound(sound::kRight))
            return;
        const DrillSession::Outcome outcome = drill.answerRight(s.questionsPerLesson, currentMode());
        updateProgressBar();

        if (outcome.lessonEnds) {
            showFeedback(QStringLiteral("お疲れ様でした。") + kLfCr + QStringLiteral("続ける場合は[続行]ボタンを")
                         + kLfCr + QStringLiteral("押してください。"));
            tell::playSound(sound::kLessonEnd);
            questionHeight = feedbackQuestionHeight();
            layoutscreen();
            applyHeightRule();
            // A narrow label shrinks further: with a 12-point font, any width under 4224 twips
            // sets the size to width/300.
            if (Label1->Width() / (s.questionFontSize * 32.0) < 11)
                Label1->setFontSize(Label1->Width() / 300.0);
            Label1->setBackColor(kHighlightBack);
            Label1->setForeColor(kFeedbackFore);
            Command4->show();
            Command4->SetFocus();
            clearRows();
            setRowsEnabled(false);
            return;
        }
        if (outcome.allAchieved) {
            tell::playSound(sound::kLessonEnd);
            showFeedback(QStringLiteral("おめでとうございます") + kLfCr + QStringLiteral("すべての問題を達成しました。")
                         + kLfCr + QStringLiteral("別の問題に挑戦してみましょう。"));
            questionHeight = feedbackQuestionHeight();
            layoutscreen();
            applyHeightRule();
            Label1->setBackColor(kHighlightBack);
            Label1->setForeColor(kFeedbackFore);
            Command7->setCaption(QStringLiteral("ＯＫ"));
            Command7->show();
            Command7->SetFocus();
            clearRows();
            setRowsEnabled(false);
            drill.publishToReport();
            return;
        }
        // The next question is dealt before publishToReport runs.
        mondai();
        drill.publishToReport();
        return;
    }

    // Marked before the sound plays, so the retry stays marked even when the sound fails.
    drill.markRetry();
    if (!tell::playSound(sound::kWrong))
        return;
    showFeedback(QStringLiteral("× 答え＝") + drill.rightAnswer() + kLfCr + QStringLiteral("もう一度しましょう！"));
    questionHeight = feedbackQuestionHeight();
    layoutscreen();
    // The second shrink applies only when applyHeightRule did: at 15.9 points, widths under about
    // 3858 twips set the size to width/220.
    if (applyHeightRule() && Label1->Width() / (Label1->FontSize() * 22) < 11)
        Label1->setFontSize(Label1->Width() / 220.0);
    setRowsEnabled(false);
    Image1->hide();
    Label1->setForeColor(kFeedbackFore);
    Command6->show();
    Command6->setBackColor(0x000080FF);

    // Recorded after the screen is set; もう一度 then takes focus, and Form_Click can press it too.
    drill.answerWrong();
    Command6->SetFocus();
    drill.publishToReport();
}

// --- Layout ------------------------------------------------------------------------

void Form2::layoutscreen()
{
    Settings& s = settings();
    const datafile::Heights& heights = currentDrill().heights();
    const double answerHeight = heights.answer;
    // A picture at natural size sets the width: 504 twips wider than the picture when the picture
    // is over 3566, for example 4000 gives 4504, and the minimum width otherwise.
    if (Image1->Visible() && heights.fit == 1) {
        Image1->setStretch(false);
        Label1->hide();
        Label1->setWidth(Image1->Width());
        Label1->show();
        layoutSetsWidth = true;
        setWidth(Image1->Width() > 3566 ? Image1->Width() + 504 : kMinWidth);
        s.windowWidth = acceptedWindowWidth(Width());
    } else {
        layoutSetsWidth = false;
        // With fit 0 after the first layout, the picture and the label share the height left over
        // after the rows.
        if (Image1->Visible() && !firstLayout && heights.fit == 0) {
            const double h = Height() - (3 * answerHeight + drillgeometry::kBelowQuestion);
            Image1->setHeight(h);
            Label1->setHeight(h);
            Label1->show();
        } else {
            // Text questions and the first layout use questionHeight and the saved width.
            Image1->setHeight(questionHeight);
            Label1->setHeight(questionHeight);
            setWidth(s.windowWidth);
        }
    }

    followWidth();

    for (int i = 0; i < 3; ++i) {
        Label2[i]->setHeight(answerHeight);
        Label2[i]->setForeColor(static_cast<quint32>(s.answerFontColour));
        Label2[i]->setFontSize(s.answerFontSize);
    }

    const double H = Image1->Height();
    for (int i = 0; i < 3; ++i) {
        // Rows stack 320 twips below the question field: with H at 1188 and rows of 372, the tops
        // are 1508, 1880 and 2252.
        Label2[i]->setTop(i * answerHeight + H + 320);
        Label3[i]->setTop(Label2[i]->Top() + 24);
        Shape1[i]->setTop(Label2[i]->Top());
    }
    for (vb::CommandButton* b : {Command1, Command2, Command3, Command5, Command8})
        b->setTop(H + 3 * answerHeight + 1010);
    for (vb::CommandButton* b : {Command4, Command6, Command7})
        b->setTop(H - 252);
    Label2[3]->setTop(Label2[2]->Top() + answerHeight + 70);
    Picture1->setTop(Label2[2]->Top() + answerHeight + 300);
    enforceHeight(H + 3 * answerHeight + drillgeometry::kBelowQuestion);

    // While the feedback colours stand, the settings' fonts, colours and scheme are not reapplied,
    // and firstLayout is left as it is.
    if (Label1->BackColor() == kHighlightBack)
        return;
    Label1->setForeColor(static_cast<quint32>(s.questionFontColour));
    Label1->setFontSize(s.questionFontSize);
    applyColourScheme(s.colourScheme, *this);
    if (s.questionMode >= 0 && s.questionMode < progress::kModeCount) {
        const QString mode = progress::modeToolTipName(currentMode());
        Picture1->setToolTipText(QStringLiteral("出題方式=") + mode);
        Label2[3]->setToolTipText(QStringLiteral("出題方式=") + mode);
    }
    // Taken after the scheme is applied, so restoreAnswerColours returns the rows to the scheme's
    // background.
    answerBackColour = QString::number(Label2[0]->BackColor());
    firstLayout = false;
}

void Form2::updateProgressBar()
{
    const DrillSession& drill = currentDrill();
    // A full-width bar means every question is achieved: a 3400-wide box with 40 questions and 10
    // achieved gives a bar 850 wide.
    Shape4->setWidth(Picture1->Width() / drill.questionCount() * drill.achievedCount());
}

void Form2::setRowsEnabled(bool on)
{
    for (int i = 0; i < 3; ++i) {
        Label2[i]->setEnabled(on);
        Label3[i]->setEnabled(on);
    }
}

void Form2::clearRows()
{
    for (int i = 0; i < 3; ++i)
        Label2[i]->setCaption(QString());
}

// --- Commands ------------------------------------------------------------------------

void Form2::reportFileProblem(const Problem& problem)
{
    // Leaving saves the record twice (the command, then the closing): one message is enough.
    if (problem.text() == lastProblemShown_)
        return;
    lastProblemShown_ = problem.text();
    platform::msgbox(problem.text(), platform::vbExclamation);
}

void Form2::saveProgress()
{
    // A failed store gets the note that the answers are kept, and reportFileProblem shows an
    // identical message only once.
    if (const Problem p = currentDrill().store(settings().gradeFilePath); !p.ok())
        reportFileProblem(Problem(p.text() + u'\n' + kAnswersKept));
}

// Whether the program may end: answers that could not be stored are not lost in silence.
// A session that ends the program asks nobody; the journal keeps what it holds.
bool Form2::storeBeforeEnd()
{
    DrillSession& drill = currentDrill();
    const Problem p = drill.store(settings().gradeFilePath);
    // The store is tried first and hasUnsaved then decides, so a store that succeeds now asks
    // nothing.
    if (!drill.hasUnsaved() || platform::sessionEnding())
        return true;
    // A successful store that still leaves answers unsaved means an earlier drill's answers
    // failed, hence the other wording.
    const QString why = p.ok() ? QStringLiteral("前に解答したデータ―の成績を保存できませんでした。") : p.text();
    const QString then = drill.unsavedJournaled()
        ? QStringLiteral("終了しても今回の解答は控えに残り、次にこの成績ファイルで暗記を始めたときに保存します。")
        : QStringLiteral("いま終了すると、今回の解答は失われます。");
    // The installed message box handler reads the low three bits for the buttons and the 0x70 bits
    // for the icon, so the two values combine.
    return platform::msgbox(why + u'\n' + then + QStringLiteral("\n終了しますか？"),
                            platform::vbYesNo | platform::vbExclamation, QStringLiteral("保存できません"))
        == platform::vbYes;
}

void Form2::saveSettings()
{
    if (const Problem p = tell::saveSettings(); !p.ok())
        reportFileProblem(p);
}

void Form2::saveWindowPosition()
{
    settings().windowTop = qRound(Top());
    settings().windowLeft = qRound(Left());
}

void Form2::Command1_Click()
{
    sound::stop();
    settings().soundOn = !settings().soundOn;
}

void Form2::Command2_Click()
{
    Settings& s = settings();
    lastProblemShown_.clear();
    leavingScreen = true;
    saveProgress();
    saveWindowPosition();
    // Caption holds only the file name; after the report screen programPath turns it back into a
    // full path.
    s.dataFilePath = Caption();
    saveSettings();
    form5().showModal();
    // If the program is ending, leavingScreen stays set, so the closing stores without asking and
    // does not end the program a second time.
    if (platform::endRequested())
        return;
    s.dataFilePath = platform::programPath(s.dataFilePath);
    leavingScreen = false;
}

void Form2::Command3_Click()
{
    leavingScreen = true;
    form3().showModal();
    if (platform::endRequested())
        return;
    // The flag is cleared only if the settings screen left this form loaded.
    if (isLoaded())
        leavingScreen = false;
}

void Form2::Command4_Click()
{
    DrillSession& drill = currentDrill();
    sound::stop();
    // Clearing the feedback background lets layoutscreen reapply the settings' fonts and colours.
    Label1->setBackColor(0x00000000);
    if (currentMode() == progress::Mode::Thorough)
        drill.setPosition(1);
    drill.startLesson();
    questionHeight = drill.heights().question;
    layoutscreen();
    Command4->hide();
    clearRows();
    setRowsEnabled(true);
    mondai();
}

void Form2::Command5_Click()
{
    Settings& s = settings();
    lastProblemShown_.clear();
    sound::stop();
    // A No in storeBeforeEnd keeps the program running with the answers.
    if (!storeBeforeEnd())
        return;
    saveWindowPosition();
    // Unlike 成績, this command makes the stored data path a full path before saving.
    s.dataFilePath = platform::programPath(Caption());
    saveSettings();
    platform::endProgram();
}

void Form2::Command6_Click()
{
    setRowsEnabled(true);
    // Undoes the enlarged height that the wrong-answer feedback set.
    questionHeight = currentDrill().heights().question;
    Command6->hide();
    mondai();
}

void Form2::Command7_Click()
{
    sound::stop();
    Command7->hide();
    leaveToSelection(true);
}

void Form2::Command8_Click() { leaveToSelection(false); }

// ＯＫ and 選択: store the record, close the drill and show the selection screen. Only
// 選択 clears the leaving flag again once the drill is closed.
void Form2::leaveToSelection(bool keepLeavingFlag)
{
    lastProblemShown_.clear();
    // Otherwise the next start would resume straight into this drill again.
    settings().resumeAtStartup = false;
    clearRows();
    setRowsEnabled(true);
    questionHeight = currentDrill().heights().question;
    saveProgress();
    // Set just before unload, so Form_QueryUnload stores once more without asking and does not end
    // the program.
    leavingScreen = true;
    unload();
    if (platform::endRequested())
        return;
    if (!keepLeavingFlag)
        leavingScreen = false;
    form1().show();
}

void Form2::Form_QueryUnload(bool& cancel, int unloadMode)
{
    cancel = false; // closing is cancelled only to keep answers that could not be stored
    // A refused file leaves with nothing saved.
    if (abandoned_)
        return;
    // Closing from the window menu clears the last message, so a repeated store failure is shown
    // again.
    if (unloadMode == vbFormControlMenu)
        lastProblemShown_.clear();
    Settings& s = settings();
    if (leavingScreen) {
        saveProgress();
    } else if (!storeBeforeEnd()) {
        cancel = true; // the learner stays with the answers
        return;
    }
    saveWindowPosition();
    s.dataFilePath = Caption();
    saveSettings();
    if (!leavingScreen)
        platform::endProgram();
}

// --- Answers, background, pointer -------------------------------------------------------

void Form2::Label2_Click(int index)
{
    if (index > 2)
        return; // the progress caption shares the array but is no answer
    currentDrill().choose(Label2[index]->Caption());
    kotae();
}

void Form2::Label3_Click(int index)
{
    // Number labels have indexes 0 to 2 only, so no index check is needed.
    currentDrill().choose(Label2[index]->Caption());
    kotae();
}

void Form2::Form_KeyUp(int& keyCode, int)
{
    // Disabled rows mean feedback or a failed fetch is showing, and keys then do nothing.
    if (!Label2[0]->isEnabled())
        return;
    int row = -1;
    // A keyCode of 50 gives row 1, the second answer; 97 to 99 map onto the same three rows.
    if (keyCode >= 49 && keyCode <= 51)
        row = keyCode - 49;
    else if (keyCode >= 97 && keyCode <= 99)
        row = keyCode - 97;
    if (row >= 0)
        Label2_Click(row);
}

void Form2::Form_Click()
{
    // A click on the window background presses the first visible feedback button, checked in the
    // order ＯＫ, もう一度, 続行.
    for (vb::CommandButton* b : {Command7, Command6, Command4})
        if (b->Visible()) {
            b->press();
            return;
        }
}

void Form2::Question_DblClick() { form6().showModal(); }

void Form2::restoreAnswerColours()
{
    // Parses the decimal text that Form_Load and layoutscreen stored.
    const auto back = static_cast<quint32>(answerBackColour.toLongLong());
    for (int i = 0; i < 3; ++i) {
        Label2[i]->setBackColor(back);
        Shape1[i]->setBackColor(back);
    }
}

void Form2::Label2_MouseMove(int index)
{
    // Repeated moves over the same row do nothing. Index 3, the progress caption, restores the
    // colours without highlighting anything.
    if (index == hoverAnswer)
        return;
    if (schemeHasPointerHighlights(settings().colourScheme)) {
        restoreAnswerColours();
        if (index <= 2)
            Label2[index]->setBackColor(kHoverAnswerBack);
    }
    hoverAnswer = index;
}

void Form2::Label3_MouseMove(int index)
{
    if (index == hoverNumber)
        return;
    if (schemeHasPointerHighlights(settings().colourScheme)) {
        const auto back = static_cast<quint32>(answerBackColour.toLongLong());
        // Only the ovals are reset here; the rows keep their colours.
        for (vb::Shape* oval : Shape1)
            oval->setBackColor(back);
        Shape1[index]->setBackColor(kHoverNumberBack);
    }
    hoverNumber = index;
}

void Form2::Form_MouseMove(double, double) { Question_MouseMove(); }

void Form2::Question_MouseMove()
{
    if (!schemeHasPointerHighlights(settings().colourScheme))
        return;
    restoreAnswerColours();
    // 3 is no row, so the next move over any row or number highlights it again.
    hoverAnswer = 3;
    hoverNumber = 3;
}

} // namespace tq
