#include "screens/startup/form1.h"
#include "core/datafile.h"
#include "core/drillsession.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/sound.h"
#include "platform/filesys.h"
#include "platform/msgbox.h"
#include "platform/onecopy.h"
#include "platform/program.h"
#include "platform/programfolder.h"
#include "platform/rnd.h"
#include "platform/textfile.h"
#include "screens/drill/form2.h"
#include "screens/editor/form4.h"
#include "screens/forms.h"
#include "screens/import/importdialog.h"
#include "screens/import/importdrop.h"
#include "screens/screenparts.h"
#include "screens/settings/form3.h"
#include "screens/startup/form10.h"
#include "screens/startup/openfile.h"
#include "screens/tell.h"
#include <QFileInfo>
#include <QProcess>

namespace tq {

namespace {

const QString kGreetingTail = QStringLiteral("どのデータ―を暗記しますか？");

// Only blanks count as the spaces around the command line.
QString trimSpaces(const QString& s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && s[from] == u' ')
        ++from;
    while (to > from && s[to - 1] == u' ')
        --to;
    return s.mid(from, to - from);
}

// The program folder's lock covers only the files inside it. A grade file from elsewhere
// is covered by the lock of the folder it lies in, taken like the program folder's own: a
// copy started in that folder, or one that opened a file there from yet another folder,
// holds the same lock, and a lock beside the file itself would be left behind each time a
// save renames a new file over it. Held for the rest of the run. False when another copy
// uses that folder: told, and the program ends, as for a grade file that is missing (the
// user asked for this file; another user's grades in its place would be a surprise).
bool lockOutsideGradeFile(const QString& path)
{
    if (!platform::outsideProgramFolder(path))
        return true;
    QString why;
    switch (platform::lockFolderForTheRun(QFileInfo(path).absolutePath(), &why)) {
    case platform::RunLock::Taken:
        return true;
    case platform::RunLock::HeldByAnother:
        platform::msgbox(
            QStringLiteral("成績ファイル「%1」は、ほかに起動しているＴＱおぼえ道場が使っています。\n"
                           "同時に使うと成績が上書きされて失われるため、そちらを終了してから開いてください。")
                .arg(path),
            platform::vbExclamation);
        platform::endProgram();
        return false;
    case platform::RunLock::Unavailable:
        platform::refuseWrites(QStringLiteral("成績ファイル「%1」のフォルダーでロックが取れないため、"
                                              "今回の起動では何も保存しません。\n")
                                   .arg(path)
                               + why);
        platform::msgbox(
            QStringLiteral("成績ファイル「%1」を、ほかのＴＱおぼえ道場が使っていないか確かめられません。\n").arg(path)
                + why + QStringLiteral("\n成績が上書きされて失われないよう、今回は成績も設定も保存せずに続けます。"),
            platform::vbExclamation);
        return true;
    }
    return true;
}

} // namespace

Form1::Form1() : vb::Form(QStringLiteral("Form1")) {}

QString Form1::helpViewerPath()
{
    return platform::executableFolder() + platform::separator() + QStringLiteral("ヘルプ");
}

