#include "screens/settings/form3.h"
#include "screens/forms.h"

namespace tq {

Form3::Form3() : vb::Form(QStringLiteral("Form3")) {}

void Form3::createControls()
{
    designWindow(Border::FixedDialog, 4464, 5640, 0x00FFFF80, QStringLiteral("設定画面"));
}

Form3& form3()
{
    static Form3* f = new Form3;
    return *f;
}

} // namespace tq
