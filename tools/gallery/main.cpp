// Renders every screen of both programs in its main states to PNG files, driving the
// screens as a user does, in a temporary program folder filled with the sample data.
//   tq_gallery <output folder>
// Run it offscreen (QT_QPA_PLATFORM=offscreen): scripts/gallery.sh does.
#include "core/drillsession.h"
#include "help/helpform.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/rnd.h"
#include "platform/textfile.h"
#include "screens/drill/form2.h"
#include "screens/editor/form4.h"
#include "screens/forms.h"
#include "screens/report/form5.h"
#include "screens/settings/form3.h"
#include "screens/startup/form1.h"
#include "screens/startup/form10.h"
#include "screens/startup/form6.h"
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <random>

namespace {

QDir outputFolder;
int failures = 0;

tq::Form1& selection() { return tq::form1(); }
tq::Form2& drill() { return tq::form2(); }
tq::Form4& editor() { return tq::form4(); }

void fail(const QString& what)
{
    std::fprintf(stderr, "tq_gallery: %s\n", qPrintable(what));
    ++failures;
}

// Activation is queued: let every pending event and activation run.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        vb::Form::settle();
    }
}

void save(const vb::Form& form, const QString& name)
{
    settle();
    if (!form.isVisible()) {
        fail(name + QStringLiteral(": ") + form.name() + QStringLiteral(" is not shown"));
        return;
    }
    const QString path = outputFolder.filePath(name + QStringLiteral(".png"));
    if (!form.window()->grab().save(path))
        fail(QStringLiteral("cannot write ") + path);
    else
        std::printf("%s\n", qPrintable(path));
}

// `open` shows a modal form; `inside` runs in its loop and ends it.
void whileModal(const std::function<void()>& open, const std::function<void()>& inside)
{
    QTimer::singleShot(0, qApp, [&] {
        settle();
        inside();
    });
    open();
    settle();
}

void saveModal(vb::Form& form, const QString& name, const std::function<void()>& open,
               const std::function<void()>& close)
{
    whileModal(open, [&] {
        save(form, name);
        if (form.isVisible())
            close();
    });
}

void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(source);
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else if (!QFile::copy(source, target))
            fail(QStringLiteral("cannot copy ") + source);
    }
}

// The program folder as a user receives it: sample data, pictures, sounds, help; no user yet.
void fillProgramFolder(const QString& folder)
{
    const QString assets = QStringLiteral(TQ_ASSETS_DIR);
    copyTree(assets + QStringLiteral("/data"), folder);
    for (const QString& sub : {QStringLiteral("tqpic"), QStringLiteral("サウンド"), QStringLiteral("ヘルプ2")})
        copyTree(assets + u'/' + sub, folder + u'/' + sub);
}

// はなこ's grade file: the English words half achieved with 0 to 5 wrong answers, a few
// on their way, the rest untouched; every element symbol achieved but the seventh.
void writeGradeFile()
{
    QString words;
    for (QChar wrong : QStringLiteral("001002013004005001020030"))
        words += QStringLiteral("30") + wrong;
    words += QStringLiteral("100200101202100201");
    words = words.leftJustified(60 * 3, u'0');

    QString elements;
    for (int q = 1; q <= 40; ++q)
        elements += q == 7 ? QStringLiteral("201") : QStringLiteral("30") + QString::number(q % 4);

    const QString text = QStringLiteral("[はなこのＴＱおぼえ道場の成績]\r\n"
                                        "[これは【ＴＱおぼえ道場】の成績ファイルです。]\r\n"
                                        "[英単語の基本.tqd]\r\n%1* 25\r\n"
                                        "[元素記号.tqd]\r\n%2* 7\r\n")
                             .arg(words, elements);
    if (platform::writeTextAtomic(platform::programPath(QStringLiteral("はなこ.obe")), text)
        != platform::FileStatus::Ok)
        fail(QStringLiteral("cannot write the grade file"));
}

bool selectEntry(vb::FileListBox* list, const QString& name)
{
    for (int i = 0; i < list->ListCount(); ++i)
        if (list->List(i) == name) {
            list->setListIndex(i);
            return true;
        }
    fail(name + QStringLiteral(" is not in the list"));
    return false;
}

// As the user picks a file: select it and release the mouse over the list.
void pickDataFile(const QString& name)
{
    if (!selectEntry(selection().File1, name))
        return;
    emit selection().File1->mouseUp();
    settle();
}

void startDrill(const QString& dataFile)
{
    pickDataFile(dataFile);
    selection().Command1->press(); // 入力
    settle();
}

void backToSelection()
{
    drill().Command8->press(); // 選択
    settle();
}

void answer(bool right)
{
    for (vb::Label* candidate : {drill().Label2[0], drill().Label2[1], drill().Label2[2]})
        if ((candidate->Caption() == tq::currentDrill().rightAnswer()) == right) {
            emit candidate->click();
            settle();
            return;
        }
    fail(QStringLiteral("no candidate to answer with"));
}

