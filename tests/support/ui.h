#pragma once
#include "platform/ui/form.h"
#include <QString>
#include <QWidget>
#include <functional>

// Driving forms in tests, offscreen.
namespace tqtest {

// Runs pending events and form activations.
void settle();
// A left click (press and release) in the middle of a widget, or at a point in pixels.
void click(QWidget* w);
void clickAt(QWidget* w, QPoint at);
// A double click as the desktop delivers it: press, release, the double click (the
// second press) and its release.
void doubleClick(QWidget* w);
void doubleClickAt(QWidget* w, QPoint at);
// Left clicks as a window system delivers them, through Qt's own routing: each press goes
// to the window on top at the point at that moment, each release to the window that had
// its press (even once hidden), all quickly enough that Qt makes the second press a double
// click. `at` is in w's pixels; presses = 2 is a double click.
void clicksThroughWindows(QWidget* w, QPoint at, int presses);
// Wheel notches (positive: away from the user) over a point of w, through its window.
void wheelAt(QWidget* w, QPoint at, int notches);
// A key held down as X11 delivers it (see keyHeld), each event to the window that has the
// keyboard at that moment: the modal one, else the active form's.
void keyHeldThroughWindows(Qt::Key k, int repeats);
// A key press and release as a real keyboard delivers it: through the form's window,
// so that forms that see keys first get them. keypad = numeric keypad.
void key(vb::Form& form, Qt::Key k, bool keypad = false);
// A key held down as X11 delivers it: the press, `repeats` pairs of auto-repeated
// release and press, then the real release.
void keyHeld(vb::Form& form, Qt::Key k, int repeats);
// Text typed through an input method into a box: the reading as preedit text, then the
// confirmed text, then the release of the Return that confirmed it.
void typeWithInputMethod(QWidget* box, const QString& reading, const QString& text);
// Runs `action` as soon as the event loop turns, e.g. inside a modal form that the
// next call opens.
void later(std::function<void()> action);
// Closes every form without events and forgets a recorded program end; call it
// between test cases.
void resetForms();

} // namespace tqtest
