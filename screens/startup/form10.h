#pragma once
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace tq {

// Name registration: creates the user's grade file and hands over to the selection screen.
class Form10 : public vb::Form {
    Q_OBJECT
public:
    Form10();

    vb::Label* Label1 = nullptr;
    vb::Image* Image1 = nullptr;
    vb::Label* Label2 = nullptr;
    vb::TextBox* Text1 = nullptr;
    vb::CommandButton* Command1 = nullptr; // 入力
    vb::Label* Label3 = nullptr;
    vb::CommandButton* Command2 = nullptr; // 終了

    bool leavingScreen = false;

    // Opens the screen modally over the active one (the editor's 成績ファイルの新規作成):
    // closing it returns there. Shown on its own at the first start, when there is no user
    // yet, closing it ends the program.
    void showOver();

protected:
    void createControls() override;
    void Form_Load() override;
    void Form_Activate() override;
    void Form_KeyDown(int& keyCode, int shift) override;
    void Form_QueryUnload(bool& cancel, int unloadMode) override;

private:
    void Text1_Change();
    void Command1_Click();
    void Command2_Click();
    // Beep, tell why, and let the user type again.
    void refuseName(const QString& message, bool clearName);

    bool overAnotherScreen_ = false;
};

} // namespace tq
