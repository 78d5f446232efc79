#include "screens/report/form5.h"
#include "screens/forms.h"

namespace tq {

Form5::Form5() : vb::Form(QStringLiteral("Form5")) {}

void Form5::createControls()
{
    designWindow(Border::FixedDialog, 5136, 5028, 0x00FFFF80, QStringLiteral("成績表"));
}

Form5& form5()
{
    static Form5* f = new Form5;
    return *f;
}

} // namespace tq
