/*
 * Qt widgets that take their place on a form from fractional bounds and colours held in Control,
 * and report mouse and value events as signals. Each control derives from a Qt widget and from
 * Control; Control's setters store bounds and colours, then call the overridable boundsChanged and
 * coloursChanged, which push them onto the widget as geometry, repaint or palette. Pointer
 * positions are reported through twips, and in each control that tracks double clicks the release
 * that ends a double click produces no click. Buttons share one event filter that swallows that
 * second press and passes a Space pressed with Ctrl, Alt or Meta on to the form, and single-line
 * text boxes use a validator that strips line breaks. PictureBox keeps an off-screen canvas that
 * Cls, fillRect and print draw into, and a child widget shows it.
 */
#include "platform/ui/controls.h"
#include "platform/filesys.h"
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QTextBlock>
#include <QValidator>

namespace vb {

namespace {
// One-pixel edges, dark on the top and left and white on the bottom and right, which reads as a
// surface pressed into the form.
void paintSunkenBorder(QPainter& g, const QRect& r)
{
    g.setPen(QColor(0x80, 0x80, 0x80));
    g.drawLine(r.topLeft(), r.topRight());
    g.drawLine(r.topLeft(), r.bottomLeft());
    g.setPen(Qt::white);
    g.drawLine(r.bottomLeft(), r.bottomRight());
    g.drawLine(r.topRight(), r.bottomRight());
}

// `base` also colours the editing area (Base and Text) for text boxes, combo boxes and lists;
// check boxes and option buttons pass false and only fill their Window background.
void applyPalette(QWidget* w, quint32 back, quint32 fore, bool base)
{
    QPalette p = w->palette();
    if (base) {
        p.setColor(QPalette::Base, colour(back));
        p.setColor(QPalette::Text, colour(fore));
    }
    p.setColor(QPalette::Window, colour(back));
    p.setColor(QPalette::Button, colour(back));
    p.setColor(QPalette::WindowText, colour(fore));
    p.setColor(QPalette::ButtonText, colour(fore));
    w->setPalette(p);
}

// Space with Ctrl, Alt or Meta held is no button press: Ctrl+Space switches the
// input method on and off.
bool isModifiedSpace(const QKeyEvent* k)
{
    // The modifiers are tested as a mask, so Space with only Shift held still presses the button.
    return k->key() == Qt::Key_Space && (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// What the desktop's buttons, check boxes and option buttons do beyond Qt's: a double
// click is one click (its second press does not press again), and a modified Space
// goes on to the form.
class ButtonRules : public QObject {
    // The state lives in a property of each watched widget because one filter object serves every
    // button.
    static constexpr const char* kAfterDouble = "vbAfterDoubleClick";

public:
    // Returning true swallows the event before the widget sees it; false lets Qt deliver it as
    // usual.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // A disabled button is left to Qt, which keeps its clicks from the form below.
        if (!static_cast<QWidget*>(watched)->isEnabled())
            return false;
        switch (e->type()) {
        case QEvent::MouseButtonDblClick:
            // Swallowing the double-click event keeps Qt from treating it as a second press; the
            // flag marks the release that follows.
            watched->setProperty(kAfterDouble, true);
            return true;
        case QEvent::MouseButtonPress:
            // A new press starts a new click and clears a flag that a double click without its
            // release could leave set.
            watched->setProperty(kAfterDouble, false);
            return false;
        case QEvent::MouseButtonRelease:
            // The release of the second press belongs to the button, and clicks nothing.
            if (watched->property(kAfterDouble).toBool()) {
                watched->setProperty(kAfterDouble, false);
                return true;
            }
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (isModifiedSpace(static_cast<QKeyEvent*>(e))) {
                // The button never sees the key; because the event is marked ignored, Qt's key
                // delivery goes on to the parent widgets.
                e->ignore();
                return true;
            }
            return false;
        default:
            return QObject::eventFilter(watched, e);
        }
    }
};

void applyButtonRules(QAbstractButton* b)
{
    // Created once on first use and shared by every button for the rest of the run; it is never
    // deleted.
    static ButtonRules* rules = new ButtonRules;
    b->installEventFilter(rules);
}

// A one-line box holds no line break, whether typed, pasted or dropped.
class OneLine : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override
    {
        // Walks backwards so removing index i leaves the indices still to visit unchanged; each
        // removal before the cursor moves it back one, e.g. "ab\ncd" with pos 5 becomes "abcd"
        // with pos 4.
        for (qsizetype i = input.size() - 1; i >= 0; --i)
            if (input[i] == u'\r' || input[i] == u'\n' || input[i] == QChar::LineSeparator
                || input[i] == QChar::ParagraphSeparator) {
                input.remove(i, 1);
                if (pos > i)
                    --pos;
            }
        // The stripped text is always acceptable, so input is cleaned rather than refused.
        return Acceptable;
    }
};
} // namespace

// --- Control ---------------------------------------------------------------

Control::Control(QWidget* self) : self_(self) {}

void Control::setBounds(double left, double top, double width, double height)
{
    l_ = left;
    t_ = top;
    // Negative sizes clamp to 0; the position is kept as given.
    w_ = std::max(0.0, width);
    h_ = std::max(0.0, height);
    boundsChanged();
}

void Control::boundsChanged()
{
    const int x = px(l_), y = px(t_);
    // The far edges are converted on their own and the size taken as their difference, rather than
    // converting the width, so two controls whose edges coincide reach the same pixel; a negative
    // difference becomes 0.
    self_->setGeometry(x, y, std::max(0, px(l_ + w_) - x), std::max(0, px(t_ + h_) - y));
}

void Control::setBackColor(quint32 bgr)
{
    back_ = bgr;
    coloursChanged();
}

void Control::setForeColor(quint32 bgr)
{
    fore_ = bgr;
    coloursChanged();
}

// The base only repaints; controls drawn through a palette override this to rebuild it.
void Control::coloursChanged() { self_->update(); }

void Control::setFontSize(double points)
{
    QFont f = self_->font();
    // Sizes from the fitting rules can come out tiny or huge; keep them drawable.
    f.setPointSizeF(std::clamp(points, 1.0, 400.0));
    self_->setFont(f);
}

// --- MouseSource -----------------------------------------------------------

MouseSource::MouseSource(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void MouseSource::mousePressEvent(QMouseEvent* e)
{
    // Only a left press can lead to a click; a release after a right press still sends mouseUp but
    // no click.
    pressed_ = e->button() == Qt::LeftButton;
    afterDouble_ = false;
    e->accept();
}

void MouseSource::mouseReleaseEvent(QMouseEvent* e)
{
    const bool wasPressed = pressed_;
    pressed_ = false;
    // mouseUp is sent for every release, any button and any position, before the click is decided.
    emit mouseUp(twips(e->position().x()), twips(e->position().y()));
    // The release that ends a double click clicks nothing.
    if (afterDouble_) {
        afterDouble_ = false;
        return;
    }
    // A release outside the control, after dragging off it, cancels the click as on a button.
    if (wasPressed && rect().contains(e->position().toPoint()))
        emit click();
}

void MouseSource::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt's order is press, release, double click, release; the flag stops the last release, and
    // dblClick is sent at the second press.
    afterDouble_ = true;
    pressed_ = false;
    e->accept();
    emit dblClick();
}

void MouseSource::mouseMoveEvent(QMouseEvent* e) { emit mouseMove(twips(e->position().x()), twips(e->position().y())); }

// --- Label -----------------------------------------------------------------

Label::Label(QWidget* parent, const QString& name, const QString& caption, double left, double top, double width,
             double height)
    : MouseSource(parent), Control(this), caption_(caption)
{
    setObjectName(name);
    // back_ is set directly: paintEvent reads it on every paint, so no palette change is needed.
    back_ = 0x00C8D0D4; // a label's own back colour is the classic button face
    setBounds(left, top, width, height);
}

void Label::setCaption(const QString& c)
{
    // An unchanged caption costs no repaint.
    if (c == caption_)
        return;
    caption_ = c;
    update();
}

void Label::setAlignment(Alignment a)
{
    align_ = a;
    update();
}

void Label::setTransparent(bool t)
{
    transparent_ = t;
    update();
}

void Label::setBorder(bool b)
{
    border_ = b;
    update();
}

void Label::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    QRect r = rect();
    // A transparent label fills nothing and leaves the pixels below it as its parent painted them.
    if (!transparent_)
        g.fillRect(r, colour(back_));
    if (border_) {
        paintSunkenBorder(g, r);
        // The text keeps a pixel of space inside the one-pixel border.
        r.adjust(2, 2, -2, -2);
    }
    g.setFont(font());
    // A disabled label ignores its fore colour and draws grey.
    g.setPen(isEnabled() ? colour(fore_) : QColor(0x80, 0x80, 0x80));
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Horizontal alignment follows align_ and text always starts at the top; a word wider than the
    // box is broken wherever needed.
    opt.setAlignment((align_ == AlignCenter      ? Qt::AlignHCenter
                          : align_ == AlignRight ? Qt::AlignRight
                                                 : Qt::AlignLeft)
                     | Qt::AlignTop);
    // Wrapped lines that run past the box are cut at the inner rectangle instead of drawing over
    // the border.
    g.setClipRect(r);
    g.drawText(QRectF(r), displayText(caption_), opt);
}

