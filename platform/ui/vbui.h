#pragma once
#include <QColor>
#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QString>

// Units, colours, fonts and pictures shared by every form: the program measures in
// twips (15 twips = 1 device-independent pixel at 96 dpi) and writes colours as
// &H00BBGGRR& values.
namespace vb {

constexpr double kTwipsPerPixel = 15.0;
// The outer size of a window frame as the program's size formulas count it; today's
// window manager adds its own frame outside the client area.
constexpr double kFrameWidth = 96.0;
constexpr double kFrameHeight = 372.0;

int px(double twips);
double twips(double pixels);
QColor colour(quint32 bgr);

// Font names as the screens name them ("ＭＳ 明朝", "ＭＳ ゴシック", "ＭＳ Ｐゴシック")
// mapped to the installed IPA fonts.
QFont makeFont(const QString& face, double points, bool bold = false, bool italic = false);

QIcon programIcon();
QPixmap programIconPixmap();
QCursor programPointer(); // the custom mouse pointer of the command buttons
QPixmap aboutBackground(); // background picture of the about panel
QPixmap editorPlaceholder(); // picture shown before a picture is chosen

// True on window systems that place windows themselves and report positions of their
// own choosing (Wayland): such positions never replace the program's saved ones.
bool placesWindowsItself(const QString& platformName);

// The icon a message box style asks for (16 critical, 32 question, 48 exclamation,
// 64 information).
QMessageBox::Icon messageIcon(int style);

// Message boxes and the beep through Qt; the program's main() calls this once.
void installGuiHandlers();

// Label captions break lines with LF then CR; what is drawn shows one break.
QString displayText(const QString& caption);

} // namespace vb
