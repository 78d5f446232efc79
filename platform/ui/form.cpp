#include "platform/ui/form.h"
#include "platform/program.h"
#include "platform/ui/inputguard.h"
#include "platform/ui/vbui.h"
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <vector>

namespace vb {

namespace {
std::vector<Form*>& allForms()
{
    static std::vector<Form*> forms;
    return forms;
}
Form* g_active = nullptr;
Form* g_pendingActivate = nullptr;

// How long a key's release waits for a press that would make it a repeat.
constexpr int kKeyUpDelayMs = 60;

// States in which the window system, not the form, chooses the window's size.
constexpr Qt::WindowStates kWindowSystemSized = Qt::WindowMaximized | Qt::WindowFullScreen;

// A Wayland compositor that configures a maximised window cuts off a client that commits
// any other size; an X11 window manager sets the size itself.
bool commitsConfiguredSize() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

double frameWidth(Form::Border b) { return b == Form::Border::None ? 0 : kFrameWidth; }
double frameHeight(Form::Border b) { return b == Form::Border::None ? 0 : kFrameHeight; }

// Key codes as the program counts them.
int keyCodeOf(const QKeyEvent* e)
{
    const int k = e->key();
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return (keypad ? 96 : 48) + (k - Qt::Key_0);
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return 65 + (k - Qt::Key_A);
    switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

int shiftOf(const QKeyEvent* e)
{
    int s = 0;
    if (e->modifiers() & Qt::ShiftModifier)
        s |= 1;
    if (e->modifiers() & Qt::ControlModifier)
        s |= 2;
    if (e->modifiers() & Qt::AltModifier)
        s |= 4;
    return s;
}
} // namespace

// The top-level widget of a form: its client area.
class FormWindow : public QWidget {
public:
    FormWindow(Form* form) : form_(form)
    {
        setMouseTracking(true);
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

    // The window's keys and the window system's own changes of its state pass through
    // eventFilter below.
    void attachWindowFilter()
    {
        QWindow* w = windowHandle();
        if (!w || filtered_)
            return;
        w->installEventFilter(this);
        filtered_ = true;
        // No form offers a maximise box, yet window managers maximise or put to full screen
        // any window (a title double-click, a key), and so does the title bar Qt draws on
        // Wayland. While the window system holds the window at a size of its own, the form
        // keeps its size, place and layout (the window's size and place are taken for none
        // of them, and what the program sets meanwhile waits), and asks for the window back.
        // On Wayland the request (from Qt's title bar) goes to the compositor, whose answer
        // must be committed at the size it names: limits of the window's own would hold it
        // at another. So they go before the answer comes.
        connect(w, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
            if ((state & kWindowSystemSized) && !held_ && commitsConfiguredSize()) {
                setMinimumSize(0, 0);
                setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
                form_->sizeWaiting_ = true; // the limits come back with the window
            }
        });
    }
    bool held() const { return held_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter g(this);
        g.fillRect(rect(), colour(form_->BackColor()));
        if (askBackAfterDrawing_) {
            // Asked only once the window has been drawn at the size it was given: a
            // compositor asked before that commit loses track of the state and never
            // answers, and takes the next commit of another size for a contradiction.
            askBackAfterDrawing_ = false;
            QTimer::singleShot(0, this, [this] {
                if (held_)
                    setWindowState(windowState() & ~kWindowSystemSized);
            });
        }
    }
    void closeEvent(QCloseEvent* e) override
    {
        e->ignore();
        if (!platform::endRequested())
            form_->close();
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        if (syncing_ || held_ || !form_->isLoaded() || size() == formSize() || sizeTaking_)
            return;
        // Taken once the window system's events of the moment are handled: a window manager
        // may give a maximised window its size before it tells the state.
        sizeTaking_ = true;
        QTimer::singleShot(0, this, [this] { takeWindowSize(); });
    }
    void moveEvent(QMoveEvent* e) override
    {
        QWidget::moveEvent(e);
        if (syncing_ || held_ || !form_->isLoaded() || !isVisible()
            || placesWindowsItself(QGuiApplication::platformName()))
            return;
        // The window manager puts a window it gave back where it was, but Qt may report
        // that place by the frame the window had while held: no move of the user's.
        if (returning_) {
            if (size() == formSize())
                returning_ = false;
            return;
        }
        const QPoint at = frameGeometry().topLeft();
        if (at != form_->placedAt_)
            form_->userMoved(twips(at.x()), twips(at.y()));
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        pressed_ = e->button() == Qt::LeftButton;
        afterDouble_ = false;
        form_->Form_MouseDown(twips(e->position().x()), twips(e->position().y()));
    }
    // The second press of a double click: DblClick, and its release is no Click.
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        pressed_ = false;
        afterDouble_ = true;
        if (e->button() == Qt::LeftButton)
            form_->Form_DblClick();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const bool click = pressed_ && !afterDouble_ && rect().contains(e->position().toPoint());
        pressed_ = false;
        afterDouble_ = false;
        form_->Form_MouseUp(twips(e->position().x()), twips(e->position().y()));
        if (click && form_->isLoaded())
            form_->Form_Click();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        form_->Form_MouseMove(twips(e->position().x()), twips(e->position().y()));
    }
    void changeEvent(QEvent* e) override
    {
        QWidget::changeEvent(e);
        if (e->type() != QEvent::WindowStateChange || !form_->isLoaded() || held_ || isMinimized())
            return;
        form_->Form_Resize();
    }
    // A form hidden while the window system held its window shows again at its own size.
    void hideEvent(QHideEvent* e) override
    {
        QWidget::hideEvent(e);
        if (e->spontaneous())
            return;
        returning_ = false;
        if (!held_)
            return;
        held_ = false;
        askBackAfterDrawing_ = false;
        setWindowState(windowState() & ~kWindowSystemSized);
        form_->windowReturned();
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != windowHandle())
            return QWidget::eventFilter(watched, e);
        // The window system's own change (the program's requests come as no spontaneous event).
        if (e->type() == QEvent::WindowStateChange) {
            if (e->spontaneous())
                windowSystemState(windowHandle()->windowStates());
            return false;
        }
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return QWidget::eventFilter(watched, e);
        // X11 turns a held key into release and press pairs: only the real release is one.
        if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(e)->isAutoRepeat())
            return true;
        if (form_->keyPreview_ && form_->isLoaded())
            return form_->keyEvent(e, watched);
        return false;
    }