// --- CommandButton ---------------------------------------------------------

CommandButton::CommandButton(QWidget* parent, const QString& name, const QString& caption, double left, double top,
                             double width, double height, quint32 back)
    : QAbstractButton(parent), Control(this)
{
    setObjectName(name);
    setText(caption);
    back_ = back;
    setCursor(programPointer());
    setFocusPolicy(Qt::StrongFocus);
    setFont(makeFont(QStringLiteral("ＭＳ 明朝"), 10.8, true));
    setBounds(left, top, width, height);
    // Shares the double-click and modified-Space rules with check boxes and option buttons.
    applyButtonRules(this);
}

void CommandButton::keyPressEvent(QKeyEvent* e)
{
    // Return and Enter click the focused button; other keys, Space among them, go to
    // QAbstractButton.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void CommandButton::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    // A one-pixel pen drawRect covers one pixel more to the right and bottom, so the rectangle is
    // shrunk to stay inside the widget.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    g.fillRect(rect(), colour(back_));
    const bool down = isDown();
    g.setPen(Qt::black);
    g.drawRect(r);
    const QRect inner = r.adjusted(1, 1, -1, -1);
    // Swapping the white and grey edges turns the raised face into a pressed one.
    g.setPen(down ? QColor(0x80, 0x80, 0x80) : Qt::white);
    g.drawLine(inner.topLeft(), inner.topRight());
    g.drawLine(inner.topLeft(), inner.bottomLeft());
    g.setPen(down ? Qt::white : QColor(0x80, 0x80, 0x80));
    g.drawLine(inner.bottomLeft(), inner.bottomRight());
    g.drawLine(inner.topRight(), inner.bottomRight());
    g.setFont(font());
    g.setPen(isEnabled() ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80));
    // While pressed the caption shifts a pixel down and right along with the face.
    const QRect textRect = rect().translated(down ? 1 : 0, down ? 1 : 0);
    g.drawText(textRect, Qt::AlignCenter | Qt::TextWordWrap, text());
    if (hasFocus()) {
        QPen pen(Qt::black);
        pen.setStyle(Qt::DotLine);
        g.setPen(pen);
        // Dotted focus frame three pixels inside the edge, clear of the bevel.
        g.drawRect(rect().adjusted(3, 3, -4, -4));
    }
}

