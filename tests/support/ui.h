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
void doubleClick(QWidget* w);
// A key press and release as a real keyboard delivers it: through the form's window,
// so that forms that see keys first get them. keypad = numeric keypad.
void key(vb::Form& form, Qt::Key k, bool keypad = false);
// Runs `action` as soon as the event loop turns, e.g. inside a modal form that the
// next call opens.
void later(std::function<void()> action);
// Closes every form without events and forgets a recorded program end; call it
// between test cases.
void resetForms();

} // namespace tqtest
