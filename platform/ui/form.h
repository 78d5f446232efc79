#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QEventLoop;
class QTimer;

// A form: one window of the program with a deterministic life cycle.
//   load       the window and its controls are created in their designed state, Form_Load runs
//   show       the window appears (Form_Resize the first time), then Form_Activate runs once
//              the current handler has returned; again whenever a modal form it opened closes
//   showModal  as show, and waits until the form is unloaded or hidden
//   unload     Form_QueryUnload and Form_Unload run, the window disappears
// The form object lives for the whole run, so its form-level variables survive an
// unload. The widgets of an unloaded form stay alive (hidden) until its next load, so
// a handler may unload its own form and go on safely.
namespace vb {

class FormWindow;

class Form : public QObject {
    Q_OBJECT
public:
    enum class Border { FixedDialog, Sizable, None };
    // Why a form is being unloaded.
    enum UnloadMode { vbFormControlMenu = 0, vbFormCode = 1 };

    explicit Form(const QString& name);
    ~Form() override;

    QString name() const { return objectName(); }
    bool isLoaded() const { return loaded_; }
    bool isVisible() const;

    void load();
    void show();
    void showModal();
    void hide();
    void unload();
    // The user's close box.
    void close();

    // The window, in twips. Width and Height are the outer size, frame included
    // (kFrameWidth/kFrameHeight); ScaleWidth/ScaleHeight the client area.
    double Left() const { return left_; }
    double Top() const { return top_; }
    double Width() const { return width_; }
    double Height() const { return height_; }
    double ScaleWidth() const;
    double ScaleHeight() const;
    void move(double left, double top);
    void setWidth(double w);
    void setHeight(double h);
    bool isMinimized() const;

    QString Caption() const;
    void setCaption(const QString& c);
    quint32 BackColor() const { return back_; }
    void setBackColor(quint32 bgr);
    void setKeyPreview(bool on) { keyPreview_ = on; }

    // The client area, parent of every control. Null before the first load.
    QWidget* window() const;
    template <class T> T* control(const QString& name) const
    {
        return window() ? window()->findChild<T*>(name) : nullptr;
    }

    // The form that is active now (last shown, or the opener again after a modal closed).
    static Form* active();
    // Runs every pending activation (tests call this instead of waiting for the event loop).
    static void settle();
    // Every form is gone at once, without events (program end; tests between cases).
    static void endAll();
    // Raises every KeyUp still waiting to tell a release from a held key's repeat
    // (tests call this after a key instead of waiting).
    static void flushKeys();

protected:
    // Called by load: set the design with designWindow(), then create the controls with
    // window() as their parent.
    virtual void createControls() = 0;
    void designWindow(Border border, double clientWidth, double clientHeight, quint32 back, const QString& caption,
                      bool minimizeButton = false);

    virtual void Form_Load() {}
    virtual void Form_Activate() {}
    virtual void Form_Resize() {}
    virtual void Form_QueryUnload(bool& cancel, int unloadMode)
    {
        Q_UNUSED(cancel);
        Q_UNUSED(unloadMode);
    }
    virtual void Form_Unload(bool& cancel) { Q_UNUSED(cancel); }
    // Mouse events in the desktop's order: MouseDown, MouseUp, Click; a double click
    // then raises DblClick and MouseUp for its second press, never a second Click.
    virtual void Form_MouseDown(double x, double y)
    {
        Q_UNUSED(x);
        Q_UNUSED(y);
    }
    virtual void Form_MouseUp(double x, double y)
    {
        Q_UNUSED(x);
        Q_UNUSED(y);
    }
    virtual void Form_Click() {}
    virtual void Form_DblClick() {}
    virtual void Form_MouseMove(double x, double y)
    {
        Q_UNUSED(x);
        Q_UNUSED(y);
    }
    // keyCode as the program counts keys (Enter 13, "1" 49, keypad 1 97, ...); set it to
    // 0 in KeyDown to swallow the key. A held key repeats KeyDown; KeyUp comes once, on the
    // real release, a moment after it (too late to swallow anything).
    virtual void Form_KeyDown(int& keyCode, int shift)
    {
        Q_UNUSED(keyCode);
        Q_UNUSED(shift);
    }
    virtual void Form_KeyUp(int& keyCode, int shift)
    {
        Q_UNUSED(keyCode);
        Q_UNUSED(shift);
    }

private:
    friend class FormWindow;
    void showWindow();
    void unloadWith(int mode);
    void userResized(double outerWidth, double outerHeight);
    void userMoved(double left, double top);
    void applyWindowSize();
    void applyPosition();
    void windowReturned();
    void ownBy(Form* opener);
    bool keyEvent(QEvent* e, QObject* receiver);
    void flushKeyUp();
    static void scheduleActivate(Form* f);

    QPointer<FormWindow> window_;
    QEventLoop* modalLoop_ = nullptr;
    bool loaded_ = false;
    bool unloading_ = false;
    bool shownOnce_ = false;
    bool keyPreview_ = false;
    Border border_ = Border::FixedDialog;
    double left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    quint32 back_ = 0x00FFFFFF;
    QPoint placedAt_;
    // Set while the window system held the window, applied on its return.
    bool sizeWaiting_ = false;
    bool moveWaiting_ = false;
    struct PendingKeyUp {
        int key;
        int code;
        int shift;
        quint64 time;
    };
    std::optional<PendingKeyUp> pendingKeyUp_;
    QTimer* keyUpTimer_ = nullptr;
};

} // namespace vb
