#include "screens/startup/form10.h"
#include "screens/forms.h"

namespace tq {

Form10::Form10() : vb::Form(QStringLiteral("Form10")) {}

void Form10::createControls()
{
    designWindow(Border::FixedDialog, 4464, 2556, 0x00FFFF80, QStringLiteral("ようこそ！ＴＱなんでもおぼえ道場へ"));
}

Form10& form10()
{
    static Form10* f = new Form10;
    return *f;
}

} // namespace tq
