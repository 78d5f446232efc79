#pragma once
#include "core/datafile.h"
#include "core/problem.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace tq {

// The data editor: creates question data files and corrects and extends them one
// record at a time, with picture questions and the drill's field heights.
class Form4 : public vb::Form {
    Q_OBJECT
public:
    Form4();

    vb::Label* Label11 = nullptr; // mode title
    vb::Label* Label9 = nullptr;
    vb::Label* Label2 = nullptr;
    vb::ComboBox* Combo1 = nullptr; // data files
    vb::TextBox* Text1 = nullptr; // name of a new file, over Combo1
    vb::FileListBox* File1 = nullptr;
    vb::CommandButton* Command5 = nullptr; // 新規
    vb::Label* Label8 = nullptr;
    vb::MultiLineTextBox* Text4 = nullptr; // description
    vb::CommandButton* Command6 = nullptr; // 追加
    vb::Label* Label10 = nullptr; // record position
    vb::CommandButton* Command7 = nullptr; // picture or text input
    vb::Label* Label1 = nullptr;
    vb::MultiLineTextBox* Text2 = nullptr; // question
    vb::Image* Image1 = nullptr;
    vb::FileListBox* File2 = nullptr; // pictures
    vb::Label* Label5 = nullptr;
    vb::Label* Label4 = nullptr; // question height
    vb::HScrollBar* HScroll1 = nullptr;
    vb::CheckBox* Check1 = nullptr; // 自動
    vb::Label* Label3 = nullptr;
    vb::Label* Label7 = nullptr;
    vb::MultiLineTextBox* Text3 = nullptr; // answer
    vb::Label* Label6 = nullptr; // answer height
    vb::HScrollBar* HScroll2 = nullptr;
    vb::CommandButton* Command1 = nullptr; // 成績ファイルの新規作成
    vb::CommandButton* Command4 = nullptr; // 前の問題
    vb::CommandButton* Command2 = nullptr; // 次の問題
    vb::CommandButton* Command3 = nullptr; // ＯＫ

    // Set by every change of the name, description, question or answer box.
    bool editsPending = false;
    // The file being edited: how many records it has and the one shown (from 1).
    int questionCount = 0;
    int currentQuestion = 0;
    // The drill's field heights (twips) and fit-to-picture flag, as the file will hold them.
    int questionHeight = 0;
    int answerHeight = 0;
    int fitToPicture = 0;
    // A new file is shown and waits for its name.
    bool namingNewFile = false;

    // Arranges the controls below the question and sizes the window.
    void layouteditor();

protected:
    void createControls() override;
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload(bool& cancel) override;
    void Form_KeyDown(int& keyCode, int shift) override;

private:
    void createUpperControls(QWidget* w);
    void createLowerControls(QWidget* w);
    void connectHandlers();

    void Combo1_Click();
    void combo1_Change();
    // データ―名 shows the file being edited, as its text and as the list's choice.
    void showFileName();
    void markShownFile();
    void Text1_Change();
    void textChanged();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    bool nameThenStore();
    void moveToRecord(int step);
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void File2_DblClick();
    void Check1_Click();
    void HScroll1_Change();
    void HScroll2_Change();

    bool naming() const;
    bool heightsOpen() const;
    void endNaming();
    void nameNewFile();
    void refuseName(const QString& text);
    bool leave(bool closing);
    bool storeStep();
    bool refuseQuestion();
    void displayRecord(bool focusText);
    bool showAsPicture();
    void showAsText(bool focusText);
    void cancelPictureChoosing();
    void offerPictureInput();
    void offerTextInput();
    void showPosition();
    void placeBottomButtons();
    void setHeightBars();
    int fillDataList();
    QString dataPathOf(const QString& item) const;
    bool readSummary();
    bool readRecord();
    // A change of the file as the boxes show it: description, heights, and record `record`
    // (0: none) replaced by `text`.
    datafile::Change change(int record, const datafile::Record& text, bool append) const;
    void reportFileProblem(const Problem& problem);
    void startWithoutDataFile();

    datafile::Record shown_; // the record as read from the file
    // The registration screen is open over the editor; closed, it leaves the editor as it was.
    bool backFromRegistration_ = false;
};

} // namespace tq
