#pragma once
#include "core/problem.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include <array>

namespace tq {

// The drill screen: one question, three candidates, the progress bar and the commands.
class Form2 : public vb::Form {
    Q_OBJECT
public:
    Form2();

    void mondai();
    void kotae();

    vb::Label* Label1 = nullptr;
    vb::Image* Image1 = nullptr;
    std::array<vb::Label*, 4> Label2{};
    std::array<vb::Label*, 3> Label3{};
    std::array<vb::Shape*, 3> Shape1{};
    vb::PictureBox* Picture1 = nullptr;
    vb::Shape* Shape4 = nullptr;
    vb::Label* Label4 = nullptr;
    vb::CommandButton* Command1 = nullptr;
    vb::CommandButton* Command2 = nullptr;
    vb::CommandButton* Command3 = nullptr;
    vb::CommandButton* Command4 = nullptr;
    vb::CommandButton* Command5 = nullptr;
    vb::CommandButton* Command6 = nullptr;
    vb::CommandButton* Command7 = nullptr;
    vb::CommandButton* Command8 = nullptr;

    // Form-level variables.
    QString answerBackColour;
    bool layoutSetsWidth = false;
    bool firstLayout = false;
    bool leavingScreen = false;
    // The question field's height now: the data file's, or taller while feedback shows.
    int questionHeight = 0;
    // The row and number under the pointer (3: none).
    int hoverAnswer = 0;
    int hoverNumber = 0;
    // The settings screen's resume box was ticked during this run.
    bool resumeRequested = false;

protected:
    void createControls() override;
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Resize() override;
    void Form_QueryUnload(bool& cancel, int unloadMode) override;
    void Form_Click() override;
    void Form_MouseMove(double x, double y) override;
    void Form_KeyUp(int& keyCode, int shift) override;

private:
    void layoutscreen();

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void Command8_Click();
    void leaveToSelection(bool keepLeavingFlag);
    void followWidth();
    void Label2_Click(int index);
    void Label3_Click(int index);
    void Label2_MouseMove(int index);
    void Label3_MouseMove(int index);
    void Question_DblClick();
    void Question_MouseMove();

    bool refuseDataFile();
    void tellRecordReset();
    void backToSelection();
    void selectQuestion();
    void fetchFailed(const Problem& problem);
    void showQuestion(const QString& text);
    void showFeedback(const QString& text);
    int feedbackQuestionHeight() const;
    bool applyHeightRule();
    void setRowsEnabled(bool on);
    void clearRows();
    void updateProgressBar();
    void restoreAnswerColours();
    void saveProgress();
    bool storeBeforeEnd();
    void saveWindowPosition();
    void saveSettings();
    void reportFileProblem(const Problem& problem);
    void enforceHeight(double h);

    bool abandoned_ = false; // the data file was refused at load: nothing is saved
    bool dataLostShown_ = false; // a data file that vanished while drilling is reported once
    QString lastProblemShown_;
};

} // namespace tq
