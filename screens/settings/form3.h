#pragma once
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include <array>

namespace tq {

// The settings screen: every control writes its setting into the shared state the
// moment it changes; only a newly chosen grade file waits for ＯＫ.
class Form3 : public vb::Form {
    Q_OBJECT
public:
    Form3();

    // The font colours the swatches offer, Label6(i) showing colour i.
    static constexpr std::array<quint32, 7> kPalette
        = {0x00000000, 0x00FF0000, 0x00008000, 0x000040C0, 0x00000080, 0x00800080, 0x00C00000};

    vb::Frame* Frame1 = nullptr;
    vb::CheckBox* Check1 = nullptr;
    vb::CheckBox* Check2 = nullptr;
    vb::Label* Label4 = nullptr;
    vb::Label* Label2 = nullptr;
    vb::ComboBox* Combo3 = nullptr;
    vb::Label* Label1 = nullptr;
    vb::ComboBox* Combo1 = nullptr;
    vb::FileListBox* File1 = nullptr;
    vb::OptionButton* Option2 = nullptr;
    vb::OptionButton* Option3 = nullptr;
    vb::Label* Label3 = nullptr;
    vb::ComboBox* Combo2 = nullptr;
    vb::Label* Label5 = nullptr;
    std::array<vb::Label*, 7> Label6{};
    vb::Shape* Shape2 = nullptr;
    vb::Frame* Frame2 = nullptr;
    vb::Frame* Frame3 = nullptr;
    // Indexes 0..8 colour schemes, 9 and 11..16 questions per lesson; 10 does not exist.
    std::array<vb::OptionButton*, 17> Option1{};
    vb::CommandButton* Command2 = nullptr;
    vb::CommandButton* Command1 = nullptr;

    // Form-level variables.
    int gradeFileChosen = 0;
    int fontTarget = 0; // 2 question field, 3 answer field
    bool closingByButton = false;

protected:
    void createControls() override;
    void Form_Load() override;
    void Form_QueryUnload(bool& cancel, int unloadMode) override;

private:
    void createBasicFrame();
    void createLessonFrame();
    void createSchemeFrame();

    void Check1_Click();
    void Check2_Click();
    void Combo1_Click();
    void Combo2_Click();
    void Combo3_Click();
    void Option1_Click(int index);
    void Option2_Click();
    void Option3_Click();
    void Label6_Click(int index);
    void Command1_Click();

    void selectFontTarget(int target);
    void moveMarkerToColour(qint32 colour);
    bool chosenGradeFileExists() const;
};

} // namespace tq
