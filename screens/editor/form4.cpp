#include "screens/editor/form4.h"
#include "core/names.h"
#include "core/settings.h"
#include "platform/filesys.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/vbtext.h"
#include "screens/forms.h"
#include "screens/screenparts.h"
#include "screens/startup/form1.h"
#include "screens/startup/form10.h"
#include <algorithm>
#include <utility>

namespace tq {

namespace {

constexpr quint32 kButtonBack = 0x0093D228;
constexpr quint32 kCaptionBlue = 0x00800000;
constexpr int kLargeStep = 288;
using datafile::kDefaultAnswerHeight;
using datafile::kDefaultQuestionHeight;

const QString kNewFileTitle = QStringLiteral("***データ－の新規作成***");

vb::MultiLineTextBox* textBox(QWidget* w, const QString& name, double left, double top, double width, double height,
                              double points, quint32 fore)
{
    auto* t = new vb::MultiLineTextBox(w, name, left, top, width, height);
    t->setFont(parts::mincho(points));
    t->setForeColor(fore);
    return t;
}

vb::HScrollBar* heightBar(QWidget* w, const QString& name, double top, int minimum)
{
    auto* h = new vb::HScrollBar(w, name, 4320, top, 732, 132);
    h->setRange(minimum, datafile::kHeightMax);
    h->setPageStep(kLargeStep);
    h->setSingleStep(1);
    h->setValue(372);
    return h;
}

// A file name as the list shows it, without ".tqd".
QString withoutExtension(const QString& fileName) { return fileName.size() < 4 ? QString() : fileName.chopped(4); }

QString oneLine(QString text)
{
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

} // namespace

Form4::Form4() : vb::Form(QStringLiteral("Form4")) {}

void Form4::createControls()
{
    designWindow(Border::FixedDialog, 5232, 5472, 0x00FFFF80, QStringLiteral("データ―作成画面"));
    QWidget* w = window();
    createUpperControls(w);
    createLowerControls(w);
    connectHandlers();
}

void Form4::createUpperControls(QWidget* w)
{
    Label11 = parts::label(w, QStringLiteral("Label11"), QStringLiteral("***データ－の訂正と追加***"), 240, 120, 4632,
                           312, parts::mincho(12), 0x00C000C0, 0x00C0FFFF, vb::Label::AlignCenter);
    Label9 = parts::label(w, QStringLiteral("Label9"), QStringLiteral("! 改行を入れずに１行で入力してください"), 240,
                          480, 4632, 252, parts::mincho(10.2, true), 0x00C00000, 0x00C0FFFF, vb::Label::AlignCenter);
    Label2 = parts::label(w, QStringLiteral("Label2"), QStringLiteral("データ―名・・・"), 240, 720, 1752, 252,
                          parts::mincho(9), kCaptionBlue);

    Combo1 = new vb::ComboBox(w, QStringLiteral("Combo1"), QStringLiteral("Combo1"), 240, 1020, 3972, 312);
    Combo1->setFont(parts::mincho(10.8));
    Combo1->setForeColor(0x00FF0000);
    // A name is one line: a one-line box takes no line break, so Enter does nothing
    // here while 次の問題 is disabled.
    Text1 = new vb::TextBox(w, QStringLiteral("Text1"), 240, 1020, 3972, 372);
    Text1->setFont(parts::mincho(10.2));
    Text1->setForeColor(0x00FF0000);
    Text1->setPlaceholderText(QStringLiteral("新しいデータ―名を入力"));
    Text1->setVisible(false);
    File1 = new vb::FileListBox(w, QStringLiteral("File1"), 3660, 600, 1392, 1152);
    File1->setPattern(QStringLiteral("*.tqd*"));
    File1->setFilter(datafile::keyableName);
    File1->setVisible(false);
    Command5 = parts::button(w, QStringLiteral("Command5"), QStringLiteral("新規"), 4380, 1020, 612, 372, kButtonBack,
                             QStringLiteral("新規データ―を生成します・・・"));

    Label8 = parts::label(w, QStringLiteral("Label8"), QStringLiteral("説明・・・"), 240, 1440, 2172, 252,
                          parts::mincho(9), kCaptionBlue);
    Text4 = textBox(w, QStringLiteral("Text4"), 240, 1680, 3972, 732, 10.2, 0x00FF0000);
    Command6 = parts::button(w, QStringLiteral("Command6"), QStringLiteral("追加"), 4380, 1680, 612, 372, kButtonBack,
                             QStringLiteral("データ―を追加します・・・"));
    Label10 = parts::label(w, QStringLiteral("Label10"), QString(), 1380, 2460, 1392, 312, parts::mincho(10.8),
                           kCaptionBlue);
    Command7 = parts::button(w, QStringLiteral("Command7"), QStringLiteral("画像の入力"), 2700, 2460, 1512, 252,
                             kButtonBack, QString(), parts::mincho(7.8));
    Label1 = parts::label(w, QStringLiteral("Label1"), QStringLiteral("テスト問題・"), 240, 2520, 1272, 252,
                          parts::mincho(9), kCaptionBlue);
}

void Form4::createLowerControls(QWidget* w)
{
    Text2 = textBox(w, QStringLiteral("Text2"), 240, 2760, 3972, 1212, 10.8, 0x00004000);
    Image1 = new vb::Image(w, QStringLiteral("Image1"), 240, 2760, 3948, 1308);
    Image1->setStretch(true);
    Image1->setBorder(true);
    Image1->setPicture(vb::editorPlaceholder());
    Image1->setVisible(false);
    File2 = new vb::FileListBox(w, QStringLiteral("File2"), 240, 2760, 3972, 1332);
    File2->setFont(parts::mincho(9));
    File2->setPattern(QStringLiteral("*.bmp;*.gif;*.jpg"));
    File2->setVisible(false);

    Label5 = parts::label(w, QStringLiteral("Label5"), QStringLiteral("行数"), 4320, 2520, 612, 252, parts::mincho(9),
                          kCaptionBlue);
    Label4 = parts::label(w, QStringLiteral("Label4"), QStringLiteral("1116"), 4320, 2760, 732, 252, parts::mincho(9),
                          0, 0x00FFFFFF);
    Label4->setBorder(true);
    Label4->setToolTipText(QStringLiteral("問題欄の高さです・・・"));
    HScroll1 = heightBar(w, QStringLiteral("HScroll1"), 3000, datafile::kQuestionHeightMin);
    Check1 = new vb::CheckBox(w, QStringLiteral("Check1"), QStringLiteral("自動"), 4320, 3240, 732, 192);
    Check1->setFont(parts::mincho(9));
    Check1->setBackColor(kButtonBack);
    Check1->setForeColor(0x00000000);
    Check1->setToolTipText(QStringLiteral("大きさを画像に合わせます・・・"));
    Check1->setVisible(false);

    Label3 = parts::label(w, QStringLiteral("Label3"), QStringLiteral("解答・・・"), 240, 4080, 1692, 252,
                          parts::mincho(9), kCaptionBlue);
    Label7 = parts::label(w, QStringLiteral("Label7"), QStringLiteral("行数"), 4320, 4080, 612, 252, parts::mincho(9),
                          kCaptionBlue);
    Text3 = textBox(w, QStringLiteral("Text3"), 240, 4320, 3972, 372, 10.8, 0x00004000);
    Label6 = parts::label(w, QStringLiteral("Label6"), QStringLiteral("372"), 4320, 4320, 732, 252, parts::mincho(9), 0,
                          0x00FFFFFF);
    Label6->setBorder(true);
    Label6->setToolTipText(QStringLiteral("解答欄の高さです・・・"));
    HScroll2 = heightBar(w, QStringLiteral("HScroll2"), 4560, datafile::kAnswerHeightMin);

    Command1 = parts::button(w, QStringLiteral("Command1"), QStringLiteral("成績ファイルの新規作成"), 240, 4920, 1332,
                             372, kButtonBack, QStringLiteral("成績ファイルを生成します・・・"), parts::mincho(7.8));
    Command4 = parts::button(w, QStringLiteral("Command4"), QStringLiteral("前の問題"), 1800, 4920, 1152, 372,
                             kButtonBack, QStringLiteral("一つ前の問題に移ります・・・"));
    Command2 = parts::button(w, QStringLiteral("Command2"), QStringLiteral("次の問題"), 3060, 4920, 1152, 372,
                             kButtonBack, QStringLiteral("次の問題に移ります・・・"));
    Command3 = parts::button(w, QStringLiteral("Command3"), QStringLiteral("ＯＫ"), 4440, 4920, 612, 372, kButtonBack,
                             QStringLiteral("選択画面に戻ります…"));
    // While a picture is being chosen the list lies over everything it reaches.
    File2->raise();
}

void Form4::connectHandlers()
{
    connect(Combo1, &vb::ComboBox::click, this, &Form4::Combo1_Click);
    connect(Combo1, &vb::ComboBox::change, this, &Form4::combo1_Change);
    connect(Text1, &vb::TextBox::change, this, &Form4::Text1_Change);
    for (vb::MultiLineTextBox* t : {Text4, Text2, Text3})
        connect(t, &vb::MultiLineTextBox::change, this, &Form4::textChanged);
    const std::pair<vb::CommandButton*, void (Form4::*)()> buttons[]
        = {{Command1, &Form4::Command1_Click}, {Command2, &Form4::Command2_Click}, {Command3, &Form4::Command3_Click},
           {Command4, &Form4::Command4_Click}, {Command5, &Form4::Command5_Click}, {Command6, &Form4::Command6_Click},
           {Command7, &Form4::Command7_Click}};
    for (const auto& [b, handler] : buttons)
        connect(b, &QAbstractButton::clicked, this, [this, handler = handler] { (this->*handler)(); });
    connect(File2, &vb::FileListBox::dblClick, this, &Form4::File2_DblClick);
    connect(Check1, &vb::CheckBox::click, this, &Form4::Check1_Click);
    connect(HScroll1, &vb::HScrollBar::change, this, &Form4::HScroll1_Change);
    connect(HScroll2, &vb::HScrollBar::change, this, &Form4::HScroll2_Change);
}

// --- opening and leaving ----------------------------------------------------

void Form4::Form_Load()
{
    // A naming left unfinished by the last opening does not carry over.
    endNaming();
    editsPending = false;
    backFromRegistration_ = false;
    move(settings().windowLeft, settings().windowTop);
    if (questionHeight < datafile::kQuestionHeightMin)
        questionHeight = kDefaultQuestionHeight;
    if (answerHeight < datafile::kDefaultAnswerHeight)
        answerHeight = kDefaultAnswerHeight;
    setKeyPreview(true);
    File1->setPath(platform::programFolder());
    File2->setPath(platform::programPath(QStringLiteral("tqpic")));
}

void Form4::Form_Activate()
{
    // Back from the registration screen without a new user: the editor is as it was left.
    if (std::exchange(backFromRegistration_, false))
        return;
    Settings& s = settings();
    int current = fillDataList();
    if (Combo1->ListCount() == 0) {
        startWithoutDataFile();
        return;
    }
    // A data file that is gone: open the first one listed instead.
    if (current < 0 && !platform::fileexists(s.dataFilePath)) {
        current = 0;
        s.dataFilePath = dataPathOf(Combo1->List(0));
    }
    Combo1->setTextValue(Combo1->List(std::max(current, 0)));
    markShownFile();

    if (!readSummary()) {
        layouteditor();
        return;
    }
    setHeightBars();
    if (fitToPicture == 1)
        Check1->setValue(1);
    currentQuestion = 1;
    showPosition();
    readRecord();
    displayRecord(false);
    Combo1->SetFocus();
    Label4->setCaption(QString::number(questionHeight));
    HScroll1->setValue(questionHeight);
    Label6->setCaption(QString::number(answerHeight));
    HScroll2->setValue(answerHeight);
    layouteditor();
}

// An empty folder: the editor offers a new file at once.
void Form4::startWithoutDataFile()
{
    shown_ = {};
    displayRecord(false);
    Command5_Click();
    layouteditor();
}

void Form4::Form_Unload(bool& cancel) { cancel = !leave(true); }

void Form4::Command3_Click() { leave(false); }

bool Form4::leave(bool closing)
{
    // A question refused for its text keeps even the close box here, or it would be lost.
    const auto stay = [&] { return !closing || !datafile::questionProblem(Text2->Text()).isEmpty(); };
    if (naming()) {
        if (!Text1->Text().isEmpty()) {
            Command2_Click();
            // Refused: the user is asked for another name, so the ＯＫ button stays here.
            if (naming() && stay())
                return false;
        }
        if (naming())
            editsPending = false;
    }
    // A record that could not be written stays in the boxes; the close box still leaves.
    if (!storeStep() && stay())
        return false;
    endNaming();
    unload();
    form1().show();
    return true;
}

void Form4::Form_KeyDown(int& keyCode, int shift)
{
    Q_UNUSED(shift);
    if (keyCode == 13 && Command2->isEnabled()) {
        keyCode = 0;
        Command2_Click();
    }
}

// The registration screen may end the program (終了) or hand over to the selection screen,
// so the record being corrected is stored before it opens. A new file still without a name
// has nothing to store yet: it waits as it is until the screen is closed.
void Form4::Command1_Click()
{
    if (!(naming() && Text1->Text().isEmpty()) && !nameThenStore())
        return;
    backFromRegistration_ = true;
    form10().showOver();
}

// --- data file list -----------------------------------------------------------

int Form4::fillDataList()
{
    File1->Refresh();
    Combo1->Clear();
    int current = -1;
    for (int i = 0; i < File1->ListCount(); ++i) {
        const QString item = withoutExtension(File1->List(i));
        Combo1->AddItem(item);
        if (platform::programPath(item + QStringLiteral(".tqd")) == settings().dataFilePath)
            current = i;
    }
    return current;
}

// The listed file that an item stands for, so that a name listed as "x.TQD" opens too.
QString Form4::dataPathOf(const QString& item) const
{
    for (int i = 0; i < File1->ListCount(); ++i)
        if (withoutExtension(File1->List(i)) == item)
            return platform::programPath(File1->List(i));
    return platform::programPath(item + QStringLiteral(".tqd"));
}

// Another file chosen in データ―名, from the list, by the arrow keys or by the wheel: the
// record being corrected is stored first. One that cannot be stored keeps its file shown.
void Form4::Combo1_Click()
{
    const QString chosen = Combo1->Text();
    if (!nameThenStore()) {
        showFileName();
        return;
    }
    settings().dataFilePath = dataPathOf(chosen);
    // Naming a new file first showed the new name here.
    if (Combo1->Text() != chosen)
        showFileName();
    Check1->setValue(0);
    Image1->setVisible(false);
    if (!readSummary())
        return;
    setHeightBars();
    currentQuestion = 1;
    showPosition();
    readRecord();
    displayRecord(false);
    layouteditor();
}

void Form4::combo1_Change() { Combo1->setTextValue(withoutExtension(platform::listedName(settings().dataFilePath))); }

void Form4::showFileName()
{
    combo1_Change();
    markShownFile();
}

// The list's own choice follows the name shown, without a click: the arrow keys and the
// wheel then move on from the file being edited.
void Form4::markShownFile()
{
    const int at = Combo1->findText(Combo1->Text());
    if (at >= 0)
        Combo1->setCurrentIndex(at);
}

// --- boxes ----------------------------------------------------------------------

void Form4::Text1_Change()
{
    editsPending = true;
    const bool named = !Text1->Text().isEmpty();
    if (!named)
        editsPending = false;
    for (QWidget* c :
         std::initializer_list<QWidget*>{Command6, Command5, Command2, Command4, Label4, Label6, HScroll1, HScroll2})
        c->setEnabled(named);
}

void Form4::textChanged() { editsPending = true; }

// --- records ----------------------------------------------------------------------

bool Form4::naming() const { return namingNewFile; }

// A new file without a name yet keeps its height controls shut, whatever re-arranges them.
bool Form4::heightsOpen() const { return !(naming() && Text1->Text().isEmpty()); }

void Form4::endNaming() { namingNewFile = false; }

void Form4::reportFileProblem(const Problem& problem) { platform::msgbox(problem.text(), platform::vbCritical); }

// The description into its box, the number of records and the heights.
bool Form4::readSummary()
{
    const Result<datafile::Summary> summary = datafile::count(settings().dataFilePath);
    if (!summary.ok()) {
        reportFileProblem(summary.problem);
        return false;
    }
    questionCount = summary.value.count;
    questionHeight = summary.value.heights.question;
    answerHeight = summary.value.heights.answer;
    fitToPicture = summary.value.heights.fit;
    Text4->setTextValue(summary.value.description);
    return true;
}

datafile::Change Form4::change(int record, const datafile::Record& text, bool append) const
{
    datafile::Change c;
    c.description = Text4->Text();
    c.heights = {questionHeight, answerHeight, fitToPicture};
    c.count = questionCount;
    c.record = record;
    c.text = text;
    c.append = append;
    return c;
}

// The record at currentQuestion; a file without records shows empty boxes.
bool Form4::readRecord()
{
    if (questionCount == 0) {
        shown_ = {};
        return true;
    }
    const Result<datafile::Record> record = datafile::fetch(settings().dataFilePath, currentQuestion);
    if (!record.ok()) {
        reportFileProblem(record.problem);
        return false;
    }
    shown_ = record.value;
    return true;
}

bool Form4::storeStep()
{
    if (!editsPending)
        return true;
    editsPending = false;
    for (vb::MultiLineTextBox* t : {Text2, Text3, Text4})
        t->setTextValue(oneLine(t->Text()));
    if (refuseQuestion()) {
        editsPending = true;
        return false;
    }
    const datafile::Record typed{Text2->Text(), Text3->Text()};
    const Result<int> written = datafile::rewrite(settings().dataFilePath, change(currentQuestion, typed, false));
    if (!written.ok()) {
        editsPending = true;
        reportFileProblem(written.problem);
        return false;
    }
    shown_ = typed;
    // A record emptied to "*" (or "*" and one character) is no record any more: count
    // again, so that the numbers shown and written next still name the records of the file.
    if (!datafile::isRecord(datafile::recordLine(typed))) {
        const Result<datafile::Summary> summary = datafile::count(settings().dataFilePath);
        if (summary.ok())
            questionCount = summary.value.count;
    }
    return true;
}

// Nothing is written and the typed texts stay in the boxes, to be corrected.
bool Form4::refuseQuestion()
{
    const QString problem = datafile::questionProblem(Text2->Text());
    if (problem.isEmpty())
        return false;
    platform::msgbox(problem, platform::vbExclamation, QStringLiteral("無効です。"));
    if (Text2->Visible())
        Text2->SetFocus();
    return true;
}

void Form4::showPosition()
{
    Label10->setCaption(platform::signSpaced(currentQuestion) + u'/' + platform::signSpaced(questionCount));
}

void Form4::setHeightBars()
{
    const datafile::Heights heights = datafile::withDefaults({questionHeight, answerHeight, fitToPicture});
    questionHeight = heights.question;
    answerHeight = heights.answer;
    HScroll1->setValue(questionHeight);
    HScroll2->setValue(answerHeight);
    // A bar already at the value raises no change; the boxes must follow all the same
    // (the question bar starts at 372 under a question box of 1212).
    Text2->setHeight(questionHeight);
    Text3->setHeight(answerHeight);
}

void Form4::Command2_Click()
{
    if (File2->Visible())
        cancelPictureChoosing();
    if (naming()) {
        nameNewFile();
        return;
    }
    if (!storeStep())
        return;
    moveToRecord(+1);
}

void Form4::Command4_Click()
{
    if (!nameThenStore())
        return;
    moveToRecord(-1);
}

// 前の問題 and 追加 first name a new file through 次の問題 and store the shown record.
// False when they must stop: a refused name must not lead to the existing file of that name.
bool Form4::nameThenStore()
{
    if (File2->Visible())
        cancelPictureChoosing();
    if (naming()) {
        Command2_Click();
        if (naming())
            return false;
    }
    return storeStep();
}

// One record on or back, wrapping at either end, shown with the focus in the question box.
void Form4::moveToRecord(int step)
{
    currentQuestion += step;
    if (currentQuestion > questionCount)
        currentQuestion = 1;
    else if (currentQuestion < 1)
        currentQuestion = questionCount;
    showPosition();
    readRecord();
    displayRecord(true);
    layouteditor();
}

void Form4::Command6_Click()
{
    if (!nameThenStore())
        return;
    // The shown record is stored already: only the blank one is added after the last.
    const Result<int> written = datafile::rewrite(settings().dataFilePath, change(0, {}, true));
    if (!written.ok()) {
        reportFileProblem(written.problem);
        return;
    }
    questionCount = written.value;
    currentQuestion = questionCount;
    Text2->setTextValue(QString());
    Text3->setTextValue(QString());
    offerPictureInput();
    Image1->setVisible(false);
    Text2->setVisible(true);
    Text2->SetFocus();
    showPosition();
}

void Form4::Command5_Click()
{
    if (File2->Visible())
        cancelPictureChoosing();
    Text1->setTextValue(QStringLiteral(" "));
    Text1->setTextValue(QString());
    Text1->setVisible(true);
    Text1->SetFocus();
    Label10->setCaption(QStringLiteral("1/1"));
    Label11->setCaption(kNewFileTitle);
    namingNewFile = true;
    questionCount = 1;
    currentQuestion = 1;
    HScroll1->setValue(kDefaultQuestionHeight);
    HScroll2->setValue(kDefaultAnswerHeight);
    for (vb::MultiLineTextBox* t : {Text2, Text3, Text4})
        t->setTextValue(QString());
}

// Nothing is written; the emptied name box disables everything that would need a name.
void Form4::refuseName(const QString& text)
{
    platform::msgbox(text, platform::vbOKOnly, QStringLiteral("無効です。"));
    Text1->setTextValue(QString());
}

void Form4::nameNewFile()
{
    Settings& s = settings();
    const QString name = Text1->Text();
    if (const QString problem = datafile::typedNameProblem(name, QStringLiteral(".tqd")); !problem.isEmpty()) {
        refuseName(problem + QStringLiteral("\n\r別の名前を入力してください。"));
        return;
    }
    s.dataFilePath = platform::programPath(name + QStringLiteral(".tqd"));
    if (platform::pathTaken(s.dataFilePath)) {
        refuseName(QStringLiteral("同じ名前のデータ―ファイルがあります。\n\r別の名前を入力してください。"));
        return;
    }
    if ((Text2->Text().isEmpty() || Text3->Text().isEmpty()) && questionCount == 1) {
        Text2->setTextValue(QStringLiteral("問題１"));
        Text3->setTextValue(QStringLiteral("問題１の答え"));
    }
    // A pasted line break would split the first record.
    for (vb::MultiLineTextBox* t : {Text2, Text3, Text4})
        t->setTextValue(oneLine(t->Text()));
    if (refuseQuestion())
        return;
    const Problem p = datafile::create(s.dataFilePath, Text4->Text(), {questionHeight, answerHeight, 0},
                                       {Text2->Text(), Text3->Text()});
    if (!p.ok()) {
        reportFileProblem(p);
        return;
    }
    shown_ = {Text2->Text(), Text3->Text()};
    namingNewFile = false;
    Text1->setVisible(false);
    fillDataList();
    Combo1->setTextValue(Text1->Text());
    markShownFile();
}

// --- pictures -------------------------------------------------------------------

void Form4::displayRecord(bool focusText)
{
    Text2->setTextValue(shown_.question);
    if (!showAsPicture())
        showAsText(focusText);
    Text3->setTextValue(shown_.answer);
}

// False when the question is no picture question, or its picture cannot be loaded.
bool Form4::showAsPicture()
{
    const QString path = picturePath(Text2->Text());
    if (path.isEmpty() || !Image1->loadPicture(path))
        return false;
    Check1->setVisible(true);
    offerTextInput();
    Text2->setVisible(false);
    if (fitToPicture == 1)
        Check1->setValue(1);
    Image1->setVisible(true);
    return true;
}

void Form4::showAsText(bool focusText)
{
    Check1->setVisible(false);
    Label4->setEnabled(heightsOpen());
    HScroll1->setEnabled(heightsOpen());
    offerPictureInput();
    Image1->setVisible(false);
    Text2->setVisible(true);
    if (focusText)
        Text2->SetFocus();
}

void Form4::cancelPictureChoosing()
{
    offerPictureInput();
    File2->setVisible(false);
    Image1->setVisible(false);
    Text2->setVisible(true);
}

void Form4::offerPictureInput()
{
    Command7->setCaption(QStringLiteral("画像の読みこみ"));
    Command7->setToolTipText(QStringLiteral("「 tqpic 」フォルダーを開きます…"));
}

void Form4::offerTextInput()
{
    Command7->setCaption(QStringLiteral("テキストの入力"));
    Command7->setToolTipText(QStringLiteral("テキストを入力します…"));
}

void Form4::Command7_Click()
{
    if (Image1->Visible()) {
        offerPictureInput();
        File2->setVisible(false);
        Image1->setVisible(false);
        Text2->setVisible(true);
        Check1->setVisible(false);
    } else {
        offerTextInput();
        // Pictures copied into the folder while the editor was open are listed too.
        File2->Refresh();
        File2->setVisible(true);
        Image1->setVisible(true);
        Text2->setVisible(false);
        Check1->setVisible(true);
    }
}

void Form4::File2_DblClick()
{
    const QString name = File2->FileName();
    if (name.isEmpty())
        return;
    if (name.contains(u'*')) {
        platform::msgbox(QStringLiteral("画像「%1」は名前に「*」があるため、問題に使えません。\n"
                                        "「*」は問題と答えの区切りなので、記録が別の問題と答えに分かれてしまいます。\n"
                                        "「*」のない名前に変えてから選んでください。")
                             .arg(name),
                         platform::vbExclamation, QStringLiteral("無効です。"));
        return;
    }
    Text2->setTextValue(u'%' + name);
    if (!Image1->loadPicture(platform::programPath(QStringLiteral("tqpic")) + platform::separator() + name)) {
        // The name is kept; the question is shown as the text it will be drilled as.
        platform::msgbox(QStringLiteral("画像「%1」を読みこめません。").arg(name), platform::vbCritical);
        Command7_Click();
        return;
    }
    File2->setVisible(false);
}

void Form4::Check1_Click()
{
    layouteditor();
    fitToPicture = Check1->Value() ? 1 : 0;
}

// --- heights and layout -----------------------------------------------------

void Form4::HScroll1_Change()
{
    Label4->setCaption(QString::number(HScroll1->Value()));
    questionHeight = HScroll1->Value();
    Text2->setHeight(questionHeight);
    layouteditor();
}

void Form4::HScroll2_Change()
{
    Label6->setCaption(QString::number(HScroll2->Value()));
    answerHeight = HScroll2->Value();
    Text3->setHeight(answerHeight);
    placeBottomButtons();
    const bool fitted = Check1->Visible() && Check1->Value() == 1;
    setHeight((fitted ? Image1->Height() : questionHeight) + answerHeight + 4260);
}

void Form4::placeBottomButtons()
{
    const double top = Text3->Top() + answerHeight + 250;
    for (vb::CommandButton* b : {Command1, Command2, Command3, Command4})
        b->setTop(top);
}

void Form4::layouteditor()
{
    double below; // bottom of the question area
    if (Check1->Visible() && Check1->Value() == 1) {
        Image1->setStretch(false);
        Label4->setEnabled(false);
        HScroll1->setEnabled(false);
        below = Image1->Top() + Image1->Height();
    } else {
        setWidth(5304);
        for (vb::Control* c : std::initializer_list<vb::Control*>{Label4, HScroll1, Check1})
            c->setLeft(4320);
        Image1->setStretch(true);
        Image1->setHeight(questionHeight);
        Image1->setWidth(3972);
        Label4->setEnabled(heightsOpen());
        HScroll1->setEnabled(heightsOpen());
        below = Text2->Top() + questionHeight;
    }
    Text3->setTop(below + 330);
    Label3->setTop(below + 80);
    Label6->setTop(below + 330);
    Label7->setTop(Label3->Top());
    HScroll2->setTop(below + 570);
    placeBottomButtons();
    if (Check1->Visible() && Check1->Value() == 1) {
        setHeight(Image1->Height() + answerHeight + 4260);
        const bool wide = Image1->Width() > 3972;
        setWidth(wide ? Image1->Width() + 1332 : 5304);
        for (vb::Control* c : std::initializer_list<vb::Control*>{Label4, HScroll1, Check1})
            c->setLeft(wide ? Width() - 984 : 4320);
        File2->setHeight(Image1->Height() + 330);
    } else {
        setHeight(questionHeight + answerHeight + 4260);
        File2->setHeight(questionHeight + 330);
    }
}

Form4& form4()
{
    static Form4* f = new Form4;
    return *f;
}

} // namespace tq
