#include "platform/ui/inputguard.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>
#include <map>

namespace vb {

namespace {

bool takesInput(const QWidget* w)
{
    const QWidget* top = w->window();
    return top->isVisible() && top->isEnabled();
}

// A control that holds a choice (a closed combo box, a single-choice list), if `w` is one or
// lies inside one (an editable box's text field, a list's scroll bars).
const QWidget* choiceOf(const QWidget* w)
{
    for (; w && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<const QComboBox*>(w))
            return w;
        if (const auto* view = qobject_cast<const QAbstractItemView*>(w))
            return view->selectionMode() == QAbstractItemView::SingleSelection ? w : nullptr;
    }
    return nullptr;
}

// The desktop turns a choice by the wheel only once it has the focus: a pointer resting on
// one while the user scrolls the window changes nothing.
bool wheelMayTurn(const QWidget* receiver)
{
    const QWidget* choice = choiceOf(receiver);
    return !choice || choice->hasFocus();
}

QWidget* widgetOf(const QWindow* handle)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == handle)
            return w;
    return nullptr;
}

class InputGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            // Judged where Qt first delivers it; the copies it hands on to the parents of a
            // widget that ignored it are no input of their own.
            if (watched->isWidgetType() && e->spontaneous())
                return !mouseMayPass(static_cast<QWidget*>(watched), e);
            return false;
        case QEvent::Polish:
            // Qt focuses a combo box that the wheel turns before any filter sees the wheel
            // (its "wheel focus"): a click or Tab focuses a choice, the wheel never does.
            if (auto* box = qobject_cast<QComboBox*>(watched); box && box->focusPolicy() == Qt::WheelFocus)
                box->setFocusPolicy(Qt::StrongFocus);
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Keys come to the window first, then Qt hands them to its focus widget.
            if (watched->isWindowType())
                return !keyMayPass(static_cast<QWindow*>(watched), static_cast<QKeyEvent*>(e));
            return false;
        default:
            return false;
        }
    }

private:
    // Whether `w` is the widget the gesture began on, or one of its parents (which Qt hands
    // an event to when the widget ignored it).
    bool inGesture(const QWidget* w) const { return pressed_ && (w == pressed_ || w->isAncestorOf(pressed_)); }

    bool mouseMayPass(QWidget* receiver, QEvent* e)
    {
        if (e->type() == QEvent::Wheel)
            return takesInput(receiver) && wheelMayTurn(receiver);
        // Qt's popups and grabs (a combo box's list) lead their own gestures.
        if (receiver->window()->windowType() == Qt::Popup || QWidget::mouseGrabber())
            return takesInput(receiver);
        const auto* m = static_cast<const QMouseEvent*>(e);
        const auto time = qint64(m->timestamp());
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            // A new gesture.
            pressed_ = takesInput(receiver) ? receiver : nullptr;
            pressedAt_ = time;
            return pressed_ != nullptr;
        case QEvent::MouseButtonDblClick: {
            // Qt makes a double click of any press soon after the last one, wherever it lands:
            // it is the gesture's second press, and belongs where the first one went.
            const qint64 since = time - pressedAt_;
            const bool secondPress = since >= 0 && since < QGuiApplication::styleHints()->mouseDoubleClickInterval();
            if (!secondPress) {
                pressed_ = takesInput(receiver) ? receiver : nullptr;
                pressedAt_ = time;
                return pressed_ != nullptr;
            }
            if (takesInput(receiver) && inGesture(receiver))
                return true;
            pressed_ = nullptr; // its release and drag go nowhere either
            return false;
        }
        case QEvent::MouseButtonRelease:
            return takesInput(receiver) && inGesture(receiver);
        default: // a move
            if (!takesInput(receiver))
                return false;
            return m->buttons() == Qt::NoButton || inGesture(receiver);
        }
    }

    struct HeldKey {
        QPointer<QWindow> window;
        QPointer<QWidget> focus; // the control it was pressed on
        bool hadFocus = false;
        bool stale = false; // its repeats and release go nowhere
        bool down = true;
        quint64 releasedAt = 0;
    };

    bool keyMayPass(QWindow* receiver, const QKeyEvent* k)
    {
        const QWidget* top = widgetOf(receiver);
        const bool open = receiver->isVisible() && (!top || top->isEnabled());
        const int key = k->key();
        if (key == 0 || key == Qt::Key_unknown)
            return open; // text from an input method: no key to follow
        auto it = held_.find(key);
        // X11 sends a held key as release and press pairs with one time stamp, and Qt marks
        // only some of them as repeats.
        const bool repeat
            = it != held_.end() && (k->isAutoRepeat() || (!it->second.down && it->second.releasedAt == k->timestamp()));
        if (k->type() == QEvent::KeyPress && !repeat) {
            HeldKey h;
            h.window = receiver;
            h.focus = qobject_cast<QWidget*>(receiver->focusObject());
            h.hadFocus = h.focus != nullptr;
            h.stale = !open;
            held_[key] = h;
            return open;
        }
        if (it == held_.end() || (k->type() == QEvent::KeyRelease && !it->second.down && !k->isAutoRepeat()))
            return open; // no press of it held here: pressed before this program saw it
        HeldKey& h = it->second;
        const bool moved
            = h.window != receiver || (h.hadFocus && (!h.focus || !h.focus->isVisible() || !h.focus->isEnabled()));
        h.stale = h.stale || moved || !open;
        if (k->type() == QEvent::KeyRelease) {
            h.down = false;
            h.releasedAt = k->timestamp();
        } else {
            h.down = true;
        }
        return !h.stale;
    }

    QPointer<QWidget> pressed_; // the widget the last press went to
    qint64 pressedAt_ = 0;
    std::map<int, HeldKey> held_;
};

} // namespace

void guardInput()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    qApp->installEventFilter(new InputGuard(qApp));
}

} // namespace vb