// --- Shape -----------------------------------------------------------------

Shape::Shape(QWidget* parent, const QString& name, Kind kind, double left, double top, double width, double height)
    : QWidget(parent), Control(this), kind_(kind)
{
    setObjectName(name);
    // Shapes never take the pointer; presses reach whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setBounds(left, top, width, height);
}

void Shape::setOpaque(bool o)
{
    opaque_ = o;
    update();
}

void Shape::setBorderColor(quint32 bgr)
{
    border_ = bgr;
    update();
}

void Shape::setBorderWidth(int pixels)
{
    borderWidth_ = pixels;
    update();
}

void Shape::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    // Only ovals are smoothed, so rectangle edges stay on whole pixels.
    g.setRenderHint(QPainter::Antialiasing, kind_ == Oval);
    const qreal half = borderWidth_ / 2.0;
    // The pen is centred on the path, so insetting by half its width keeps the stroke inside the
    // widget: a width of 4 insets 2 on each side.
    const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
    g.setBrush(opaque_ ? QBrush(colour(back_)) : Qt::NoBrush);
    // Square caps and miter joins keep rectangle corners sharp.
    g.setPen(QPen(colour(border_), borderWidth_, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    if (kind_ == Oval)
        g.drawEllipse(r);
    else
        g.drawRect(r);
}

// --- LineShape -------------------------------------------------------------

LineShape::LineShape(QWidget* parent, const QString& name, double x1, double y1, double x2, double y2, quint32 bgr,
                     int widthPixels)
    : QWidget(parent), x1_(x1), y1_(y1), x2_(x2), y2_(y2), colour_(bgr), width_(widthPixels)
{
    setObjectName(name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The line widget covers its parent's rectangle as it is at construction, so the endpoints can
    // be drawn in the parent's coordinates.
    setGeometry(parent->rect());
}

void LineShape::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(colour(colour_), width_, Qt::SolidLine, Qt::RoundCap));
    // Endpoints are given in twips and divided by kTwipsPerPixel for the painter.
    g.drawLine(QPointF(x1_ / kTwipsPerPixel, y1_ / kTwipsPerPixel),
               QPointF(x2_ / kTwipsPerPixel, y2_ / kTwipsPerPixel));
}

