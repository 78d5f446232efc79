#include "screens/drill/form2.h"
#include "core/form7.h"
#include "core/module1.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/rnd.h"
#include "platform/vbtext.h"
#include "screens/forms.h"
#include "screens/report/form5.h"
#include "screens/screenparts.h"
#include "screens/settings/colourschemes.h"
#include "screens/settings/form3.h"
#include "screens/startup/form1.h"
#include "screens/startup/form6.h"
#include <QTimer>
#include <cmath>

namespace tq {

namespace {

const QString kLfCr = QStringLiteral("\n\r");
constexpr quint32 kHighlightBack = 0x0088FF00;
constexpr quint32 kFeedbackFore = 0x008000FF;
constexpr quint32 kHoverAnswerBack = 0x00904CFF;
constexpr quint32 kHoverNumberBack = 0x0098FF90;
constexpr double kMinHeight = 3336;
constexpr double kMinWidth = 4070;
constexpr int kUnlimitedLesson = 77;
constexpr int kMinQuestions = 3; // two wrong answers must come from two other questions

QString modeName(int mode)
{
    switch (mode) {
    case 0:
        return QStringLiteral("「順番に出題する」");
    case 1:
        return QStringLiteral("「徹底的にする」");
    case 2:
        return QStringLiteral("「誤解答問題のみ」");
    case 3:
        return QStringLiteral("「３回誤解答問題のみ」");
    case 4:
        return QStringLiteral("「２回誤解答問題のみ」");
    default:
        return {};
    }
}

// The run pair and the wrong character of question q ("" / '\0' when q is not in the record).
QStringView runPair(int q)
{
    const QString& p = shared().progressString;
    if (q < 1 || 3 * q > p.size())
        return {};
    return QStringView(p).mid(3 * q - 3, 2);
}

// Achieved: right three times in a row.
bool isAchievedPair(QStringView pair) { return pair.size() == 2 && pair[0] == u'3' && pair[1] == u'0'; }

bool achieved(int q) { return isAchievedPair(runPair(q)); }

// How many of questions 1 … n are achieved, in one pass over the record (the drill counts
// them as it starts: a million questions in a big file).
int achievedAmong(int n)
{
    const QString& p = shared().progressString;
    const qsizetype end = std::min<qsizetype>(p.size() / 3, std::max(n, 0));
    int count = 0;
    for (qsizetype i = 0; i < end; ++i)
        count += isAchievedPair(QStringView(p).sliced(3 * i, 2));
    return count;
}

QChar wrongChar(int q)
{
    const QString& p = shared().progressString;
    if (q < 1 || 3 * q > p.size())
        return {};
    return p.at(3 * q - 1);
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

int wrongCount(int q)
{
    const QChar c = wrongChar(q);
    return isDigit(c) ? c.digitValue() : 0;
}

bool qualifies(int mode, int q)
{
    switch (mode) {
    case 2:
        return wrongChar(q) != u'0';
    case 3:
        return wrongCount(q) >= 2;
    case 4:
        return wrongCount(q) >= 1;
    default:
        return false;
    }
}

int randomPosition(int count) { return static_cast<int>(std::floor(platform::rnd() * count + 1)); }

void playLessonEndMusic()
{
    if (!form7().isLoaded())
        form7().load();
    form7().Command1->press();
}

} // namespace

Form2::Form2() : vb::Form(QStringLiteral("Form2")) {}

Form2& form2()
{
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

    Image1 = new vb::Image(w, QStringLiteral("Image1"), 240, 120, 4008, 1188);
    Image1->setStretch(true);
    Image1->setBorder(true);
    Image1->hide();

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
        connect(Label3[i], &vb::Label::click, this, [this, i] { Label3_Click(i); });
        connect(Label3[i], &vb::Label::mouseMove, this, [this, i] { Label3_MouseMove(i); });
    }
    for (int i = 0; i < 3; ++i) {
        Label2[i] = parts::label(w, QStringLiteral("Label2(%1)").arg(i), QStringLiteral("Label2"), 840, rowTop[i], 3372,
                                 372, bold12, 0x00000000, 0x0064EFFB);
        Label2[i]->setBorder(true);
        Label2[i]->setCursor(vb::programPointer());
    }
    Label2[3] = parts::label(w, QStringLiteral("Label2(3)"), QStringLiteral("ただいまの進行状況"), 1320, 2640, 1812, 252,
                             parts::mincho(9), 0x00000000);
    for (int i = 0; i < 4; ++i) {
        connect(Label2[i], &vb::Label::click, this, [this, i] { Label2_Click(i); });
        connect(Label2[i], &vb::Label::mouseMove, this, [this, i] { Label2_MouseMove(i); });
    }

