#pragma once
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace tq {

class Form4 : public vb::Form {
    Q_OBJECT
public:
    Form4();

protected:
    void createControls() override;
};

} // namespace tq
