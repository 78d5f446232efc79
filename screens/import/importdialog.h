#pragma once
#include "import/importcore.h"
#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QThread;
class QTimer;

namespace tq {

// 読みこみ: turns a dropped spreadsheet, Anki package or vocabulary file into a data
// file in the program folder. It shows the first records as the drill will show them
// and lets the user choose the columns or fields, the header row, the encoding, the
// deck, the name and the description; the import library does the reading, in a
// worker thread so that a large file keeps the window responsive.
class ImportDialog : public QDialog {
    Q_OBJECT
public:
    ImportDialog(const QString& input, QWidget* parent);
    ~ImportDialog() override;

    QComboBox* encodingBox = nullptr;
    QComboBox* deckBox = nullptr;
    QComboBox* questionBox = nullptr;
    QComboBox* answerBox = nullptr;
    QCheckBox* headerBox = nullptr;
    QCheckBox* picturesBox = nullptr;
    QTableWidget* preview = nullptr;
    QPlainTextEdit* notes = nullptr;
    QLineEdit* nameEdit = nullptr;
    QLabel* nameProblem = nullptr;
    QLineEdit* descriptionEdit = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* status = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

    // True once the latest choices have been read.
    bool isReady() const { return ready_; }

signals:
    // A data file the drill takes was written: its name in the program folder. A file of
    // fewer questions than a drill needs is written when the user wants it, but not
    // announced, so that nothing offers it for drilling.
    void imported(const QString& fileName);
    // Any data file was written, announced or not: the folder's lists may show it.
    void written(const QString& fileName);

private:
    void buildControls();
    tqimport::ImportRequest request() const;
    void scheduleRead();
    void startRead();
    void showPlan(int generation, const tqimport::ImportPlan& plan);
    void showRowsRead(int generation, int rows);
    void fillChoices(const tqimport::ImportPlan& plan);
    void fillPreview(const tqimport::ImportOutput* out);
    void checkName();
    void accept() override;

    const QString input_;
    tqimport::InputFormat format_;
    tqimport::ImportPlan plan_;
    QTimer* debounce_ = nullptr;
    QPointer<QThread> worker_;
    int generation_ = 0;
    bool ready_ = false;
    bool choicesFilled_ = false;
    bool nameTouched_ = false;
    bool descriptionTouched_ = false;
};

} // namespace tq
