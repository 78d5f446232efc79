#pragma once
// The window system's own state changes of a window (maximised, full screen, back), as a
// test of a form under a window manager or compositor watches them.
#include <QEvent>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QWindow>
#include <functional>

namespace tqtest {

// The states in their order; `whileHeld` runs once, after the event loop has handled the
// first change to the asked state.
class WindowStatesSeen : public QObject {
public:
    WindowStatesSeen(QWindow* window, Qt::WindowState asked) : window_(window), asked_(asked)
    {
        window_->installEventFilter(this);
    }
    std::function<void()> whileHeld;

    // The asked state came, and a normal one after it.
    bool cameBack() const
    {
        const qsizetype at = states_.indexOf(asked_);
        return at >= 0 && states_.indexOf(Qt::WindowNoState, at) > at;
    }
    QString seen() const
    {
        QStringList s;
        for (Qt::WindowStates st : states_)
            s << QString::number(st.toInt());
        return s.join(u' ');
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == window_ && e->type() == QEvent::WindowStateChange && e->spontaneous()) {
            const Qt::WindowStates st = window_->windowStates() & ~Qt::WindowActive;
            states_ << st;
            if (st == asked_ && whileHeld) {
                QTimer::singleShot(0, this, whileHeld);
                whileHeld = nullptr;
            }
        }
        return false;
    }

private:
    QWindow* window_;
    Qt::WindowStates asked_;
    QList<Qt::WindowStates> states_;
};

} // namespace tqtest
