#pragma once
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include <array>

namespace tq {

// The grade report of the current data file for the current user.
class Form5 : public vb::Form {
    Q_OBJECT
public:
    Form5();

    vb::Label* Label1 = nullptr;
    vb::Label* Label2 = nullptr;
    vb::PictureBox* Picture1 = nullptr;
    vb::Shape* Shape4 = nullptr; // achievement bar
    vb::Label* Label3 = nullptr;
    vb::PictureBox* Picture2 = nullptr;
    // The wrong-answer profile, in order: none, once, twice, three times, more.
    vb::Shape* Shape7 = nullptr;
    vb::Shape* Shape8 = nullptr;
    vb::Shape* Shape9 = nullptr;
    vb::Shape* Shape10 = nullptr;
    vb::Shape* Shape11 = nullptr;
    vb::Label* Label10 = nullptr;
    vb::PictureBox* Picture3 = nullptr; // the chart
    vb::Shape* Shape1 = nullptr;
    vb::Shape* Shape2 = nullptr;
    vb::Shape* Shape3 = nullptr;
    vb::Shape* Shape5 = nullptr;
    vb::Shape* Shape6 = nullptr;
    vb::Shape* Shape12 = nullptr;
    vb::Label* Label4 = nullptr;
    vb::Label* Label5 = nullptr;
    vb::Label* Label6 = nullptr;
    vb::Label* Label7 = nullptr;
    vb::Label* Label8 = nullptr;
    vb::Label* Label9 = nullptr;
    vb::CommandButton* Command4 = nullptr; // 補習する, never shown
    vb::CommandButton* Command3 = nullptr; // ＯＫ

    int reportAchieved = 0;
    int excellentCount = 0;
    int wrongOnceCount = 0;
    int wrongTwiceCount = 0;
    int wrongThreeCount = 0;
    int wrongMoreCount = 0;

    // Colour of a wrong-answer character, as the legend shows it.
    static quint32 wrongColour(QChar wrong);

protected:
    void createControls() override;
    void Form_Load() override;
    void Form_Activate() override;

private:
    void Command3_Click();
    void clearCounters();
    void countProgress();
    void layProfile();
    void drawChart();
};

} // namespace tq
