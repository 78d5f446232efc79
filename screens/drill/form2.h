#pragma once
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace tq {

class Form2 : public vb::Form {
    Q_OBJECT
public:
    Form2();

protected:
    void createControls() override;
};

} // namespace tq