    Picture1 = new vb::PictureBox(w, QStringLiteral("Picture1"), 240, 2880, 3972, 252, 0x0064EFFB);
    Shape4 = parts::filledShape(Picture1->inner(), QStringLiteral("Shape4"), 0, 0, 12, 252, 0x00FF0000);

    Label4 = parts::label(w, QStringLiteral("Label4"), QStringLiteral("Label4"), 240, 2640, 912, 252,
                          parts::mincho(10.2), 0x00000000);
    Label4->hide();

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
        {&Command3, u"Command3", u"設定", 240, 3240, 612, 0x002BF99C, u"各種設定をします・・・", &Form2::Command3_Click, true},
        {&Command1, u"Command1", u"音", 960, 3240, 612, 0x002BF99C, u"効果音のＯＮ・ＯＦＦをします・・・", &Form2::Command1_Click, true},
        {&Command2, u"Command2", u"成績", 1680, 3240, 612, 0x002BF99C, u"成績表を表示します・・・", &Form2::Command2_Click, true},
        {&Command8, u"Command8", u"選択", 2400, 3240, 612, 0x002BF99C, u"選択画面を表示します・・・", &Form2::Command8_Click, true},
        {&Command5, u"Command5", u"終了", 3600, 3240, 612, 0x00F299B1, u"終了します・・・", &Form2::Command5_Click, true},
        {&Command4, u"Command4", u"続行", 3120, 840, 1092, 0x002BF99C, u"続きをします・・・", &Form2::Command4_Click, false},
        {&Command6, u"Command6", u"もう一度", 3000, 840, 1212, 0x000080FF, u"もう一度します・・・", &Form2::Command6_Click, false},
        {&Command7, u"Command7", u"ＯＫ", 3120, 840, 1092, 0x002BF99C, u"選択画面へ・・・", &Form2::Command7_Click, false},
    };
    for (const ButtonDesign& d : buttons) {
        auto* b = parts::button(w, QString::fromUtf16(d.name), QString::fromUtf16(d.caption), d.left, d.top, d.width,
                                372, d.back, QString::fromUtf16(d.tip));
        b->setVisible(d.visible);
        connect(b, &vb::CommandButton::clicked, this, d.handler);
        *d.button = b;
    }

    for (vb::MouseSource* question : {static_cast<vb::MouseSource*>(Label1), static_cast<vb::MouseSource*>(Image1)}) {
        connect(question, &vb::MouseSource::dblClick, this, &Form2::Question_DblClick);
        connect(question, &vb::MouseSource::mouseMove, this, [this] { Question_MouseMove(); });
    }
}

// --- Load, activate, resize ------------------------------------------------------