// --- Image -----------------------------------------------------------------

Image::Image(QWidget* parent, const QString& name, double left, double top, double width, double height)
    : MouseSource(parent), Control(this)
{
    setObjectName(name);
    setBounds(left, top, width, height);
}

bool Image::loadPicture(const QString& path)
{
    QImageReader reader(path);
    // The format comes from the file's content, not its extension.
    reader.setDecideFormatFromContent(true);
    const QImage img = reader.read();
    // An unreadable file returns false and leaves the current picture as it was.
    if (img.isNull())
        return false;
    setPicture(QPixmap::fromImage(img));
    return true;
}

void Image::setPicture(const QPixmap& p)
{
    picture_ = p;
    // Without stretching the control takes the picture's size; with it the picture is scaled to
    // the bounds.
    if (!stretch_)
        fitToPicture();
    update();
}

void Image::setStretch(bool s)
{
    stretch_ = s;
    if (!stretch_)
        fitToPicture();
    update();
}

void Image::setBorder(bool b)
{
    border_ = b;
    update();
}

void Image::fitToPicture()
{
    // Keeps the left and top and converts the picture's pixel size with twips; with no picture the
    // bounds stay.
    if (!picture_.isNull())
        setBounds(l_, t_, twips(picture_.width()), twips(picture_.height()));
}

void Image::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    if (!picture_.isNull()) {
        if (stretch_) {
            g.setRenderHint(QPainter::SmoothPixmapTransform);
            g.drawPixmap(rect(), picture_);
        } else {
            // Drawn at natural size from the top left, which fills the control once fitToPicture
            // has sized it.
            g.drawPixmap(0, 0, picture_);
        }
    }
    if (border_) {
        g.setPen(Qt::black);
        g.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// --- PictureBox ------------------------------------------------------------

namespace {
// Draws the back colour and then the canvas; it lets mouse events through so the PictureBox, a
// MouseSource, receives them.
class PictureInner : public QWidget {
public:
    explicit PictureInner(PictureBox* box) : QWidget(box), box_(box) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter g(this);
        g.fillRect(rect(), colour(box_->BackColor()));
        const QImage c = box_->canvas();
        if (!c.isNull())
            g.drawImage(0, 0, c);
    }

private:
    PictureBox* box_;
};
} // namespace

PictureBox::PictureBox(QWidget* parent, const QString& name, double left, double top, double width, double height,
                       quint32 back)
    : MouseSource(parent), Control(this), inner_(new PictureInner(this))
{
    setObjectName(name);
    back_ = back;
    setBounds(left, top, width, height);
}