public:
    bool syncing_ = false;

private:
    QSize formSize() const { return QSize(px(form_->ScaleWidth()), px(form_->ScaleHeight())); }

    // Only a sizable window takes the user's size; a fixed one keeps the form's.
    void takeWindowSize()
    {
        sizeTaking_ = false;
        if (held_ || !form_->isLoaded() || size() == formSize())
            return;
        if (form_->border_ == Form::Border::Sizable)
            form_->userResized(twips(width()) + frameWidth(form_->border_),
                               twips(height()) + frameHeight(form_->border_));
        else
            form_->applyWindowSize();
    }

    void windowSystemState(Qt::WindowStates states)
    {
        if (states & kWindowSystemSized) {
            if (held_)
                return;
            held_ = true;
            askBackAfterDrawing_ = true;
            update(); // also a window the window manager left at its size is drawn again
            return;
        }
        if (!held_ || (states & Qt::WindowMinimized))
            return;
        held_ = false;
        returning_ = true;
        askBackAfterDrawing_ = false;
        form_->windowReturned();
    }

    Form* form_;
    bool held_ = false; // maximised or full screen by the window system
    bool askBackAfterDrawing_ = false;
    bool returning_ = false; // given back, not yet where the window manager puts it
    bool sizeTaking_ = false;
    bool pressed_ = false;
    bool afterDouble_ = false;
    bool filtered_ = false;
};

Form::Form(const QString& name)
{
    setObjectName(name);
    allForms().push_back(this);
    guardInput();
    static bool observed = false;
    if (!observed) {
        observed = true;
        platform::setEndObserver([] { Form::endAll(); });
    }
}

Form::~Form()
{
    auto& forms = allForms();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    if (g_active == this)
        g_active = nullptr;
    if (g_pendingActivate == this)
        g_pendingActivate = nullptr;
    delete window_;
}

QWidget* Form::window() const { return window_; }

bool Form::isVisible() const { return loaded_ && window_ && window_->isVisible(); }

bool Form::isMinimized() const { return window_ && window_->isMinimized(); }

double Form::ScaleWidth() const { return width_ - frameWidth(border_); }
double Form::ScaleHeight() const { return height_ - frameHeight(border_); }

QString Form::Caption() const { return window_ ? window_->windowTitle() : QString(); }

void Form::setCaption(const QString& c)
{
    if (window_)
        window_->setWindowTitle(c);
}

void Form::setBackColor(quint32 bgr)
{
    back_ = bgr;
    if (window_)
        window_->update();
}

