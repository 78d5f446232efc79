/*
 * Shows the about panel. createControls builds a borderless window covered by a stretched
 * background picture, with the title, version and launch-count labels and an OK button. Form_Load
 * centres it on screen, and each activation refills the version and launch-count captions. OK
 * unloads it, and form6() hands out the one instance, made on first use.
 */
#include "screens/startup/form6.h"
#include "core/settings.h"
#include "screens/forms.h"
#include "screens/screenparts.h"

namespace tq {

Form6::Form6() : vb::Form(QStringLiteral("Form6")) {}

void Form6::createControls()
{
    designWindow(Border::None, 4608, 1788, 0x00FFFFFF, QStringLiteral("Form6"));
    QWidget* w = window();
    Image1 = new vb::Image(w, QStringLiteral("Image1"), 0, 0, 4608, 1800);
    Image1->setStretch(true);
    Image1->setPicture(vb::aboutBackground());

    const quint32 fore = 0x00800000;
    Label1 = parts::label(w, QStringLiteral("Label1"), QStringLiteral("ＴＱおぼえ道場"), 240, 120, 2532, 372,
                          parts::mincho(16.2, true), fore);
    Image2
        = parts::iconImage(w, QStringLiteral("Image2"), 2520, 120, 432,
                           QStringLiteral("このプログラムを使用して生じたいかなる問題にも、開発者は責任を負いません…"));
    Label2 = parts::label(w, QStringLiteral("Label2"), QStringLiteral("for windows95/98"), 480, 480, 1932, 132,
                          parts::mincho(7.8, true), fore);
    const QFont small = parts::mincho(9);
    Label3
        = parts::label(w, QStringLiteral("Label3"), QStringLiteral("バージョン："), 840, 720, 1932, 252, small, fore);
    Label4 = parts::label(w, QStringLiteral("Label4"), QStringLiteral("フリーソフトウェア"), 840, 960, 1932, 252, small,
                          fore);
    Label5 = parts::label(w, QStringLiteral("Label5"), QStringLiteral("2025年5月 作成"), 840, 1200, 1932, 252, small,
                          fore);
    Label6 = parts::label(w, QStringLiteral("Label6"), QStringLiteral("起動回数："), 840, 1440, 1932, 252, small, fore);
    Command3 = parts::button(w, QStringLiteral("Command3"), QStringLiteral("ＯＫ"), 3840, 1320, 612, 372, 0x0093D228,
                             QStringLiteral("おぼえ道場に戻ります・・・"));
    connect(Command3, &vb::CommandButton::clicked, this, &Form6::Command3_Click);
}

void Form6::Form_Load() { parts::centreOnScreen(*this); }

void Form6::Form_Activate()
{
    // The revision follows the minor number directly: 1.2.4 reads 1.24.
    Label3->setCaption(QStringLiteral("バージョン：") + QString::number(TQ_VERSION_MAJOR) + u'.'
                       + QString::number(TQ_VERSION_MINOR) + QString::number(TQ_VERSION_PATCH));
    // Read at every activation rather than once at load, so the count shown is the settings' value
    // each time the panel comes up.
    Label6->setCaption(QStringLiteral("起動回数：") + QString::number(settings().launchCount));
}

// Only unloads the window; form6() keeps handing out the same object afterwards.
void Form6::Command3_Click() { unload(); }

Form6& form6()
{
    // Created on the first call and never deleted, so every caller shares one panel and its
    // controls for the whole run.
    static Form6* f = new Form6;
    return *f;
}

} // namespace tq
