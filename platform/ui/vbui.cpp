#include "platform/ui/vbui.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/ui/form.h"
#include <QApplication>
#include <QImageReader>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <cmath>

static void initResources() { Q_INIT_RESOURCE(resources); }

namespace vb {

int px(double t) { return static_cast<int>(std::lround(t / kTwipsPerPixel)); }
double twips(double pixels) { return pixels * kTwipsPerPixel; }

QColor colour(quint32 bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

QFont makeFont(const QString& face, double points, bool bold, bool italic)
{
    QStringList families;
    if (face.contains(QStringLiteral("Ｐゴシック")) || face.contains(QStringLiteral("PGothic")))
        families = {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")};
    else if (face.contains(QStringLiteral("ゴシック")) || face.contains(QStringLiteral("Gothic")))
        families = {QStringLiteral("IPAGothic")};
    else
        families = {QStringLiteral("IPAMincho")};
    QFont f;
    f.setFamilies(families);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

namespace {
QPixmap resourceOr(const QString& path, const std::function<QPixmap()>& draw)
{
    static const bool ready = (initResources(), true);
    Q_UNUSED(ready);
    // Our pictures are PNG, which Qt reads itself: told so, the reader does not load every
    // image format plugin (SVG, JPEG …) to ask them first, which would slow every start.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    return image.isNull() ? draw() : QPixmap::fromImage(image);
}

QPixmap drawIcon()
{
    QPixmap p(64, 64);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(QColor(0x28, 0xD2, 0x93));
    g.setPen(QPen(QColor(0x20, 0x40, 0x80), 3));
    g.drawRoundedRect(4, 4, 56, 56, 10, 10);
    g.setPen(Qt::white);
    g.setFont(makeFont(QStringLiteral("ＭＳ ゴシック"), 20, true));
    g.drawText(p.rect(), Qt::AlignCenter, QStringLiteral("TQ"));
    return p;
}
} // namespace

QPixmap programIconPixmap() { return resourceOr(QStringLiteral(":/tq/tqoboe.png"), drawIcon); }

QIcon programIcon()
{
    // Title bars and task lists show 16–64 pixels (docks take the big one from the desktop
    // entry); decoding the 256-pixel picture here would hold up every start.
    static const QIcon icon = [] {
        QIcon i(resourceOr(QStringLiteral(":/tq/tqoboe-64.png"), drawIcon));
        i.addPixmap(resourceOr(QStringLiteral(":/tq/tqoboe-32.png"), drawIcon));
        return i;
    }();
    return icon;
}

QCursor programPointer()
{
    static const QCursor cursor = [] {
        const QPixmap p = resourceOr(QStringLiteral(":/tq/pointer.png"), [] { return QPixmap(); });
        // The hotspot is the pencil's point.
        return p.isNull() ? QCursor(Qt::PointingHandCursor) : QCursor(p, 1, 1);
    }();
    return cursor;
}

QPixmap aboutBackground()
{
    return resourceOr(QStringLiteral(":/tq/about.png"), [] {
        QPixmap p(307, 120);
        p.fill(QColor(0xF4, 0xEE, 0xD8));
        return p;
    });
}

QPixmap editorPlaceholder()
{
    return resourceOr(QStringLiteral(":/tq/placeholder.png"), [] {
        QPixmap p(263, 87);
        p.fill(QColor(0xE0, 0xE0, 0xE0));
        return p;
    });
}

bool placesWindowsItself(const QString& platformName) { return platformName.startsWith(QLatin1String("wayland")); }

QMessageBox::Icon messageIcon(int style)
{
    // The icon is one value of the style's second digit, not a set of flags:
    // 48 (exclamation) is no 16 (critical) with something added.
    switch (style & 0x70) {
    case 16:
        return QMessageBox::Critical;
    case 32:
        return QMessageBox::Question;
    case 48:
        return QMessageBox::Warning;
    case 64:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

namespace {
// The window a message box belongs to: the active form's, else whatever Qt calls active.
QWidget* messageOwner()
{
    if (Form* f = Form::active(); f && f->isVisible())
        return f->window();
    return QApplication::activeWindow();
}
} // namespace

void installGuiHandlers()
{
    platform::setMsgBoxHandler([](const platform::MsgBoxCall& call) {
        QMessageBox box(messageOwner());
        box.setWindowTitle(call.title);
        box.setText(displayText(call.text));
        box.setWindowIcon(programIcon());
        box.setIcon(messageIcon(call.style));
        const bool yesNo = (call.style & 7) == platform::vbYesNo;
        QPushButton* yes = nullptr;
        QPushButton* no = nullptr;
        if (yesNo) {
            yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
            no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
            box.setDefaultButton(yes);
            box.setEscapeButton(no);
        } else {
            box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        }
        box.exec();
        if (yesNo)
            return box.clickedButton() == yes ? int(platform::vbYes) : int(platform::vbNo);
        return int(platform::vbOK);
    });
    platform::setBeepHandler([] { QApplication::beep(); });
}

QString displayText(const QString& caption)
{
    QString s = caption;
    s.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\r', u'\n');
    return s;
}

} // namespace vb
