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

    void attachKeyFilter()
    {
        if (QWindow* w = windowHandle(); w && !filtered_) {
            w->installEventFilter(this);
            filtered_ = true;
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter g(this);
        g.fillRect(rect(), colour(form_->BackColor()));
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
        if (syncing_ || !form_->isLoaded())
            return;
        const QSize want(px(form_->ScaleWidth()), px(form_->ScaleHeight()));
        if (size() != want)
            form_->userResized(twips(width()) + frameWidth(form_->border_),
                               twips(height()) + frameHeight(form_->border_));
    }
    void moveEvent(QMoveEvent* e) override
    {
        QWidget::moveEvent(e);
        if (syncing_ || !form_->isLoaded() || !isVisible() || placesWindowsItself(QGuiApplication::platformName()))
            return;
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
        if (e->type() != QEvent::WindowStateChange || !form_->isLoaded())
            return;
        // No form offers a maximise box; a window manager that maximises one anyway
        // gets it back at the form's own size, which its layout is made for.
        if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
            setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
            return;
        }
        if (!isMinimized())
            form_->Form_Resize();
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != windowHandle() || (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease))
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
    Form* form_;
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
    const QSize s(std::max(1, px(ScaleWidth())), std::max(1, px(ScaleHeight())));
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
    if (window_->isVisible())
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
    window_->syncing_ = true;
    window_->move(at);
    window_->syncing_ = false;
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
    window_->attachKeyFilter();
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
