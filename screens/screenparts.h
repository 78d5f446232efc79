#pragma once
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include <QFont>
#include <QString>
#include <optional>

// Pieces that the start-up screens and the grade report build alike.
namespace tq::parts {

// A label in the given font and fore colour; without a back colour it is transparent.
vb::Label* label(QWidget* parent, const QString& name, const QString& caption, double left, double top,
                 double width, double height, const QFont& font, quint32 fore,
                 std::optional<quint32> back = std::nullopt,
                 vb::Label::Alignment align = vb::Label::AlignLeft);

// The program icon in a single border, kept at the designed size.
vb::Image* iconImage(QWidget* parent, const QString& name, double left, double top, double size,
                     const QString& toolTip);

// Places a form in the middle of the primary screen's work area.
void centreOnScreen(vb::Form& form);

// The user's name: the grade file's name as the folder lists it (as written when it is
// gone), up to its first "."; a name without a dot is shown whole.
QString userName(const QString& gradeFilePath);

} // namespace tq::parts