void Form::designWindow(Border border, double clientWidth, double clientHeight, quint32 back, const QString& caption,
                        bool minimizeButton)
{
    border_ = border;
    back_ = back;
    width_ = clientWidth + frameWidth(border);
    height_ = clientHeight + frameHeight(border);
    Qt::WindowFlags flags;
    switch (border) {
    case Border::FixedDialog:
        flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        break;
    case Border::Sizable:
        flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        if (minimizeButton)
            flags |= Qt::WindowMinimizeButtonHint;
        break;
    case Border::None:
        flags = Qt::Dialog | Qt::FramelessWindowHint;
        break;
    }
    window_->setWindowFlags(flags);
    window_->setWindowTitle(caption);
    window_->setWindowIcon(programIcon());
    applyWindowSize();
}

void Form::load()
{
    if (loaded_)
        return;
    if (window_) {
        window_->hide();
        window_->deleteLater();
    }
    window_ = new FormWindow(this);
    window_->setObjectName(objectName());
    shownOnce_ = false;
    keyPreview_ = false;
    createControls();
    loaded_ = true;
    applyPosition();
    Form_Load();
}

void Form::applyWindowSize()
{
    if (!window_)
        return;
    if (window_->held()) {
        sizeWaiting_ = true; // the window takes it on its return
        return;
    }
    const QSize s(std::max(1, px(ScaleWidth())), std::max(1, px(ScaleHeight())));
    const bool resizing = window_->size() != s;
    window_->syncing_ = true;
    if (border_ == Border::Sizable) {
        window_->setMinimumSize(1, 1);
        window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        window_->resize(s);
    } else {
        window_->setFixedSize(s);
    }
    // Qt resizes a shown window by its client position, which it may not know yet right
    // after the window appeared (no frame reported): the frame would end up higher by
    // its title bar. The frame stays where it was placed.
    if (resizing && window_->isVisible())
        if (QWindow* handle = window_->windowHandle())
            handle->setFramePosition(placedAt_);
    window_->syncing_ = false;
}

void Form::applyPosition()
{
    if (!window_)
        return;
    QPoint at(px(left_), px(top_));
    // A position saved on a screen that is gone today would hide the window: show it
    // on the primary screen instead (the saved value itself is kept).
    const QRect frame(at, QSize(px(width_), px(height_)));
    bool onScreen = false;
    for (QScreen* s : QGuiApplication::screens())
        if (s->availableGeometry().intersects(frame.adjusted(0, 0, 0, -frame.height() + 20)))
            onScreen = true;
    if (!onScreen && QGuiApplication::primaryScreen())
        at = QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(40, 40);
    placedAt_ = at;
    if (window_->held()) {
        moveWaiting_ = true; // the window goes there on its return
        return;
    }
    window_->syncing_ = true;
    window_->move(at);
    window_->syncing_ = false;
}

// The window system has given the window back as it was before it held it: what the
// program set meanwhile (and the limits dropped for the compositor) takes effect now.
void Form::windowReturned()
{
    if (sizeWaiting_) {
        sizeWaiting_ = false;
        applyWindowSize();
    }
    if (moveWaiting_) {
        moveWaiting_ = false;
        applyPosition();
    }
}

void Form::move(double left, double top)
{
    left_ = left;
    top_ = top;
    applyPosition();
}

void Form::setWidth(double w)
{
    if (w == width_)
        return;
    width_ = w;
    applyWindowSize();
    if (loaded_ && !isMinimized())
        Form_Resize();
}

void Form::setHeight(double h)
{
    if (h == height_)
        return;
    height_ = h;
    applyWindowSize();
    if (loaded_ && !isMinimized())
        Form_Resize();
}

void Form::userResized(double outerWidth, double outerHeight)
{
    width_ = outerWidth;
    height_ = outerHeight;
    Form_Resize();
}

void Form::userMoved(double left, double top)
{
    left_ = left;
    top_ = top;
    placedAt_ = QPoint(px(left), px(top));
}

void Form::showWindow()
{
    const bool first = !shownOnce_;
    shownOnce_ = true;
    window_->syncing_ = true;
    window_->show();
    window_->syncing_ = false;
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        window_->raise();
        window_->activateWindow();
    }
    window_->attachWindowFilter();
    if (first && !isMinimized())
        Form_Resize();
}

