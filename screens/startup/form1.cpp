#include "screens/startup/form1.h"
#include "screens/forms.h"

namespace tq {

Form1::Form1() : vb::Form(QStringLiteral("Form1")) {}

void Form1::createControls()
{
    designWindow(Border::FixedDialog, 4464, 3504, 0x00FFFF80, QStringLiteral("データ―選択画面"));
}

Form1& form1()
{
    static Form1* f = new Form1;
    return *f;
}

} // namespace tq
