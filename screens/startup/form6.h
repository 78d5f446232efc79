/*
 * Declares the about panel: its controls, which stay null until createControls makes them, and the
 * load, activate and OK handlers it overrides or connects.
 */
#pragma once
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace tq {

// The about panel: name, version and launch count.
class Form6 : public vb::Form {
    Q_OBJECT
public:
    Form6();

    vb::Image* Image1 = nullptr;
    vb::Label* Label1 = nullptr;
    vb::Image* Image2 = nullptr;
    vb::Label* Label2 = nullptr;
    vb::Label* Label3 = nullptr;
    vb::Label* Label4 = nullptr;
    vb::Label* Label5 = nullptr;
    vb::Label* Label6 = nullptr;
    vb::CommandButton* Command3 = nullptr; // ＯＫ

protected:
    void createControls() override;
    void Form_Load() override;
    void Form_Activate() override;

private:
    void Command3_Click();
};

} // namespace tq