void PictureBox::boundsChanged()
{
    Control::boundsChanged();
    constexpr int b = 2; // the sunken border
    // The inner widget sits inside the 2-pixel sunken border, so canvas coordinates start inside
    // it.
    inner_->setGeometry(b, b, std::max(0, width() - 2 * b), std::max(0, height() - 2 * b));
    ensureCanvas();
}

void PictureBox::ensureCanvas()
{
    // The canvas only grows, so drawing survives a box that shrinks and grows again: canvas
    // 200x100 with inner 150x120 becomes 200x120.
    const QSize want = inner_->size().expandedTo(canvas_.size());
    // Nothing is done when both sizes are empty or the size already matches.
    if (want.isEmpty() || want == canvas_.size())
        return;
    QImage bigger(want, QImage::Format_ARGB32_Premultiplied);
    // New area is transparent, so the back colour that PictureInner paints first shows through.
    bigger.fill(Qt::transparent);
    if (!canvas_.isNull()) {
        QPainter g(&bigger);
        g.drawImage(0, 0, canvas_);
    }
    canvas_ = bigger;
}

void PictureBox::Cls()
{
    // Clears the drawing and sends the print position back to the top left.
    canvas_.fill(Qt::transparent);
    CurrentX = CurrentY = 0;
    inner_->update();
}

void PictureBox::fillRect(double x, double y, double width, double height, quint32 bgr)
{
    ensureCanvas();
    QPainter g(&canvas_);
    // Twips are divided by kTwipsPerPixel into canvas pixels.
    g.fillRect(QRectF(x / kTwipsPerPixel, y / kTwipsPerPixel, width / kTwipsPerPixel, height / kTwipsPerPixel),
               colour(bgr));
    inner_->update();
}

void PictureBox::print(const QString& text)
{
    ensureCanvas();
    QPainter g(&canvas_);
    g.setFont(drawFont_);
    g.setPen(colour(fore_));
    const QFontMetricsF fm(drawFont_);
    // CurrentY is the top of the text line; adding the ascent reaches the baseline drawText needs.
    g.drawText(QPointF(CurrentX / kTwipsPerPixel, CurrentY / kTwipsPerPixel + fm.ascent()), text);
    CurrentX = 0;
    // The next print starts at the left of the following line, one font height lower, converted to
    // twips.
    CurrentY += twips(fm.height());
    inner_->update();
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    // The interior is covered by the inner widget; here only the back colour and the border show.
    g.fillRect(rect(), colour(back_));
    paintSunkenBorder(g, rect());
}

// --- Frame -----------------------------------------------------------------

Frame::Frame(QWidget* parent, const QString& name, const QString& caption, double left, double top, double width,
             double height)
    : QWidget(parent), Control(this), caption_(caption)
{
    setObjectName(name);
    // Frames, check boxes and option buttons start with the same back colour.
    back_ = 0x00FFFF80;
    setBounds(left, top, width, height);
}

void Frame::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.fillRect(rect(), colour(back_));
    const QFontMetrics fm(font());
    // The box's top edge runs through the middle of the caption line.
    const int top = fm.height() / 2;
    // Two pixels are kept right and bottom for the white copy shifted by one, which draws an
    // etched groove.
    const QRect r = rect().adjusted(0, top, -2, -2);
    g.setPen(QColor(0x80, 0x80, 0x80));
    g.drawRect(r);
    g.setPen(Qt::white);
    g.drawRect(r.translated(1, 1));
    const int textWidth = fm.horizontalAdvance(caption_) + 4;
    // Clearing under the caption breaks the groove, leaving two pixels each side of the text drawn
    // from x 8.
    g.fillRect(QRect(6, 0, textWidth, fm.height()), colour(back_));
    g.setFont(font());
    g.setPen(colour(fore_));
    g.drawText(QRect(8, 0, textWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, caption_);
}

// --- TextBox ---------------------------------------------------------------

TextBox::TextBox(QWidget* parent, const QString& name, double left, double top, double width, double height)
    : QLineEdit(parent), Control(this)
{
    setObjectName(name);
    setBounds(left, top, width, height);
    setValidator(new OneLine(this));
    // change follows every text change, including text set from code.
    connect(this, &QLineEdit::textChanged, this, &TextBox::change);
    coloursChanged();
}

