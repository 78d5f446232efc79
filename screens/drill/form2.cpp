#include "screens/drill/form2.h"
#include "screens/forms.h"

namespace tq {

Form2::Form2() : vb::Form(QStringLiteral("Form2")) {}

void Form2::createControls()
{
    designWindow(Border::FixedDialog, 4440, 3756, 0x00FFFF80, QStringLiteral("おぼえ道場"));
}

Form2& form2()
{
    static Form2* f = new Form2;
    return *f;
}

} // namespace tq
