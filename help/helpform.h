#pragma once
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include <array>

// The help viewer's only window: the chapter index on the left, the introduction,
// section lists and section texts on the right. Lines are found from the pointer's
// height and the height of one text line.
namespace tqhelp {

class Form1 : public vb::Form {
    Q_OBJECT
public:
    Form1();

    vb::Image* Image1 = nullptr;
    vb::Label* Label1 = nullptr;
    std::array<vb::CommandButton*, 5> Command1{};
    vb::PictureBox* Picture1 = nullptr;
    vb::LineShape* Line1 = nullptr;
    vb::LineShape* Line2 = nullptr;
    vb::MultiLineTextBox* Text1 = nullptr;
    vb::MultiLineTextBox* Text2 = nullptr;

    qint16 chapter = 1;
    qint16 section = 0;
    qint16 hoverChapter = 0;
    qint16 hoverLine = 0;
    QString listText;
    QString bodyText;

    // The height of one line of the panes' font, in twips, as the panes lay it out.
    double lineHeight() const;

    void Text1_MouseMove(double x, double y);
    void Text1_Click();
    void Text2_MouseMove(double x, double y);
    void Text2_Click();
    void Command1_Click(int index);

protected:
    void createControls() override;
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(bool& cancel) override;

private:
    bool loadindex();
    bool loadchapter();
    void helpFileMissing();
};

} // namespace tqhelp