void TextBox::setTextValue(const QString& t)
{
    if (t == text())
        return;
    // Text set from code is kept as it is (as on the desktop); only what the user types,
    // pastes or drops passes the one-line rule.
    const QValidator* rule = validator();
    // The validator is detached only for this setText, so code may set line breaks that typing
    // cannot.
    setValidator(nullptr);
    setText(t);
    setValidator(rule);
}

void TextBox::coloursChanged() { applyPalette(this, back_, fore_, true); }

MultiLineTextBox::MultiLineTextBox(QWidget* parent, const QString& name, double left, double top, double width,
                                   double height, ScrollBars bars)
    : QPlainTextEdit(parent), Control(this)
{
    setObjectName(name);
    setBounds(left, top, width, height);
    setHorizontalScrollBarPolicy(bars == Horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(bars == Vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // A horizontal bar means long lines scroll instead of wrapping; otherwise lines wrap at the
    // widget's width.
    setLineWrapMode(bars == Horizontal ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Line arithmetic from the pointer's position needs the first line at the very top.
    document()->setDocumentMargin(0);
    viewport()->setMouseTracking(true);
    // Mouse events of a QPlainTextEdit arrive at its viewport, so the filter watches the viewport.
    viewport()->installEventFilter(this);
    connect(this, &QPlainTextEdit::textChanged, this, &MultiLineTextBox::change);
    coloursChanged();
}

void MultiLineTextBox::setTextValue(const QString& t)
{
    // setPlainText resets the cursor and undo history, so an unchanged text is not set again.
    if (t != toPlainText())
        setPlainText(t);
}

bool MultiLineTextBox::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == viewport()) {
        if (e->type() == QEvent::MouseMove) {
            const auto* m = static_cast<QMouseEvent*>(e);
            emit mouseMove(twips(m->position().x()), twips(m->position().y()));
        } else if (e->type() == QEvent::MouseButtonPress) {
            afterDouble_ = false;
        } else if (e->type() == QEvent::MouseButtonDblClick) {
            afterDouble_ = true;
        } else if (e->type() == QEvent::MouseButtonRelease) {
            const auto* m = static_cast<QMouseEvent*>(e);
            // Only a left release that does not end a double click clicks.
            if (m->button() == Qt::LeftButton && !afterDouble_)
                emit click();
            afterDouble_ = false;
        }
    }
    // Every event goes on to the editor, so selecting and editing work as usual.
    return QPlainTextEdit::eventFilter(watched, e);
}

void MultiLineTextBox::coloursChanged() { applyPalette(this, back_, fore_, true); }

// --- ComboBox --------------------------------------------------------------

ComboBox::ComboBox(QWidget* parent, const QString& name, const QString& text, double left, double top, double width,
                   double height)
    : QComboBox(parent), Control(this)
{
    setObjectName(name);
    setEditable(true);
    // Typed text is never added to the list as a new item.
    setInsertPolicy(QComboBox::NoInsert);
    setEditText(text);
    setBounds(left, top, width, height);
    // Qt also "activates" a matching item when the edit field loses focus; a click is a
    // pick from the list only, so that commit is switched off.
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    // activated comes only from a user's pick from the list.
    connect(this, &QComboBox::activated, this, [this](int) { emit click(); });
    // textEdited fires only for typing, never for text set from code.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString&) { emit change(); });
    coloursChanged();
}

void ComboBox::setTextValue(const QString& t)
{
    if (t == currentText())
        return;
    setEditText(t);
    // Code changes send change here, since textEdited does not report them.
    emit change();
}

void ComboBox::setListIndex(int i)
{
    if (i == currentIndex())
        return;
    setCurrentIndex(i);
    // A change from code clicks just as a pick from the list does.
    emit click();
}

void ComboBox::AddItem(const QString& t)
{
    // Qt selects the first entry added to an empty list; the program's lists start with none selected.
    const int index = currentIndex();
    const QString text = currentText();
    addItem(t);
    // E.g. an empty list at index -1 jumps to 0 when the first item is added; index and edit text
    // are put back.
    if (currentIndex() != index) {
        setCurrentIndex(index);
        setEditText(text);
    }
}

void ComboBox::Clear()
{
    const QString t = currentText();
    clear();
    // Clearing the items keeps the text in the edit field.
    setEditText(t);
}

void ComboBox::coloursChanged() { applyPalette(this, back_, fore_, true); }

// --- CheckBox / OptionButton -----------------------------------------------

CheckBox::CheckBox(QWidget* parent, const QString& name, const QString& caption, double left, double top, double width,
                   double height)
    : QCheckBox(caption, parent), Control(this)
{
    setObjectName(name);
    back_ = 0x00FFFF80;
    // Needed for the palette's Window colour to fill the background.
    setAutoFillBackground(true);
    setBounds(left, top, width, height);
    applyButtonRules(this);
    // Every toggle clicks, on and off, including changes from code.
    connect(this, &QCheckBox::toggled, this, [this](bool) { emit click(); });
    coloursChanged();
}

void CheckBox::coloursChanged() { applyPalette(this, back_, fore_, false); }

OptionButton::OptionButton(QWidget* parent, const QString& name, const QString& caption, double left, double top,
                           double width, double height)
    : QRadioButton(caption, parent), Control(this)
{
    setObjectName(name);
    back_ = 0x00FFFF80;
    setAutoFillBackground(true);
    setBounds(left, top, width, height);
    applyButtonRules(this);
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        // Only the button turned on clicks; the one its group turns off stays silent.
        if (on)
            emit click();
    });
    coloursChanged();
}

