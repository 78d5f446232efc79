#include "ui.h"
#include "platform/program.h"
#include <QApplication>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtTest>

namespace tqtest {

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        vb::Form::settle();
    }
}

void click(QWidget* w)
{
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

void clickAt(QWidget* w, QPoint at)
{
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
}

void doubleClick(QWidget* w) { doubleClickAt(w, w ? w->rect().center() : QPoint()); }

void doubleClickAt(QWidget* w, QPoint at)
{
    QVERIFY(w);
    QPointer<QWidget> target(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    // The second press arrives as the double click itself, then its release.
    if (target)
        QTest::mouseDClick(target, Qt::LeftButton, {}, at);
    if (target)
        QTest::mouseRelease(target, Qt::LeftButton, {}, at);
}

namespace {

// The visible top-level window at a point of the screen: a modal one first, then the
// active form's (the last shown), then any other.
QWindow* windowAt(QPoint global)
{
    QList<QWidget*> candidates;
    if (QWidget* modal = QApplication::activeModalWidget())
        candidates << modal;
    if (vb::Form* f = vb::Form::active(); f && f->window())
        candidates << f->window();
    candidates << QApplication::topLevelWidgets();
    for (QWidget* w : candidates)
        if (w->isVisible() && w->geometry().contains(global) && w->windowHandle())
            return w->windowHandle();
    return nullptr;
}

QWindow* keyboardWindow()
{
    QWidget* w = QApplication::activeModalWidget();
    if (!w && vb::Form::active())
        w = vb::Form::active()->window();
    return w && w->isVisible() ? w->windowHandle() : nullptr;
}

// One held key, each event to the window `target` names at that moment.
void holdKey(const std::function<QWindow*()>& target, Qt::Key k, int repeats)
{
    const QString text = QKeySequence(k).toString();
    // Later than any time stamp used before, so that no press is taken for a repeat of an
    // earlier release.
    static quint64 time = 1000;
    time += 10000;
    auto send = [&](QEvent::Type type, bool autoRepeat) {
        QWindow* win = target();
        QVERIFY2(win, "no window has the keyboard");
        QKeyEvent e(type, k, Qt::NoModifier, text, autoRepeat);
        e.setTimestamp(time);
        QCoreApplication::sendEvent(win, &e);
    };
    send(QEvent::KeyPress, false);
    for (int i = 0; i < repeats; ++i) {
        time += 40;
        // Qt marks a pair as a repeat only when it has read both halves in time: every
        // other pair here comes unmarked, told apart by its shared time stamp alone.
        const bool marked = i % 2 == 0;
        send(QEvent::KeyRelease, marked);
        send(QEvent::KeyPress, marked);
    }
    time += 200;
    send(QEvent::KeyRelease, false);
    vb::Form::flushKeys();
}

} // namespace

void keyHeld(vb::Form& form, Qt::Key k, int repeats)
{
    QVERIFY(form.window());
    QWindow* win = form.window()->windowHandle();
    QVERIFY2(win, "the form's window is not shown");
    holdKey([win] { return win; }, k, repeats);
}

void keyHeldThroughWindows(Qt::Key k, int repeats) { holdKey(keyboardWindow, k, repeats); }

void clicksThroughWindows(QWidget* w, QPoint at, int presses)
{
    QVERIFY(w && w->isVisible());
    const QPoint global = w->mapToGlobal(at);
    int time = QTest::lastMouseTimestamp;
    auto send = [&](QWindow* win, QEvent::Type type, Qt::MouseButtons buttons) {
        qt_handleMouseEvent(win, win->mapFromGlobal(QPointF(global)), QPointF(global), buttons, Qt::LeftButton, type,
                            Qt::NoModifier, ++time);
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < presses; ++i) {
        QPointer<QWindow> pressed = windowAt(global);
        QVERIFY2(pressed, "no window under the pointer");
        send(pressed, QEvent::MouseButtonPress, Qt::LeftButton);
        if (pressed)
            send(pressed, QEvent::MouseButtonRelease, Qt::NoButton);
    }
    // The next click is no double click with these.
    QTest::lastMouseTimestamp = time + QTest::mouseDoubleClickInterval;
}

void wheelAt(QWidget* w, QPoint at, int notches)
{
    QVERIFY(w && w->window()->windowHandle());
    QWidget* top = w->window();
    const QPointF local = w->mapTo(top, QPointF(at));
    QWheelEvent e(local, w->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    // As the window system sends it: to the window, which hands it to the widget under the pointer.
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(top->windowHandle(), &e);
}

void typeWithInputMethod(QWidget* box, const QString& reading, const QString& text)
{
    QVERIFY(box);
    box->setFocus();
    QInputMethodEvent preedit(reading, {});
    QCoreApplication::sendEvent(box, &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(box, &commit);
    // The input method took the Return that confirmed the text; its release may come through.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(box->window()->windowHandle() ? static_cast<QObject*>(box->window()->windowHandle())
                                                              : static_cast<QObject*>(box),
                                &release);
    vb::Form::flushKeys();
}

void key(vb::Form& form, Qt::Key k, bool keypad)
{
    QVERIFY(form.window());
    QWindow* win = form.window()->windowHandle();
    QVERIFY2(win, "the form's window is not shown");
    const Qt::KeyboardModifiers mods = keypad ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(win, k, mods);
    vb::Form::flushKeys();
}

void later(std::function<void()> action) { QTimer::singleShot(0, qApp, std::move(action)); }

void resetForms()
{
    vb::Form::endAll();
    platform::clearEndRequest();
    QCoreApplication::processEvents();
}

} // namespace tqtest
