#pragma once
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace tq {

class Form6 : public vb::Form {
    Q_OBJECT
public:
    Form6();

protected:
    void createControls() override;
};

} // namespace tq
