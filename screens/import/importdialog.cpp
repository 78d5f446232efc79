/*
 * Turns a chosen source file into a question data file through a dialog that reads the source in a
 * worker thread and shows what the drill would get. The constructor detects the format from the
 * path and the file's first bytes, builds only the controls that format uses, and starts a first
 * read. Each later choice schedules a debounced read; every read carries a generation number, and
 * results from older reads are dropped when they arrive. showPlan fills the column and deck
 * choices once, the preview, the notes and the suggested name, then checkName decides whether OK
 * is enabled. accept confirms with the user and writes the file.
 */
#include "screens/import/importdialog.h"
#include "core/datafile.h"
#include "platform/filesys.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/ui/vbui.h"
#include "screens/import/fieldmeasure.h"
#include "screens/screenparts.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace tq {

namespace {

// The preview shows at most this many records, however many the read produced.
constexpr int kPreviewRows = 20;
// The program's colours: the selection screen's back, its 入力 and 終了 buttons.
constexpr quint32 kBack = 0x00FFFF80;
constexpr quint32 kOkBack = 0x0093D228;
constexpr quint32 kCancelBack = 0x00F299B1;

// The border takes the background colour, raised when idle and sunken while pressed, so the button
// looks like a block of its own colour.
QString buttonStyle(quint32 back)
{
    return QStringLiteral("QPushButton { background: %1; border: 2px outset %1; padding: 4px 18px; }"
                          "QPushButton:pressed { border-style: inset; }"
                          "QPushButton:focus { border-color: #202020; }"
                          "QPushButton:disabled { color: #808080; }")
        .arg(vb::colour(back).name());
}

QPushButton* programButton(const QString& caption, quint32 back, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setFont(parts::mincho(10.8));
    b->setStyleSheet(buttonStyle(back));
    b->setCursor(vb::programPointer());
    return b;
}

bool isTextFormat(tqimport::InputFormat f)
{
    return f == tqimport::InputFormat::Csv || f == tqimport::InputFormat::Tsv;
}

} // namespace

ImportDialog::ImportDialog(const QString& input, QWidget* parent) : QDialog(parent), input_(input)
{
    QFile f(input);
    // peek reads without consuming; if the file cannot be opened, detection gets an empty byte
    // array.
    format_ = tqimport::detectFormat(input, f.open(QIODevice::ReadOnly) ? f.peek(512) : QByteArray());
    buildControls();
    debounce_ = new QTimer(this);
    debounce_->setSingleShot(true);
    // Choices made within 150 ms of each other lead to a single read.
    debounce_->setInterval(150);
    connect(debounce_, &QTimer::timeout, this, &ImportDialog::startRead);
    // The first read runs with the default choices, before any column or deck has been filled in.
    startRead();
}

ImportDialog::~ImportDialog()
{
    // The worker reports to this window; it must be done before the window goes.
    if (worker_)
        worker_->wait();
}

