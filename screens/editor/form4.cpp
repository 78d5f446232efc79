#include "screens/editor/form4.h"
#include "screens/forms.h"

namespace tq {

Form4::Form4() : vb::Form(QStringLiteral("Form4")) {}

void Form4::createControls()
{
    designWindow(Border::FixedDialog, 5232, 5472, 0x00FFFF80, QStringLiteral("データ―作成画面"));
}

Form4& form4()
{
    static Form4* f = new Form4;
    return *f;
}

} // namespace tq