void Form1::createControls()
{
    designWindow(Border::FixedDialog, 4464, 3504, 0x00FFFF80, QStringLiteral("データ―選択画面"));
    QWidget* w = window();
    Label1 = parts::label(w, QStringLiteral("Label1"), kGreetingTail, 240, 120, 3252, 852, parts::mincho(10.2, true),
                          0x00C00000, 0x00C0FFFF, vb::Label::AlignCenter);
    Image1 = parts::iconImage(w, QStringLiteral("Image1"), 3600, 120, 432,
                              QStringLiteral("ＴＱおぼえ道場のアイコンです・・・"));
    Label2 = parts::label(w, QStringLiteral("Label2"), QStringLiteral("選んでください・・・"), 840, 1080, 2172, 252,
                          parts::mincho(9), 0x00000000);
    File1 = new vb::FileListBox(w, QStringLiteral("File1"), 240, 1320, 3252, 1512);
    File1->setFont(parts::mincho(12));
    File1->setForeColor(0x00000000);
    File1->setPattern(QStringLiteral("*.tqd"));
    File1->setFilter(datafile::keyableName);
    File1->setPath(platform::programFolder());

    Command1 = parts::button(w, QStringLiteral("Command1"), QStringLiteral("入力"), 3600, 1320, 612, 1512, 0x0093D228);
    Command3 = parts::button(w, QStringLiteral("Command3"), QStringLiteral("設定"), 240, 3000, 612, 372, 0x002BF99C,
                             QStringLiteral("各種設定をします・・・"));
    Command4 = parts::button(w, QStringLiteral("Command4"), QStringLiteral("作成"), 960, 3000, 612, 372, 0x002BF99C,
                             QStringLiteral("新しい問題データ―を作成します・・・"));
    Command5 = parts::button(w, QStringLiteral("Command5"), QStringLiteral("自動"), 1680, 3000, 612, 372, 0x002BF99C,
                             QStringLiteral("コンピューターが選んでくれます・・・"));
    Command6 = parts::button(w, QStringLiteral("Command6"), QStringLiteral("???"), 2880, 3000, 612, 372, 0x002BF99C,
                             QStringLiteral("ヘルプを表示します・・・"));
    Command2 = parts::button(w, QStringLiteral("Command2"), QStringLiteral("終了"), 3600, 3000, 612, 372, 0x00F299B1,
                             QStringLiteral("終了します・・・"));

    // Material from elsewhere comes in by dropping its file on the screen.
    new ImportDrop(w, [this](const QString& path) { importFile(path); });

    connect(File1, &vb::FileListBox::mouseUp, this, &Form1::File1_MouseUp);
    connect(File1, &vb::FileListBox::keyUp, this, &Form1::File1_KeyUp);
    connect(File1, &vb::FileListBox::dblClick, this, &Form1::File1_DblClick);
    connect(Command1, &vb::CommandButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &vb::CommandButton::clicked, this, &Form1::Command2_Click);
    connect(Command3, &vb::CommandButton::clicked, this, &Form1::Command3_Click);
    connect(Command4, &vb::CommandButton::clicked, this, &Form1::Command4_Click);
    connect(Command5, &vb::CommandButton::clicked, this, &Form1::Command5_Click);
    connect(Command6, &vb::CommandButton::clicked, this, &Form1::Command6_Click);
}

// --- start-up ---------------------------------------------------------------

void Form1::Form_Load()
{
    ++loadCount;
    leavingScreen = false;
    preparedFile_.clear();
    openedFile_.clear();
    if (settings().gradeFilePath.isEmpty() && !platform::commandLine().isEmpty())
        commandLinePath();
    else
        normalPath();
}

void Form1::commandLinePath()
{
    Settings& s = settings();
    QString path = trimSpaces(platform::commandLine());
    if (path.size() >= 2 && path.startsWith(u'"') && path.endsWith(u'"'))
        path = path.mid(1, path.size() - 2);
    const bool gradeFileName = trimSpaces(path).endsWith(QStringLiteral("obe")) || path.endsWith(QStringLiteral("OBE"));
    if (!gradeFileName || !platform::fileexists(path)) {
        platform::endProgram();
        return;
    }
    if (!lockOutsideGradeFile(path))
        return;
    tell::loadSettings();
    if (loadCount == 1)
        countLaunch();
    if (!platform::fileexists(s.dataFilePath))
        s.resumeAtStartup = false;
    s.gradeFilePath = path;
    applyDefaults();
    placeWindow();
    // Only an unquoted path equals the command line as received, so only it resumes.
    if (platform::commandLine() == s.gradeFilePath && s.resumeAtStartup) {
        resume(false);
        return;
    }
    s.resumeAtStartup = false;
}

void Form1::normalPath()
{
    Settings& s = settings();
    const QStringList gradeFiles = platform::dirSearch(platform::programFolder(), QStringLiteral("*.obe"));
    tell::loadSettings();
    if (loadCount == 1)
        countLaunch();
    if (!platform::fileexists(s.dataFilePath))
        s.resumeAtStartup = false;
    if (!gradeFiles.isEmpty()
        && (s.gradeFilePath.isEmpty() || !platform::fileexists(s.gradeFilePath)
            || !s.gradeFilePath.endsWith(QStringLiteral("obe"))))
        s.gradeFilePath = platform::programPath(gradeFiles.first());
    if (gradeFiles.isEmpty()) {
        form10().show();
        leavingScreen = true;
        unload();
        return;
    }
    applyDefaults();
    placeWindow();
    // A data file opened from a file manager is to be chosen here, not the last drill.
    if (platform::commandLine().isEmpty() && platform::dataFileArgument().isEmpty() && s.resumeAtStartup) {
        resume(true);
        return;
    }
    s.resumeAtStartup = false;
}

