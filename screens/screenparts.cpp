#include "screens/startup/screenparts.h"
#include "platform/filesys.h"
#include "platform/vbtext.h"
#include <QGuiApplication>
#include <QScreen>

namespace tq::parts {

vb::Label* label(QWidget* parent, const QString& name, const QString& caption, double left, double top,
                 double width, double height, const QFont& font, quint32 fore, std::optional<quint32> back,
                 vb::Label::Alignment align)
{
    auto* l = new vb::Label(parent, name, caption, left, top, width, height);
    l->setFont(font);
    l->setForeColor(fore);
    if (back)
        l->setBackColor(*back);
    l->setTransparent(!back);
    l->setAlignment(align);
    return l;
}

vb::Image* iconImage(QWidget* parent, const QString& name, double left, double top, double size,
                     const QString& toolTip)
{
    auto* i = new vb::Image(parent, name, left, top, size, size);
    i->setStretch(true);
    i->setPicture(vb::programIconPixmap());
    i->setBorder(true);
    i->setToolTipText(toolTip);
    return i;
}

void centreOnScreen(vb::Form& form)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    form.move(vb::twips(area.x()) + (vb::twips(area.width()) - form.Width()) / 2,
              vb::twips(area.y()) + (vb::twips(area.height()) - form.Height()) / 2);
}

QString userName(const QString& gradeFilePath)
{
    QString name = platform::listedName(gradeFilePath);
    if (name.isEmpty())
        name = platform::lastComponent(gradeFilePath);
    return platform::nameBeforeFirstDot(name);
}

} // namespace tq::parts
