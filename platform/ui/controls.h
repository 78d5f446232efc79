#pragma once
#include "platform/ui/vbui.h"
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QWidget>
#include <functional>

// The controls the screens are made of. Each keeps its position and size in twips
// exactly as set (reading a value back gives what was set; only drawing rounds to
// pixels), carries the screen's name for it as its object name, and raises its
// events as signals. Setting a value from code raises the control's change or click
// event at once, as a user action would, but only when the value really changes.
namespace vb {

class Control {
public:
    explicit Control(QWidget* self);
    virtual ~Control() = default;

    double Left() const { return l_; }
    double Top() const { return t_; }
    double Width() const { return w_; }
    double Height() const { return h_; }
    void setLeft(double v) { setBounds(v, t_, w_, h_); }
    void setTop(double v) { setBounds(l_, v, w_, h_); }
    void setWidth(double v) { setBounds(l_, t_, v, h_); }
    void setHeight(double v) { setBounds(l_, t_, w_, v); }
    void setBounds(double left, double top, double width, double height);

    // The control's own flag (a hidden window does not make its controls invisible); set it
    // with QWidget::setVisible.
    bool Visible() const { return !self_->isHidden(); }
    QString ToolTipText() const { return self_->toolTip(); }
    void setToolTipText(const QString& t) { self_->setToolTip(t); }

    quint32 BackColor() const { return back_; }
    void setBackColor(quint32 bgr);
    quint32 ForeColor() const { return fore_; }
    void setForeColor(quint32 bgr);

    double FontSize() const { return self_->font().pointSizeF(); }
    void setFontSize(double points);

    void SetFocus() { self_->setFocus(Qt::OtherFocusReason); }
    QWidget* widget() const { return self_; }

protected:
    virtual void coloursChanged();
    virtual void boundsChanged();
    QWidget* self_;
    double l_ = 0, t_ = 0, w_ = 0, h_ = 0;
    quint32 back_ = 0x00FFFFFF;
    quint32 fore_ = 0x00000000;
};

// Mouse events of the windowless controls, in twips relative to the control.
class MouseSource : public QWidget {
    Q_OBJECT
public:
    explicit MouseSource(QWidget* parent);
signals:
    void click();
    void dblClick();
    void mouseMove(double x, double y);
    void mouseUp(double x, double y);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    bool pressed_ = false;
    bool afterDouble_ = false;
};

class Label : public MouseSource, public Control {
    Q_OBJECT
public:
    enum Alignment { AlignLeft, AlignCenter, AlignRight };
    Label(QWidget* parent, const QString& name, const QString& caption, double left, double top, double width,
          double height);
    QString Caption() const { return caption_; }
    void setCaption(const QString& c);
    void setAlignment(Alignment a);
    void setTransparent(bool t);
    void setBorder(bool b);

protected:
    void paintEvent(QPaintEvent*) override;
    void coloursChanged() override { update(); }

private:
    QString caption_;
    Alignment align_ = AlignLeft;
    bool transparent_ = false;
    bool border_ = false;
};

// A graphical command button: its back colour shows, the custom pointer is shown over it.
class CommandButton : public QAbstractButton, public Control {
    Q_OBJECT
public:
    CommandButton(QWidget* parent, const QString& name, const QString& caption, double left, double top, double width,
                  double height, quint32 back);
    QString Caption() const { return text(); }
    void setCaption(const QString& c) { setText(c); }
    // Value = True: raises the click event as if the user clicked.
    void press() { emit clicked(false); }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void coloursChanged() override { update(); }
};

class Shape : public QWidget, public Control {
    Q_OBJECT
public:
    enum Kind { Rectangle, Oval };
    Shape(QWidget* parent, const QString& name, Kind kind, double left, double top, double width, double height);
    void setOpaque(bool o);
    void setBorderColor(quint32 bgr);
    void setBorderWidth(int pixels);

protected:
    void paintEvent(QPaintEvent*) override;
    void coloursChanged() override { update(); }

private:
    Kind kind_;
    bool opaque_ = false;
    quint32 border_ = 0;
    int borderWidth_ = 1;
};

// A straight line inside a container, drawn from (x1, y1) to (x2, y2) in twips.
class LineShape : public QWidget {
    Q_OBJECT
public:
    LineShape(QWidget* parent, const QString& name, double x1, double y1, double x2, double y2, quint32 bgr,
              int widthPixels);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double x1_, y1_, x2_, y2_;
    quint32 colour_;
    int width_;
};

class Image : public MouseSource, public Control {
    Q_OBJECT
public:
    Image(QWidget* parent, const QString& name, double left, double top, double width, double height);
    // Loads a BMP, GIF or JPEG file; false (and the old picture kept) when it cannot.
    bool loadPicture(const QString& path);
    void setPicture(const QPixmap& p);
    QPixmap picture() const { return picture_; }
    // Without stretching, the control takes the picture's natural size.
    void setStretch(bool s);
    void setBorder(bool b);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void fitToPicture();
    QPixmap picture_;
    bool stretch_ = false;
    bool border_ = false;
};

// A picture box: a back colour, child controls placed inside its border, and a
// persistent drawing surface (rectangles and text printed at a drawing position).
class PictureBox : public MouseSource, public Control {
    Q_OBJECT
public:
    PictureBox(QWidget* parent, const QString& name, double left, double top, double width, double height,
               quint32 back);
    QWidget* inner() const { return inner_; }