void ImportDialog::buildControls()
{
    setWindowTitle(QStringLiteral("データ―の読みこみ"));
    setWindowIcon(vb::programIcon());
    setFont(parts::mincho(10.2));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, vb::colour(kBack));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* top = new QVBoxLayout(this);
    auto* file = new QLabel(QStringLiteral("「%1」を問題データ―にします。").arg(QFileInfo(input_).fileName()), this);
    file->setFont(parts::mincho(10.2, true));
    file->setStyleSheet(QStringLiteral("color: #0000C0;"));
    top->addWidget(file);

    auto* form = new QFormLayout;
    encodingBox = new QComboBox(this);
    for (tqimport::InputEncoding e : tqimport::choosableEncodings())
        encodingBox->addItem(
            e == tqimport::InputEncoding::Auto ? QStringLiteral("自動") : tqimport::encodingOptionName(e), int(e));
    deckBox = new QComboBox(this);
    questionBox = new QComboBox(this);
    answerBox = new QComboBox(this);
    headerBox = new QCheckBox(QStringLiteral("1 行目は列名(&H)"), this);
    picturesBox = new QCheckBox(QStringLiteral("画像も読みこむ (tqpic にコピー)(&P)"), this);
    picturesBox->setChecked(true);
    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    // Each row is added only for the formats that use it; hidden boxes still exist, and request()
    // still reads the encoding and picture boxes, so the picture box's default of checked reaches
    // every request.
    if (isTextFormat(format_) || format_ == tqimport::InputFormat::Kvtml)
        form->addRow(label(QStringLiteral("文字コード(&E):"), encodingBox), encodingBox);
    else
        encodingBox->hide();
    if (format_ == tqimport::InputFormat::Apkg)
        form->addRow(label(QStringLiteral("デッキ(&D):"), deckBox), deckBox);
    else
        deckBox->hide();
    // Anki packages name their parts fields, the other formats columns.
    const bool fields = format_ == tqimport::InputFormat::Apkg;
    form->addRow(label(fields ? QStringLiteral("問題のフィールド(&Q):") : QStringLiteral("問題の列(&Q):"), questionBox),
                 questionBox);
    form->addRow(label(fields ? QStringLiteral("解答のフィールド(&A):") : QStringLiteral("解答の列(&A):"), answerBox),
                 answerBox);
    if (isTextFormat(format_))
        form->addRow(QString(), headerBox);
    else
        headerBox->hide();
    if (format_ == tqimport::InputFormat::Apkg || format_ == tqimport::InputFormat::Kvtml)
        form->addRow(QString(), picturesBox);
    else
        picturesBox->hide();
    top->addLayout(form);

    preview = new QTableWidget(0, 2, this);
    preview->setHorizontalHeaderLabels({QStringLiteral("問題"), QStringLiteral("解答")});
    preview->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    preview->verticalHeader()->setDefaultSectionSize(22);
    preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview->setFont(parts::mincho(11));
    preview->setMinimumHeight(200);
    auto* previewLabel = label(QStringLiteral("最初の問題 (ドリルで出る形)(&V):"), preview);
    top->addWidget(previewLabel);
    top->addWidget(preview, 3);

    notes = new QPlainTextEdit(this);
    notes->setReadOnly(true);
    notes->setMaximumBlockCount(2000);
    notes->setFont(parts::mincho(9));
    notes->setMinimumHeight(70);
    top->addWidget(label(QStringLiteral("お知らせ(&W):"), notes));
    top->addWidget(notes, 1);

    auto* names = new QFormLayout;
    nameEdit = new QLineEdit(this);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameEdit, 1);
    nameRow->addWidget(new QLabel(QStringLiteral(".tqd"), this));
    names->addRow(label(QStringLiteral("ファイル名(&N):"), nameEdit), nameRow);
    nameProblem = new QLabel(this);
    nameProblem->setStyleSheet(QStringLiteral("color: #C00000;"));
    nameProblem->setWordWrap(true);
    names->addRow(QString(), nameProblem);
    descriptionEdit = new QLineEdit(this);
    names->addRow(label(QStringLiteral("説明(&S):"), descriptionEdit), descriptionEdit);
    top->addLayout(names);

    auto* bottom = new QHBoxLayout;
    status = new QLabel(this);
    progress = new QProgressBar(this);
    // A range of 0 to 0 makes the bar a busy indicator rather than a percentage.
    progress->setRange(0, 0);
    progress->setMaximumWidth(160);
    progress->setTextVisible(false);
    bottom->addWidget(status, 1);
    bottom->addWidget(progress);
    okButton = programButton(QStringLiteral("ＯＫ"), kOkBack, this);
    cancelButton = programButton(QStringLiteral("キャンセル"), kCancelBack, this);
    okButton->setDefault(true);
    // Only checkName enables OK, after a plan with records and an acceptable name.
    okButton->setEnabled(false);
    bottom->addWidget(okButton);
    bottom->addWidget(cancelButton);
    top->addLayout(bottom);
    resize(620, 640);

    connect(okButton, &QPushButton::clicked, this, &ImportDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &ImportDialog::reject);
    // activated and clicked come only from the user, so fillChoices setting indexes and check
    // states does not start reads of its own.
    for (QComboBox* box : {encodingBox, deckBox, questionBox, answerBox})
        connect(box, &QComboBox::activated, this, &ImportDialog::scheduleRead);
    for (QCheckBox* box : {headerBox, picturesBox})
        connect(box, &QCheckBox::clicked, this, &ImportDialog::scheduleRead);
    // textEdited fires only on typing, so the name showPlan suggests does not count as touched;
    // once the user types, later reads leave the name alone.
    connect(nameEdit, &QLineEdit::textEdited, this, [this] {
        nameTouched_ = true;
        checkName();
    });
    connect(descriptionEdit, &QLineEdit::textEdited, this, [this] { descriptionTouched_ = true; });
}

