/*
 * Builds a grey, resizable form whose one button plays Coffee.mid through playsound when clicked;
 * form7() returns one shared instance.
 */
#include "core/form7.h"
#include "core/module1.h"

namespace tq {

Form7::Form7() : vb::Form(QStringLiteral("Form7")) {}

void Form7::createControls()
{
    designWindow(Border::Sizable, 3744 - vb::kFrameWidth, 2484 - vb::kFrameHeight, 0x00C0C0C0, QStringLiteral("Form7"));
    Command1 = new vb::CommandButton(window(), QStringLiteral("Command1"), QStringLiteral("Command1"), 1080, 420, 1392,
                                     552, 0x00C0C0C0);
    connect(Command1, &vb::CommandButton::clicked, this, [this] { Command1_Click(); });
}

void Form7::Command1_Click() { playsound(QStringLiteral("Coffee.mid")); }

Form7& form7()
{
    // Created on the first call and never deleted, so the returned reference stays valid for the
    // rest of the program.
    static Form7* f = new Form7;
    return *f;
}

} // namespace tq
