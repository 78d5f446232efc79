#pragma once
// Driving the help viewer as a user does, shared by the viewer's and the help text's tests.
#include "help/helpform.h"
#include "platform/ui/controls.h"
#include "tests/support/ui.h"
#include <QtTest>

namespace tqtest {

inline double linePixels(const tqhelp::Form1& form) { return form.lineHeight() / vb::kTwipsPerPixel; }

// The pointer rests on display line `line` (0-based, from the visible top) of a pane.
inline QPoint onLine(const tqhelp::Form1& form, int line) { return QPoint(20, int(line * linePixels(form)) + 2); }

inline void clickLine(const tqhelp::Form1& form, vb::MultiLineTextBox* pane, int line)
{
    QTest::mouseMove(pane->viewport(), onLine(form, line));
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, onLine(form, line));
}

// Shows the viewer and shrinks it: it snaps back to its smallest window. False (with the
// test failed) when it does not.
inline bool showAtSmallestWindow(tqhelp::Form1& form)
{
    form.show();
    settle();
    form.window()->resize(100, 100);
    settle();
    [&] {
        QCOMPARE(form.Width(), 7000.0);
        QCOMPARE(form.Height(), 4268.0);
    }();
    return !QTest::currentTestFailed();
}

} // namespace tqtest