// Until choicesFilled_ is set, the column, header and deck fields keep the request's own defaults
// and the reader chooses.
tqimport::ImportRequest ImportDialog::request() const
{
    tqimport::ImportRequest rq;
    rq.input = input_;
    rq.format = format_;
    rq.pictureFolder = platform::programPath(QStringLiteral("tqpic"));
    rq.measure = fieldMeasurer();
    // A single column or language leaves the choice to the reader (a word list of one
    // language asks its comments).
    if (choicesFilled_ && questionBox->count() > 1) {
        // Numbers, not names: two columns may carry the same name.
        rq.question = QString::number(questionBox->currentIndex() + 1);
        rq.answer = QString::number(answerBox->currentIndex() + 1);
        if (format_ == tqimport::InputFormat::Kvtml) {
            // Languages go by their code or name, which the reader resolves.
            rq.question = questionBox->currentText();
            rq.answer = answerBox->currentText();
        }
    }
    if (choicesFilled_ && isTextFormat(format_))
        rq.csv.headerRow = headerBox->isChecked();
    if (choicesFilled_ && format_ == tqimport::InputFormat::Apkg)
        rq.apkg.deck = deckBox->currentText();
    // Both sub-requests get the same encoding; the reader of the detected format uses its own.
    const auto enc = tqimport::InputEncoding(encodingBox->currentData().toInt());
    rq.csv.encoding = enc;
    rq.kvtml.encoding = enc;
    rq.pictures = picturesBox->isChecked();
    rq.apkg.pictures = picturesBox->isChecked();
    return rq;
}

void ImportDialog::scheduleRead()
{
    // OK goes off at once, so a plan for the old choices cannot be written while the new read
    // waits.
    ready_ = false;
    okButton->setEnabled(false);
    debounce_->start();
}

void ImportDialog::startRead()
{
    if (worker_) {
        // One read at a time; the newest choices are read when this one is done.
        debounce_->start();
        return;
    }
    // The number goes to every result this read posts; showRowsRead and showPlan compare it with
    // generation_.
    const int generation = ++generation_;
    ready_ = false;
    okButton->setEnabled(false);
    progress->show();
    status->setText(QStringLiteral("読みこみ中…"));
    const tqimport::ImportRequest rq = request();
    // The worker and each queued call check the guarded pointer, so nothing reaches the dialog
    // after it is destroyed.
    QPointer<ImportDialog> self(this);
    // The request and generation are captured by value; the thread works on its own copy.
    worker_ = QThread::create([self, rq, generation] {
        // Row counts are posted to the dialog's thread with a queued call; the worker never
        // touches widgets.
        const tqimport::ImportPlan plan = tqimport::planImport(rq, [self, generation](int rows) {
            if (self)
                QMetaObject::invokeMethod(
                    self,
                    [self, generation, rows] {
                        if (self)
                            self->showRowsRead(generation, rows);
                    },
                    Qt::QueuedConnection);
        });
        if (self)
            QMetaObject::invokeMethod(
                self,
                [self, generation, plan] {
                    if (self)
                        self->showPlan(generation, plan);
                },
                Qt::QueuedConnection);
    });
    // The thread object deletes itself once its function returns.
    connect(worker_, &QThread::finished, worker_, &QObject::deleteLater);
    worker_->start();
}

void ImportDialog::showRowsRead(int generation, int rows)
{
    if (generation == generation_)
        status->setText(QStringLiteral("読みこみ中… %1 行").arg(rows));
}

void ImportDialog::showPlan(int generation, const tqimport::ImportPlan& plan)
{
    // A read started before the latest choices is discarded whole.
    if (generation != generation_)
        return;
    plan_ = plan;
    progress->hide();
    // Only the first output is previewed and written.
    const tqimport::ImportOutput* out = plan.outputs.isEmpty() ? nullptr : &plan.outputs.first();
    // Choices are filled once, so later reads keep what the user picked.
    if (!choicesFilled_)
        fillChoices(plan);
    fillPreview(out);

    QStringList lines;
    if (!plan.fatal.isEmpty())
        lines << (plan.fatalLine > 0 ? QStringLiteral("%1 行目: %2").arg(plan.fatalLine).arg(plan.fatal) : plan.fatal);
    for (const tqimport::Diagnostic& d : plan.warnings)
        lines << tqimport::describe(d);
    if (out)
        for (const tqimport::Diagnostic& d : out->warnings)
            lines << tqimport::describe(d);
    notes->setPlainText(lines.join(u'\n'));

    if (out) {
        if (!nameTouched_)
            nameEdit->setText(out->suggestedName.chopped(4));
        if (!descriptionTouched_)
            descriptionEdit->setText(out->description);
        // E.g. 120 records, 3 skipped rows and 5 pictures read "120 問、飛ばした行 3、画像 5 個".
        QString summary = QStringLiteral("%1 問").arg(out->records.size());
        if (out->skipped > 0)
            summary += QStringLiteral("、飛ばした行 %1").arg(out->skipped);
        if (!out->pictures.isEmpty())
            summary += QStringLiteral("、画像 %1 個").arg(out->pictures.size());
        // The encoding is left out for Anki packages.
        if (!plan.encodingName.isEmpty() && format_ != tqimport::InputFormat::Apkg)
            summary += QStringLiteral("、文字コード %1%2")
                           .arg(plan.encodingName, plan.encodingCertain ? QString() : QStringLiteral(" (推測)"));
        status->setText(summary);
    } else {
        status->setText(QStringLiteral("読みこめません"));
    }
    // An uncertain guess is where the user should look first.
    encodingBox->setStyleSheet(plan.encodingCertain ? QString() : QStringLiteral("QComboBox { background: #FFFFC0; }"));
    ready_ = true;
    checkName();
}

