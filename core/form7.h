#pragma once
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace tq {

// The hidden music form: its only button plays the lesson-end music.
class Form7 : public vb::Form {
    Q_OBJECT
public:
    Form7();
    vb::CommandButton* Command1 = nullptr;

protected:
    void createControls() override;

private:
    void Command1_Click();
};

Form7& form7();

} // namespace tq