void Form1::applyDefaults()
{
    Settings& s = settings();
    if (s.questionsPerLesson == 0)
        s.questionsPerLesson = 10;
    if (!pendingGradeFilePath.isEmpty())
        s.gradeFilePath = pendingGradeFilePath;
    if (s.questionFontSize < 8 || s.questionFontSize > 40)
        s.questionFontSize = 11;
    if (s.answerFontSize < 8 || s.answerFontSize > 40)
        s.answerFontSize = 11;
}

void Form1::placeWindow()
{
    pendingGradeFilePath.clear();
    move(settings().windowLeft, settings().windowTop);
}

void Form1::resume(bool fullForm)
{
    Settings& s = settings();
    if (fullForm && !platform::fileexists(s.dataFilePath))
        s.resumeAtStartup = false;
    // A last data file that cannot be read or drilled: say why and stay here instead of
    // starting a drill on nothing.
    if (const Problem p = currentDrill().prepare(s.dataFilePath); !p.ok()) {
        platform::msgbox(p.text(), platform::vbOKOnly, QStringLiteral("無効です。"));
        s.resumeAtStartup = false;
        return;
    }
    if (fullForm)
        Label1->setCaption(currentDrill().description());
    form2().show();
    leavingScreen = true;
    unload();
}

// --- the screen -------------------------------------------------------------

void Form1::Form_Activate()
{
    Settings& s = settings();
    if (!pendingGradeFilePath.isEmpty())
        s.gradeFilePath = pendingGradeFilePath;
    pendingGradeFilePath.clear();
    Label1->setCaption(userName(s.gradeFilePath) + QStringLiteral("さん、\n\r") + kGreetingTail);
    File1->setPath(platform::programFolder());
    File1->Refresh();
    File1->setHeight(1512);
    File1->setFontSize(11);
    // The text colour takes the question colour: the settings screen offers dark colours
    // for it, which read well on the list's white background.
    File1->setForeColor(quint32(s.questionFontColour));
    ensurePictureFolder();
    selectDataFileArgument();
}

// Selected as a click on it would; the user then presses 入力. Every activation refreshes
// the list, so later activations of this load select it again until the user picks another.
void Form1::selectDataFileArgument()
{
    auto select = [this](const QString& name) {
        for (int i = 0; i < File1->ListCount(); ++i) {
            if (File1->List(i) == name) {
                File1->setListIndex(i);
                return true;
            }
        }
        return false;
    };
    if (!openedFile_.isEmpty() && preparedFile_ == openedFile_) {
        select(openedFile_);
        return;
    }
    const QString path = platform::dataFileArgument();
    if (path.isEmpty())
        return;
    platform::setDataFileArgument(QString());
    const QString name = bringIntoProgramFolder(path);
    if (name.isEmpty())
        return;
    File1->Refresh();
    if (select(name) && prepareSelectedFile()) {
        openedFile_ = name;
        Command1->SetFocus();
    }
}

void Form1::ensurePictureFolder()
{
    const QString folder = platform::programPath(QStringLiteral("tqpic"));
    if (platform::fileexists(folder + platform::separator()))
        return;
    if (!platform::folderExists(folder) && !platform::makeFolder(folder))
        return; // a read-only program folder: drills without pictures still work
    platform::writeTextAtomic(folder + platform::separator() + QStringLiteral("tqpic.txt"),
                              QStringLiteral("このフォルダーは,問題に画像を用いる際に使用します。\r\n"
                                             "用いられる画像形式は,bmp,gif,jpgです。\r\n"));
}

// Counts the selected file; false (with the reason told) when it cannot be drilled.
bool Form1::prepareSelectedFile()
{
    preparedFile_.clear();
    const QString name = File1->FileName();
    if (name.isEmpty())
        return false;
    settings().dataFilePath = platform::programPath(name);
    if (const Problem p = currentDrill().prepare(settings().dataFilePath); !p.ok()) {
        platform::msgbox(p.text(), platform::vbOKOnly, QStringLiteral("無効です。"));
        return false;
    }
    Label1->setCaption(currentDrill().description());
    preparedFile_ = name;
    return true;
}

void Form1::importFile(const QString& path)
{
    auto* dialog = new ImportDialog(path, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &ImportDialog::written, File1, &vb::FileListBox::Refresh);
    connect(dialog, &ImportDialog::imported, this, &Form1::selectImported);
    dialog->open();
}

