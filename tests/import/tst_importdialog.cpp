#include "apkgfixture.h"
#include "core/settings.h"
#include "screens/drill/form2.h"
#include "screens/forms.h"
#include "screens/import/importdialog.h"
#include "screens/startup/form1.h"
#include "tests/support/fixtures.h"
#include "tests/support/ui.h"
#include "tooltest.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using tqtest::sjis;

// Material dropped on the selection screen: the import dialog, its choices, and the
// drill of the new file right after ＯＫ.
class TestImportDialog : public QObject {
    Q_OBJECT

private slots:
    void init() { tqtest::resetForms(); }
    void cleanup();
    void spreadsheetDroppedOnTheList();
    void ankiPackageDrilledAfterTwoChoices();
    void tooFewQuestionsToDrill_data();
    void tooFewQuestionsToDrill();
    void otherFilesAreNotTaken();
};

namespace {

tq::Form1& showSelection(tqtest::Sandbox& box)
{
    box.write("はな.obe", tqtest::gradeFile(QStringLiteral("はな")));
    tq::form1().show();
    tqtest::settle();
    return tq::form1();
}

// A drag from a file manager over `target`, then the drop; true when the drag was taken.
bool dropFile(QWidget* target, const QString& path)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

tq::ImportDialog* openDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<tq::ImportDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

QStringList previewRow(tq::ImportDialog* d, int row)
{
    return {d->preview->item(row, 0)->text(), d->preview->item(row, 1)->text()};
}

// A choice made with the keyboard, as a user without a mouse makes it.
void choose(QComboBox* box, int index)
{
    box->setFocus();
    while (box->currentIndex() != index)
        QTest::keyClick(box, box->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
}

// Japanese text arrives from the input method as a committed string.
void typeJapanese(QWidget* w, const QString& text)
{
    w->setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(w, &commit);
}

} // namespace

void TestImportDialog::cleanup()
{
    if (tq::ImportDialog* d = openDialog())
        delete d;
}

void TestImportDialog::spreadsheetDroppedOnTheList()
{
    tqtest::Sandbox box;
    tq::Form1& f = showSelection(box);
    QDir().mkpath(box.path("incoming"));
    box.write("incoming/words.csv",
              QStringLiteral("English,Japanese,Note\r\ncat,ねこ,animal\r\ndog,いぬ,animal\r\n"
                             "bird,とり,animal\r\nfish,さかな,animal\r\nred,あか,colour\r\n")
                  .toUtf8());
    QVERIFY(dropFile(f.File1->viewport(), box.path("incoming/words.csv")));
    tq::ImportDialog* d = openDialog();
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QStringLiteral("データ―の読みこみ"));
    QTRY_VERIFY(d->isReady());
    // The header row was recognised and is shown as such.
    QVERIFY(d->headerBox->isChecked());
    QCOMPARE(d->questionBox->currentText(), QStringLiteral("English"));
    QCOMPARE(previewRow(d, 0), (QStringList{"cat", "ねこ"}));
    QCOMPARE(d->preview->rowCount(), 5);
    QVERIFY(d->notes->toPlainText().contains(QStringLiteral("1 行目: 列名のようなので")));

    // Japanese to English: the preview follows the choice.
    choose(d->questionBox, 1);
    choose(d->answerBox, 0);
    QTRY_VERIFY(d->isReady());
    QTRY_COMPARE(previewRow(d, 0), (QStringList{"ねこ", "cat"}));

    // The name follows the one name rule before anything is written.
    QCOMPARE(d->nameEdit->text(), QStringLiteral("words"));
    d->nameEdit->setFocus();
    d->nameEdit->selectAll();
    QTest::keyClicks(d->nameEdit, QStringLiteral("a/b"));
    QVERIFY(d->nameProblem->isVisible());
    QVERIFY(!d->okButton->isEnabled());
    d->nameEdit->selectAll();
    typeJapanese(d->nameEdit, QStringLiteral("どうぶつ"));
    QVERIFY(d->okButton->isEnabled());
    d->descriptionEdit->selectAll();
    typeJapanese(d->descriptionEdit, QStringLiteral("動物の名前"));
    QTest::keyClick(d->descriptionEdit, Qt::Key_Return); // the default button: ＯＫ
    QTRY_VERIFY(!openDialog());

    // Written into the program folder, listed, selected and counted.
    QCOMPARE(tqimporttest::recordLines(box.path("どうぶつ.tqd")),
             (QStringList{"ねこ*cat", "いぬ*dog", "とり*bird", "さかな*fish", "あか*red"}));
    QCOMPARE(tqimporttest::dataLines(box.path("どうぶつ.tqd")).at(1), QStringLiteral("[動物の名前]"));
    QCOMPARE(f.File1->FileName(), QStringLiteral("どうぶつ.tqd"));
    QCOMPARE(f.Label1->Caption(), QStringLiteral("動物の名前"));

    // 入力 drills it at once.
    tqtest::click(f.Command1);
    tqtest::settle();
    QVERIFY(tq::form2().isVisible());
    QCOMPARE(tq::settings().dataFilePath, box.path("どうぶつ.tqd"));
}