void Form2::Form_Load()
{
    SharedState& s = shared();
    firstLayout = true;
    leavingScreen = false;
    answeredWrong = false;
    abandoned_ = false;
    dataLostShown_ = false;
    lastProblemShown_.clear();
    if (refuseDataFile())
        return;

    if (s.resumeRequested)
        s.resumeAtStartup = true;
    if (s.resumeAtStartup)
        s.resumeRequested = true;
    if (s.questionMode < 0 || s.questionMode > 4)
        s.questionMode = 0;
    s.windowWidth = std::clamp(s.windowWidth, 4070, 12000);
    if (s.questionHeight > 7000)
        s.questionHeight = 0;
    setCaption(platform::lastComponent(s.dataFilePath));
    Label4->setCaption(userName(s.gradeFilePath) + QStringLiteral("さん、") + kLfCr
                       + QStringLiteral("どのデータ―を暗記しますか？"));
    s.achievedCount = 0;
    s.lessonAsked = 0;
    move(s.windowLeft, s.windowTop);
    // A grade file that cannot be read gives a fresh record here; saving reports the problem.
    readprogress();

    fitProgressToData();
    const int n = s.questionCount;
    // Made only when needed: with a million questions it is six megabytes.
    const auto fresh = [n] { return QStringLiteral("000").repeated(n); };
    s.achievedCount += achievedAmong(n);
    if (s.achievedCount == n && s.questionMode < 2) {
        const int choice = platform::msgbox(QStringLiteral("これはすべてを達成したデータ―です。") + kLfCr
                                                + QStringLiteral("成績ファイルをクリアしてもう一度挑戦しますか？"),
                                            platform::vbYesNo, QStringLiteral("どうしますか？"));
        if (choice == platform::vbNo) {
            platform::msgbox(QStringLiteral("「誤解答問題のみ」方式に切り替えます。"), platform::vbOKOnly,
                             QStringLiteral("お知らせ"));
            s.questionMode = 2;
        } else {
            s.progressString = fresh();
            s.achievedCount = 0;
        }
    }
    updateProgressBar();
    answerBackColour = QString::number(Label2[0]->BackColor());
    unreported_.clear();
    s.reportProgress = s.progressString;
    if (s.questionMode == 1)
        s.currentQuestion = 1;
    mondai();
    s.questionHeight = s.savedQuestionHeight;
    layoutscreen();
    setKeyPreview(true);
}

// The editor only appends records or rewrites them in place, so a stored record shorter
// than the data file still holds the progress of its first questions: it is kept and the
// added questions start fresh. Any other mismatch (fewer questions now, a length that is
// no whole number of triples, a triple that progress never holds) starts the file afresh,
// and the user is told, since earned progress goes.
void Form2::fitProgressToData()
{
    SharedState& s = shared();
    const int n = s.questionCount;
    const QString& stored = s.progressString;
    if (stored.size() == 3 * n)
        return;
    const auto isTriple = [](QStringView t) {
        static const QStringList runPairs = {QStringLiteral("00"), QStringLiteral("10"), QStringLiteral("20"),
                                             QStringLiteral("30")};
        return runPairs.contains(t.left(2)) && isDigit(t.at(2));
    };
    bool grown = stored.size() % 3 == 0 && stored.size() < 3 * n;
    for (qsizetype i = 0; grown && i < stored.size(); i += 3)
        grown = isTriple(QStringView(stored).mid(i, 3));
    if (grown) {
        s.progressString += QStringLiteral("000").repeated(n - stored.size() / 3);
        return;
    }
    s.progressString = QStringLiteral("000").repeated(n);
    s.achievedCount = 0;
    platform::msgbox(QStringLiteral("成績ファイルにある「%1」の記録は、いまのデータ―（%2問）と合わないため使えません。\n"
                                    "このデータ―の成績は最初から記録し直します。")
                         .arg(platform::lastComponent(s.dataFilePath))
                         .arg(n),
                     platform::vbInformation, QStringLiteral("お知らせ"));
}

// A data file that cannot be read, or holds too few questions for two wrong answers, is
// refused before the lesson starts: the user is told and goes back to the selection
// screen, and nothing is saved (no record for a file that was never drilled).
bool Form2::refuseDataFile()
{
    SharedState& s = shared();
    QString problem;
    s.dataFileOp = 5;
    if (!readdata())
        problem = QStringLiteral("データ―ファイルを読めないため、練習を始められません。\n") + s.lastFileProblem;
    else if (s.questionCount < kMinQuestions)
        problem = QStringLiteral("「%1」には問題が%2問しかありません。\n練習するには３問以上の問題が必要です。")
                      .arg(platform::lastComponent(s.dataFilePath))
                      .arg(s.questionCount);
    if (problem.isEmpty())
        return false;
    platform::msgbox(problem, platform::vbExclamation);
    abandoned_ = true;
    leavingScreen = true;
    // Otherwise the selection screen would resume straight into the refused file again.
    s.resumeAtStartup = false;
    unload();
    backToSelection();
    return true;
}

// After the handler that refused the file has returned: the selection screen may still be
// unloading itself after it showed this screen.
void Form2::backToSelection()
{
    QTimer::singleShot(0, this, [] {
        if (!platform::endRequested() && !form2().isLoaded())
            form1().show();
    });
}