void OptionButton::coloursChanged() { applyPalette(this, back_, fore_, false); }

// --- FileListBox -----------------------------------------------------------

FileListBox::FileListBox(QWidget* parent, const QString& name, double left, double top, double width, double height)
    : QListWidget(parent), Control(this)
{
    setObjectName(name);
    // Every row has the height of the first, which fitWholeRows relies on.
    setUniformItemSizes(true);
    setBounds(left, top, width, height);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { emit click(); });
    coloursChanged();
}

void FileListBox::setPath(const QString& p)
{
    path_ = p;
    Refresh();
}

void FileListBox::setPattern(const QString& p)
{
    pattern_ = p;
    Refresh();
}

void FileListBox::setFilter(std::function<bool(QStringView name)> accepts)
{
    accepts_ = std::move(accepts);
    Refresh();
}

void FileListBox::Refresh()
{
    // The selection is remembered by name, since the rows are rebuilt.
    const QString selected = FileName();
    clear();
    QStringList names = platform::dirSearch(path_, pattern_);
    if (accepts_)
        names.removeIf([this](const QString& name) { return !accepts_(name); });
    addItems(names);
    if (!selected.isEmpty()) {
        // The same name is chosen again when it is still listed; otherwise nothing is.
        const auto found = findItems(selected, Qt::MatchExactly);
        if (!found.isEmpty())
            setCurrentItem(found.first());
    }
    if (FileName().isEmpty())
        setCurrentRow(-1);
    boundsChanged();
}

int FileListBox::ListIndex() const
{
    const auto items = selectedItems();
    // Follows the selection, not the current row, so a current but unselected row gives -1.
    return items.isEmpty() ? -1 : row(items.first());
}

void FileListBox::setListIndex(int i)
{
    if (i == ListIndex())
        return;
    setCurrentRow(i);
    if (i < 0)
        clearSelection();
    // Sent only when the index really changes, from code as well.
    emit click();
}

QString FileListBox::List(int i) const
{
    const QListWidgetItem* it = item(i);
    // An index out of range gives an empty name.
    return it ? it->text() : QString();
}

QString FileListBox::FileName() const
{
    const int i = ListIndex();
    return i < 0 ? QString() : List(i);
}

// No modifier takes the choice away (Ctrl with a click or with Space would): the list is
// for choosing one file, and the screen shows and drills the one chosen.
QItemSelectionModel::SelectionFlags FileListBox::selectionCommand(const QModelIndex& index, const QEvent* e) const
{
    const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, e);
    // A Deselect or Toggle command becomes NoUpdate, so a click, Ctrl+click or Ctrl+Space leaves
    // the chosen row chosen.
    if (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    return command;
}