// --- the states -------------------------------------------------------------------

void registration()
{
    selection().show(); // no grade file yet: the registration screen opens instead
    save(tq::form10(), QStringLiteral("01-registration"));
    tq::form10().Text1->setTextValue(QStringLiteral("はなこ"));
    tq::form10().Command1->press();
    settle();
    writeGradeFile();
}

void dataSelection()
{
    pickDataFile(QStringLiteral("英単語の基本.tqd"));
    save(selection(), QStringLiteral("02-selection"));
}

void drillAsking()
{
    selection().Command1->press();
    settle();
    save(drill(), QStringLiteral("03-drill"));
}

void wrongAnswer()
{
    answer(false);
    save(drill(), QStringLiteral("04-drill-wrong"));
}

void lessonEnd()
{
    drill().Command6->press(); // もう一度
    settle();
    for (int guard = 0; guard < 100 && !drill().Command4->Visible(); ++guard)
        answer(true);
    save(drill(), QStringLiteral("05-drill-lesson-end"));
}

void gradeReport()
{
    saveModal(
        tq::form5(), QStringLiteral("06-report"), [] { drill().Command2->press(); },
        [] { tq::form5().Command3->press(); });
}

void about()
{
    saveModal(
        tq::form6(), QStringLiteral("07-about"), [] { emit drill().Label1->dblClick(); },
        [] { tq::form6().Command3->press(); });
    backToSelection();
}

void allAchieved()
{
    startDrill(QStringLiteral("元素記号.tqd"));
    answer(true);
    save(drill(), QStringLiteral("08-drill-all-achieved"));
    drill().Command7->press(); // ＯＫ
    settle();
}

void pictureQuestions()
{
    startDrill(QStringLiteral("図形の名前.tqd"));
    save(drill(), QStringLiteral("09-drill-picture"));
    backToSelection();
    startDrill(QStringLiteral("国旗.tqd"));
    save(drill(), QStringLiteral("10-drill-picture-stretched"));
    backToSelection();
}

void settingsAndScheme()
{
    startDrill(QStringLiteral("都道府県と県庁所在地.tqd"));
    auto openSettings = [] { drill().Command3->press(); };
    saveModal(tq::form3(), QStringLiteral("11-settings"), openSettings, [] { tq::form3().Command1->press(); });
    whileModal(openSettings, [] {
        tq::form3().Option1[7]->setValue(true);
        tq::form3().Command1->press();
    });
    save(drill(), QStringLiteral("12-drill-scheme7"));
    backToSelection();
}

void editorStates()
{
    pickDataFile(QStringLiteral("英単語の基本.tqd"));
    selection().Command4->press(); // 作成
    settle();
    save(editor(), QStringLiteral("13-editor"));
    editor().Command7->press(); // 画像の読みこみ
    save(editor(), QStringLiteral("14-editor-choose-picture"));
    if (selectEntry(editor().File2, QStringLiteral("figure-star.gif")))
        emit editor().File2->dblClick();
    editor().Check1->setValue(1); // 自動: the picture's own size
    save(editor(), QStringLiteral("15-editor-picture"));
}

void helpViewer()
{
    tqhelp::Form1 help;
    help.show();
    save(help, QStringLiteral("16-help"));
    // The second chapter of the index, then its first section, pointed at and clicked.
    const double line = help.lineHeight();
    help.Text1_MouseMove(0, 2.5 * line);
    help.Text1_Click();
    help.Text2_MouseMove(0, 0.5 * line);
    help.Text2_Click();
    save(help, QStringLiteral("17-help-section"));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tq_gallery <output folder>\n");
        return 2;
    }
    outputFolder.setPath(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(outputFolder.path());
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "tq_gallery: no temporary folder\n");
        return 1;
    }
    fillProgramFolder(folder.path());
    platform::setProgramFolder(folder.path());
    QDir::setCurrent(folder.path());

    // Nobody is there to answer: a question is declined, a notice acknowledged, and
    // both are shown on the terminal because the gallery did not expect them.
    platform::setMsgBoxHandler([](const platform::MsgBoxCall& call) {
        std::fprintf(stderr, "tq_gallery: message box: %s\n", qPrintable(call.text));
        return (call.style & 7) == platform::vbYesNo ? int(platform::vbNo) : int(platform::vbOK);
    });
    platform::setEndHandler([] {});
    std::mt19937 generator(1998);
    platform::setRndSource([&generator] { return std::uniform_real_distribution<double>(0.0, 1.0)(generator); });

    registration();
    dataSelection();
    drillAsking();
    wrongAnswer();
    lessonEnd();
    gradeReport();
    about();
    allAchieved();
    pictureQuestions();
    settingsAndScheme();
    editorStates();
    vb::Form::endAll();
    helpViewer();
    return failures == 0 ? 0 : 1;
}
