#pragma once
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace tq {

class Form1 : public vb::Form {
    Q_OBJECT
public:
    Form1();

protected:
    void createControls() override;
};

} // namespace tq
