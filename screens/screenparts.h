#pragma once
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include <QFont>
#include <QString>
#include <optional>

// Pieces that every screen builds alike.
namespace tq::parts {

// Nearly every control of the screens is drawn in bold ＭＳ 明朝.
QFont mincho(double points, bool italic = false);

// A label in the given font and fore colour; without a back colour it is transparent.
vb::Label* label(QWidget* parent, const QString& name, const QString& caption, double left, double top, double width,
                 double height, const QFont& font, quint32 fore, std::optional<quint32> back = std::nullopt,
                 vb::Label::Alignment align = vb::Label::AlignLeft);

// A graphical command button in its back colour; no tool tip when `toolTip` is "".
vb::CommandButton* button(QWidget* parent, const QString& name, const QString& caption, double left, double top,
                          double width, double height, quint32 back, const QString& toolTip = QString(),
                          const QFont& font = mincho(10.8));

// A shape filled with its back colour.
vb::Shape* filledShape(QWidget* parent, const QString& name, double left, double top, double width, double height,
                       quint32 back, vb::Shape::Kind kind = vb::Shape::Rectangle);

// The program icon in a single border, kept at the designed size.
vb::Image* iconImage(QWidget* parent, const QString& name, double left, double top, double size,
                     const QString& toolTip);

// Places a form in the middle of the primary screen's work area.
void centreOnScreen(vb::Form& form);

} // namespace tq::parts
