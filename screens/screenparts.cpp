/*
 * Builds the controls that every screen shares, each created on the given parent with the common
 * look already applied, and returns it to the caller. The screens call these in place of setting
 * fonts, colours and tool tips one by one.
 */
#include "screens/screenparts.h"
#include <QGuiApplication>
#include <QScreen>

namespace tq::parts {

QFont mincho(double points, bool italic) { return vb::makeFont(QStringLiteral("ＭＳ 明朝"), points, true, italic); }

vb::Label* label(QWidget* parent, const QString& name, const QString& caption, double left, double top, double width,
                 double height, const QFont& font, quint32 fore, std::optional<quint32> back,
                 vb::Label::Alignment align)
{
    auto* l = new vb::Label(parent, name, caption, left, top, width, height);
    l->setFont(font);
    l->setForeColor(fore);
    // The back colour is set only when one is given, and transparency is its exact opposite, so a
    // label given any back colour is opaque.
    if (back)
        l->setBackColor(*back);
    l->setTransparent(!back);
    l->setAlignment(align);
    return l;
}

vb::CommandButton* button(QWidget* parent, const QString& name, const QString& caption, double left, double top,
                          double width, double height, quint32 back, const QString& toolTip, const QFont& font)
{
    auto* b = new vb::CommandButton(parent, name, caption, left, top, width, height, back);
    b->setFont(font);
    b->setToolTipText(toolTip);
    return b;
}

vb::Shape* filledShape(QWidget* parent, const QString& name, double left, double top, double width, double height,
                       quint32 back, vb::Shape::Kind kind)
{
    auto* s = new vb::Shape(parent, name, kind, left, top, width, height);
    // Opaque makes the back colour actually fill the shape; Form3's marker sets it to false
    // instead so that only its border shows.
    s->setOpaque(true);
    s->setBackColor(back);
    return s;
}

vb::Image* iconImage(QWidget* parent, const QString& name, double left, double top, double size, const QString& toolTip)
{
    auto* i = new vb::Image(parent, name, left, top, size, size);
    // Stretched so that the icon fills the size × size square whatever the pixmap's own size is.
    i->setStretch(true);
    i->setPicture(vb::programIconPixmap());
    i->setBorder(true);
    i->setToolTipText(toolTip);
    return i;
}

void centreOnScreen(vb::Form& form)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, the form stays where it is.
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Example: a work area at x 0 that is 28800 wide in form units, with a form 5136 wide, gives
    // left = (28800 − 5136) / 2 = 11832.
    form.move(vb::twips(area.x()) + (vb::twips(area.width()) - form.Width()) / 2,
              vb::twips(area.y()) + (vb::twips(area.height()) - form.Height()) / 2);
}

} // namespace tq::parts