void Form2::Form_Activate()
{
    SharedState& s = shared();
    if (s.currentQuestion < 1 || s.currentQuestion > s.questionCount)
        s.currentQuestion = 1;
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
    SharedState& s = shared();
    const double rows = 3.0 * s.answerHeight + 1896;
    if (Height() < kMinHeight)
        setHeight(kMinHeight);
    if (Image1->Visible() && s.fitToPicture == 1) {
        layoutscreen();
        return;
    }
    if (!firstLayout && Image1->Visible() && s.fitToPicture == 0) {
        Image1->setHeight(Height() - rows);
        layoutscreen();
    } else {
        enforceHeight(Label1->Height() + rows);
    }
    if (Width() < kMinWidth)
        setWidth(kMinWidth);
    if (!layoutSetsWidth)
        s.windowWidth = qRound(Width());
    Image1->setWidth(Width() - 528);
    Label1->setWidth(Width() - 528);
    followWidth();
}

// The answer rows, the right-hand buttons and the progress bar follow the window's width.
void Form2::followWidth()
{
    const double W = Width();
    for (int i = 0; i < 3; ++i)
        Label2[i]->setWidth(W - 1164);
    Command5->setLeft(W - 936);
    Command4->setLeft(W - 1536);
    Command6->setLeft(W - 1536);
    Command7->setLeft(W - 1416);
    Picture1->setWidth(W - 564);
    updateProgressBar();
}

// --- Presentation ----------------------------------------------------------------

void Form2::mondai()
{
    SharedState& s = shared();
    s.dataFileOp = 2;
    if (s.achievedCount == s.questionCount && s.questionMode <= 1) {
        kotae();
        // Decided: once the all-achieved screen stands, no next question replaces its text
        // or refills the rows; ＯＫ leads back. (Only a failed sound leaves it unshown.)
        if (Command7->Visible())
            return;
    } else {
        selectQuestion();
    }
    if (s.currentQuestion > s.questionCount || s.currentQuestion < 1)
        s.currentQuestion = 1;
    if (!readdata()) {
        fetchFailed();
        return;
    }
    showQuestion();
    if (dealCandidates())
        layoutscreen();
}

void Form2::selectQuestion()
{
    SharedState& s = shared();
    int& q = s.currentQuestion;
    const int n = s.questionCount;
    auto advance = [&] {
        if (++q > n)
            q = 1;
    };
    switch (s.questionMode) {
    case 1:
        if (s.questionsPerLesson == kUnlimitedLesson)
            s.questionsPerLesson = 10;
        [[fallthrough]];
    case 0:
        // Bounded: with every question achieved the hand-over above runs instead.
        for (int steps = 0; steps < n && achieved(q); ++steps)
            advance();
        break;
    case 2:
    case 3:
    case 4: {
        for (int tests = 0; tests <= n; ++tests) {
            if (qualifies(s.questionMode, q))
                return;
            advance();
        }
        platform::msgbox(QStringLiteral("該当する問題がありませんので,「順番に出題」方式に切り替えます。"),
                         platform::vbOKOnly, QStringLiteral("お知らせ！"));
        s.questionMode = 0;
        break;
    }
    default:
        break;
    }
}

// The data file vanished or became unreadable while drilling: say so once, and leave the
// screen without candidates, so that only the commands (選択, 終了 …) remain.
void Form2::fetchFailed()
{
    SharedState& s = shared();
    if (!dataLostShown_) {
        dataLostShown_ = true;
        platform::msgbox(QStringLiteral("データ―ファイルを読めなくなりました。\n") + s.lastFileProblem,
                         platform::vbExclamation);
    }
    Image1->hide();
    Label1->setHeight(s.questionHeight);
    Label1->show();
    Label1->setCaption(QStringLiteral("データ―ファイルを読めません。") + kLfCr + QStringLiteral("[選択]で選び直してください。"));
    clearRows();
    setRowsEnabled(false);
    layoutscreen();
}

void Form2::showQuestion()
{
    SharedState& s = shared();
    // A picture that exists but cannot be loaded is shown as its question text.
    if (const QString path = picturePath(s.questionText); !path.isEmpty() && Image1->loadPicture(path)) {
        Image1->show();
        return;
    }
    Image1->hide();
    Label1->setHeight(s.questionHeight);
    Label1->show();
    Label1->setCaption(s.questionText);
}

