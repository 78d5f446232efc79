/*
 * Asks a first-time user for a name and creates that user's grade file, `name.obe`, beside the
 * program, then hands over to the data selection screen. Typing enables 入力, and Enter presses it.
 * 入力 checks the name, refuses a file name that is already taken, creates the file and passes its
 * path to Form1 through `pendingGradeFilePath`. Closing the window any other way ends the program,
 * unless `showOver` opened it on top of another screen.
 */
#include "screens/startup/form10.h"
#include "core/progress.h"
#include "core/settings.h"
#include "platform/filesys.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/textfile.h"
#include "screens/editor/form4.h"
#include "screens/forms.h"
#include "screens/screenparts.h"
#include "screens/startup/form1.h"
#include "screens/tell.h"

namespace tq {

Form10::Form10() : vb::Form(QStringLiteral("Form10")) {}

void Form10::createControls()
{
    designWindow(Border::FixedDialog, 4464, 2556, 0x00FFFF80, QStringLiteral("ようこそ！ＴＱなんでもおぼえ道場へ"));
    QWidget* w = window();
    Label1 = parts::label(w, QStringLiteral("Label1"),
                          QStringLiteral("あなたの成績記録ファイルを作成します。名前をご入力ください"), 180, 180, 3252,
                          732, parts::mincho(10.2, true), 0x00C00000, 0x00C0FFFF, vb::Label::AlignCenter);
    Image1 = parts::iconImage(w, QStringLiteral("Image1"), 3720, 240, 432,
                              QStringLiteral("ＴＱおぼえ道場のアイコンです…"));
    Label2 = parts::label(w, QStringLiteral("Label2"), QStringLiteral("あなたのお名前"), 1080, 1080, 1932, 252,
                          parts::mincho(9), 0x00000000);
    Text1 = new vb::TextBox(w, QStringLiteral("Text1"), 240, 1320, 3252, 384);
    Text1->setFont(parts::mincho(16.2));
    Text1->setForeColor(0x00FF0000);
    Command1 = parts::button(w, QStringLiteral("Command1"), QStringLiteral("入力"), 3600, 1320, 612, 372, 0x0093D228);
    Label3
        = parts::label(w, QStringLiteral("Label3"),
                       QStringLiteral("このソフトが入っている同じところにあなたの成績ファイル”名前.obe”を作成します"),
                       240, 1800, 3252, 612, parts::mincho(9, true), 0x00004000, 0x00C0FFFF, vb::Label::AlignCenter);
    Command2 = parts::button(w, QStringLiteral("Command2"), QStringLiteral("終了"), 3600, 2040, 612, 372, 0x00F299B1,
                             QStringLiteral("終了します・・・"));

    connect(Text1, &vb::TextBox::change, this, &Form10::Text1_Change);
    connect(Command1, &vb::CommandButton::clicked, this, &Form10::Command1_Click);
    connect(Command2, &vb::CommandButton::clicked, this, &Form10::Command2_Click);
}

void Form10::Form_Load()
{
    // Reset on each load, so that an unload not started by 入力 ends the program in
    // `Form_QueryUnload`.
    leavingScreen = false;
    // Centred on the form that opens it, on the screen when none is showing.
    vb::Form* opener = vb::Form::active();
    // For example, an opener 6000 wide at left 1000 puts this 4464-wide form at 1000 + (6000 -
    // 4464) / 2 = 1768.
    if (opener && opener != this && opener->isVisible())
        move(opener->Left() + (opener->Width() - Width()) / 2, opener->Top() + (opener->Height() - Height()) / 2);
    else
        parts::centreOnScreen(*this);
}

void Form10::Form_Activate()
{
    // Stays disabled until `Text1_Change` sees text; clearing the text box on the next line keeps
    // it disabled.
    Command1->setEnabled(false);
    // Lets the form see Enter in `Form_KeyDown` while the text box has the focus.
    setKeyPreview(true);
    Text1->setTextValue(QString());
    // The name is typed straight away.
    Text1->SetFocus();
}

void Form10::Text1_Change() { Command1->setEnabled(!Text1->Text().isEmpty()); }

void Form10::Form_KeyDown(int& keyCode, int shift)
{
    Q_UNUSED(shift);
    // Enter (key code 13) acts as a press of 入力; the key code is zeroed after it is handled.
    if (keyCode == 13 && Command1->Visible()) {
        keyCode = 0;
        Command1->press();
    }
}

void Form10::refuseName(const QString& message, bool clearName)
{
    platform::beep();
    platform::msgbox(message, platform::vbOKOnly, QStringLiteral("無効です"));
    if (clearName)
        Text1->setTextValue(QString());
    Text1->SetFocus();
}

void Form10::Command1_Click()
{
    Settings& s = settings();
    const QString name = Text1->Text();
    if (name.isEmpty())
        return;
    // The name becomes a file name beside the program: it must not reach elsewhere or
    // fail to form a name. The text stays so that it can be corrected.
    if (const QString problem = platform::fileNameProblem(name, QStringLiteral(".obe")); !problem.isEmpty()) {
        // The typed name is kept so that the user can correct it.
        refuseName(problem + QStringLiteral("\n\r別の名前を入力してください・・・"), false);
        return;
    }
    s.gradeFilePath = platform::programPath(name + QStringLiteral(".obe"));
    // A path already in use is refused with the name cleared, so one user's name never opens
    // another user's grades.
    if (platform::pathTaken(s.gradeFilePath)) {
        if (!platform::fileexists(settingsFilePath()))
            return;
        refuseName(QStringLiteral("同じ名前の成績ファイルがあります\n\r別名を入力しなおしてください・・・"), true);
        return;
    }
    // If creation fails, the screen stays open with the name still typed, so the user can retry.
    if (const Problem p = progress::create(s.gradeFilePath, name); !p.ok()) {
        platform::msgbox(QStringLiteral("成績ファイルを作成できませんでした。\n\r") + p.text(),
                         platform::vbExclamation);
        return;
    }
    // Form1 adopts this path as the current grade file when it is next activated.
    form1().pendingGradeFilePath = s.gradeFilePath;
    tell::saveSettings();
    // Set before `unload`, so `Form_QueryUnload` hands over instead of ending the program.
    leavingScreen = true;
    unload();
    if (form4().isLoaded())
        form4().unload();
    form1().show();
}

void Form10::showOver()
{
    // The flag is set only for the modal show, so closing the screen returns to the screen beneath
    // it.
    overAnotherScreen_ = true;
    showModal();
    overAnotherScreen_ = false;
}

void Form10::Command2_Click() { platform::endProgram(); }

void Form10::Form_QueryUnload(bool& cancel, int unloadMode)
{
    Q_UNUSED(cancel);
    Q_UNUSED(unloadMode);
    // Only a close by the user, not by 入力 and not while shown over another screen, ends the
    // program.
    if (!leavingScreen && !overAnotherScreen_)
        platform::endProgram();
}

Form10& form10()
{
    static Form10* f = new Form10;
    return *f;
}

} // namespace tq
