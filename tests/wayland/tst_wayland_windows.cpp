#include "core/drillsession.h"
#include "core/settings.h"
#include "help/helpform.h"
#include "platform/ui/vbui.h"
#include "screens/drill/form2.h"
#include "screens/editor/form4.h"
#include "screens/forms.h"
#include "screens/report/form5.h"
#include "screens/settings/form3.h"
#include "screens/startup/form1.h"
#include "screens/startup/form10.h"
#include "screens/startup/form6.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"
#include "tests/support/ui.h"
#include "tests/support/windowstates.h"
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <memory>

using tqtest::crlf;

// Every window of both programs on a real Wayland compositor (weston, started for this
// run by tests/wayland/with_weston.sh). The title bar Qt draws on Wayland maximises a
// window by asking the compositor (QWindow::setWindowStates), which answers with a
// configure of its own size; a client that then commits another size is cut off. Each
// window is asked twice (the second answer also shows that the compositor took every
// commit after the first) and must come back at the size the program wants.
class TestWaylandWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { tqtest::resetForms(); }
    void maximiseOrFullScreen_data();
    void maximiseOrFullScreen();
};

namespace {

const QString kData = QStringLiteral("窓.tqd");
const QString kGrade = QStringLiteral("はな.obe");

// What the selection screen sets and prepares before it shows the drill; the question
// field lower than the feedback text needs, so that a wrong answer makes the window taller.
void prepareDrill(const tqtest::Sandbox& box)
{
    box.write(kData, crlf(QStringList{tqtest::kDataHeader, "[窓]", "[ 720* 372] 0"} + tqtest::numberedQuestions(6)));
    tq::Settings& s = tq::settings();
    s.dataFilePath = box.path(kData);
    s.gradeFilePath = box.path(kGrade);
    s.questionsPerLesson = 10;
    s.questionFontSize = 11;
    s.answerFontSize = 11;
    s.windowWidth = 6000;
    const tq::Problem p = tq::currentDrill().prepare(box.path(kData));
    QVERIFY2(p.ok(), qPrintable(p.text()));
}

QSize wantedSize(const vb::Form& form) { return QSize(vb::px(form.ScaleWidth()), vb::px(form.ScaleHeight())); }

} // namespace

void TestWaylandWindows::initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland")); }

void TestWaylandWindows::maximiseOrFullScreen_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("asked");
    for (const char* window : {"registration", "selection", "drill", "settings", "editor", "report", "about", "help"}) {
        QTest::addRow("%s maximised", window) << window << int(Qt::WindowMaximized);
        QTest::addRow("%s full screen", window) << window << int(Qt::WindowFullScreen);
    }
}

void TestWaylandWindows::maximiseOrFullScreen()
{
    QFETCH(QString, window);
    QFETCH(int, asked);
    tqtest::Sandbox box;
    box.write(kGrade, tqtest::gradeFile(QStringLiteral("はな")));
    box.copyAsset(QStringLiteral("ヘルプ2"));
    prepareDrill(box);
    std::unique_ptr<tqhelp::Form1> help;
    vb::Form* form = nullptr;
    if (window == u"registration")
        form = &tq::form10();
    else if (window == u"selection")
        form = &tq::form1();
    else if (window == u"drill")
        form = &tq::form2();
    else if (window == u"settings")
        form = &tq::form3();
    else if (window == u"editor")
        form = &tq::form4();
    else if (window == u"report")
        form = &tq::form5();
    else if (window == u"about")
        form = &tq::form6();
    else
        form = (help = std::make_unique<tqhelp::Form1>()).get();
    form->show();
    tqtest::settle();
    QVERIFY(form->isVisible());
    QWindow* handle = form->window()->windowHandle();
    QVERIFY(QTest::qWaitForWindowExposed(handle));
    const bool fixed = form->window()->minimumSize() == form->window()->maximumSize();
    const QSize before = form->window()->size();
    QCOMPARE(before, wantedSize(*form));

    for (int round = 1; round <= 2; ++round) {
        tqtest::WindowStatesSeen states(handle, Qt::WindowState(asked));
        if (window == u"drill" && round == 1) {
            // The drill lays itself out anew while the compositor holds it: a wrong answer.
            states.whileHeld = [] {
                tq::Form2& drill = tq::form2();
                for (vb::Label* row : {drill.Label2[0], drill.Label2[1], drill.Label2[2]})
                    if (row->Caption() != tq::currentDrill().rightAnswer()) {
                        emit row->click();
                        return;
                    }
            };
        }
        // What the title bar's maximise button does.
        handle->setWindowStates(Qt::WindowState(asked));
        QTRY_VERIFY2_WITH_TIMEOUT(
            states.cameBack(),
            qPrintable(QStringLiteral("round %1, states configured: %2").arg(round).arg(states.seen())), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(form->window()->size(), wantedSize(*form), 10000);
        if (fixed) {
            QCOMPARE(form->window()->size(), before);
            QCOMPARE(form->window()->minimumSize(), form->window()->maximumSize());
        }
    }
    if (window == u"drill") {
        QVERIFY2(tq::form2().Command6->Visible(), "the answer given while maximised was not taken");
        QVERIFY(tq::form2().Height() > vb::twips(before.height()));
    }
}

QTEST_MAIN(TestWaylandWindows)
#include "tst_wayland_windows.moc"