void ImportDialog::fillChoices(const tqimport::ImportPlan& plan)
{
    // With no columns the boxes stay as they are and choicesFilled_ stays false, so the next plan
    // tries again.
    if (plan.columns.size() < 1)
        return;
    auto fill = [&plan, this](QComboBox* box, int current) {
        box->clear();
        for (qsizetype i = 0; i < plan.columns.size(); ++i)
            box->addItem(plan.columns[i]);
        // The index is clamped to the last column: with a single column the answer box also
        // selects index 0.
        box->setCurrentIndex(std::min(current, int(plan.columns.size()) - 1));
    };
    fill(questionBox, 0);
    fill(answerBox, 1);
    deckBox->clear();
    deckBox->addItems(plan.decks);
    headerBox->setChecked(plan.headerSkipped);
    choicesFilled_ = true;
    // The package's first deck is what the preview shows; reading it alone gives
    // it its own name and description.
    if (format_ == tqimport::InputFormat::Apkg && plan.decks.size() > 1)
        scheduleRead();
}

void ImportDialog::fillPreview(const tqimport::ImportOutput* out)
{
    const int n = out ? int(std::min<qsizetype>(kPreviewRows, out->records.size())) : 0;
    preview->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        const tqimport::Record& r = out->records[i];
        // A question starting with % names a picture; the preview shows a ［画像］ mark and the rest
        // of the text.
        const QString q
            = r.question.startsWith(u'%') ? QStringLiteral("［画像］%1").arg(r.question.mid(1)) : r.question;
        preview->setItem(i, 0, new QTableWidgetItem(q));
        preview->setItem(i, 1, new QTableWidgetItem(r.answer));
        preview->item(i, 0)->setToolTip(q);
        preview->item(i, 1)->setToolTip(r.answer);
    }
}

void ImportDialog::checkName()
{
    // An empty problem text means the name is acceptable.
    const QString problem = tq::datafile::typedNameProblem(nameEdit->text(), QStringLiteral(".tqd"));
    nameProblem->setText(problem);
    nameProblem->setVisible(!problem.isEmpty());
    // Writing needs a finished read whose first output holds at least one record.
    const bool writable = ready_ && !plan_.outputs.isEmpty() && !plan_.outputs.first().records.isEmpty();
    okButton->setEnabled(writable && problem.isEmpty());
}

void ImportDialog::accept()
{
    // OK's enabled state is the one gate for writing, checked here too.
    if (!okButton->isEnabled())
        return;
    tqimport::ImportOutput out = plan_.outputs.first();
    const QString name = nameEdit->text() + QStringLiteral(".tqd");
    const QString description = descriptionEdit->text();
    // An edited description means rebuilding the file bytes from the same heights and records.
    if (description != out.description) {
        out.description = description;
        out.bytes = tqimport::buildDataFile(description, out.heights, out.records, &out.encoding);
    }
    // Said before anything is written: other columns or another deck may give more.
    const QString tooFew = tqimport::tooFewToDrill(int(out.records.size()));
    // Answering No leaves the dialog open, so the user can pick other columns or another deck
    // first.
    if (!tooFew.isEmpty()
        && platform::msgbox(QStringLiteral("「%1」は%2。\nこのまま書き出して、あとで「作成」で問題を追加しますか？")
                                .arg(name, tooFew),
                            platform::vbYesNo | platform::vbExclamation, QStringLiteral("読みこみ"))
            != platform::vbYes)
        return;
    // An existing file is replaced only after the user agrees.
    if (platform::fileexists(platform::programPath(name))
        && platform::msgbox(QStringLiteral("「%1」はもうあります。置きかえますか？").arg(name),
                            platform::vbYesNo | platform::vbExclamation, QStringLiteral("読みこみ"))
            != platform::vbYes)
        return;
    QString error;
    // A failed write is reported and the dialog stays open with its choices.
    if (!tqimport::writeImport(out, platform::programFolder(), name, error)) {
        platform::msgbox(error, platform::vbOKOnly | platform::vbExclamation, QStringLiteral("読みこめませんでした"));
        return;
    }
    // written is emitted for every file written, imported only when the file holds enough records
    // to drill.
    const QString listed = platform::listedName(platform::programPath(name));
    emit written(listed);
    if (tooFew.isEmpty())
        emit imported(listed);
    // The dialog closes as accepted only after a successful write.
    QDialog::accept();
}

} // namespace tq
