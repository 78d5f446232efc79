#pragma once
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace tq {

class Form3 : public vb::Form {
    Q_OBJECT
public:
    Form3();

protected:
    void createControls() override;
};

} // namespace tq
