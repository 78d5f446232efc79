#pragma once
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace tq {

// The data selection screen: the program's start screen and hub. Its load is the
// whole start-up sequence of the program.
class Form1 : public vb::Form {
    Q_OBJECT
public:
    Form1();

    vb::Label* Label1 = nullptr;
    vb::Image* Image1 = nullptr;
    vb::Label* Label2 = nullptr;
    vb::FileListBox* File1 = nullptr;
    vb::CommandButton* Command1 = nullptr; // 入力
    vb::CommandButton* Command2 = nullptr; // 終了
    vb::CommandButton* Command3 = nullptr; // 設定
    vb::CommandButton* Command4 = nullptr; // 作成
    vb::CommandButton* Command5 = nullptr; // 自動
    vb::CommandButton* Command6 = nullptr; // ??? (help)

    // True while the screen unloads itself to hand over to another screen.
    bool leavingScreen = false;
    // How often the screen was loaded this run: only the first load counts a program start.
    int loadCount = 0;
    // A grade file just registered or chosen in the settings: the current one from the
    // next activation on.
    QString pendingGradeFilePath;

    // The help viewer program in the program folder.
    static QString helpViewerPath();

protected:
    void createControls() override;
    void Form_Load() override;
    void Form_Activate() override;
    void Form_QueryUnload(bool& cancel, int unloadMode) override;

private:
    void commandLinePath();
    void normalPath();
    void applyDefaults();
    void placeWindow();
    void resume(bool fullForm);
    bool prepareSelectedFile();
    void ensurePictureFolder();
    void importFile(const QString& path);
    void selectImported(const QString& fileName);
    void selectDataFileArgument();

    void File1_MouseUp();
    void File1_KeyUp();
    void File1_DblClick();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();

    // The list entry that passed the record-count test last; 入力 drills only that one.
    QString preparedFile_;
    QString openedFile_; // the data file named on the command line, once selected
};

} // namespace tq
