#pragma once
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace tq {

class Form10 : public vb::Form {
    Q_OBJECT
public:
    Form10();

protected:
    void createControls() override;
};

} // namespace tq