// The new file is selected and counted, so that 入力 drills it at once.
void Form1::selectImported(const QString& fileName)
{
    File1->Refresh();
    for (int i = 0; i < File1->ListCount(); ++i)
        if (File1->List(i) == fileName) {
            File1->setListIndex(i);
            if (prepareSelectedFile())
                Command1->SetFocus();
            return;
        }
}

void Form1::File1_MouseUp()
{
    // A release over the empty part of the list selects nothing: nothing to prepare.
    if (prepareSelectedFile())
        Command1->SetFocus();
}

// The keys moved the choice: what they leave highlighted is counted as a click counts it,
// so that the description and 入力 follow it. The focus stays on the list for the next key.
void Form1::File1_KeyUp()
{
    if (File1->FileName() != preparedFile_)
        prepareSelectedFile();
}

void Form1::File1_DblClick() { Command1->press(); }

void Form1::Command1_Click()
{
    if (File1->FileName().isEmpty()) {
        Command5->press();
        return;
    }
    // A file refused for its record count, or selected without a click or key and never
    // counted, is counted now: 入力 drills only a file that passed.
    if (File1->FileName() != preparedFile_ && !prepareSelectedFile())
        return;
    leavingScreen = true;
    unload();
    form2().show();
}

void Form1::Command5_Click()
{
    const int count = File1->ListCount();
    if (count == 0) {
        platform::msgbox(QStringLiteral("問題データ－（*.tqd）がありません。\n\r"
                                        "「作成」で新しい問題データ－を作ってください。"));
        return;
    }
    platform::randomize();
    const double r = platform::rnd();
    const int n = std::min(int(count * r + 1), count);
    // From the file the dice chose on, the first that can be drilled: a file too small or
    // unreadable is passed over rather than started and refused.
    for (int tried = 0; tried < count; ++tried) {
        const QString path = platform::programPath(File1->List((n - 1 + tried) % count));
        if (currentDrill().prepare(path).ok()) {
            settings().dataFilePath = path;
            Label1->setCaption(currentDrill().description());
            form2().show();
            leavingScreen = true;
            unload();
            return;
        }
    }
    platform::msgbox(QStringLiteral("練習できる問題データ－（問題が%1問以上あるもの）がありません。\n\r"
                                    "「作成」で問題を追加してください。")
                         .arg(datafile::kMinQuestions),
                     platform::vbOKOnly, QStringLiteral("無効です。"));
}

void Form1::Command4_Click()
{
    Settings& s = settings();
    QString name = File1->FileName();
    if (name.isEmpty() && File1->ListCount() > 0)
        name = File1->List(0);
    // An empty list hands the editor no file; it offers a new one.
    s.dataFilePath = name.isEmpty() ? QString() : platform::programPath(name);
    leavingScreen = true;
    unload();
    form4().show();
}

void Form1::Command3_Click() { form3().showModal(); }

void Form1::Command6_Click()
{
    const QString missing = QStringLiteral("必要なファイルがありません・・・\r\n");
    if (!platform::fileexists(platform::programPath(QStringLiteral("ヘルプ2")) + platform::separator()
                              + QStringLiteral("Tqoboe.tqh"))) {
        platform::msgbox(missing + QStringLiteral("ヘルプ.exeと ヘルプ2\\Tqoboe.tqh があるか確認して下さい。"));
        return;
    }
    if (!platform::fileexists(helpViewerPath())) {
        platform::msgbox(missing + QStringLiteral("ヘルプ.exe があるか確認して下さい。"));
        return;
    }
    if (!QProcess::startDetached(helpViewerPath(), {}, platform::programFolder()))
        platform::msgbox(QStringLiteral("ヘルプを起動できませんでした。"));
}

void Form1::Command2_Click()
{
    Settings& s = settings();
    s.windowTop = int(Top());
    s.windowLeft = int(Left());
    sound::stop();
    tell::saveSettings();
    platform::endProgram();
}

void Form1::Form_QueryUnload(bool& cancel, int unloadMode)
{
    Q_UNUSED(cancel);
    Q_UNUSED(unloadMode);
    Settings& s = settings();
    sound::stop();
    s.windowTop = int(Top());
    s.windowLeft = int(Left());
    tell::saveSettings();
    if (!leavingScreen)
        platform::endProgram();
}

Form1& form1()
{
    static Form1* f = new Form1;
    return *f;
}

} // namespace tq
