#include "ui.h"
#include "platform/program.h"
#include <QCoreApplication>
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

void doubleClick(QWidget* w)
{
    QVERIFY(w);
    QTest::mouseDClick(w, Qt::LeftButton, {}, w->rect().center());
}

void key(vb::Form& form, Qt::Key k, bool keypad)
{
    QVERIFY(form.window());
    QWindow* win = form.window()->windowHandle();
    QVERIFY2(win, "the form's window is not shown");
    const Qt::KeyboardModifiers mods = keypad ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(win, k, mods);
}

void later(std::function<void()> action) { QTimer::singleShot(0, qApp, std::move(action)); }

void resetForms()
{
    vb::Form::endAll();
    platform::clearEndRequest();
    QCoreApplication::processEvents();
}

} // namespace tqtest