    void Cls();
    double CurrentX = 0;
    double CurrentY = 0;
    void setDrawFont(const QFont& f) { drawFont_ = f; }
    void fillRect(double x, double y, double width, double height, quint32 bgr);
    void print(const QString& text); // in ForeColor, background left as it is
    QImage canvas() const { return canvas_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void boundsChanged() override;
    void coloursChanged() override { update(); }

private:
    void ensureCanvas();
    QWidget* inner_;
    QImage canvas_;
    QFont drawFont_;
};

class Frame : public QWidget, public Control {
    Q_OBJECT
public:
    Frame(QWidget* parent, const QString& name, const QString& caption, double left, double top, double width,
          double height);

protected:
    void paintEvent(QPaintEvent*) override;
    void coloursChanged() override { update(); }

private:
    QString caption_;
};

class TextBox : public QLineEdit, public Control {
    Q_OBJECT
public:
    TextBox(QWidget* parent, const QString& name, double left, double top, double width, double height);
    QString Text() const { return text(); }
    void setTextValue(const QString& t);
signals:
    void change();

protected:
    void coloursChanged() override;
};

class MultiLineTextBox : public QPlainTextEdit, public Control {
    Q_OBJECT
public:
    enum ScrollBars { NoScroll, Horizontal, Vertical };
    MultiLineTextBox(QWidget* parent, const QString& name, double left, double top, double width, double height,
                     ScrollBars bars = NoScroll);
    QString Text() const { return toPlainText(); }
    void setTextValue(const QString& t);
    void setReadOnlyText(bool r) { setReadOnly(r); }
signals:
    void change();
    // Pointer position over the text area, in twips from its visible top-left.
    void mouseMove(double x, double y);
    void click();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void coloursChanged() override;

private:
    bool afterDouble_ = false;
};

class ComboBox : public QComboBox, public Control {
    Q_OBJECT
public:
    ComboBox(QWidget* parent, const QString& name, const QString& text, double left, double top, double width,
             double height);
    QString Text() const { return currentText(); }
    void setTextValue(const QString& t); // raises change when the text differs
    int ListIndex() const { return currentIndex(); }
    void setListIndex(int i); // raises click when the index differs
    int ListCount() const { return count(); }
    QString List(int i) const { return itemText(i); }
    // Adds an entry without selecting it: the text and ListIndex stay as they were.
    void AddItem(const QString& t);
    void Clear();
signals:
    void click();
    void change();

protected:
    void coloursChanged() override;
};

class CheckBox : public QCheckBox, public Control {
    Q_OBJECT
public:
    CheckBox(QWidget* parent, const QString& name, const QString& caption, double left, double top, double width,
             double height);
    int Value() const { return isChecked() ? 1 : 0; }
    void setValue(int v) { setChecked(v != 0); }
signals:
    void click();

protected:
    // The whole box is the button, caption and blank included, as on the desktop.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void coloursChanged() override;
};

class OptionButton : public QRadioButton, public Control {
    Q_OBJECT
public:
    OptionButton(QWidget* parent, const QString& name, const QString& caption, double left, double top, double width,
                 double height);
    bool Value() const { return isChecked(); }
    void setValue(bool v) { setChecked(v); }
signals:
    void click();

protected:
    // The whole box is the button, caption and blank included, as on the desktop.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void coloursChanged() override;
};

// The files of one folder that match a pattern ("*.tqd", "*.bmp;*.gif;*.jpg"),
// sorted by name; hidden files are not listed. One file at most is chosen, and once
// chosen by the user there always is one.
class FileListBox : public QListWidget, public Control {
    Q_OBJECT
public:
    FileListBox(QWidget* parent, const QString& name, double left, double top, double width, double height);
    void setPath(const QString& p);
    void setPattern(const QString& p);
    // Names the list leaves out besides (a data file list: names no grade file can key).
    void setFilter(std::function<bool(QStringView name)> accepts);
    void Refresh();
    int ListIndex() const;
    void setListIndex(int i);
    int ListCount() const { return count(); }
    QString List(int i) const;
    QString FileName() const; // the selected file, "" when none
signals:
    void click();
    void dblClick();
    void mouseUp();
    void keyUp();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* e = nullptr) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void boundsChanged() override;
    void coloursChanged() override;

private:
    void fitWholeRows();

    QString path_;
    QString pattern_ = QStringLiteral("*.*");
    std::function<bool(QStringView)> accepts_;
};

class HScrollBar : public QScrollBar, public Control {
    Q_OBJECT
public:
    HScrollBar(QWidget* parent, const QString& name, double left, double top, double width, double height);
    int Value() const { return value(); }
    void setValue(int v) { QScrollBar::setValue(v); }
signals:
    void change();
};

} // namespace vb
