#include "ui.h"
#include "platform/program.h"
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

void keyHeld(vb::Form& form, Qt::Key k, int repeats)
{
    QVERIFY(form.window());
    QWindow* win = form.window()->windowHandle();
    QVERIFY2(win, "the form's window is not shown");
    const QString text = QKeySequence(k).toString();
    quint64 time = 1000;
    auto send = [&](QEvent::Type type, bool autoRepeat) {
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
