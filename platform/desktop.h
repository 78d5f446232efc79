#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// What both programs settle with the desktop before their first window.
namespace platform {

// The window system Qt should use, given the user's QT_QPA_PLATFORM and DISPLAY: with an
// X display and no choice of the user's, X11 first and Wayland only when X fails to
// open ("xcb" alone would abort without a display). Native Wayland places windows
// itself and draws its own title bar; X11 (Xwayland in a Wayland session) behaves as
// the program expects. Empty: leave Qt's own choice.
QByteArray windowSystemFor(const QByteArray& userChoice, const QByteArray& display);
// Applies it to this process; call before the QApplication is made.
void chooseWindowSystem();

// The command line as the program receives it, one string: arguments holding a blank
// are quoted, and a relative path naming a file in the folder the user started the
// program from becomes absolute (the program works in its own folder afterwards).
QString commandLineFrom(const QStringList& arguments, const QString& startFolder);

} // namespace platform