bool Form2::dealCandidates()
{
    SharedState& s = shared();
    platform::randomize();
    const int a = randomPosition(3);
    int b = randomPosition(3);
    if (b == a)
        b = a + 1;
    if (b > 3)
        b = 2;
    const int c = 6 - a - b;
    Label2[a - 1]->setCaption(s.answerText);

    platform::randomize();
    int x = 0, y = 0, z = 0;
    while (x == y || y == z || x == z) {
        x = randomPosition(s.questionCount);
        y = randomPosition(s.questionCount);
        z = s.currentQuestion;
    }
    for (const auto& [question, row] : {std::pair{x, b}, std::pair{y, c}}) {
        s.currentQuestion = question;
        if (!readdata()) {
            s.currentQuestion = z;
            fetchFailed();
            return false;
        }
        Label2[row - 1]->setCaption(s.answerText);
    }
    s.currentQuestion = z;
    s.answerText = Label2[a - 1]->Caption();
    return true;
}

// --- Evaluation ------------------------------------------------------------------

int Form2::feedbackQuestionHeight() const { return std::max(1116, static_cast<int>(qRound(Image1->Height()))); }

bool Form2::applyHeightRule()
{
    const double ratio = Label1->Height() / (shared().questionFontSize * 32.0);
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
    SharedState& s = shared();
    const int q = s.currentQuestion;
    QString pair = runPair(q).toString();
    QChar wrong = wrongChar(q);

    if (s.answerText == s.chosenAnswer) {
        ++s.lessonAsked;
        if (!playsound(QStringLiteral("PINPON.WAV")))
            return;
        if (pair == QStringLiteral("00")) {
            pair = answeredWrong ? QStringLiteral("00") : QStringLiteral("10");
        } else if (pair == QStringLiteral("10")) {
            pair = QStringLiteral("20");
        } else if (pair == QStringLiteral("20")) {
            pair = QStringLiteral("30");
            ++s.achievedCount;
        }
        answeredWrong = false;
        storeTriple(q, pair, wrong);
        ++s.currentQuestion;
        updateProgressBar();
        if (s.currentQuestion > s.questionCount)
            s.currentQuestion = 1;

        if (s.lessonAsked == s.questionsPerLesson && s.questionsPerLesson != kUnlimitedLesson) {
            s.lessonAsked = 0;
            showFeedback(QStringLiteral("お疲れ様でした。") + kLfCr + QStringLiteral("続ける場合は[続行]ボタンを") + kLfCr
                         + QStringLiteral("押してください。"));
            playLessonEndMusic();
            s.questionHeight = feedbackQuestionHeight();
            layoutscreen();
            applyHeightRule();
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
        if (s.achievedCount == s.questionCount && s.questionMode <= 1) {
            playLessonEndMusic();
            showFeedback(QStringLiteral("おめでとうございます") + kLfCr + QStringLiteral("すべての問題を達成しました。") + kLfCr
                         + QStringLiteral("別の問題に挑戦してみましょう。"));
            s.questionHeight = feedbackQuestionHeight();
            layoutscreen();
            applyHeightRule();
            Label1->setBackColor(kHighlightBack);
            Label1->setForeColor(kFeedbackFore);
            Command7->setCaption(QStringLiteral("ＯＫ"));
            Command7->show();
            Command7->SetFocus();
            clearRows();
            setRowsEnabled(false);
            refreshReportProgress();
            return;
        }
        mondai();
        refreshReportProgress();
        return;
    }

    answeredWrong = true;
    if (!playsound(QStringLiteral("PASS.WAV")))
        return;
    showFeedback(QStringLiteral("× 答え＝") + s.answerText + kLfCr + QStringLiteral("もう一度しましょう！"));
    s.questionHeight = feedbackQuestionHeight();
    layoutscreen();
    if (applyHeightRule() && Label1->Width() / (Label1->FontSize() * 22) < 11)
        Label1->setFontSize(Label1->Width() / 220.0);
    setRowsEnabled(false);
    Image1->hide();
    Label1->setForeColor(kFeedbackFore);
    Command6->show();
    Command6->setBackColor(0x000080FF);

    if (isDigit(wrong))
        wrong = wrong == u'9' ? u'9' : QChar(wrong.unicode() + 1);
    else
        wrong = u'1';
    if (pair == QStringLiteral("00") || pair == QStringLiteral("10") || pair == QStringLiteral("20")) {
        pair = QStringLiteral("00");
    } else if (pair == QStringLiteral("30")) {
        pair = QStringLiteral("20");
        --s.achievedCount;
    }
    storeTriple(q, pair, wrong);
    Command6->SetFocus();
    refreshReportProgress();
}

// --- Progress ----------------------------------------------------------------------

void Form2::storeTriple(int q, const QString& pair, QChar wrong)
{
    QString& p = shared().progressString;
    if (q < 1 || 3 * q > p.size())
        return;
    // In place: the string holds three characters per question, a million questions too.
    p.replace(3 * q - 3, 3, pair + wrong);
    unreported_.push_back(q);
}

// The report's copy is brought up to date triple by triple: copying the whole record after
// every answer would move six megabytes at a million questions. The drill changes the
// record only through storeTriple once it is set up; the set-up shares the whole string.
void Form2::refreshReportProgress()
{
    SharedState& s = shared();
    const QString& p = s.progressString;
    QString& r = s.reportProgress;
    if (r.size() != p.size() || r.constData() == p.constData()) {
        r = p;
    } else {
        QChar* to = r.data();
        for (const int q : unreported_)
            std::copy_n(p.constData() + 3 * q - 3, 3, to + 3 * q - 3);
    }
    unreported_.clear();
}

// --- Layout ------------------------------------------------------------------------

void Form2::layoutscreen()
{
    SharedState& s = shared();
    const double answerHeight = s.answerHeight;
    if (Image1->Visible() && s.fitToPicture == 1) {
        Image1->setStretch(false);
        Label1->hide();
        Label1->setWidth(Image1->Width());
        Label1->show();
        layoutSetsWidth = true;
        setWidth(Image1->Width() > 3566 ? Image1->Width() + 504 : kMinWidth);
        s.windowWidth = qRound(Width());
    } else {
        layoutSetsWidth = false;
        if (Image1->Visible() && !firstLayout && s.fitToPicture == 0) {
            const double h = Height() - (3 * answerHeight + 1896);
            Image1->setHeight(h);
            Label1->setHeight(h);
            Label1->show();
        } else {
            Image1->setHeight(s.questionHeight);
            Label1->setHeight(s.questionHeight);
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
    enforceHeight(H + 3 * answerHeight + 1896);

    if (Label1->BackColor() == kHighlightBack)
        return;
    Label1->setForeColor(static_cast<quint32>(s.questionFontColour));
    Label1->setFontSize(s.questionFontSize);
    applyColourScheme(s.colourScheme, *this);
    if (const QString mode = modeName(s.questionMode); !mode.isEmpty()) {
        Picture1->setToolTipText(QStringLiteral("出題方式=") + mode);
        Label2[3]->setToolTipText(QStringLiteral("出題方式=") + mode);
    }
    answerBackColour = QString::number(Label2[0]->BackColor());
    firstLayout = false;
}

void Form2::updateProgressBar()
{
    const SharedState& s = shared();
    Shape4->setWidth(Picture1->Width() / s.questionCount * s.achievedCount);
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

void Form2::stopSound()
{
    QString reply;
    mcisend(QStringLiteral("close mcifile"), reply);
}

void Form2::reportFileProblem()
{
    // Leaving saves the record twice (the command, then the closing): one message is enough.
    const QString& problem = shared().lastFileProblem;
    if (problem == lastProblemShown_)
        return;
    lastProblemShown_ = problem;
    platform::msgbox(problem, platform::vbExclamation);
}

void Form2::saveProgress()
{
    shared().gradeFileOp = 2;
    if (!writeprogress())
        reportFileProblem();
}

void Form2::saveSettings()
{
    if (!savesettings())
        reportFileProblem();
}

void Form2::saveWindowPosition()
{
    shared().windowTop = qRound(Top());
    shared().windowLeft = qRound(Left());
}

void Form2::Command1_Click()
{
    stopSound();
    shared().soundOn = !shared().soundOn;
}

void Form2::Command2_Click()
{
    SharedState& s = shared();
    lastProblemShown_.clear();
    leavingScreen = true;
    saveProgress();
    saveWindowPosition();
    s.dataFilePath = Caption();
    saveSettings();
    form5().showModal();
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
    if (isLoaded())
        leavingScreen = false;
}

void Form2::Command4_Click()
{
    SharedState& s = shared();
    stopSound();
    Label1->setBackColor(0x00000000);
    if (s.questionMode == 1)
        s.currentQuestion = 1;
    s.lessonAsked = 0;
    s.questionHeight = s.savedQuestionHeight;
    layoutscreen();
    Command4->hide();
    clearRows();
    setRowsEnabled(true);
    mondai();
}

void Form2::Command5_Click()
{
    SharedState& s = shared();
    lastProblemShown_.clear();
    stopSound();
    saveProgress();
    saveWindowPosition();
    s.dataFilePath = platform::programPath(Caption());
    saveSettings();
    platform::endProgram();
}

void Form2::Command6_Click()
{
    setRowsEnabled(true);
    shared().questionHeight = shared().savedQuestionHeight;
    Command6->hide();
    mondai();
}

void Form2::Command7_Click()
{
    stopSound();
    Command7->hide();
    leaveToSelection(true);
}

void Form2::Command8_Click() { leaveToSelection(false); }

// ＯＫ and 選択: store the record, close the drill and show the selection screen. Only
// 選択 clears the leaving flag again once the drill is closed.
void Form2::leaveToSelection(bool keepLeavingFlag)
{
    SharedState& s = shared();
    lastProblemShown_.clear();
    s.resumeAtStartup = false;
    clearRows();
    setRowsEnabled(true);
    s.questionHeight = s.savedQuestionHeight;
    saveProgress();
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
    cancel = false; // closing is never cancelled
    if (abandoned_)
        return;
    if (unloadMode == vbFormControlMenu)
        lastProblemShown_.clear();
    SharedState& s = shared();
    saveProgress();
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
    shared().chosenAnswer = Label2[index]->Caption();
    kotae();
}

void Form2::Label3_Click(int index)
{
    shared().chosenAnswer = Label2[index]->Caption();
    kotae();
}

void Form2::Form_KeyUp(int& keyCode, int)
{
    if (!Label2[0]->isEnabled())
        return;
    int row = -1;
    if (keyCode >= 49 && keyCode <= 51)
        row = keyCode - 49;
    else if (keyCode >= 97 && keyCode <= 99)
        row = keyCode - 97;
    if (row >= 0)
        Label2_Click(row);
}

void Form2::Form_Click()
{
    for (vb::CommandButton* b : {Command7, Command6, Command4})
        if (b->Visible()) {
            b->press();
            return;
        }
}

void Form2::Question_DblClick() { form6().showModal(); }

void Form2::restoreAnswerColours()
{
    const auto back = static_cast<quint32>(answerBackColour.toLongLong());
    for (int i = 0; i < 3; ++i) {
        Label2[i]->setBackColor(back);
        Shape1[i]->setBackColor(back);
    }
}

void Form2::Label2_MouseMove(int index)
{
    SharedState& s = shared();
    if (index == s.hoverAnswer)
        return;
    if (schemeHasPointerHighlights(s.colourScheme)) {
        restoreAnswerColours();
        if (index <= 2)
            Label2[index]->setBackColor(kHoverAnswerBack);
    }
    s.hoverAnswer = index;
}

void Form2::Label3_MouseMove(int index)
{
    SharedState& s = shared();
    if (index == s.hoverNumber)
        return;
    if (schemeHasPointerHighlights(s.colourScheme)) {
        const auto back = static_cast<quint32>(answerBackColour.toLongLong());
        for (vb::Shape* oval : Shape1)
            oval->setBackColor(back);
        Shape1[index]->setBackColor(kHoverNumberBack);
    }
    s.hoverNumber = index;
}

void Form2::Form_MouseMove(double, double) { Question_MouseMove(); }

void Form2::Question_MouseMove()
{
    SharedState& s = shared();
    if (!schemeHasPointerHighlights(s.colourScheme))
        return;
    restoreAnswerColours();
    s.hoverAnswer = 3;
    s.hoverNumber = 3;
}

} // namespace tq
