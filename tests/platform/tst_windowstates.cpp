#include "platform/ui/form.h"
#include "platform/ui/vbui.h"
#include "support/sandbox.h"
#include "support/ui.h"
#include "support/windowstates.h"
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <functional>

using namespace tqtest;

// A window system that maximises a form or puts it to full screen (Qt's offscreen platform
// does as a window manager does: it gives the window the screen's size, then tells the
// new state): the form keeps its own size, place and layout, takes what the program sets
// meanwhile once the window is back, and asks for the window back itself.
class TestWindowStates : public QObject {
    Q_OBJECT
private slots:
    void init() { resetForms(); }
    void formKeepsItsSizeAndPlace_data();
    void formKeepsItsSizeAndPlace();
};

namespace {

class Window : public vb::Form {
public:
    explicit Window(Border border) : vb::Form(QStringLiteral("Window")), design_(border) {}
    int resizes = 0;

protected:
    void createControls() override { designWindow(design_, 4440, 3756, 0x00FFFF80, objectName()); }
    void Form_Resize() override { ++resizes; }

private:
    Border design_;
};

QSize formSize(const vb::Form& f) { return QSize(vb::px(f.ScaleWidth()), vb::px(f.ScaleHeight())); }

} // namespace

void TestWindowStates::formKeepsItsSizeAndPlace_data()
{
    QTest::addColumn<int>("border");
    QTest::addColumn<int>("asked");
    QTest::newRow("sizable, maximised") << int(vb::Form::Border::Sizable) << int(Qt::WindowMaximized);
    QTest::newRow("sizable, full screen") << int(vb::Form::Border::Sizable) << int(Qt::WindowFullScreen);
    QTest::newRow("fixed, maximised") << int(vb::Form::Border::FixedDialog) << int(Qt::WindowMaximized);
    QTest::newRow("fixed, full screen") << int(vb::Form::Border::FixedDialog) << int(Qt::WindowFullScreen);
}

void TestWindowStates::formKeepsItsSizeAndPlace()
{
    QFETCH(int, border);
    QFETCH(int, asked);
    Sandbox box;
    Window form{vb::Form::Border(border)};
    form.load();
    form.move(1500, 1200);
    form.show();
    settle();
    QWindow* handle = form.window()->windowHandle();
    QVERIFY(QTest::qWaitForWindowExposed(handle));
    const double width = form.Width(), height = form.Height();
    const QSize screen = handle->screen()->size();

    WindowStatesSeen states(handle, Qt::WindowState(asked));
    bool heldAtScreenSize = false;
    int resizesWhileHeld = -1;
    states.whileHeld = [&] {
        // The window is the window system's size; the form's does not follow it.
        heldAtScreenSize = form.window()->width() > vb::px(width) && form.window()->width() <= screen.width();
        const int before = form.resizes;
        // The program changes the form's size and place meanwhile.
        form.setWidth(width + 600);
        form.move(1800, 1500);
        resizesWhileHeld = form.resizes - before;
    };
    handle->setWindowStates(Qt::WindowState(asked));
    QTRY_VERIFY_WITH_TIMEOUT(states.cameBack(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(form.window()->size(), formSize(form), 10000);

    QVERIFY(heldAtScreenSize);
    QCOMPARE(resizesWhileHeld, 1); // the program's own change, at once
    QCOMPARE(form.Width(), width + 600);
    QCOMPARE(form.Height(), height);
    QCOMPARE(form.Left(), 1800.0);
    QCOMPARE(form.Top(), 1500.0);
    QCOMPARE(form.window()->frameGeometry().topLeft(), QPoint(120, 100));
    if (vb::Form::Border(border) == vb::Form::Border::FixedDialog)
        QCOMPARE(form.window()->minimumSize(), form.window()->maximumSize());
}

QTEST_MAIN(TestWindowStates)
#include "tst_windowstates.moc"