void TestImportDialog::ankiPackageDrilledAfterTwoChoices()
{
    tqtest::Sandbox box;
    tq::Form1& f = showSelection(box);
    tqapkg::Contents contents;
    contents.schema = tqapkg::Schema::Anki21b;
    contents.types = {{7, "Vocabulary", {"Word", "Reading", "Meaning"}}};
    contents.decks = {{1, "Default"}, {2, "JLPT N5"}, {3, "JLPT N4"}};
    const QStringList words = {"猫", "犬", "鳥", "魚", "馬"}, readings = {"ねこ", "いぬ", "とり", "さかな", "うま"},
                      meanings = {"cat", "dog", "bird", "fish", "horse"};
    for (int i = 0; i < words.size(); ++i)
        contents.notes << tqapkg::Note{
            7,
            2,
            {QStringLiteral("<div>%1</div>").arg(words[i]), readings[i], meanings[i] + "&nbsp;[sound:x.mp3]"}};
    contents.notes << tqapkg::Note{7, 3, {"会う", "あう", "to meet"}};
    QDir().mkpath(box.path("incoming"));
    QVERIFY(tqapkg::write(box.path("incoming/shared deck.apkg"), contents));

    QVERIFY(dropFile(f.window(), box.path("incoming/shared deck.apkg")));
    tq::ImportDialog* d = openDialog();
    QVERIFY(d);
    QTRY_VERIFY(d->isReady());
    QCOMPARE(d->deckBox->count(), 2);
    QCOMPARE(d->questionBox->count(), 3);
    QCOMPARE(d->questionBox->itemText(2), QStringLiteral("Meaning"));
    QTRY_COMPARE(d->descriptionEdit->text(), QStringLiteral("JLPT N4"));
    choose(d->deckBox, d->deckBox->findText("JLPT N5"));
    choose(d->questionBox, 0);
    choose(d->answerBox, 2);
    QTRY_VERIFY(d->isReady());
    QTRY_COMPARE(previewRow(d, 0), (QStringList{"猫", "cat"}));
    QCOMPARE(d->descriptionEdit->text(), QStringLiteral("JLPT N5"));
    QVERIFY(d->notes->toPlainText().contains(QStringLiteral("音声 ([sound:…]) は使えないので、5 か所")));
    tqtest::click(d->okButton);
    QTRY_VERIFY(!openDialog());

    const QString name = f.File1->FileName();
    QCOMPARE(tqimporttest::recordLines(box.path(name)),
             (QStringList{"猫*cat", "犬*dog", "鳥*bird", "魚*fish", "馬*horse"}));
    tqtest::click(f.Command1);
    tqtest::settle();
    QVERIFY(tq::form2().isVisible());
    // A question of the deck, readable, with its answer among the candidates.
    QVERIFY2(words.contains(tq::form2().Label1->Caption()), qPrintable(tq::form2().Label1->Caption()));
}

void TestImportDialog::tooFewQuestionsToDrill_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("kept back to choose again") << int(platform::vbNo);
    QTest::newRow("written for the editor") << int(platform::vbYes);
}

// Two questions: the user is asked before anything is written, and a file written all
// the same is not offered for drilling, which would refuse it.
void TestImportDialog::tooFewQuestionsToDrill()
{
    QFETCH(int, answer);
    tqtest::Sandbox box;
    tq::Form1& f = showSelection(box);
    QDir().mkpath(box.path("incoming"));
    // An answer longer than a line: the fields are sized as the command sizes them.
    box.write("incoming/few.csv", QStringLiteral("猫,ねこ\r\n犬,%1\r\n").arg(QString(60, u'い')).toUtf8());
    QVERIFY(dropFile(f.File1->viewport(), box.path("incoming/few.csv")));
    tq::ImportDialog* d = openDialog();
    QVERIFY(d);
    QTRY_VERIFY(d->isReady());
    QVERIFY(d->okButton->isEnabled());
    const qsizetype shown = box.shown.size();
    box.answer(answer);
    tqtest::click(d->okButton);
    QCOMPARE(box.shown.size(), shown + 1);
    QCOMPARE(box.shown.last().text,
             QStringLiteral("「few.tqd」は問題が 2 問しかありません。ドリルは問題が 4 問より少ない"
                            "問題データ―を読みこみません。\nこのまま書き出して、あとで「作成」で"
                            "問題を追加しますか？"));
    QCOMPARE(box.shown.last().style, platform::vbYesNo | platform::vbExclamation);
    if (answer == platform::vbNo) {
        // Nothing written; other columns may give more.
        QVERIFY(!box.exists("few.tqd"));
        QCOMPARE(openDialog(), d);
        return;
    }
    QTRY_VERIFY(!openDialog());
    QCOMPARE(tqimporttest::recordLines(box.path("few.tqd")), (QStringList{"猫*ねこ", "犬*" + QString(60, u'い')}));
    // Listed, so that the editor can be opened on it, but neither selected nor counted for 入力.
    QStringList listed;
    for (int i = 0; i < f.File1->ListCount(); ++i)
        listed << f.File1->List(i);
    QVERIFY2(listed.contains(QStringLiteral("few.tqd")), qPrintable(listed.join(u',')));
    QVERIFY(f.File1->FileName() != QStringLiteral("few.tqd"));
    QVERIFY(tq::settings().dataFilePath != box.path("few.tqd"));
    QCOMPARE(tqimporttest::tool({"incoming/few.csv", "command.tqd"}).code, 0);
    const QString heights = tqimporttest::dataLines(box.path("few.tqd")).value(2);
    QCOMPARE(heights, tqimporttest::dataLines(box.path("command.tqd")).value(2));
    QVERIFY2(heights != QStringLiteral("[ 1116* 372] 0"), qPrintable(heights));
}

void TestImportDialog::otherFilesAreNotTaken()
{
    tqtest::Sandbox box;
    tq::Form1& f = showSelection(box);
    box.write("picture.png", "x");
    QVERIFY(!dropFile(f.File1->viewport(), box.path("picture.png")));
    QVERIFY(!openDialog());
}

QTEST_MAIN(TestImportDialog)
#include "tst_importdialog.moc"