// A press on the empty part below the last row keeps the selection.
void FileListBox::mousePressEvent(QMouseEvent* e)
{
    // Focus is taken but Qt never sees the press, so it cannot clear the selection.
    if (!indexAt(e->position().toPoint()).isValid()) {
        setFocus(Qt::MouseFocusReason);
        e->accept();
        return;
    }
    QListWidget::mousePressEvent(e);
}

void FileListBox::mouseReleaseEvent(QMouseEvent* e)
{
    QListWidget::mouseReleaseEvent(e);
    emit mouseUp();
}

void FileListBox::mouseDoubleClickEvent(QMouseEvent* e)
{
    QListWidget::mouseDoubleClickEvent(e);
    emit dblClick();
}

// Moving the selection with the keyboard is a click, as with the mouse.
void FileListBox::keyPressEvent(QKeyEvent* e)
{
    const int before = ListIndex();
    QListWidget::keyPressEvent(e);
    // Only a key that moves to a selected row clicks.
    if (ListIndex() >= 0 && ListIndex() != before)
        emit click();
}

// The screen follows a choice moved by keys once the key is let go (a held arrow runs
// through the list without stopping at every file).
void FileListBox::keyReleaseEvent(QKeyEvent* e)
{
    QListWidget::keyReleaseEvent(e);
    // Auto-repeated releases while a key is held are skipped.
    if (!e->isAutoRepeat())
        emit keyUp();
}

// Without a selection no row is current either, so no row shows the focus frame.
void FileListBox::focusInEvent(QFocusEvent* e)
{
    QListWidget::focusInEvent(e);
    if (ListIndex() < 0)
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void FileListBox::changeEvent(QEvent* e)
{
    QListWidget::changeEvent(e);
    // A new font changes the row height, so the rows are fitted again.
    if (e->type() == QEvent::FontChange)
        boundsChanged();
}

// Whole rows only: the list is cut to the last row that fits, as the desktop's lists are.
// Measuring a row lays out its text, so a list not on screen is fitted when it shows (a
// resumed drill starts without ever showing the selection screen).
void FileListBox::boundsChanged()
{
    Control::boundsChanged();
    // Rows of a hidden list are not measured here; showEvent fits them.
    if (isVisible())
        fitWholeRows();
}

void FileListBox::showEvent(QShowEvent* e)
{
    QListWidget::showEvent(e);
    fitWholeRows();
}

void FileListBox::fitWholeRows()
{
    const int row = count() > 0 ? sizeHintForRow(0) : 0;
    const int frame = 2 * frameWidth();
    if (row <= 0 || height() <= frame + row)
        return;
    // For example a 2-pixel frame, 16-pixel rows and a height of 100 give 6 rows and a height of
    // 98; at 18 or less the height is left alone.
    const int rows = (height() - frame) / row;
    resize(width(), frame + rows * row);
}

void FileListBox::coloursChanged() { applyPalette(this, back_, fore_, true); }

// --- HScrollBar ------------------------------------------------------------

namespace {
// The screens' scroll bars are only a few pixels high: arrows as wide as the bar is high
// and a small thumb leave room beside the thumb for the large steps.
class CompactScrollStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // Arrows as wide as the bar is high, never below 6 pixels.
        if (metric == PM_ScrollBarExtent && widget)
            return std::max(6, widget->height());
        if (metric == PM_ScrollBarSliderMin)
            return 6;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};
} // namespace

HScrollBar::HScrollBar(QWidget* parent, const QString& name, double left, double top, double width, double height)
    : QScrollBar(Qt::Horizontal, parent), Control(this)
{
    // One style object shared by all horizontal bars and never deleted.
    static CompactScrollStyle* style = new CompactScrollStyle;
    setStyle(style);
    setObjectName(name);
    // Without tracking, valueChanged and so change come when the thumb is let go, not during the
    // drag.
    setTracking(false);
    setBounds(left, top, width, height);
    connect(this, &QScrollBar::valueChanged, this, [this](int) { emit change(); });
}

} // namespace vb
