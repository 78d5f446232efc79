#include "core/settings.h"
#include "platform/program.h"
#include "platform/textfile.h"
#include "screens/drill/form2.h"
#include "screens/forms.h"
#include "screens/import/importdialog.h"
#include "screens/startup/form1.h"
#include "screens/startup/form6.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"
#include "tests/support/ui.h"
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using tqtest::crlf;
using tqtest::numberedQuestions;

// Every way into a drill, in every mode, driven as a user drives it (clicks through the
// windows, as the window system delivers them): the answers given to the questions shown
// are the ones the grade file credits.
class TestEntryPaths : public QObject {
    Q_OBJECT

private slots:
    void init() { tqtest::resetForms(); }
    void answersLandOnTheQuestionsShown_data();
    void answersLandOnTheQuestionsShown();
    void doubleClickOnAButtonThatGivesWay_data();
    void doubleClickOnAButtonThatGivesWay();
};

namespace {

const QString kData = QStringLiteral("テスト.tqd");
const QString kGrade = QStringLiteral("たろう.obe");

// Two achieved questions, some answered wrongly (once, twice, three times), the rest
// untouched, and the place to go on from: every mode has questions to ask here.
const QString kBefore = QStringLiteral("300300002000001000003000");
constexpr int kStoredPosition = 4;

void writeGrade(const tqtest::Sandbox& box)
{
    box.write(kGrade,
              crlf({QStringLiteral("[たろうのＴＱおぼえ道場の成績]"), tqtest::kGradeHeader, u'[' + kData + u']',
                    kBefore + QStringLiteral("* %1").arg(kStoredPosition)}));
}

QByteArray dataFile()
{
    return crlf(QStringList{tqtest::kDataHeader, QStringLiteral("[テスト]"), QStringLiteral("[ 1116* 372] 0")}
                + numberedQuestions(8));
}

void writeSettings(const tqtest::Sandbox& box, int mode, const QStringList& more = {})
{
    box.write(tq::kSettingsFileName,
              tqtest::settingsLines(QStringList{QStringLiteral("b102=False"), QStringLiteral("i104= 10 "),
                                                QStringLiteral("i120= %1 ").arg(mode)}
                                    + more));
}

// The record stored for the data file, without its position.
QString storedRecord(const tqtest::Sandbox& box)
{
    QStringList lines;
    platform::readLines(box.path(kGrade), lines);
    const qsizetype at = lines.indexOf(u'[' + kData + u']');
    if (at < 0 || at + 1 >= lines.size())
        return QStringLiteral("<none>");
    return lines[at + 1].section(u'*', 0, 0);
}

void click(QWidget* w) { tqtest::clicksThroughWindows(w, w->rect().center(), 1); }

void clickEntry(tq::Form1& f, const QString& name, int presses)
{
    const auto items = f.File1->findItems(name, Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), qPrintable(name));
    tqtest::clicksThroughWindows(f.File1->viewport(), f.File1->visualItemRect(items.first()).center(), presses);
}

// A file dragged from a file manager and dropped on the list.
void dropFile(QWidget* target, const QString& path)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

tq::ImportDialog* importDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<tq::ImportDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// The question shown, by its number ("問3" is 3).
int shownQuestion()
{
    const QString caption = tq::form2().Label1->Caption();
    return caption.startsWith(u'問') ? caption.mid(1).toInt() : 0;
}

// Clicks the row holding the shown question's answer, or one that does not.
void answer(bool right)
{
    tq::Form2& f = tq::form2();
    const QString answer = QStringLiteral("答%1").arg(shownQuestion());
    for (int i = 0; i < 3; ++i)
        if ((f.Label2[i]->Caption() == answer) == right) {
            click(f.Label2[i]);
            return;
        }
    QFAIL("no such row");
}

} // namespace

void TestEntryPaths::answersLandOnTheQuestionsShown_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("asked"); // the questions shown for: right, wrong, its retry (right), right
    QTest::addColumn<QString>("after"); // the stored record

    struct Mode {
        int mode;
        const char* name;
        QList<int> asked;
        const char* after;
    };
    // kBefore:     300 300 002 000 001 000 003 000, going on from question 4.
    const Mode modes[] = {
        {0, "in order", {4, 5, 5, 6}, "300300002100002100003000"},
        // Always from the first question not achieved.
        {1, "thorough", {3, 4, 4, 5}, "300300102001101000003000"},
        {2, "wrong only", {5, 7, 7, 3}, "300300102000101000004000"},
        {3, "wrong three times", {7, 3, 3, 7}, "300300003000001000203000"},
        {4, "wrong twice", {5, 7, 7, 3}, "300300102000101000004000"},
    };
    const char* paths[] = {"click and 入力",     "double click on the list",       "arrow keys and 入力", "自動",
                           "resume at start-up", "file named on the command line", "import, then 入力"};
    for (const char* path : paths)
        for (const Mode& m : modes)
            QTest::addRow("%s, %s", path, m.name)
                << QString::fromUtf8(path) << m.mode << m.asked << QString::fromLatin1(m.after);
}

