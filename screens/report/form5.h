#pragma once
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace tq {

class Form5 : public vb::Form {
    Q_OBJECT
public:
    Form5();

protected:
    void createControls() override;
};

} // namespace tq
