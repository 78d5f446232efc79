/*
 * Runs the settings screen: sound and resume checks, question mode, grade file, font size and
 * colour for the question or answer field, questions per lesson, and colour scheme. Form_Load
 * copies the stored settings into the controls, and each control's handler writes straight back
 * into the shared Settings, so a change takes effect at once. The lesson and scheme option buttons
 * share the Option1 array and Option1_Click, with schemes at 0..8 and lesson sizes at 9 and
 * 11..16. OK, and any other way of closing, runs Command1_Click, which only decides whether a
 * newly picked grade file is handed to Form1.
 */
#include "screens/settings/form3.h"
#include "core/drillsession.h"
#include "core/progress.h"
#include "core/settings.h"
#include "platform/filesys.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/vbtext.h"
#include "screens/drill/form2.h"
#include "screens/forms.h"
#include "screens/screenparts.h"
#include "screens/startup/form1.h"

namespace tq {

namespace {
constexpr quint32 kScreenBack = 0x00FFFF80;
constexpr quint32 kFrameFore = 0x00800000;
constexpr quint32 kTargetColour = 0x00000000;
constexpr quint32 kOtherTargetColour = 0x00808080;
// fontTarget holds one of these two values, and with any other value the size and colour handlers
// change nothing.
constexpr int kQuestionField = 2;
constexpr int kAnswerField = 3;
constexpr int kNoLimit = progress::kNoLessonLimit;

// Index is the slot in Option1 and the value passed to Option1_Click; it lies above 8 so it never
// reads as a scheme number.
struct LessonOption {
    int index;
    int questions;
    const char16_t* caption;
    double left, top, width;
};
constexpr LessonOption kLessonOptions[] = {
    {9, 5, u"５", 240, 240, 852},
    {11, 10, u"１０", 1080, 240, 732},
    {12, 15, u"１５", 2040, 240, 852},
    {13, 20, u"２０", 3000, 240, 852},
    {14, 25, u"２５", 240, 540, 732},
    {15, 30, u"３０", 1080, 540, 852},
    {16, kNoLimit, u"無制限", 2040, 540, 972},
};

struct SchemeOption {
    const char16_t* caption;
    const char16_t* toolTip;
    double left, top, width;
};
// The position in this list is the scheme number, passed to Option1_Click and stored in
// colourScheme.
constexpr SchemeOption kSchemeOptions[] = {
    {u"標準の配色", u"全体の画面の色合いを元に戻します・・・", 240, 240, 1452},
    {u"グリーン系", u"全体の画面の色合いを緑系統にします・・・", 240, 480, 1452},
    {u"ブルー系", u"全体の画面の色合いを青系統にします・・・", 240, 720, 1452},
    {u"イエロー系", u"全体の画面の色合いを黄色系統にします・・・", 240, 960, 1452},
    {u"セピア系", u"全体の画面の色合いをセピア系統にします・・・", 240, 1200, 1332},
    {u"グレー系", u"全体の画面の色合いをグレー系統にします・・・", 1920, 480, 1332},
    {u"レッド系", u"全体の画面の色合いを赤系統にします・・・", 1920, 720, 1452},
    {u"スクランブル", u"お楽しみ・・・", 1920, 960, 1572},
    {u"スペシャルカラー", u"お楽しみ・・・", 1920, 1200, 1932},
};

// The names are listed in Mode order, so Combo3's list index is the stored questionMode.
QStringList questionModes()
{
    QStringList names;
    for (int m = 0; m < progress::kModeCount; ++m)
        names << progress::modeName(progress::Mode(m));
    return names;
}
// Sizes are kept as text; Combo2_Click reads the number back from the combo's text.
const QStringList kFontSizes = {QStringLiteral("8"),  QStringLiteral("9"),  QStringLiteral("10"), QStringLiteral("11"),
                                QStringLiteral("12"), QStringLiteral("13"), QStringLiteral("14"), QStringLiteral("16"),
                                QStringLiteral("18"), QStringLiteral("20"), QStringLiteral("22"), QStringLiteral("24"),
                                QStringLiteral("26"), QStringLiteral("30"), QStringLiteral("35"), QStringLiteral("40")};

vb::Frame* frame(QWidget* parent, const QString& name, const QString& caption, double left, double top, double width,
                 double height)
{
    auto* f = new vb::Frame(parent, name, caption, left, top, width, height);
    f->setForeColor(kFrameFore);
    f->setFont(parts::mincho(9));
    return f;
}

vb::OptionButton* option(QWidget* parent, const QString& name, const QString& caption, double left, double top,
                         double width)
{
    auto* o = new vb::OptionButton(parent, name, caption, left, top, width, 252);
    o->setFont(parts::mincho(9));
    return o;
}

// A list-box combo that starts, as designed, with no entry selected and its design text.
vb::ComboBox* combo(QWidget* parent, const QString& name, const QString& text, double left, double top, double width,
                    double height, double points, const QStringList& entries)
{
    auto* c = new vb::ComboBox(parent, name, text, left, top, width, height);
    c->setFont(parts::mincho(points));
    for (const QString& e : entries)
        c->AddItem(e);
    return c;
}

// Returns 0 for indices 0..8, which Option1_Click reads as "not a lesson option".
int questionsOfOption(int index)
{
    for (const LessonOption& o : kLessonOptions)
        if (o.index == index)
            return o.questions;
    return 0;
}
} // namespace

Form3::Form3() : vb::Form(QStringLiteral("Form3")) {}

void Form3::createControls()
{
    designWindow(Border::FixedDialog, 4464, 5640, kScreenBack, QStringLiteral("設定画面"));
    createBasicFrame();
    createLessonFrame();
    createSchemeFrame();

    // Created hidden and never connected.
    Command2 = parts::button(window(), QStringLiteral("Command2"), QStringLiteral("作成"), 120, 5160, 612, 372,
                             0x002BF99C, QStringLiteral("問題データ―を作成します・・・"));
    Command2->setVisible(false);

    Command1 = parts::button(window(), QStringLiteral("Command1"), QStringLiteral("ＯＫ"), 3720, 5160, 612, 372,
                             0x0093D228, QStringLiteral("戻ります…"));
    connect(Command1, &vb::CommandButton::clicked, this, &Form3::Command1_Click);
}

void Form3::createBasicFrame()
{
    Frame1 = frame(window(), QStringLiteral("Frame1"), QStringLiteral("基本設定"), 120, 120, 4212, 2292);
    QWidget* in = Frame1;
    const QFont bold9 = parts::mincho(9);

    Check1 = new vb::CheckBox(in, QStringLiteral("Check1"), QStringLiteral("効果音を鳴らす"), 240, 240, 1812, 300);
    Check1->setFont(bold9);
    Check1->setToolTipText(QStringLiteral("チェックすると効果音が鳴るようになります・・・"));
    connect(Check1, &vb::CheckBox::click, this, &Form3::Check1_Click);

    Check2 = new vb::CheckBox(in, QStringLiteral("Check2"), QStringLiteral("起動時に先回の続きをする"), 240, 480, 2892,
                              300);
    Check2->setFont(bold9);
    Check2->setToolTipText(QStringLiteral("起動時に直接おぼえ道場に行くことができます・・・"));
    connect(Check2, &vb::CheckBox::click, this, &Form3::Check2_Click);

    Label4 = new vb::Label(in, QStringLiteral("Label4"), QStringLiteral("Label4"), 720, 120, 12, 132);

    Label2 = parts::label(in, QStringLiteral("Label2"), QStringLiteral("出題方式"), 240, 840, 972, 252, bold9, 0);
    Combo3 = combo(in, QStringLiteral("Combo3"), QStringLiteral("Combo3"), 1800, 780, 2172, 252, 7.8, questionModes());
    connect(Combo3, &vb::ComboBox::click, this, &Form3::Combo3_Click);

    Label1 = parts::label(in, QStringLiteral("Label1"), QStringLiteral("成績ファイル"), 240, 1140, 1332, 252, bold9, 0);
    // Left empty here; Form_Load fills it from File1 on every load.
    Combo1 = combo(in, QStringLiteral("Combo1"), QStringLiteral("Combo1"), 1800, 1080, 2172, 252, 7.8, {});
    connect(Combo1, &vb::ComboBox::click, this, &Form3::Combo1_Click);

    // Hidden, it exists only to list the *.obe files for Combo1 and for the existence check on OK.
    File1 = new vb::FileListBox(in, QStringLiteral("File1"), 3120, 360, 372, 252);
    File1->setPattern(QStringLiteral("*.obe"));
    File1->setVisible(false);

    Option2 = option(in, QStringLiteral("Option2"), QStringLiteral("問題欄の文字"), 240, 1500, 1572);
    Option2->setForeColor(0x00000000);
    connect(Option2, &vb::OptionButton::click, this, &Form3::Option2_Click);
    Option3 = option(in, QStringLiteral("Option3"), QStringLiteral("答え欄の文字"), 240, 1776, 1572);
    Option3->setForeColor(0x00000000);
    connect(Option3, &vb::OptionButton::click, this, &Form3::Option3_Click);

    Label3 = parts::label(in, QStringLiteral("Label3"), QStringLiteral("・大きさ"), 1800, 1560, 972, 252, bold9, 0);
    Combo2 = combo(in, QStringLiteral("Combo2"), QString(), 3000, 1500, 972, 276, 9, kFontSizes);
    Combo2->setToolTipText(QStringLiteral("問題欄と,選択欄の文字の大きさです・・・"));
    connect(Combo2, &vb::ComboBox::click, this, &Form3::Combo2_Click);

    Label5 = parts::label(in, QStringLiteral("Label5"), QStringLiteral("・色"), 1800, 1800, 492, 252, bold9, 0);
    // Swatch i sits at 2280 + 240 × i, and the marker Shape2 starts over swatch 0; the palette
    // needs at least seven entries.
    for (int i = 0; i < 7; ++i) {
        auto* swatch = new vb::Label(in, QStringLiteral("Label6(%1)").arg(i),
                                     i == 0 ? QStringLiteral("Label6") : QString(), 2280 + 240 * i, 1800, 252, 252);
        swatch->setBackColor(kPalette[static_cast<size_t>(i)]);
        swatch->setForeColor(0x80000008);
        swatch->setBorder(true);
        swatch->setToolTipText(QStringLiteral("問題欄と,選択欄の文字の色です…"));
        connect(swatch, &vb::Label::click, this, [this, i] { Label6_Click(i); });
        Label6[static_cast<size_t>(i)] = swatch;
    }

    // Created after the swatches so that it is drawn over them; clicks pass through it.
    Shape2 = new vb::Shape(in, QStringLiteral("Shape2"), vb::Shape::Rectangle, 2280, 1800, 252, 252);
    Shape2->setBorderColor(0x0000FFFF);
    Shape2->setBorderWidth(3);
    // Not opaque, so only the yellow-bordered outline is drawn over the chosen swatch.
    Shape2->setOpaque(false);
}

void Form3::createLessonFrame()
{
    Frame2 = frame(window(), QStringLiteral("Frame2"), QStringLiteral("１授業の問題数"), 120, 2460, 4212, 852);
    for (const LessonOption& o : kLessonOptions) {
        auto* b = option(Frame2, QStringLiteral("Option1(%1)").arg(o.index), QString::fromUtf16(o.caption), o.left,
                         o.top, o.width);
        b->setToolTipText(QStringLiteral("１回に暗記する個数を指定できます…"));
        // Each button stores itself at its option's index, so Option1 has gaps at 9 and 10 that
        // the lesson frame fills only at 9.
        connect(b, &vb::OptionButton::click, this, [this, i = o.index] { Option1_Click(i); });
        Option1[static_cast<size_t>(o.index)] = b;
    }
}

void Form3::createSchemeFrame()
{
    Frame3 = frame(window(), QStringLiteral("Frame3"), QStringLiteral("配色設定"), 120, 3360, 4212, 1692);
    for (int i = 0; i < 9; ++i) {
        const SchemeOption& o = kSchemeOptions[i];
        auto* b = option(Frame3, QStringLiteral("Option1(%1)").arg(i), QString::fromUtf16(o.caption), o.left, o.top,
                         o.width);
        b->setToolTipText(QString::fromUtf16(o.toolTip));
        connect(b, &vb::OptionButton::click, this, [this, i] { Option1_Click(i); });
        // Scheme buttons fill Option1[0..8], under the same "Option1(n)" names as the lesson
        // buttons.
        Option1[static_cast<size_t>(i)] = b;
    }
}

// Each value below is set from code and so runs its control's handler, which stores the
// value just read; only the handlers' side effects (current question, resume request,
// lesson cap) change anything.
void Form3::Form_Load()
{
    const Settings& s = settings();
    // Reset so a pick from an earlier visit does not carry over.
    gradeFileChosen = 0;
    closingByButton = false;
    move(s.windowLeft, s.windowTop);
    // Pointing File1 at the program folder refreshes its list before Combo1 copies it below.
    File1->setPath(platform::programFolder());

    // Set before any value is loaded, so that Combo2's handler, run by the size set below, stores
    // into the question size.
    fontTarget = kQuestionField;
    Option2->setValue(true);
    Check1->setValue(s.soundOn ? 1 : 0);
    Check2->setValue(s.resumeAtStartup ? 1 : 0);
    // A mode outside the list (a hand-edited settings file) selects nothing and is kept
    // as it is; the drill screen resets it when it loads.
    if (s.questionMode >= 0 && s.questionMode < progress::kModeCount)
        Combo3->setListIndex(s.questionMode);
    Combo2->setTextValue(QString::number(s.questionFontSize));
    for (const LessonOption& o : kLessonOptions)
        if (o.questions == s.questionsPerLesson)
            Option1[static_cast<size_t>(o.index)]->setValue(true);
    if (s.colourScheme >= 0 && s.colourScheme <= 8)
        Option1[static_cast<size_t>(s.colourScheme)]->setValue(true);
    moveMarkerToColour(s.questionFontColour);

    Combo1->Clear();
    for (int i = 0; i < File1->ListCount(); ++i)
        Combo1->AddItem(File1->List(i));
    // The text shows the current grade file even if that file is missing from the list.
    Combo1->setTextValue(platform::listedName(s.gradeFilePath));
}

void Form3::Form_QueryUnload(bool& cancel, int unloadMode)
{
    Q_UNUSED(unloadMode);
    cancel = false;
    // Closing by the window frame presses OK, so the grade-file check still runs. closingByButton,
    // set first thing in Command1_Click, keeps the unload that Command1_Click itself starts from
    // pressing it again.
    if (!closingByButton)
        Command1->press();
}

void Form3::Check1_Click() { settings().soundOn = Check1->Value() == 1; }

void Form3::Check2_Click()
{
    const bool on = Check2->Value() == 1;
    settings().resumeAtStartup = on;
    // The drill screen's flag follows the setting right away.
    form2().resumeRequested = on;
}

// Only a pick from the list sets this, and Command1_Click acts only when it equals 1.
void Form3::Combo1_Click() { gradeFileChosen = 1; }

void Form3::Combo2_Click()
{
    const int size = platform::leadingNumber(Combo2->Text());
    if (fontTarget == kQuestionField)
        settings().questionFontSize = size;
    else if (fontTarget == kAnswerField)
        settings().answerFontSize = size;
}

void Form3::Combo3_Click()
{
    settings().questionMode = Combo3->ListIndex();
    // Choosing the Thorough mode restarts the current drill at question 1.
    if (settings().questionMode == progress::settingOf(progress::Mode::Thorough))
        currentDrill().setPosition(1);
}

void Form3::Option1_Click(int index)
{
    Settings& s = settings();
    // Example: index 12 stores 15 questions, while index 3 (a scheme) returns 0 and keeps the
    // stored size. limitLesson runs with the stored size either way.
    if (const int questions = questionsOfOption(index))
        s.questionsPerLesson = questions;
    currentDrill().limitLesson(s.questionsPerLesson);
    // Lesson indices 9..16 fail this test, so they never change the scheme.
    if (index >= 0 && index <= 8)
        s.colourScheme = index;
}

void Form3::Option2_Click() { selectFontTarget(kQuestionField); }

void Form3::Option3_Click() { selectFontTarget(kAnswerField); }

void Form3::selectFontTarget(int target)
{
    const Settings& s = settings();
    const bool question = target == kQuestionField;
    fontTarget = target;
    // The chosen target is drawn in black and the other in grey.
    Option2->setForeColor(question ? kTargetColour : kOtherTargetColour);
    Option3->setForeColor(question ? kOtherTargetColour : kTargetColour);
    // fontTarget is updated first, so if setting Combo2's text runs its handler, the size is
    // written to the newly chosen field.
    Combo2->setTextValue(QString::number(question ? s.questionFontSize : s.answerFontSize));
    moveMarkerToColour(question ? s.questionFontColour : s.answerFontColour);
}

void Form3::Label6_Click(int index)
{
    // The palette entry is stored as a signed setting value; the same cast is used when matching
    // it in moveMarkerToColour.
    const auto colour = static_cast<qint32>(kPalette[static_cast<size_t>(index)]);
    if (fontTarget == kQuestionField)
        settings().questionFontColour = colour;
    else if (fontTarget == kAnswerField)
        settings().answerFontColour = colour;
    // The marker follows the clicked swatch.
    Shape2->setLeft(Label6[static_cast<size_t>(index)]->Left());
}

// A colour outside the palette leaves the marker where it is.
void Form3::moveMarkerToColour(qint32 colour)
{
    for (size_t i = 0; i < kPalette.size(); ++i)
        if (static_cast<qint32>(kPalette[i]) == colour) {
            // The first matching entry wins if the palette repeats a colour.
            Shape2->setLeft(Label6[i]->Left());
            return;
        }
}

void Form3::Command1_Click()
{
    closingByButton = true;
    // Without a pick there is nothing more to do, since every other setting has already been
    // written.
    if (gradeFileChosen != 1) {
        unload();
        return;
    }
    // Cleared before the checks, so the choice counts once whether it is accepted or refused.
    gradeFileChosen = 0;
    // Only a pick from the list marks a choice, but the text can be edited after the
    // pick: a name that is not a grade file in the program folder keeps the current one.
    const QString problem = platform::fileNameProblem(Combo1->Text(), QString());
    // A pick can be edited afterwards, so the text is checked twice: as a file name, and as a
    // listed file that exists.
    if (!problem.isEmpty() || !chosenGradeFileExists()) {
        const QString why = problem.isEmpty()
            ? QStringLiteral("成績ファイル「%1」が見つかりません。").arg(Combo1->Text())
            : QStringLiteral("成績ファイル名「%1」は使えません。\r\n%2").arg(Combo1->Text(), problem);
        platform::msgbox(why + QStringLiteral("\r\n成績ファイルは変更しません。"),
                         platform::vbOKOnly | platform::vbExclamation);
        unload();
        return;
    }
    // The new grade file reaches Form1 as pending. The drill screen is unloaded if it is open and
    // the startup screen is shown, so the change goes through startup.
    form1().pendingGradeFilePath = platform::programPath(Combo1->Text());
    unload();
    if (form2().isLoaded())
        form2().unload();
    form1().show();
}

bool Form3::chosenGradeFileExists() const
{
    const QString name = Combo1->Text();
    // The name must match an entry of File1's list exactly and must also exist on disk; a typed
    // name that is not listed fails.
    for (int i = 0; i < File1->ListCount(); ++i)
        if (File1->List(i) == name)
            return platform::fileexists(platform::programPath(name));
    return false;
}

Form3& form3()
{
    // The instance is created on the first call, and every later call returns that same object.
    static Form3* f = new Form3;
    return *f;
}

} // namespace tq