void Form::show()
{
    if (!loaded_)
        load();
    if (!loaded_)
        return; // Form_Load handed over and unloaded the form again
    if (!window_->isVisible())
        showWindow();
    scheduleActivate(this);
}

void Form::showModal()
{
    Form* opener = g_active;
    if (!loaded_)
        load();
    if (!loaded_)
        return;
    window_->setWindowModality(Qt::ApplicationModal);
    ownBy(opener);
    showWindow();
    scheduleActivate(this);
    QEventLoop loop;
    modalLoop_ = &loop;
    if (isVisible())
        loop.exec();
    modalLoop_ = nullptr;
    if (window_)
        window_->setWindowModality(Qt::NonModal);
    if (platform::endRequested())
        return;
    if (opener && opener != this && opener->isVisible())
        scheduleActivate(opener);
}

// A modal window belongs to the window it was opened from: window managers and
// compositors keep it above its owner.
void Form::ownBy(Form* opener)
{
    if (!opener || opener == this || !opener->window_ || !opener->window_->isVisible())
        return;
    window_->winId();
    if (QWindow* handle = window_->windowHandle())
        handle->setTransientParent(opener->window_->windowHandle());
}

void Form::hide()
{
    if (window_)
        window_->hide();
    if (modalLoop_)
        modalLoop_->quit();
}

void Form::close() { unloadWith(vbFormControlMenu); }

void Form::unload() { unloadWith(vbFormCode); }

void Form::unloadWith(int mode)
{
    if (!loaded_ || unloading_)
        return; // a further unload of a form that is already unloading has no effect
    unloading_ = true;
    bool cancel = false;
    Form_QueryUnload(cancel, mode);
    if (!cancel && loaded_ && !platform::endRequested())
        Form_Unload(cancel);
    unloading_ = false;
    if (cancel && !platform::endRequested())
        return;
    if (!loaded_)
        return;
    loaded_ = false;
    hide();
    if (g_active == this)
        g_active = nullptr;
}

// A held key reaches X11 clients as release and press pairs with one time stamp, and Qt
// marks only those pairs whose press it has already read as repeats. So the release is
// held back for a moment: a press of the same key at the same time makes it a repeat
// (KeyDown again, no KeyUp); otherwise KeyUp follows, once.
bool Form::keyEvent(QEvent* e, QObject*)
{
    auto* k = static_cast<QKeyEvent*>(e);
    int code = keyCodeOf(k);
    if (code == 0)
        return false;
    if (e->type() == QEvent::KeyRelease) {
        flushKeyUp();
        pendingKeyUp_ = PendingKeyUp{k->key(), code, shiftOf(k), k->timestamp()};
        if (!keyUpTimer_) {
            keyUpTimer_ = new QTimer(this);
            keyUpTimer_->setSingleShot(true);
            keyUpTimer_->setInterval(kKeyUpDelayMs);
            connect(keyUpTimer_, &QTimer::timeout, this, &Form::flushKeyUp);
        }
        keyUpTimer_->start();
        return false;
    }
    if (pendingKeyUp_ && pendingKeyUp_->key == k->key() && pendingKeyUp_->time == k->timestamp())
        pendingKeyUp_.reset(); // the release was the key's repeat
    flushKeyUp();
    Form_KeyDown(code, shiftOf(k));
    return code == 0;
}

void Form::flushKeyUp()
{
    if (keyUpTimer_)
        keyUpTimer_->stop();
    if (!pendingKeyUp_)
        return;
    PendingKeyUp up = *pendingKeyUp_;
    pendingKeyUp_.reset();
    if (loaded_ && !platform::endRequested())
        Form_KeyUp(up.code, up.shift);
}

void Form::flushKeys()
{
    for (Form* f : allForms())
        f->flushKeyUp();
}

Form* Form::active() { return g_active; }

void Form::scheduleActivate(Form* f)
{
    g_active = f;
    g_pendingActivate = f;
    QTimer::singleShot(0, qApp, [] { settle(); });
}

void Form::settle()
{
    Form* f = g_pendingActivate;
    g_pendingActivate = nullptr;
    if (f && f == g_active && f->isVisible() && !platform::endRequested())
        f->Form_Activate();
}

void Form::endAll()
{
    // The program ends now: every window goes without any further event.
    for (Form* f : allForms()) {
        f->loaded_ = false;
        if (f->window_)
            f->window_->hide();
        if (f->modalLoop_)
            f->modalLoop_->quit();
    }
    g_active = nullptr;
    g_pendingActivate = nullptr;
}

} // namespace vb