void TestEntryPaths::answersLandOnTheQuestionsShown()
{
    QFETCH(QString, path);
    QFETCH(int, mode);
    QFETCH(QList<int>, asked);
    QFETCH(QString, after);

    tqtest::Sandbox box;
    writeGrade(box);
    QDir().mkpath(box.path("incoming"));
    if (path == u"import, then 入力") {
        QStringList rows;
        for (int i = 1; i <= 8; ++i)
            rows << QStringLiteral("問%1,答%1").arg(i);
        box.write("incoming/テスト.csv", (rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    } else if (path == u"file named on the command line") {
        box.write("incoming/" + kData, dataFile());
        platform::setDataFileArgument(box.path("incoming/" + kData));
        box.answer(platform::vbYes); // copied into the program folder
    } else {
        box.write(kData, dataFile());
    }
    if (path == u"arrow keys and 入力")
        box.write("他.tqd", tqtest::dataFile(QStringLiteral("他"), 4));
    writeSettings(box, mode,
                  path == u"resume at start-up"
                      ? QStringList{QStringLiteral("b101=True"), QStringLiteral("s203=") + box.path(kData),
                                    QStringLiteral("s204=") + box.path(kGrade)}
                      : QStringList{});

    tq::Form1& f = tq::form1();
    f.show();
    tqtest::settle();
    // The selection screen, once hidden, hears nothing more of the gesture that left it.
    int heardWhileHidden = 0;
    for (auto signal : {&vb::FileListBox::mouseUp, &vb::FileListBox::click})
        connect(f.File1, signal, &f, [&] { heardWhileHidden += f.isVisible() ? 0 : 1; });
    if (path == u"click and 入力") {
        clickEntry(f, kData, 1);
        click(f.Command1);
    } else if (path == u"double click on the list") {
        clickEntry(f, kData, 2);
    } else if (path == u"arrow keys and 入力") {
        // The description follows the file the keys highlight, and 入力 drills that one.
        QCOMPARE(f.File1->List(0), kData);
        f.File1->setFocus();
        const QList<std::pair<Qt::Key, QString>> steps
            = {{Qt::Key_Down, "テスト"}, {Qt::Key_Down, "他"}, {Qt::Key_Up, "テスト"}};
        for (const auto& [k, description] : steps) {
            tqtest::key(f, k);
            QCOMPARE(f.Label1->Caption(), description);
        }
        click(f.Command1);
    } else if (path == u"自動") {
        click(f.Command5);
    } else if (path == u"file named on the command line") {
        QCOMPARE(f.File1->FileName(), kData);
        click(f.Command1);
    } else if (path == u"import, then 入力") {
        dropFile(f.File1->viewport(), box.path("incoming/テスト.csv"));
        tq::ImportDialog* d = importDialog();
        QVERIFY(d);
        QTRY_VERIFY(d->isReady());
        QCOMPARE(d->nameEdit->text(), QStringLiteral("テスト"));
        click(d->okButton);
        QTRY_VERIFY(!importDialog());
        QCOMPARE(f.File1->FileName(), kData);
        click(f.Command1);
    }
    tqtest::settle();
    tq::Form2& drill = tq::form2();
    QVERIFY(drill.isVisible());
    QVERIFY(!f.isVisible());
    QCOMPARE(heardWhileHidden, 0);

    const QList<bool> right = {true, false, true, true};
    for (int i = 0; i < right.size(); ++i) {
        if (drill.Command6->Visible()) // もう一度 after the wrong answer
            click(drill.Command6);
        QCOMPARE(shownQuestion(), asked[i]);
        answer(right[i]);
        tqtest::settle();
    }
    click(drill.Command8); // 選択: stores the record, back to the selection screen
    tqtest::settle();
    QVERIFY(f.isVisible());
    QCOMPARE(storedRecord(box), after);
    QVERIFY(box.shown.size() == (path == u"file named on the command line" ? 1 : 0));
    QVERIFY(!tq::form6().isLoaded());
}

void TestEntryPaths::doubleClickOnAButtonThatGivesWay_data()
{
    QTest::addColumn<bool>("lessonEnd"); // 続行 after the lesson's end; else もう一度 after a wrong answer
    QTest::newRow("もう一度") << false;
    QTest::newRow("続行") << true;
}

// The two buttons over the question field hide themselves on their click: the second press
// of a double click then lands on the question, and must not open the about panel.
void TestEntryPaths::doubleClickOnAButtonThatGivesWay()
{
    QFETCH(bool, lessonEnd);
    tqtest::Sandbox box;
    writeGrade(box);
    box.write(kData, dataFile());
    writeSettings(box, 0, {QStringLiteral("i104= %1 ").arg(lessonEnd ? 1 : 10)});
    tq::Form1& f = tq::form1();
    f.show();
    tqtest::settle();
    clickEntry(f, kData, 1);
    click(f.Command1);
    tqtest::settle();
    tq::Form2& drill = tq::form2();
    QVERIFY(drill.isVisible());

    bool aboutOpened = false;
    answer(lessonEnd);
    vb::CommandButton* button = lessonEnd ? drill.Command4 : drill.Command6;
    QVERIFY(button->Visible());
    // Were it opened, the about panel would wait for its ＯＫ: closed at once, and told.
    QTimer watch;
    connect(&watch, &QTimer::timeout, &watch, [&] {
        if (tq::form6().isLoaded()) {
            aboutOpened = true;
            tq::form6().unload();
        }
    });
    watch.start(0);
    tqtest::clicksThroughWindows(button, button->rect().center(), 2);
    tqtest::settle();
    watch.stop();
    QVERIFY(!aboutOpened);
    QVERIFY(!button->Visible());
    QCOMPARE(shownQuestion(), lessonEnd ? 5 : 4);
}

QTEST_MAIN(TestEntryPaths)
#include "tst_entrypaths.moc"
