#include "screens/startup/form6.h"
#include "screens/forms.h"

namespace tq {

Form6::Form6() : vb::Form(QStringLiteral("Form6")) {}

void Form6::createControls()
{
    designWindow(Border::FixedDialog, 4608, 1788, 0x00FFFF80, QStringLiteral("Form6"));
}

Form6& form6()
{
    static Form6* f = new Form6;
    return *f;
}

} // namespace tq
